// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the reader of the per-game start commands (run.txt) and what is typed from them:
// every command found must come out as a bounded text.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fuzz_home.h"
#include "media/settings.h"
#include "media/explorer.h"
#include "media/game_name.h"

namespace {

void check_typing(void *, const char *text, int) {
    if (std::strlen(text) >= 600) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        config_set_defaults();
        fuzz_home::enter_scratch(FUZZ_TARGET_NAME);
        explorer_hooks.type = check_typing;
        ready = true;
    }
    const char *path = "run.txt";
    if (!fuzz_home::write_input(path, data, size)) return 0;
    run_table_load(path);
    for (const char *name : {"game", "default"}) {
        std::snprintf(game_name, sizeof game_name, "%s", name);
        disk_directory.count = 0;
        autorun_start_mode(3);
        type_menu_command(0);
    }
    // The name before the input's first "=", as the game of the first entry would be named.
    const auto *first = static_cast<const uint8_t *>(std::memchr(data, '=', size));
    if (first) {
        const size_t n = size_t(first - data);
        if (n < sizeof game_name) {
            std::memcpy(game_name, data, n);
            game_name[n] = '\0';
            autorun_start_mode(2);
        }
    }
    return 0;
}
