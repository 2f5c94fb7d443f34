// Loading a disk image picked by the user (plain, .dsz, or the first image in a zip) into
// a drive, with the game's name, its directory and its per-game files.
#pragma once

// drive_letter is 'A' or 'B'. The result is that of dsk_load, or 1 when a zip holds no disk
// image or its temporary copy cannot be written.
int load_disk_file(const char *path, char drive_letter, bool from_zip);
