// Loading a picked file by its kind: snapshots, disk images, keyboard, joystick, cheat and
// settings files, and snapshots or disk images inside zip archives; and the per-game files
// that follow when a game is loaded.
#pragma once

enum FileKind : int {
    FILE_KIND_NONE = 0,
    FILE_KIND_SNAPSHOT = 1,
    FILE_KIND_DISK = 2,
    FILE_KIND_KEYBOARD = 3,
    FILE_KIND_JOYSTICK = 4,
    FILE_KIND_CHEAT = 5,
    FILE_KIND_ZIP = 6,
    FILE_KIND_SETTINGS = 7,
};

// What the file requester was opened for; the numbers match the file kinds.
enum RequesterPurpose : int {
    PURPOSE_SNAPSHOT = 1,
    PURPOSE_DISK = 2,
    PURPOSE_KEYBOARD = 3,
    PURPOSE_JOYSTICK = 4,
    PURPOSE_CHEAT = 5,
    PURPOSE_SETTINGS = 7,
};

struct FileKindEntry {
    const char *extension; // from the last dot, compared without regard to case
    int kind;
};

constexpr int FILE_KIND_COUNT = 9;
extern const FileKindEntry file_kinds[FILE_KIND_COUNT];

// Start directory of each purpose below home_dir ("/snap/", "/disk/", ...); index = purpose,
// nullptr for numbers that are no purpose.
extern const char *const purpose_start_dirs[8];

// The kind of a file by the part of its name from the last dot; 0 when unknown.
int file_kind(const char *path);

// Result code of the snapshot loader, or 1 when a zip archive holds no snapshot. On success
// the per-game files of the new game are loaded.
int load_snapshot_file(const char *path, bool from_zip);

// Loads the file the requester returned for the purpose: 1 loaded (or nothing to load), -1
// failed. drive ('A' or 'B') matters only for disk images. Until the requester exists the
// caller passes the picked path; nullptr means nothing was picked (0).
int load_picked_file(int purpose, char drive, const char *path);

// The per-game files of game_name after a game was loaded, in their order: keyboard
// mapping, joystick, cheats, settings.
void load_game_files();
