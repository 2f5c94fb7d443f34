// The kinds of the files a user picks, by the part of the name from its last dot; and
// loading a snapshot file (plain, .snz or inside a zip archive) as the current game.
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

// The dot that begins the file name's extension, or nullptr; a dot in a directory name is
// none.
const char *extension_of(const char *path);
// Whether the file name's extension is `extension` (".dsz", ...), without regard to case.
bool has_extension(const char *path, const char *extension);
// The kind of a file by the part of its name from the last dot; 0 when unknown.
int file_kind(const char *path);

// Names the current game after the file (for a zip, once it holds a snapshot) and loads the
// snapshot: the snapshot loader's result code, or 1 when a zip archive holds no snapshot or
// it cannot be read.
int load_snapshot_media(const char *path, bool from_zip);
