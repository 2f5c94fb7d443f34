// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the libretro core's reading of a saved state: the trailer, and the machine's image
// before it as the core loads it (a refused image leaves the machine as it was), then runs
// the machine a frame so that a loaded value some chip would use out of range shows up here.
#include <cstdint>
#include <vector>

#include "../src/libretro/state.h"
#include "core/core.h"
#include "core/machine_image.h"
#include "fuzz_home.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    static std::vector<uint8_t> fresh;
    if (!ready) {
        fuzz_home::start(FUZZ_TARGET_NAME);
        fresh.resize(core_image_size());
        core_save_image(fresh.data(), fresh.size());
        ready = true;
    }
    SessionTrailer t{};
    if (session_trailer_read(data, size, &t)) {
        if (t.ram_kb > 576 || t.model < 0 || t.model > 2) return 0;
        if (machine_image_load(data, t.image_bytes) == IMAGE_OK) core_run_machine_frame();
    } else if (machine_image_load(data, size) == IMAGE_OK) {
        core_run_machine_frame();
    }
    core_load_image(fresh.data(), fresh.size());
    return 0;
}
