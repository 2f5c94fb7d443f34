// SPDX-License-Identifier: GPL-2.0-or-later
// A machine built from small synthetic ROM files: every ROM byte says which ROM it is, so a
// read tells which memory a page shows.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "machine/config.h"
#include "machine/machine.h"
#include "support.h"

constexpr uint8_t LOWER_MARK = 0xA1, BASIC_MARK = 0xB2, AMSDOS_MARK = 0x07;

inline std::string rom_image(uint8_t first, uint8_t fill, size_t size) {
    std::string bytes(size, static_cast<char>(fill));
    bytes[0] = static_cast<char>(first);
    return bytes;
}

class MachineTest : public ::testing::Test {
  protected:
    TempDir roms;

    void SetUp() override {
        std::string system =
            rom_image(LOWER_MARK, LOWER_MARK, 16384) + rom_image(BASIC_MARK, BASIC_MARK, 16384);
        write_file(roms.file("cpc6128.rom"), system);
        write_file(roms.file("cpc464.rom"), system);
        write_file(roms.file("amsdos.rom"), rom_image(1, AMSDOS_MARK, 16384));
        boot(128);
    }

    void boot(int ram_kb) {
        machine_config = MachineConfig{};
        machine_config.ram_kb = ram_kb;
        std::snprintf(machine_config.rom_dir, sizeof machine_config.rom_dir, "%s",
                      roms.path.c_str());
        std::strcpy(machine_config.rom_files[7], "amsdos.rom");
        ASSERT_EQ(machine_init(), RESULT_OK);
    }
};
