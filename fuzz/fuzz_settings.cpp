// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the readers of the system's text files: settings, cheats, keyboard mappings and
// joystick settings, each given the same bytes as a file; then the cheats are poked.
#include <cstdint>
#include <cstdio>

#include "frontend/play/game_files.h"
#include "frontend/play/joy_file.h"
#include "frontend/play/kbd_file.h"
#include "fuzz_home.h"
#include "media/cheat.h"
#include "media/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        fuzz_home::start(FUZZ_TARGET_NAME);
        ready = true;
    }
    const char *path = "input.txt";
    FILE *f = std::fopen(path, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    settings_load(path);
    settings_take_effect(); // the machine follows whatever the file holds
    cheat_load(path);
    cheat_apply();
    kbd_file_read(path);
    joy_file_read(path);
    return 0;
}
