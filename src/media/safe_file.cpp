// Replace-on-completion writing of user files that survives a sudden power-off, reading only
// from regular files, bounded path formatting and the system's text line reader.
#include "media/safe_file.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char TEMP_SUFFIX[] = ".handcpc.tmp";
constexpr size_t TEMP_SUFFIX_LENGTH = sizeof TEMP_SUFFIX - 1;

// Splits path into its directory ("." when it has none) and its file name.
bool split_path(const char *path, char *dir, size_t dir_size, const char **name) {
    const char *slash = std::strrchr(path, '/');
    *name = slash ? slash + 1 : path;
    if (!slash) return path_format(dir, dir_size, ".");
    if (slash == path) return path_format(dir, dir_size, "/");
    return path_format(dir, dir_size, "%.*s", int(slash - path), path);
}

bool is_own_temp(const char *name) {
    const size_t n = std::strlen(name);
    return name[0] == '.' && n > TEMP_SUFFIX_LENGTH + 1 &&
           std::strcmp(name + n - TEMP_SUFFIX_LENGTH, TEMP_SUFFIX) == 0;
}

// A save that was cut short (power gone, program killed) leaves its temporary file behind;
// the next write into the same directory clears every such leftover of this program. One
// written to within a minute of now may be another running copy's save in progress: it stays.
// (A clock set back, as on a handheld without one that keeps time, leaves older leftovers
// dated ahead: they are stale as well.)
constexpr time_t STALE_AFTER_S = 60;

void remove_stale_temps(const char *dir) {
    const time_t now = time(nullptr);
    DIR *d = opendir(dir);
    if (!d) return;
    while (const dirent *entry = readdir(d)) {
        if (!is_own_temp(entry->d_name)) continue;
        char stale[SAFE_TEMP_SIZE];
        struct stat st;
        if (path_format(stale, sizeof stale, "%s/%s", dir, entry->d_name) &&
            lstat(stale, &st) == 0 && S_ISREG(st.st_mode)) {
            const time_t age = now - st.st_mtime;
            if (age >= STALE_AFTER_S || age <= -STALE_AFTER_S) unlink(stale);
        }
    }
    closedir(d);
}

bool sync_path(const char *path, int flags) {
    int fd = open(path, flags | O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

} // namespace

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

bool safe_temp_name(const char *path, char *temp) {
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    if (!*name) {
        temp[0] = '\0';
        return false;
    }
    return path_format(temp, SAFE_TEMP_SIZE, "%.*s.%s%s", int(name - path), path, name,
                       TEMP_SUFFIX);
}

bool safe_begin(const char *path, char *temp) {
    char dir[SAFE_TEMP_SIZE];
    const char *name;
    if (!safe_temp_name(path, temp) || !split_path(path, dir, sizeof dir, &name)) {
        temp[0] = '\0';
        return false;
    }
    remove_stale_temps(dir);
    // Whatever stands at the name (a leftover, or a link or pipe someone put there) is
    // replaced by a new file of our own, so that the rename never moves a stranger's file.
    unlink(temp);
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        temp[0] = '\0';
        return false;
    }
    close(fd);
    return true;
}

bool safe_finish(const char *temp, const char *path, bool ok) {
    // The bytes reach the card before the new name points at them, and the directory after
    // it: a power cut then leaves the old file or the new one, never an empty one.
    if (ok) ok = sync_path(temp, 0);
    if (ok && std::rename(temp, path) == 0) {
        char dir[SAFE_TEMP_SIZE];
        const char *name;
        if (split_path(path, dir, sizeof dir, &name)) sync_path(dir, O_DIRECTORY);
        return true;
    }
    std::remove(temp);
    return false;
}

bool safe_open(SafeFile *sf, const char *path) {
    sf->file = nullptr;
    sf->path = path;
    if (!safe_begin(path, sf->temp)) return false;
    sf->file = std::fopen(sf->temp, "wb");
    if (!sf->file) {
        std::remove(sf->temp);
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
