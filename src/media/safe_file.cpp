// Replace-on-completion writing of user files and bounded path formatting.
#include "media/safe_file.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

bool file_exists(const char *path) {
    struct stat st;
    return stat(path, &st) == 0;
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
    // mkstemp gives a name of our own beside the target, so that the final rename stays
    // within one file system and never meets another writer's half-written file.
    if (!path_format(temp, SAFE_TEMP_SIZE, "%s.XXXXXX", path)) return false;
    int fd = mkstemp(temp);
    if (fd < 0) {
        temp[0] = '\0';
        return false;
    }
    // mkstemp makes the file private; the user's files get the usual permissions.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    return true;
}

bool safe_finish(const char *temp, const char *path, bool ok) {
    if (ok && std::rename(temp, path) == 0) return true;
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

void cut_line_end(char *line) {
    line[std::strcspn(line, "\n")] = '\0';
    line[std::strcspn(line, "\r")] = '\0';
}

bool next_key_value(FILE *f, char *line, int size, char **value) {
    while (std::fgets(line, size, f)) {
        cut_line_end(line);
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
