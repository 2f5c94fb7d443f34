// SPDX-License-Identifier: GPL-2.0-or-later
// The extension of a file name, and loading a snapshot file (plain, .snz, or the first
// snapshot inside a zip archive) as a game, named after its file.
#include "media/loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "machine/config.h"
#include "media/game_name.h"
#include "media/snapshot.h"
#include "media/zip.h"

const char *extension_of(const char *path) {
    const char *dot = std::strrchr(path, '.');
    const char *slash = std::strrchr(path, '/');
    return dot && (!slash || dot > slash) ? dot : nullptr;
}

bool has_extension(const char *path, const char *extension) {
    const char *dot = extension_of(path);
    return dot && strcasecmp(dot, extension) == 0;
}

int load_snapshot_media(const char *path, bool from_zip, const char *zip_entries) {
    if (!from_zip) {
        game_name_from_file(path);
        return snapshot_load(path);
    }
    const char *entry = zip_find_first(path, zip_entries);
    if (!entry) return RESULT_FAILED;
    // The entry's name is only looked up in the archive: copy it before anything else can
    // reuse the finder's buffer.
    char name[PATH_SIZE];
    std::snprintf(name, sizeof name, "%s", entry);
    game_name_from_file(path);
    size_t length = 0;
    uint8_t *data = zip_read_entry(path, name, &length, SNAPSHOT_LARGEST_FILE);
    if (!data && zip_entry_too_large())
        std::fprintf(stderr,
                     "ERROR: %s in %s unpacks to more than %zu bytes, more than a snapshot "
                     "holds - it was not read.\n",
                     name, path, size_t(SNAPSHOT_LARGEST_FILE));
    if (!data) return RESULT_FAILED;
    const int result = snapshot_load_memory(data, length);
    std::free(data);
    return result;
}
