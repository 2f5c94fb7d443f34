// What the CPC writes to its disks, written back to the disks' files: a plain .dsk in place, a
// .dsz compressed again, a disk read out of a zip archive as a .dsk beside the archive (the
// archive itself is never rewritten). A drive's changes go back when its disk is replaced, at
// exit, and once the drive has been quiet for two seconds after a write; the setting
// disk_write_back turns it off.
#pragma once
#include <cstddef>

// Drive units: 0 is drive A, 1 drive B.

// The disk now in the drive came from path (an archive when from_zip): its changes from here
// on go back to the file of it. Called once the disk is in.
void disk_writeback_insert(int unit, const char *path, bool from_zip);
// The file a drive's changes go to; "" when the drive holds no disk from a file.
const char *disk_writeback_target(int unit);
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
