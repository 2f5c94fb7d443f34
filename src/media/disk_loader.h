// Inserting a disk image picked by the user (plain, .dsz, or the first image in a zip) into a
// drive.
#pragma once

// drive_letter is 'A' or 'B'. Names the current game after the file (for a zip, once it holds
// an image); for drive A also resets the machine first when the settings ask for it and on
// success reads the disk's directory for the automatic start. The result is that of
// dsk_load, or 1 when a zip holds no disk image or its temporary copy cannot be written.
int load_disk_media(const char *path, char drive_letter, bool from_zip);
