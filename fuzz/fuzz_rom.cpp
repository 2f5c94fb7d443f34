// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the ROM loader: the bytes as the system ROM and as an expansion ROM (with or without
// an AMSDOS header), then a few hundred instructions of whatever was loaded.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

#include "fuzz_home.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "machine/z80.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    static int quiet = -1;
    if (!ready) {
        machine_config = MachineConfig{};
        fuzz_home::enter_scratch(FUZZ_TARGET_NAME);
        std::filesystem::create_directories("rom");
        std::snprintf(machine_config.rom_dir, sizeof machine_config.rom_dir, "rom");
        quiet = open("/dev/null", O_WRONLY);
        ready = true;
    }
    if (!fuzz_home::write_input("rom/cpc6128.rom", data, size)) return 0;
    if (!fuzz_home::write_input("rom/amsdos.rom", data, size)) return 0;
    machine_config.model = MODEL_6128;
    std::snprintf(machine_config.rom_files[7], sizeof machine_config.rom_files[7], "amsdos.rom");
    // The loader's messages for refused files would fill the log, once per input: stderr is
    // closed while it runs (a crash still leaves its input behind as an artifact).
    const int saved = dup(2);
    if (quiet >= 0) dup2(quiet, 2);
    const int result = machine_init();
    if (saved >= 0) {
        dup2(saved, 2);
        close(saved);
    }
    if (result == RESULT_OK) {
        select_upper_rom(7);
        for (int i = 0; i < 300; ++i)
            cpu_execute_one();
    }
    return 0;
}
