// SPDX-License-Identifier: GPL-2.0-or-later
// What the CPC writes to its disks, written back to the disks' files: a plain .dsk in place
// (the real file when it is reached through a link), a .dsz compressed again, a disk read out
// of a zip archive as a .dsk beside the archive under a name that nothing stands at yet (the
// archive itself is never rewritten, nor any file already there). A drive's changes go back
// when its disk is replaced, at exit, and once the drive has been quiet for two seconds after
// a write; the setting disk_write_back turns it off.
//
// While a disk is in, its file is held with an advisory lock (flock). A file another copy of
// the program holds, a file the user may not write, or one on a read-only file system is a
// write-protected disk to the CPC (disk_write_protected): its file is never replaced. Before
// the changes go back, the file must still be the one loaded (its device, inode, size and
// modification time); one that another program changed or replaced in the meantime is left
// alone and the changes go to a new file beside it, which is said.
#pragma once
#include <cstddef>

// Drive units: 0 is drive A, 1 drive B.

// The disk now in the drive came from path (an archive when from_zip): its changes from here
// on go back to target when given, else to the file of it (the rules above). Called once the
// disk is in; path "" empties the drive's record and lets go of its lock. Leftovers of saves
// cut short in the target's folder are removed first.
void disk_writeback_insert(int unit, const char *path, bool from_zip, const char *target = nullptr);
// The file a drive's changes go to; "" when the drive holds no disk from a file.
const char *disk_writeback_target(int unit);
// Why the drive's disk is write-protected ("" when it is not): "is read-only", "is in use by
// another copy of handcpc", ...
const char *disk_writeback_protected(int unit);
// Whether the CPC sees the drive's disk write-protected now (a reason above, and the
// write-back on).
bool disk_writeback_write_protected(int unit);
// Whether the drive holds changes that its file does not have yet.
bool disk_writeback_pending(int unit);
// Whether the drive holds changes whose last write-back failed.
bool disk_writeback_failed(int unit);
// Writes the drive's changes back now when it has any and the setting lets it (true without
// any). false when the file cannot be written: that is said on stderr, the changes stay in
// memory, and the next chance tries again.
bool disk_writeback_flush(int unit);
// Both drives; false when either could not be written.
bool disk_writeback_flush_all();
// Once per frame shown to the user (a frame run only to be thrown away does not count): the
// quiet time after a write, and the write-back when it has passed.
void disk_writeback_frame();
// Frames of quiet after the last write before the changes go back: two seconds at 50 Hz.
constexpr int DISK_WRITEBACK_QUIET_FRAMES = 100;

// The end of the program: every drive's changes written back; those that cannot be go to a
// recovery file in the folder recover_dir ("<name>-<YYYYMMDD-HHMMSS>.dsk", made when missing),
// and where is said on stderr. true when every drive's changes reached their file; false when
// one's did not (they are then in the recovery file, or lost when that failed too), and the
// program ends with EXIT_WRITEBACK_FAILED.
bool disk_writeback_at_exit(const char *recover_dir);
// The exit status of a program whose disks' changes could not be written back at exit.
constexpr int EXIT_WRITEBACK_FAILED = 5;
// The recovery file of the last disk_writeback_at_exit for the unit; "" when none was made.
const char *disk_writeback_recovery(int unit);
