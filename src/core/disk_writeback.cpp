// SPDX-License-Identifier: GPL-2.0-or-later
// Disk write-back: which file each drive's disk goes back to, the lock held on it, what it was
// when loaded or last written, whether it is write-protected, the count of the controller's
// writes last written, and the quiet time after a write, counted in frames shown.
#include "core/disk_writeback.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/settings.h"
#include "media/disk.h"
#include "media/loader.h"
#include "media/safe_file.h"

namespace {

// What a file was: the changes go back to it only while it still is.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
};

Identity identity_of(const struct stat &st) {
    Identity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    return id;
}

bool same(const Identity &a, const Identity &b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

struct Origin {
    char target[PATH_SIZE] = ""; // the real file the changes go to; empty: none
    char wanted[PATH_SIZE] = ""; // the name a new file's numbering starts from
    bool target_new = false;     // nothing stood at target: it is made, never over a file
    Identity known;              // target as loaded or last written (when !target_new)
    int lock = -1;               // holds the advisory lock on target (or on the archive)
    const char *protected_why = "";
    uint32_t written = 0; // disk_writes when the file last matched the drive
    uint32_t seen = 0;    // disk_writes at the last frame
    uint32_t refused = 0; // the count whose write-back failed: the quiet time does not retry it
    bool failed = false;
    int quiet = 0; // frames since the count last moved
    char recovery[PATH_SIZE] = "";
};

Origin origins[2];

DiskDrive &drive_of(int unit) {
    return unit ? drive_b : drive_a;
}

char letter(int unit) {
    return unit ? 'B' : 'A';
}

void let_go(Origin &origin) {
    if (origin.lock >= 0) close(origin.lock);
    origin.lock = -1;
}

// Opens path and takes its lock: the descriptor, or -1 (errno EWOULDBLOCK when another
// holds it).
int lock_file(const char *path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// "<dir>/<name>.zip" gives "<dir>/<name>.dsk"; a name without the extension gets ".dsk" added.
bool beside_archive(const char *archive, char *out, size_t size) {
    const char *dot = extension_of(archive);
    const int stem = dot ? int(dot - archive) : int(std::strlen(archive));
    return path_format(out, size, "%.*s.dsk", stem, archive);
}

void protect(int unit, Origin &origin, const char *why) {
    origin.protected_why = why;
    // Without the write-back nothing goes to the file, and the CPC may write as it likes.
    if (machine_config.disk_write_back)
        std::fprintf(stderr, "handcpc: %s %s - the disk in drive %c is write-protected.\n",
                     origin.target, why, letter(unit));
}

// The folder of path, for the leftovers of saves cut short.
void clean_folder_of(const char *path) {
    char dir[PATH_SIZE];
    const char *slash = std::strrchr(path, '/');
    if (!slash)
        safe_clean_leftovers(".");
    else if (path_format(dir, sizeof dir, "%.*s", int(slash == path ? 1 : slash - path), path))
        safe_clean_leftovers(dir);
}

// The target as it stands when a disk goes in: locked when it exists, write-protected when it
// may not be changed.
void take_target(int unit, Origin &origin, const char *lock_path) {
    clean_folder_of(origin.target);
    struct stat st;
    if (stat(origin.target, &st) != 0) {
        origin.target_new = true;
        if (lock_path) origin.lock = lock_file(lock_path);
        if (!safe_folder_writable(origin.target)) protect(unit, origin, "cannot be made");
        return;
    }
    origin.lock = lock_file(origin.target);
    if (origin.lock < 0 && (errno == EWOULDBLOCK || errno == EAGAIN)) {
        protect(unit, origin, "is in use by another copy of handcpc (or the other drive)");
        return;
    }
    struct stat locked;
    origin.known = identity_of(origin.lock >= 0 && fstat(origin.lock, &locked) == 0 ? locked : st);
    if (!safe_may_write(origin.target) || !safe_folder_writable(origin.target))
        protect(unit, origin, "is read-only");
}

void update_tab(int unit) {
    disk_write_protected[unit] = origins[unit].protected_why[0] != '\0';
}

// Writes the drive to a file that nothing stands at, numbered from origin.wanted ("game.dsk",
// "game (2).dsk", ...), which becomes the target. RESULT_OK or the writer's code.
int write_new(int unit, Origin &origin, int *kept) {
    char name[PATH_SIZE];
    SafeCommit commit;
    commit.only_new = true;
    commit.kept_lock = kept;
    // Another copy may take a free name between the look and the write: the next one is tried.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (!safe_free_name(origin.wanted, name, sizeof name)) return RESULT_CANT_WRITE_DISK;
        if (dsk_save(name, drive_of(unit), commit) == RESULT_OK) {
            std::memcpy(origin.target, name, sizeof origin.target);
            return RESULT_OK;
        }
        if (errno != EEXIST) return RESULT_CANT_WRITE_DISK;
    }
    return RESULT_CANT_WRITE_DISK;
}

// The write-back itself: over the loaded file while it is still that file, else to a new
// file beside it.
int write_back(int unit, Origin &origin) {
    int kept = -1;
    int result;
    if (origin.target_new) {
        result = write_new(unit, origin, &kept);
    } else {
        struct stat st;
        const bool unchanged = stat(origin.target, &st) == 0 && same(identity_of(st), origin.known);
        if (unchanged) {
            SafeCommit commit;
            commit.kept_lock = &kept;
            result = dsk_save(origin.target, drive_of(unit), commit);
        } else {
            char was[PATH_SIZE];
            std::memcpy(was, origin.target, sizeof was);
            result = write_new(unit, origin, &kept);
            if (result == RESULT_OK && std::strcmp(was, origin.target) != 0)
                std::fprintf(stderr,
                             "handcpc: %s was changed by another program since it was loaded - "
                             "the changes to the disk in drive %c went to %s.\n",
                             was, letter(unit), origin.target);
        }
    }
    if (result != RESULT_OK) return result;
    // The new file is the one the disk goes back to from here on, held with its lock.
    let_go(origin);
    origin.lock = kept;
    struct stat st;
    if (kept >= 0 && fstat(kept, &st) == 0)
        origin.known = identity_of(st);
    else if (stat(origin.target, &st) == 0)
        origin.known = identity_of(st);
    origin.target_new = false;
    return RESULT_OK;
}

} // namespace

void disk_writeback_insert(int unit, const char *path, bool from_zip, const char *target) {
    unit &= 1;
    Origin &origin = origins[unit];
    let_go(origin);
    origin = Origin{};
    origin.written = origin.seen = disk_writes[unit];
    char wanted[PATH_SIZE];
    bool fits = path && path[0];
    if (fits && target && target[0])
        fits = path_format(wanted, sizeof wanted, "%s", target);
    else if (fits && from_zip)
        fits = beside_archive(path, wanted, sizeof wanted);
    else if (fits)
        fits = path_format(wanted, sizeof wanted, "%s", path);
    if (fits) fits = safe_real_path(wanted, origin.target, sizeof origin.target);
    if (!fits) {
        origin.target[0] = '\0';
        update_tab(unit);
        return;
    }
    std::memcpy(origin.wanted, origin.target, sizeof origin.wanted);
    if (from_zip && !(target && target[0])) {
        // Beside the archive only under a name nothing stands at.
        char free_name[PATH_SIZE];
        if (!safe_free_name(origin.target, free_name, sizeof free_name)) {
            protect(unit, origin, "and every name like it are taken");
            update_tab(unit);
            return;
        }
        std::memcpy(origin.target, free_name, sizeof origin.target);
    }
    take_target(unit, origin, from_zip ? path : nullptr);
    update_tab(unit);
}

const char *disk_writeback_target(int unit) {
    return origins[unit & 1].target;
}

const char *disk_writeback_protected(int unit) {
    return origins[unit & 1].protected_why;
}

bool disk_writeback_write_protected(int unit) {
    return disk_write_protected[unit & 1] && machine_config.disk_write_back;
}

bool disk_writeback_pending(int unit) {
    const Origin &origin = origins[unit & 1];
    return origin.target[0] && drive_of(unit).tracks != 0 &&
           disk_writes[unit & 1] != origin.written;
}

bool disk_writeback_failed(int unit) {
    return origins[unit & 1].failed && disk_writeback_pending(unit);
}

namespace {

// The write-back of a drive; said on stderr when it fails, unless at_exit (the end says more).
bool flush(int unit, bool at_exit) {
    Origin &origin = origins[unit];
    if (!disk_writeback_pending(unit) || !machine_config.disk_write_back) return true;
    const uint32_t count = disk_writes[unit];
    // A write-protected disk takes no write while the write-back is on; changes made while it
    // was off do not go over the file either.
    if (!origin.protected_why[0] && write_back(unit, origin) == RESULT_OK) {
        origin.written = count;
        origin.failed = false;
        return true;
    }
    if (!at_exit)
        std::fprintf(stderr,
                     "ERROR: the changes to the disk in drive %c cannot be written to %s - they "
                     "are kept in memory.\n",
                     letter(unit), origin.target);
    origin.refused = count;
    origin.failed = true;
    return false;
}

} // namespace

bool disk_writeback_flush(int unit) {
    return flush(unit & 1, false);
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

bool disk_writeback_at_exit(const char *recover_dir) {
    bool all = true;
    for (int unit = 0; unit < 2; ++unit) {
        Origin &origin = origins[unit];
        origin.recovery[0] = '\0';
        if (flush(unit, true)) continue;
        all = false;
        // The changes go to the recovery folder under the disk's name and the time.
        const char *slash = std::strrchr(origin.target, '/');
        const char *name = slash ? slash + 1 : origin.target;
        const char *dot = std::strrchr(name, '.');
        const int stem = int(dot && dot != name ? dot - name : int(std::strlen(name)));
        char stamp[32] = "";
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
        mkdir(recover_dir, 0755);
        char wanted[PATH_SIZE];
        SafeCommit commit;
        commit.only_new = true;
        bool saved = false;
        for (int attempt = 0; attempt < 4 && !saved; ++attempt) {
            char free_name[PATH_SIZE];
            saved = path_format(wanted, sizeof wanted, "%s/%.*s-%s.dsk", recover_dir,
                                stem > 200 ? 200 : stem, name, stamp) &&
                    safe_free_name(wanted, free_name, sizeof free_name) &&
                    dsk_save(free_name, drive_of(unit), commit) == RESULT_OK;
            if (saved) std::memcpy(origin.recovery, free_name, sizeof origin.recovery);
        }
        if (saved)
            std::fprintf(stderr,
                         "ERROR: the changes to the disk in drive %c could not be written to %s "
                         "- they are kept in %s.\n",
                         letter(unit), origin.target, origin.recovery);
        else
            std::fprintf(stderr,
                         "ERROR: the changes to the disk in drive %c could not be written to %s "
                         "nor to %s - they are lost.\n",
                         letter(unit), origin.target, recover_dir);
    }
    return all;
}

const char *disk_writeback_recovery(int unit) {
    return origins[unit & 1].recovery;
}
