// Loading a picked disk image into a drive.
#include "media/disk_loader.h"

#include "media/disk.h"

int load_disk_file(const char *path, char drive_letter, bool) {
    return dsk_load(path, drive_letter == 'B' ? drive_b : drive_a);
}
