// Fuzzes the readers of the system's text files: settings, cheats, keyboard mappings and
// joystick settings, each given the same bytes as a file; then the cheats are poked.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "frontend/input.h"
#include "frontend/joy_file.h"
#include "frontend/kbd_file.h"
#include "frontend/surface.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "media/cheat.h"
#include "media/settings.h"

namespace {

std::string work_dir;

void init_once() {
    char templ[] = "/tmp/fuzz_settings-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    work_dir = templ;
    FILE *f = std::fopen((work_dir + "/cpc6128.rom").c_str(), "wb");
    if (!f) std::abort();
    static uint8_t rom[32768];
    std::fwrite(rom, 1, sizeof rom, f);
    std::fclose(f);
    config_set_defaults();
    config.rom_files[7][0] = '\0';
    std::snprintf(config.rom_dir, sizeof config.rom_dir, "%s", work_dir.c_str());
    if (!ui_init()) std::abort();
    if (machine_init() != RESULT_OK) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        init_once();
        ready = true;
    }
    const std::string path = work_dir + "/input.txt";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    settings_load(path.c_str());
    cheat_load(path.c_str());
    cheat_apply();
    kbd_file_read(path.c_str());
    joy_file_read(path.c_str());
    return 0;
}
