// SPDX-License-Identifier: GPL-2.0-or-later
// Directory tests by name and by directory entry.
#include "frontend/files/directory.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "machine/machine_config.h"
#include "media/safe_file.h"

// Answers from what readdir already knows where it can, and otherwise from stat, which follows
// links, so a dangling link or an unreadable path counts as no directory.
bool is_directory(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_directory(const char *dir, const dirent *entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    const size_t n = std::strlen(dir);
    // "/disk" and "/disk/" both give "/disk/a" for the entry "a"; an empty dir gives "/a".
    const char *separator = n > 0 && dir[n - 1] == '/' ? "" : "/";
    char path[PATH_SIZE * 2];
    return path_format(path, sizeof path, "%s%s%s", dir, separator, entry->d_name) &&
           is_directory(path);
}

const dirent *read_directory_bounded(DIR *d, int *read, const char *dir) {
    const dirent *entry = readdir(d);
    if (!entry) return nullptr;
    // Tested after readdir, so exactly 16384 names end without the message; a further name brings
    // it and stays uncounted.
    if (*read >= DIRECTORY_MAX_NAMES) {
        std::fprintf(stderr, "ERROR: %s holds more than %d names; only the first %d are read.\n",
                     dir, DIRECTORY_MAX_NAMES, DIRECTORY_MAX_NAMES);
        return nullptr;
    }
    ++*read;
    return entry;
}
