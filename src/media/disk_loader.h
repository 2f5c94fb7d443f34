// SPDX-License-Identifier: GPL-2.0-or-later
// Inserting a disk image picked by the user (plain, .dsz, or the first image in a zip) into a
// drive.
#pragma once

// What the load asks of its caller, each with the caller's context: whether a good image may
// replace the drive's disk (unit 0 A, 1 B; false keeps the old disk in and refuses the new
// one; unset: any disk may go), and the reset before a disk goes into drive A (unset: the
// machine's own reset). same_game: the disk is another of the game's own (a playlist's), which
// keeps the game's name and the machine running.
struct DiskLoadHooks {
    void *context = nullptr;
    bool (*may_replace)(void *context, int unit) = nullptr;
    void (*reset)(void *context) = nullptr;
    bool same_game = false;
};

// drive_letter is 'A' or 'B'. The image is read whole first: one the reader refuses leaves
// the machine, the drives and the game's name as they were. Once it is good, names the
// current game after the file; for drive A also resets the machine first when the settings ask
// for it and reads the disk's directory for the automatic start. zip_entries are the
// "."-separated extensions a zip's disk image may have. The result is that of the image
// reader, 1 when a zip holds no disk image or it cannot be unpacked, or
// RESULT_CANT_WRITE_DISK when hooks.may_replace refused to let the drive's disk go.
int load_disk_media(const char *path, char drive_letter, bool from_zip,
                    const DiskLoadHooks &hooks = DiskLoadHooks{}, const char *zip_entries = "dsk");
