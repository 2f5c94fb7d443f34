// Fuzzes the snapshot reader: the bytes as a snapshot held in memory (the zip path) and as a
// .snz file (the gzip path, which also takes plain bytes), then runs the restored machine
// for a few thousand instructions so that a restored counter or head position that some
// chip would use out of range shows up here.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "frontend/input.h"
#include "frontend/surface.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "media/snapshot.h"
#include "sound/psg.h"
#include "video/crtc.h"

namespace {

std::string work_dir;

void write_rom(const std::string &name) {
    FILE *f = std::fopen((work_dir + "/" + name).c_str(), "wb");
    if (!f) std::abort();
    // HALT-free filler: the processor runs through NOPs.
    static uint8_t rom[32768];
    std::fwrite(rom, 1, sizeof rom, f);
    std::fclose(f);
}

void init_once() {
    char templ[] = "/tmp/fuzz_snapshot-XXXXXX";
    if (!mkdtemp(templ)) std::abort();
    work_dir = templ;
    for (const char *name : {"cpc464.rom", "cpc664.rom", "cpc6128.rom"})
        write_rom(name);
    config_set_defaults();
    config.rom_files[7][0] = '\0';
    config.cpc_speed_limiter = 0;
    std::snprintf(config.rom_dir, sizeof config.rom_dir, "%s", work_dir.c_str());
    std::snprintf(config.home_dir, sizeof config.home_dir, "%s", work_dir.c_str());
    std::snprintf(config.save_dir, sizeof config.save_dir, "%s", work_dir.c_str());
    if (!ui_init()) std::abort();
    cpu_init_tables();
    input_init();
    menu_on_start = false;
    if (machine_init() != RESULT_OK) std::abort();
}

void run_a_little() {
    for (int i = 0; i < 3000; ++i) {
        cpu_execute_one();
        crtc_step(instr_cycles / 4);
        psg_tick();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        init_once();
        ready = true;
    }
    if (snapshot_load_memory(data, size) == RESULT_OK) run_a_little();

    const std::string path = work_dir + "/input.snz";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (snapshot_load(path.c_str()) == RESULT_OK) run_a_little();
    // Keep the RAM from growing for good: later inputs start from a normal machine.
    if (config.ram_size > 576) {
        config.ram_size = 0;
        set_ram_size(128);
    }
    return 0;
}
