// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the snapshot reader: the bytes as a snapshot held in memory (the zip path) and as a
// .snz file (the gzip path, which also takes plain bytes), then runs the restored machine
// for a few thousand instructions so that a restored counter or head position that some
// chip would use out of range shows up here.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_home.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "frontend/play/save_slots.h"
#include "media/snapshot.h"
#include "frontend/play/pacing.h"
#include "media/fdc.h"
#include "sound/sound.h"
#include "video/crtc.h"

namespace {

// A few thousand instructions as the loop runs them: each followed by its chip step, and a
// frame that ends by the front end's frame_end.
void run_a_little() {
    for (int i = 0; i < 3000; ++i) {
        cpu_execute_one();
        crtc_step(z80.instr_cycles / 4);
        sound_clock(z80.instr_cycles);
        fdc_tick(z80.instr_cycles);
        if (z80.stop_request) {
            z80.stop_request = 0;
            frame_end();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        fuzz_home::start(FUZZ_TARGET_NAME);
        ready = true;
    }
    if (snapshot_load_memory(data, size) == RESULT_OK) run_a_little();

    const std::string path = "input.snz";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (snapshot_load(path.c_str()) == RESULT_OK) run_a_little();
    // Keep the RAM from growing for good: later inputs start from a normal machine.
    if (machine_config.ram_kb > 576) {
        machine_config.ram_kb = 0;
        set_ram_size(128);
    }
    return 0;
}
