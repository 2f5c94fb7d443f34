// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the machine image's loader over every record: the bytes as an image (of either
// layout), and the same bytes laid over this build's own image after its header and table, so
// that the records themselves are what varies, loaded whole and over the RAM's pieces written
// since the writes were forgotten. A loaded image then runs for two frames, so
// that a loaded counter, index or shift that some chip would use out of range shows up here.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "core/machine_image.h"
#include "fuzz_home.h"

namespace {

// The image's header: magic, version, header size, record count, RAM size, slots; then a
// table of 28-byte entries (name, size) before the records.
constexpr size_t HEADER_BYTES = 56;
constexpr size_t COUNT_AT = 16;
constexpr size_t ENTRY_BYTES = 28;

void run_loaded() {
    for (int frame = 0; frame < 2; ++frame)
        core_run_machine_frame();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::vector<uint8_t> own, image;
    static size_t records_at = 0;
    if (own.empty()) {
        fuzz_home::start(FUZZ_TARGET_NAME);
        own.resize(core_image_size());
        if (!core_save_image(own.data(), own.size())) __builtin_trap();
        uint32_t count;
        std::memcpy(&count, own.data() + COUNT_AT, sizeof count);
        records_at = HEADER_BYTES + count * ENTRY_BYTES;
    }
    if (core_load_image(data, size)) run_loaded();

    image = own;
    std::memcpy(image.data() + records_at, data, std::min(size, image.size() - records_at));
    if (core_load_image(image.data(), image.size())) run_loaded();
    // The same laid back over the RAM's pieces written since the writes were forgotten, as
    // the frames run ahead load their image.
    core_load_image(own.data(), own.size());
    machine_image_forget_writes();
    run_loaded();
    if (machine_image_load_written(image.data(), image.size()) == IMAGE_OK) run_loaded();
    // Later inputs start from the machine as it started.
    core_load_image(own.data(), own.size());
    return 0;
}
