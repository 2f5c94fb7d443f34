// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the cartridge reader: the bytes as a .cpr, then, when it was taken, a reset on the
// 6128 Plus and a few hundred instructions of its page 0.
#include <cstdint>
#include <string>

#include "machine/config.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "media/cartridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        machine_config = MachineConfig{};
        machine_config.model = MODEL_6128_PLUS;
        ram_buffer = machine_ram;
        ram_buffer_size = 128 * 1024;
        static uint8_t rom[32768];
        system_rom = rom;
        ready = true;
    }
    std::string why;
    if (cartridge_read(data, size, &why) != RESULT_OK) return 0;
    machine_model = MODEL_6128_PLUS;
    if (load_system_rom(MODEL_6128_PLUS) != RESULT_OK) return 0;
    machine_reset();
    for (int i = 0; i < 300; ++i)
        cpu_execute_one();
    return 0;
}
