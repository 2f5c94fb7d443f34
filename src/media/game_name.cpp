// SPDX-License-Identifier: GPL-2.0-or-later
// The current game's name and the rule that names a game after its file.
#include "media/game_name.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "media/loader.h"

char game_name[GAME_NAME_SIZE] = "default";

void game_name_of(const char *path, char *out, size_t size) {
    if (size == 0) return;
    const char *slash = std::strrchr(path, '/');
    const char *begin = slash ? slash + 1 : path;
    const char *dot = extension_of(path);
    size_t length = dot ? static_cast<size_t>(dot - begin) : std::strlen(begin);
    // A save slot's own file, sav_<game>_<n>, belongs to <game>.
    if (length > 4 && strncasecmp(begin, "sav_", 4) == 0) {
        const char *last = nullptr;
        for (const char *p = begin + 4; p < begin + length; ++p)
            if (*p == '_') last = p;
        if (last && last + 1 < begin + length && last[1] >= '0' && last[1] <= '5') {
            length = static_cast<size_t>(last - (begin + 4));
            begin += 4;
        }
    }
    if (length >= size) length = size - 1;
    if (length == 0) {
        std::snprintf(out, size, "default");
        return;
    }
    std::memmove(out, begin, length);
    out[length] = '\0';
}

void game_name_from_file(const char *path) {
    game_name_of(path, game_name, sizeof game_name);
}
