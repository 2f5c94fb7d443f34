// SPDX-License-Identifier: GPL-2.0-or-later
// Inserting a picked disk image into a drive: plain, .dsz, or the first image inside a zip
// archive (unpacked in memory, or a large one through a temporary file that is removed again
// whatever happens). The image is read whole before anything changes; once it is good the
// current game is named after the file, and a disk in drive A is a new game: the machine is
// reset first when the settings ask for it, and the disk's directory is read for the automatic
// start.
#include "media/disk_loader.h"

#include "media/settings.h"
#include "machine/machine.h"
#include "media/disk.h"
#include "media/explorer.h"
#include "media/game_name.h"
#include "media/safe_file.h"
#include "media/zip.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {

// An image up to this size is unpacked in memory; only a larger one needs room on the card.
constexpr size_t IN_MEMORY_LIMIT = 1u << 20;

// The bytes of the zip's disk image in source (memory to free, or the temporary file at temp);
// false with the reason on stderr when the archive holds none or it cannot be unpacked.
bool unpack_zipped_disk(const char *path, const char *zip_entries, DiskSource &source,
                        uint8_t *&bytes, char *temp, size_t temp_size) {
    const char *entry = zip_find_first(path, zip_entries);
    if (!entry) return false;
    // The archive's entry name never becomes a path: it is only looked up in the archive.
    char name[PATH_SIZE];
    std::snprintf(name, sizeof name, "%s", entry);
    const long long size = zip_entry_size(path, name);
    // An entry that unpacks to more than it declares (or than a disk image can hold) is not
    // one: the archive and its entry are named, not the file it was unpacked to.
    auto too_large = [&](unsigned long most) {
        std::fprintf(stderr,
                     "ERROR: %s in %s unpacks to more than %lu bytes, more than a disk image "
                     "holds there - it was not read.\n",
                     name, path, most);
        return false;
    };
    if (size >= 0 && size_t(size) <= IN_MEMORY_LIMIT) {
        size_t length = 0;
        bytes = zip_read_entry(path, name, &length, IN_MEMORY_LIMIT);
        source = DiskSource{nullptr, bytes, length};
        if (!bytes && zip_entry_too_large()) return too_large(IN_MEMORY_LIMIT);
        return bytes != nullptr;
    }
    if (!path_format(temp, temp_size, "%s/unzip.tmp", paths.home_dir)) {
        std::fprintf(stderr, "ERROR: %s in %s cannot be unpacked: the home's path is too long.\n",
                     name, path);
        return false;
    }
    if (!zip_extract_entry(path, name, temp, DISK_LARGEST_FILE)) {
        if (zip_entry_too_large()) {
            temp[0] = '\0';
            return too_large(DISK_LARGEST_FILE);
        }
        std::fprintf(stderr,
                     "ERROR: %s in %s (%lld bytes) is too large to unpack in memory, and %s "
                     "cannot be written for it.\n",
                     name, path, size, temp);
        temp[0] = '\0';
        return false;
    }
    source = DiskSource{temp};
    return true;
}

} // namespace

int load_disk_media(const char *path, char drive_letter, bool from_zip, const DiskLoadHooks &hooks,
                    const char *zip_entries) {
    std::unique_ptr<DiskImage> image(new (std::nothrow) DiskImage());
    if (!image) return RESULT_NO_MEMORY;
    DiskSource source{path};
    uint8_t *bytes = nullptr;
    char temp[PATH_SIZE] = "";
    if (from_zip && !unpack_zipped_disk(path, zip_entries, source, bytes, temp, sizeof temp)) {
        std::free(bytes);
        return RESULT_FAILED;
    }
    const bool drive_b_chosen = drive_letter == 'B' || drive_letter == 'b';
    const int unit = drive_b_chosen ? 1 : 0;
    int result = dsk_parse(source, image->drive, image->buffers);
    if (result == RESULT_OK && hooks.may_replace && !hooks.may_replace(hooks.context, unit))
        result = RESULT_CANT_WRITE_DISK;
    if (result == RESULT_OK) {
        if (!hooks.same_game) game_name_from_file(path);
        if (drive_b_chosen) {
            dsk_insert(drive_b, *image);
        } else {
            if (machine_config.reset_on_disk_load && !hooks.same_game) {
                if (hooks.reset)
                    hooks.reset(hooks.context);
                else
                    machine_reset();
            }
            dsk_insert(drive_a, *image);
            autorun_scan(source);
        }
    }
    std::free(bytes);
    if (temp[0]) std::remove(temp);
    return result;
}
