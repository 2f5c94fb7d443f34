// SPDX-License-Identifier: GPL-2.0-or-later
// Replace-on-completion writing of user files that survives a sudden power-off and a second
// copy of the program, reading only from regular files, bounded path formatting and the
// system's text line reader.
#include "media/safe_file.h"

#include <climits>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char TEMP_SUFFIX[] = ".handcpc.tmp";
constexpr size_t TEMP_SUFFIX_LENGTH = sizeof TEMP_SUFFIX - 1;
// The letters that make a temporary's name unique.
constexpr size_t TEMP_LETTERS = 6;
// ".<name>.<letters>.handcpc.tmp" adds this many bytes to the name.
constexpr size_t TEMP_ADDED = 1 + 1 + TEMP_LETTERS + TEMP_SUFFIX_LENGTH;
constexpr int MAX_LINKS = 40;
constexpr int MAX_FREE_NAME = 99;
constexpr long MAX_FOLDER_ENTRIES = 100000;

// Splits path into its directory ("." when it has none) and its file name.
bool split_path(const char *path, char *dir, size_t dir_size, const char **name) {
    const char *slash = std::strrchr(path, '/');
    *name = slash ? slash + 1 : path;
    if (!slash) return path_format(dir, dir_size, ".");
    if (slash == path) return path_format(dir, dir_size, "/");
    return path_format(dir, dir_size, "%.*s", int(slash - path), path);
}

int seam(const char *step, const char *path) {
    return safe_file_seam.at ? safe_file_seam.at(step, path) : 0;
}

// A save cut short (power gone, program killed) leaves its temporary file behind. A
// temporary of this version holds its lock (flock) from the moment it is made until it is
// renamed, and the lock goes with the process that held it: one whose lock can be had is a
// leftover. The single name of earlier versions, written without a lock, counts as one only
// when it is older than the program's start (by a second, since file systems date files by a
// clock that moves in ticks) or dated a minute or more from now: a clock set back, as on a
// handheld without one that keeps time, leaves older leftovers dated ahead.
constexpr time_t STALE_AFTER_S = 60;

timespec now_real() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return t;
}

timespec program_start = now_real();

bool is_locking_name(const char *name);

bool is_stale(const char *name, const struct stat &st) {
    if (is_locking_name(name)) return true;
    const time_t age = time(nullptr) - st.st_mtim.tv_sec;
    return st.st_mtim.tv_sec < program_start.tv_sec - 1 || age >= STALE_AFTER_S ||
           age <= -STALE_AFTER_S;
}

// Whether no running save holds the lock of the temporary at path (its writer is gone).
bool unheld(const char *path) {
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

bool sync_path(const char *path, int flags) {
    int fd = open(path, flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// The temporaries being written: the name, the file they replace and the descriptor that
// holds their lock. A save has at most a couple at once (a slot's picture and snapshot).
struct OpenTemp {
    char temp[SAFE_TEMP_SIZE];
    char real[SAFE_TEMP_SIZE];
    int fd = -1;
};
OpenTemp open_temps[8];

OpenTemp *find_temp(const char *temp) {
    for (OpenTemp &t : open_temps)
        if (t.fd >= 0 && std::strcmp(t.temp, temp) == 0) return &t;
    return nullptr;
}

void drop_temp(OpenTemp *t, bool close_fd = true) {
    if (!t) return;
    if (close_fd) close(t->fd);
    t->fd = -1;
    t->temp[0] = t->real[0] = '\0';
}

// The first `limit` bytes of name, not cutting a UTF-8 character in two.
size_t cut_name(const char *name, size_t limit) {
    size_t n = std::strlen(name);
    if (n <= limit) return n;
    n = limit;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// ".<name>.<six letters>.handcpc.tmp": a temporary of a version that locks its temporaries.
bool is_locking_name(const char *name) {
    const size_t n = std::strlen(name);
    if (name[0] != '.' || n < TEMP_ADDED + 1 ||
        std::strcmp(name + n - TEMP_SUFFIX_LENGTH, TEMP_SUFFIX) != 0)
        return false;
    const char *letters = name + n - TEMP_SUFFIX_LENGTH - TEMP_LETTERS;
    if (letters[-1] != '.') return false;
    for (size_t i = 0; i < TEMP_LETTERS; ++i)
        if (!std::isalnum(static_cast<unsigned char>(letters[i]))) return false;
    return true;
}

void unique_letters(char *out) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static unsigned long counter = 0;
    const timespec t = now_real();
    unsigned long long x = (unsigned long long)t.tv_nsec * 6364136223846793005ULL ^
                           (unsigned long long)getpid() << 20 ^ ++counter * 0x9E3779B97F4A7C15ULL ^
                           (unsigned long long)t.tv_sec;
    for (size_t i = 0; i < TEMP_LETTERS; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        out[i] = letters[(x >> 33) % (sizeof letters - 1)];
    }
    out[TEMP_LETTERS] = '\0';
}

// Renames temp to real, never over an existing file: the kernel's no-replace rename, else a
// hard link (a file system without either, such as an old kernel's FAT, gets a check just
// before the rename).
bool rename_new(const char *temp, const char *real) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, real, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    if (link(temp, real) == 0) {
        unlink(temp);
        return true;
    }
    if (errno == EEXIST) return false;
    struct stat st;
    if (lstat(real, &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(temp, real) == 0;
}

} // namespace

SafeFileSeam safe_file_seam;

void safe_note_start() {
    program_start = now_real();
}

bool safe_is_temp_name(const char *name) {
    const size_t n = std::strlen(name);
    return name[0] == '.' && n > TEMP_SUFFIX_LENGTH + 1 &&
           std::strcmp(name + n - TEMP_SUFFIX_LENGTH, TEMP_SUFFIX) == 0;
}

bool safe_temp_target(const char *temp_name, char *out, size_t size) {
    if (!safe_is_temp_name(temp_name)) return false;
    const size_t n = std::strlen(temp_name);
    if (n < TEMP_ADDED + 1) return false;
    const size_t stem = n - TEMP_ADDED;
    // A name that may have been shortened says nothing certain of the target's.
    if (stem + 3 >= NAME_MAX - TEMP_ADDED) return false;
    if (temp_name[1 + stem] != '.') return false;
    return path_format(out, size, "%.*s", int(stem), temp_name + 1);
}

int safe_clean_leftovers(const char *dir) {
    DIR *d = opendir(dir);
    if (!d) return 0;
    int removed = 0;
    long seen = 0;
    while (const dirent *entry = readdir(d)) {
        if (++seen > MAX_FOLDER_ENTRIES) break;
        if (!safe_is_temp_name(entry->d_name)) continue;
        char stale[SAFE_TEMP_SIZE];
        struct stat st;
        if (path_format(stale, sizeof stale, "%s/%s", dir, entry->d_name) &&
            lstat(stale, &st) == 0 && S_ISREG(st.st_mode) && is_stale(entry->d_name, st) &&
            unheld(stale) && unlink(stale) == 0)
            ++removed;
    }
    closedir(d);
    return removed;
}

bool safe_real_path(const char *path, char *out, size_t size) {
    char current[SAFE_TEMP_SIZE];
    if (!path_format(current, sizeof current, "%s", path)) return false;
    for (int links = 0; links <= MAX_LINKS; ++links) {
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode))
            return path_format(out, size, "%s", current);
        char target[SAFE_TEMP_SIZE];
        const ssize_t n = readlink(current, target, sizeof target - 1);
        if (n <= 0 || size_t(n) >= sizeof target - 1) return false;
        target[n] = '\0';
        char next[SAFE_TEMP_SIZE];
        const char *slash = std::strrchr(current, '/');
        // A relative link is relative to the folder the link is in.
        if (target[0] == '/' || !slash) {
            if (!path_format(next, sizeof next, "%s", target)) return false;
        } else if (!path_format(next, sizeof next, "%.*s/%s", int(slash - current), current,
                                target)) {
            return false;
        }
        std::memcpy(current, next, sizeof current);
    }
    errno = ELOOP;
    return false;
}

bool safe_may_write(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && (st.st_mode & 0222) != 0 && access(path, W_OK) == 0;
}

bool safe_folder_writable(const char *path) {
    char dir[SAFE_TEMP_SIZE];
    const char *name;
    return split_path(path, dir, sizeof dir, &name) && access(dir, W_OK | X_OK) == 0;
}

bool safe_free_name(const char *path, char *out, size_t size) {
    struct stat st;
    if (lstat(path, &st) != 0) return path_format(out, size, "%s", path);
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    const char *dot = std::strrchr(name, '.');
    if (!dot || dot == name) dot = name + std::strlen(name);
    const int stem = int(dot - path);
    for (int n = 2; n <= MAX_FREE_NAME; ++n)
        if (path_format(out, size, "%.*s (%d)%s", stem, path, n, dot) && lstat(out, &st) != 0)
            return true;
    out[0] = '\0';
    return false;
}

bool file_exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
}

bool is_regular_file(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

int open_regular_fd(const char *path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer that never comes.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        std::fprintf(stderr, "ERROR: %s is not a regular file - it was not read.\n", path);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

FILE *open_regular(const char *path, const char *mode) {
    int fd = open_regular_fd(path);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

FILE *open_text_capped(const char *path, long long max_bytes, const char *what) {
    int fd = open_regular_fd(path);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size > max_bytes) {
        std::fprintf(stderr,
                     "ERROR: %s is %lld bytes, more than a %s holds (%lld at most) - it was not "
                     "read.\n",
                     path, static_cast<long long>(st.st_size), what, max_bytes);
        close(fd);
        return nullptr;
    }
    FILE *f = fdopen(fd, "r");
    if (!f) close(fd);
    return f;
}

bool path_format(char *out, size_t size, const char *format, ...) {
    if (size == 0) return false;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(out, size, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= size) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool safe_begin(const char *path, char *temp) {
    temp[0] = '\0';
    char real[SAFE_TEMP_SIZE], dir[SAFE_TEMP_SIZE];
    const char *name;
    if (!safe_real_path(path, real, sizeof real) || !split_path(real, dir, sizeof dir, &name) ||
        !*name)
        return false;
    struct stat target;
    const bool exists = stat(real, &target) == 0;
    if (exists && !safe_may_write(real)) {
        errno = EACCES;
        return false;
    }
    OpenTemp *slot = nullptr;
    for (OpenTemp &t : open_temps)
        if (t.fd < 0) slot = &t;
    if (!slot || seam("begin", real) != 0) return false;
    safe_clean_leftovers(dir);
    const size_t keep = cut_name(name, NAME_MAX - TEMP_ADDED);
    for (int attempt = 0; attempt < 64; ++attempt) {
        char letters[TEMP_LETTERS + 1];
        unique_letters(letters);
        if (!path_format(temp, SAFE_TEMP_SIZE, "%.*s.%.*s.%s%s", int(name - real), real, int(keep),
                         name, letters, TEMP_SUFFIX))
            return false;
        const int fd = open(temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            temp[0] = '\0';
            return false;
        }
        // Another copy's cleaning may take the name away between the making and the lock: the
        // name must still be this file once it is locked, else another name is made.
        struct stat made, named;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &made) != 0 ||
            lstat(temp, &named) != 0 || made.st_ino != named.st_ino ||
            made.st_dev != named.st_dev) {
            close(fd);
            continue;
        }
        // The new file keeps the permissions of the one it replaces.
        if (exists) fchmod(fd, target.st_mode & 07777);
        std::memcpy(slot->temp, temp, SAFE_TEMP_SIZE);
        std::memcpy(slot->real, real, SAFE_TEMP_SIZE);
        slot->fd = fd;
        return true;
    }
    temp[0] = '\0';
    return false;
}

bool safe_prepare(const char *temp, const SafeCommit &commit) {
    OpenTemp *t = find_temp(temp);
    const char *real = t ? t->real : temp;
    if (const int e = seam("sync", real)) {
        errno = e;
        return false;
    }
    if (!t) return sync_path(temp, 0);
    if (commit.stamp) {
        const timespec times[2] = {*commit.stamp, *commit.stamp};
        if (futimens(t->fd, times) != 0) return false;
    }
    return fsync(t->fd) == 0;
}

bool safe_finish(const char *temp, const char *path, bool ok, const SafeCommit &commit) {
    if (commit.kept_lock) *commit.kept_lock = -1;
    OpenTemp *t = find_temp(temp);
    char real[SAFE_TEMP_SIZE];
    if (t)
        std::memcpy(real, t->real, sizeof real);
    else if (!safe_real_path(path, real, sizeof real))
        ok = false;
    // The bytes reach the card before the new name points at them, and the directory after
    // it: a power cut then leaves the old file or the new one, never an empty one.
    if (ok) ok = safe_prepare(temp, commit);
    if (ok) {
        if (const int e = seam("rename", real)) {
            errno = e;
            ok = false;
        }
    }
    if (ok) ok = commit.only_new ? rename_new(temp, real) : std::rename(temp, real) == 0;
    if (ok) {
        char dir[SAFE_TEMP_SIZE];
        const char *name;
        if (split_path(real, dir, sizeof dir, &name)) sync_path(dir, O_DIRECTORY);
        if (t && commit.kept_lock) {
            *commit.kept_lock = t->fd;
            drop_temp(t, false);
        } else {
            drop_temp(t);
        }
        return true;
    }
    const int error = errno;
    std::remove(temp);
    drop_temp(t);
    errno = error;
    return false;
}

bool safe_open(SafeFile *sf, const char *path) {
    sf->file = nullptr;
    sf->path = path;
    if (!safe_begin(path, sf->temp)) return false;
    sf->file = std::fopen(sf->temp, "wb");
    if (!sf->file) {
        safe_finish(sf->temp, path, false);
        return false;
    }
    return true;
}

bool safe_close(SafeFile *sf) {
    bool ok = sf->file && !std::ferror(sf->file);
    if (sf->file && std::fclose(sf->file) != 0) ok = false;
    sf->file = nullptr;
    return safe_finish(sf->temp, sf->path, ok);
}

bool read_text_line(FILE *f, char *line, int size) {
    if (size < 2) return false;
    // fgets reports nothing about a line it had to cut; a mark in the last byte does: fgets
    // writes its terminator there only when the buffer filled up.
    line[size - 1] = 1;
    if (!std::fgets(line, size, f)) return false;
    if (line[size - 1] == '\0' && line[size - 2] != '\n') {
        int c;
        do
            c = std::fgetc(f);
        while (c != EOF && c != '\n');
    }
    cut_line_end(line);
    return true;
}

void cut_line_end(char *line) {
    line[std::strcspn(line, "\n")] = '\0';
    line[std::strcspn(line, "\r")] = '\0';
}

bool next_key_value(FILE *f, char *line, int size, char **value) {
    while (read_text_line(f, line, size)) {
        if (line[0] == '#') continue;
        char *equals = std::strchr(line, '=');
        if (!equals) continue;
        *equals = '\0';
        *value = equals + 1;
        return true;
    }
    return false;
}

int parse_int(const char *text) {
    long value = std::strtol(text, nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
