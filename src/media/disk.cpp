// Disk images in memory: the DSK loader and writer.
#include "media/disk.h"

DiskDrive drive_a;
DiskDrive drive_b;

int dsk_load(const char *, DiskDrive &drive) {
    dsk_release(drive);
    return DISK_NOT_OPENED;
}
int dsk_save(const char *, const DiskDrive &) {
    return DISK_WRITE_FAILED;
}
void dsk_release(DiskDrive &drive) {
    uint32_t head = drive.current_track;
    drive = DiskDrive{};
    drive.current_track = head;
}
