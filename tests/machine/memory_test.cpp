// SPDX-License-Identifier: GPL-2.0-or-later
// Memory map, ROM loading and reset.
#include "machine_fixture.h"

#include "machine/ports.h"
#include "machine/z80.h"

#include <cstring>

namespace {

void ga(uint8_t value) {
    port_out(0x7F00, value);
}

uint8_t *block(int bank_offset_kb) {
    return ram_buffer + bank_offset_kb * 1024;
}

TEST_F(MachineTest, ResetStateShowsLowerRomAndBasic) {
    EXPECT_EQ(z80.PC.w, 0);
    EXPECT_EQ(z80.AF.l, 0x40);
    EXPECT_EQ(z80.IX.w, 0xFFFF);
    EXPECT_EQ(z80.IY.w, 0xFFFF);
    EXPECT_EQ(mem_read(0x0000), LOWER_MARK);
    EXPECT_EQ(mem_read(0xC000), BASIC_MARK);
    EXPECT_EQ(gate_array.screen_mode, 1);
    for (uint8_t row : keyboard_matrix)
        EXPECT_EQ(row, 0xFF);
}

TEST_F(MachineTest, WritesUnderRomGoToRam) {
    mem_write(0x0000, 0x5A);
    EXPECT_EQ(mem_read(0x0000), LOWER_MARK);
    EXPECT_EQ(ram_buffer[0], 0x5A);
    ga(0x8C); // mode 0, both ROMs off
    EXPECT_EQ(mem_read(0x0000), 0x5A);
    EXPECT_EQ(gate_array.requested_mode, 0);
}

TEST_F(MachineTest, RamConfigurationsOfBankZero) {
    struct Case {
        uint8_t config;
        int page;
        int block_kb; // offset of the block the page shows
    } cases[] = {
        {0xC1, 3, 64 + 48}, {0xC2, 0, 64},
        {0xC2, 3, 64 + 48}, {0xC3, 1, 48},
        {0xC3, 3, 64 + 48}, {0xC4, 1, 64},
        {0xC5, 1, 64 + 16}, {0xC6, 1, 64 + 32},
        {0xC7, 1, 64 + 48}, {0xCC, 1, 64 /* bank 1 is not installed: bank 0 */},
    };
    ga(0x8C);
    for (const auto &c : cases) {
        ga(c.config);
        EXPECT_EQ(write_page[c.page], block(c.block_kb)) << std::hex << int(c.config);
        EXPECT_EQ(read_page[c.page], block(c.block_kb)) << std::hex << int(c.config);
    }
}

TEST_F(MachineTest, AllEightBanksWith576K) {
    boot(576);
    ga(0x8C);
    ga(0xC4 | 7 << 3);
    EXPECT_EQ(write_page[1], block(64 * 8));
    boot(512); // bank 7 needs 576 KB
    ga(0xC4 | 7 << 3);
    EXPECT_EQ(write_page[1], block(64));
}

TEST_F(MachineTest, SixtyFourKilobytesIgnoreRamConfiguration) {
    for (int kb : {64, 100}) {
        boot(kb);
        ga(0xC2);
        EXPECT_EQ(gate_array.ram_config, 0) << kb;
        EXPECT_EQ(write_page[0], ram_buffer) << kb;
        EXPECT_EQ(write_page[3], block(48)) << kb;
    }
}

TEST_F(MachineTest, UpperRomSelection) {
    ga(0x84); // upper ROM on
    port_out(0xDF00, 7);
    EXPECT_EQ(mem_read(0xC001), AMSDOS_MARK);
    port_out(0xDF00, 3);
    EXPECT_EQ(mem_read(0xC001), BASIC_MARK);
    port_out(0xDF00, 200);
    EXPECT_EQ(mem_read(0xC001), BASIC_MARK);
    port_out(0xDF00, 7);
    ga(0x8C); // upper ROM off: RAM; on again: the selected ROM
    EXPECT_EQ(read_page[3], write_page[3]);
    ga(0x84);
    EXPECT_EQ(mem_read(0xC001), AMSDOS_MARK);
}

TEST_F(MachineTest, ExpansionRomChecks) {
    // A 128-byte AMSDOS header in front of the ROM is skipped.
    std::string header(128, '\0');
    header[0] = 1;
    unsigned sum = 0;
    for (int i = 0; i <= 66; ++i)
        sum += static_cast<uint8_t>(header[i]);
    header[67] = static_cast<char>(sum & 0xFF);
    header[68] = static_cast<char>(sum >> 8);
    write_file(roms.file("withheader.rom"), header + rom_image(2, 0x33, 16384));
    write_file(roms.file("notrom.rom"), rom_image(0x80, 0, 16384));
    std::strcpy(machine_config.rom_files[1], "withheader.rom");
    std::strcpy(machine_config.rom_files[2], "notrom.rom");
    std::strcpy(machine_config.rom_files[3], "missing.rom");
    testing::internal::CaptureStderr();
    ASSERT_EQ(machine_init(), RESULT_OK);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_NE(rom_slots[1], nullptr);
    EXPECT_EQ(rom_slots[1][0], 2);
    EXPECT_EQ(rom_slots[1][1], 0x33);
    EXPECT_EQ(rom_slots[2], nullptr);
    EXPECT_EQ(rom_slots[3], nullptr);
    EXPECT_STREQ(machine_config.rom_files[2], "");
    EXPECT_STREQ(machine_config.rom_files[3], "");
    EXPECT_NE(err.find("ERROR: notrom.rom is not a CPC ROM file - clearing ROM slot 2.\n"),
              std::string::npos);
    EXPECT_NE(err.find("ERROR: The missing.rom file is missing - clearing ROM slot 3.\n"),
              std::string::npos);
}

TEST_F(MachineTest, MissingSystemRomNamesFileAndDirectory) {
    machine_config.model = MODEL_664;
    testing::internal::CaptureStderr();
    EXPECT_EQ(machine_init(), RESULT_NO_SYSTEM_ROM);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cpc664.rom"), std::string::npos);
    EXPECT_NE(err.find(roms.path), std::string::npos);
}

TEST_F(MachineTest, SetRamSizeReallocatesAndResets) {
    ram_buffer[5] = 9;
    z80.PC.w = 0x1234;
    EXPECT_EQ(set_ram_size(576), RESULT_OK);
    EXPECT_EQ(machine_config.ram_kb, 576);
    EXPECT_EQ(ram_buffer_size, 576u * 1024);
    EXPECT_EQ(ram_buffer[5], 0);
    EXPECT_EQ(z80.PC.w, 0);
}

} // namespace

namespace {

// The configuration may name more RAM than is installed until set_ram_size rebuilds the
// machine: the map keeps to the RAM that is installed.
TEST_F(MachineTest, MapFollowsInstalledRamNotTheSetting) {
    machine_config.ram_kb = 576;
    port_out(0x7F00, 0x8C);
    port_out(0x7F00, 0xC4 | 7 << 3);
    EXPECT_EQ(write_page[1], ram_buffer + 64 * 1024);
    EXPECT_EQ(set_ram_size(576), RESULT_OK); // now it is rebuilt
    EXPECT_EQ(ram_buffer_size, 576u * 1024);
}

// The processor sees a bank switched by its own OUT at the next access, in both directions, and
// in the ROM it enables: what it reads through it while it runs is the map of that moment.
TEST_F(MachineTest, ProcessorReadsThroughTheMapItJustSwitched) {
    block(64)[0] = 0xAA; // bank 4, shown at 0x4000 by configuration 0xC4
    block(16)[0] = 0x55; // base block 1, at 0x4000 by configuration 0xC0
    ga(0x8C);            // both ROMs off
    const uint8_t code[] = {
        0x01, 0xC4, 0x7F, 0xED, 0x49,       // LD BC,&7FC4: OUT (C),C
        0x3A, 0x00, 0x40, 0x32, 0x00, 0x90, // LD A,(&4000): LD (&9000),A
        0x01, 0xC0, 0x7F, 0xED, 0x49,       // LD BC,&7FC0: OUT (C),C
        0x3A, 0x00, 0x40, 0x32, 0x01, 0x90, // LD A,(&4000): LD (&9001),A
        0x01, 0x88, 0x7F, 0xED, 0x49,       // LD BC,&7F88: OUT (C),C (lower ROM on)
        0x3A, 0x00, 0x00, 0x32, 0x02, 0x90, // LD A,(&0000): LD (&9002),A
        0x76,                               // HALT
    };
    std::memcpy(block(32), code, sizeof code); // 0x8000
    z80.PC.w = 0x8000;
    z80.IFF1 = z80.IFF2 = 0;
    cpu_run(); // to the frame end, halted long before
    EXPECT_EQ(z80.PC.w, 0x8000 + sizeof code - 1);
    EXPECT_EQ(block(32)[0x1000], 0xAA);
    EXPECT_EQ(block(32)[0x1001], 0x55);
    EXPECT_EQ(block(32)[0x1002], LOWER_MARK);
}

} // namespace
