// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the reader of the Recent list (set/recent.txt): every path it keeps is a line of the
// input, shorter than its place, and there are at most ten; the Recent page's line of each
// stays within its columns, whatever the path and the home folder.
#include <cstdint>
#include <cstring>

#include "frontend/pages/recent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    RecentList list;
    recent_parse(reinterpret_cast<const char *>(data), size, &list);
    if (list.count < 0 || list.count > RECENT_FILES) __builtin_trap();
    for (int i = 0; i < list.count; ++i) {
        const size_t length = strnlen(list.paths[i], RECENT_PATH_SIZE);
        if (length == 0 || length >= RECENT_PATH_SIZE) __builtin_trap();
        if (!memmem(data, size, list.paths[i], length)) __builtin_trap();
        char line[51];
        recent_line(list.paths[i], list.paths[0], 22, 50, line, sizeof line);
        if (strnlen(line, sizeof line) > 50) __builtin_trap();
        char narrow[5];
        recent_line(list.paths[i], "/", 22, 50, narrow, sizeof narrow);
        if (strnlen(narrow, sizeof narrow) > 4) __builtin_trap();
    }
    recent_put_first(&list, "/a/new/file.dsk");
    if (list.count > RECENT_FILES) __builtin_trap();
    return 0;
}
