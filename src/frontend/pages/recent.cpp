// SPDX-License-Identifier: GPL-2.0-or-later
// Files given from outside the menus, and the Recent list of the home.
#include "frontend/pages/recent.h"

#include <cstdio>
#include <cstring>

#include "core/content.h"
#include "frontend/input/input.h"
#include "frontend/pages/main_menu.h"
#include "frontend/play/game_files.h"
#include "machine/config.h"
#include "media/safe_file.h"
#include "media/settings.h"
#include "platform/platform.h"

namespace {

// The file of the list is small: anything beyond this is not read.
constexpr size_t RECENT_FILE_LIMIT = RECENT_FILES * RECENT_PATH_SIZE * 2;

bool recent_path(char *out, size_t size) {
    return path_format(out, size, "%s/set/%s", paths.home_dir, RECENT_FILE_NAME);
}

const char *base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

void recent_parse(const char *text, size_t length, RecentList *list) {
    list->count = 0;
    size_t at = 0;
    while (at < length && list->count < RECENT_FILES) {
        size_t end = at;
        while (end < length && text[end] != '\n' && text[end] != '\r' && text[end] != 0)
            ++end;
        const size_t line = end - at;
        if (line > 0 && line < RECENT_PATH_SIZE) {
            char path[RECENT_PATH_SIZE];
            std::memcpy(path, text + at, line);
            path[line] = 0;
            bool seen = false;
            for (int i = 0; i < list->count && !seen; ++i)
                seen = std::strcmp(list->paths[i], path) == 0;
            if (!seen) std::memcpy(list->paths[list->count++], path, line + 1);
        }
        at = end + 1;
    }
}

void recent_put_first(RecentList *list, const char *path) {
    const size_t length = std::strlen(path);
    if (length == 0 || length >= RECENT_PATH_SIZE) return;
    int found = list->count < RECENT_FILES ? list->count : RECENT_FILES - 1;
    for (int i = 0; i < list->count; ++i)
        if (std::strcmp(list->paths[i], path) == 0) {
            found = i;
            break;
        }
    if (found == list->count) list->count++;
    for (int i = found; i > 0; --i)
        std::memcpy(list->paths[i], list->paths[i - 1], RECENT_PATH_SIZE);
    std::memcpy(list->paths[0], path, length + 1);
}

bool recent_load(RecentList *list) {
    list->count = 0;
    char path[PATH_SIZE];
    if (!recent_path(path, sizeof path) || !file_exists(path)) return false;
    FILE *f = open_regular(path, "rb");
    if (!f) return false;
    static char text[RECENT_FILE_LIMIT];
    const size_t length = std::fread(text, 1, sizeof text, f);
    std::fclose(f);
    recent_parse(text, length, list);
    return true;
}

bool recent_save(const RecentList &list) {
    char path[PATH_SIZE];
    if (!recent_path(path, sizeof path)) return false;
    SafeFile sf;
    if (!safe_open(&sf, path)) return false;
    for (int i = 0; i < list.count; ++i)
        std::fprintf(sf.file, "%s\n", list.paths[i]);
    return safe_close(&sf);
}

bool open_outside_file(const char *path, char *message, size_t size) {
    const ContentRow *row = content_row(path);
    if (!row || !content_is_media(*row)) {
        std::fprintf(stderr, "handcpc: %s is no disk image, snapshot, playlist or zip archive\n",
                     path);
        std::snprintf(message, size, "Not a disk or snapshot: %.40s", base_name(path));
        return false;
    }
    ContentLoader opened = LOADER_NONE;
    const int result = load_game_content(path, 'A', PURPOSE_NONE, &opened);
    if (result != RESULT_OK) {
        std::fprintf(stderr, "handcpc: cannot load %s: %s (result code %d)\n", path,
                     result_words(result), result);
        std::snprintf(message, size, "Can't load %.20s: %s", base_name(path), result_words(result));
        return false;
    }
    RecentList list;
    recent_load(&list);
    recent_put_first(&list, path);
    if (!recent_save(list))
        std::fprintf(stderr, "handcpc: cannot write the Recent list into %s/set\n", paths.home_dir);
    if (opened == LOADER_DISK) start_loaded_disk();
    menu_on_start = false;
    message[0] = 0;
    return true;
}

void open_dropped_files() {
    char path[RECENT_PATH_SIZE];
    if (!platform_take_dropped_file(path, sizeof path)) return;
    char message[80];
    if (!open_outside_file(path, message, sizeof message)) main_menu_with_message(message);
}
