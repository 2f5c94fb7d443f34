// Inserting a picked disk image into a drive: plain, .dsz, or the first image inside a zip
// archive (written to a temporary file for the image reader, and removed again whatever
// happens). The current game is named after the file. A disk in drive A is a new game: the
// machine is reset first when the settings ask for it, and the disk's directory is read for
// the automatic start.
#include "media/disk_loader.h"

#include "machine/config.h"
#include "machine/machine.h"
#include "media/disk.h"
#include "media/explorer.h"
#include "media/game_name.h"
#include "media/zip.h"

#include <cstdio>
#include <cstring>

int load_disk_media(const char *path, char drive_letter, bool from_zip) {
    char temp[PATH_SIZE + 16];
    const char *image = path;
    if (from_zip) {
        const char *entry = zip_find_first(path, "dsk");
        if (!entry) return RESULT_FAILED;
        char name[256];
        std::snprintf(name, sizeof name, "%s", entry);
        game_name_from_file(path);
        // The archive's entry name never becomes a path: the bytes go to a fixed file,
        // streamed, and no more of them than the largest image the reader takes.
        std::snprintf(temp, sizeof temp, "%s/unzip.tmp", paths.home_dir);
        if (!zip_extract_entry(path, name, temp, DISK_LARGEST_FILE)) return RESULT_FAILED;
        image = temp;
    } else {
        game_name_from_file(path);
    }

    bool drive_b_chosen = drive_letter == 'B' || drive_letter == 'b';
    int result;
    if (drive_b_chosen) {
        result = dsk_load(image, drive_b);
    } else {
        if (settings.cpc_reset_load_disk) machine_reset();
        result = dsk_load(image, drive_a);
        if (result == RESULT_OK) autorun_scan(image);
    }
    if (from_zip) std::remove(temp);
    return result;
}
