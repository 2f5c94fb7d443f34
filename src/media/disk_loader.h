// Inserting a disk image picked by the user (plain, .dsz, or the first image in a zip) into a
// drive.
#pragma once

// drive_letter is 'A' or 'B'. The image is read whole first: one the reader refuses leaves
// the machine, the drives and the game's name as they were. Once it is good, names the
// current game after the file; for drive A also resets the machine first when the settings ask
// for it and reads the disk's directory for the automatic start. The result is that of the
// image reader, 1 when a zip holds no disk image or it cannot be unpacked, or
// RESULT_CANT_WRITE_DISK when disk_replacing refused to let the drive's disk go.
int load_disk_media(const char *path, char drive_letter, bool from_zip);

// Asked before a good image replaces the disk of a drive (unit 0 A, 1 B): false keeps the old
// disk in and refuses the new one. Unset: any disk may go.
extern bool (*disk_replacing)(int unit);
