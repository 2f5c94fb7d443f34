// Disk write-back: which file each drive's disk goes back to, the count of the controller's
// writes last written, and the quiet time after a write, counted in frames shown.
#include "core/disk_writeback.h"

#include <cstdio>
#include <cstring>

#include "media/settings.h"
#include "media/disk.h"
#include "media/loader.h"
#include "media/safe_file.h"

namespace {

struct Origin {
    char target[PATH_SIZE]; // empty: nothing to write back to
    uint32_t written;       // disk_writes when the file last matched the drive
    uint32_t seen;          // disk_writes at the last frame
    uint32_t refused;       // the count whose write-back failed: the quiet time does not retry it
    bool failed;
    int quiet; // frames since the count last moved
};

Origin origins[2];

DiskDrive &drive_of(int unit) {
    return unit ? drive_b : drive_a;
}

// "<dir>/<name>.zip" gives "<dir>/<name>.dsk"; a name without the extension gets ".dsk" added.
bool beside_archive(const char *archive, char *out, size_t size) {
    const char *dot = extension_of(archive);
    const int stem = dot ? int(dot - archive) : int(std::strlen(archive));
    return path_format(out, size, "%.*s.dsk", stem, archive);
}

} // namespace

void disk_writeback_insert(int unit, const char *path, bool from_zip) {
    Origin &origin = origins[unit & 1];
    origin = Origin{};
    origin.written = origin.seen = disk_writes[unit & 1];
    const bool fits = from_zip ? beside_archive(path, origin.target, sizeof origin.target)
                               : path_format(origin.target, sizeof origin.target, "%s", path);
    if (!fits) origin.target[0] = '\0';
}

const char *disk_writeback_target(int unit) {
    return origins[unit & 1].target;
}

bool disk_writeback_pending(int unit) {
    const Origin &origin = origins[unit & 1];
    return origin.target[0] && drive_of(unit).tracks != 0 &&
           disk_writes[unit & 1] != origin.written;
}

bool disk_writeback_failed(int unit) {
    return origins[unit & 1].failed && disk_writeback_pending(unit);
}

bool disk_writeback_flush(int unit) {
    Origin &origin = origins[unit & 1];
    if (!disk_writeback_pending(unit) || !machine_config.disk_write_back) return true;
    const uint32_t count = disk_writes[unit & 1];
    if (dsk_save(origin.target, drive_of(unit)) == RESULT_OK) {
        origin.written = count;
        origin.failed = false;
        return true;
    }
    std::fprintf(stderr,
                 "ERROR: the changes to the disk in drive %c cannot be written to %s - they "
                 "are kept in memory.\n",
                 unit ? 'B' : 'A', origin.target);
    origin.refused = count;
    origin.failed = true;
    return false;
}

bool disk_writeback_flush_all() {
    const bool a = disk_writeback_flush(0);
    const bool b = disk_writeback_flush(1);
    return a && b;
}

void disk_writeback_frame() {
    for (int unit = 0; unit < 2; ++unit) {
        Origin &origin = origins[unit];
        const uint32_t count = disk_writes[unit];
        if (count != origin.seen) {
            origin.seen = count;
            origin.quiet = 0;
            continue;
        }
        if (origin.quiet < DISK_WRITEBACK_QUIET_FRAMES &&
            ++origin.quiet == DISK_WRITEBACK_QUIET_FRAMES &&
            !(origin.failed && origin.refused == count))
            disk_writeback_flush(unit);
    }
}
