// Loading a game and the files that belong to it: a snapshot or a disk image picked by the
// user, renaming the current game after it and bringing in the game's own keyboard, joystick,
// cheat and settings files; and loading any picked file by its kind.
#pragma once

// A settings file read, and the handheld's CPU clock it names programmed: the reader leaves
// the clock in the record. settings_load's result.
int load_settings_file(const char *path);

// The per-game files of game_name after a game was loaded, in their order: keyboard mapping,
// joystick, cheats, settings.
void load_game_files();

// A snapshot file (plain, .snz, or inside a zip archive) as the new game: the snapshot
// loader's result code, or 1 when a zip archive holds no snapshot. On success the per-game
// files of the new game are loaded.
int load_snapshot_file(const char *path, bool from_zip);

// A disk image into drive 'A' or 'B' (plain, .dsz, or inside a zip archive): the result of
// the image loader, or 1 when a zip holds no disk image. After a disk in drive A is in, the
// per-game files of the new game are loaded.
int load_disk_file(const char *path, char drive_letter, bool from_zip);

// Opens the file requester for the purpose (a RequesterPurpose) in its current directory and
// loads the file picked: 1 loaded (or nothing to load), -1 failed, 0 nothing picked. drive
// ('A' or 'B') matters only for disk images.
int load_picked_file(int purpose, char drive);
// Loads path as picked for the purpose, by its kind; nullptr means nothing was picked (0).
int load_picked_file(int purpose, char drive, const char *path);
// The requester's current directory of a purpose ("<home>/disk/" at first), kept for the run.
const char *requester_directory(int purpose);
