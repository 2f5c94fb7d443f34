// SPDX-License-Identifier: GPL-2.0-or-later
// Snapshot files: the header's fields, the dump, RAM growth, model change, compression by
// extension and every refusal.
#include "media_fixture.h"

#include <zlib.h>

#include "machine/ports.h"
#include "media/disk.h"
#include "media/fdc.h"
#include "sound/psg.h"
#include "video/crtc.h"

namespace {

// A snapshot file's bytes: a header with the magic, the version and the dump size, then
// dump_kb KB of a pattern (or the given number of dump bytes).
std::string snapshot_bytes(int version, int dump_field, size_t dump_bytes, uint8_t model = 2) {
    std::string s(256, '\0');
    std::memcpy(s.data(), "MV - SNA", 8);
    s[0x10] = char(version);
    s[0x6B] = char(dump_field & 0xFF);
    s[0x6C] = char(dump_field >> 8);
    s[0x6D] = char(model);
    s[0x40] = char(0x89); // upper ROM off, as any program that runs from RAM
    for (size_t i = 0; i < dump_bytes; ++i)
        s.push_back(char((i * 7) ^ (i >> 10)));
    return s;
}

uint8_t pattern(size_t i) {
    return uint8_t((i * 7) ^ (i >> 10));
}

void write_gzip(const std::string &path, const std::string &bytes) {
    gzFile gz = gzopen(path.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, bytes.data(), unsigned(bytes.size())), int(bytes.size()));
    gzclose(gz);
}

// A machine with a value of its own in every field the snapshot keeps.
void set_up_busy_machine() {
    z80.AF.w = 0x1234;
    z80.BC.w = 0x5678;
    z80.DE.w = 0x9ABC;
    z80.HL.w = 0xDEF0;
    z80.PC.w = 0x4321;
    z80.SP.w = 0xBFF0;
    z80.AF2.w = 0x1122;
    z80.BC2.w = 0x3344;
    z80.DE2.w = 0x5566;
    z80.HL2.w = 0x7788;
    z80.IX.w = 0x99AA;
    z80.IY.w = 0xBBCC;
    z80.I = 0x3F;
    z80.R = 0x35;
    z80.r_bit7 = 0x80;
    z80.IFF1 = z80.IFF2 = FLAG_PV;
    z80.IM = 1;
    for (int pen = 0; pen <= 16; ++pen) {
        port_out(0x7F00, pen == 16 ? 0x10 : pen);
        port_out(0x7F00, 0x40 | ((pen * 5 + 3) & 0x1F));
    }
    port_out(0x7F00, 0x03); // pen 3 selected
    port_out(0x7F00, 0x89); // mode 1, upper ROM off
    port_out(0x7F00, 0xC4);
    const uint8_t regs[16] = {63, 40, 46, 0x8E, 38, 0, 25, 30, 0, 7, 0, 0, 0x2C, 0x40, 0, 0};
    for (int r = 0; r < 16; ++r) {
        port_out(0xBC00, r);
        port_out(0xBD00, regs[r]);
    }
    port_out(0xBC00, 12);
    port_out(0xDF00, 7);
    for (int r = 0; r < 14; ++r)
        psg_write(r, uint8_t(r * 17 + 1));
    psg_write(13, 4); // rising envelope
    psg.register_select = 7;
    psg.envelope_step = 10;
    psg.envelope_running = 1;
    port_out(0xF700, 0x82);
    port_out(0xF400, 0x5A);
    port_out(0xF600, 0x06); // keyboard row 6, sound chip inactive
    ppi.port_b = 0x21;
    fdc.motor_on = 1;
    drive_heads[0].track = 39;
    drive_heads[1].track = 12;
    crtc.row_address = 0x1234;
    monitor.hsync_total = 0x4321;
    crtc.char_count = 17;
    crtc.row_count = 9;
    crtc.raster = 24;
    crtc.hsync_count = 3;
    crtc.vsync_count = 5;
    crtc.flags = VS_DONE | H_DISPLAY;
    gate_array.irq_delay = 2;
    gate_array.line_counter = 33;
    z80.irq_pending = 1;
    for (uint32_t i = 0; i < ram_buffer_size; ++i)
        ram_buffer[i] = pattern(i);
}

using SnapshotTest = MediaTest;

TEST_F(SnapshotTest, SavedMachineComesBackFieldForField) {
    for (const char *name : {"busy.sna", "busy.snz", "BUSY.SNZ"}) {
        SCOPED_TRACE(name);
        set_up_busy_machine();
        uint8_t before[256];
        snapshot_build_header(before);
        ASSERT_EQ(snapshot_write_file(path(name).c_str()), RESULT_OK);
        const std::string file = read_file(path(name));
        if (std::string(name).ends_with(".sna"))
            EXPECT_EQ(file.size(), 256u + 128 * 1024);
        else
            EXPECT_EQ(uint8_t(file[0]), 0x1F) << "gzip stream expected";

        machine_reset();
        drive_heads[0].track = drive_heads[1].track = 0;
        ASSERT_EQ(snapshot_load(path(name).c_str()), RESULT_OK);
        uint8_t after[256];
        snapshot_build_header(after);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(after[i], before[i]) << "header byte " << i;
        bool ram_same = true;
        for (uint32_t i = 0; i < ram_buffer_size; ++i)
            ram_same &= ram_buffer[i] == pattern(i);
        EXPECT_TRUE(ram_same);
        // Values derived from the registers follow them.
        EXPECT_EQ(read_page[1], ram_buffer + 64 * 1024); // configuration 4: block 4
        EXPECT_EQ(crtc.start_address,
                  uint32_t((((0x2C & 0x30) << 1 | (0x2C & 0x0F)) << 8 | 0x40) << 1));
    }
}

TEST_F(SnapshotTest, HeaderFieldsSitAtTheirOffsets) {
    std::string s = snapshot_bytes(3, 128, 128 * 1024);
    auto put = [&](int offset, uint8_t value) { s[offset] = char(value); };
    put(0x11, 0xF1);                  // F
    put(0x12, 0xA1);                  // A
    put(0x14, 0xB1);                  // B
    put(0x19, 0xC5);                  // R with bit 7
    put(0x1B, 7);                     // IFF1: any non-zero value
    put(0x23, 0x34), put(0x24, 0x12); // PC
    put(0x26, 0x0F), put(0x27, 0xAF); // AF': F' first
    put(0x25, 2);                     // IM
    put(0x2F + 16, 0x14);             // border ink
    put(0x43 + 12, 0x30);             // R12
    put(0x5B + 7, 0xFF);              // PSG R7, stored masked
    put(0x9C, 1);                     // motor
    put(0x9D, 40);                    // drive A head
    put(0x9E, 250);                   // beyond the last track
    put(0xA2, 5);                     // envelope level / 2
    put(0xA9, 33);                    // character counter
    put(0xAB, 0xFF);                  // row counter, 7 bits
    put(0xAC, 3);                     // raster 3 -> 24
    put(0xAE, 0xFF), put(0xAF, 0x13); // sync counters, 4 bits
    put(0xB3, 17);                    // Gate Array line counter
    put(0xB4, 1);                     // interrupt request
    write_file(path("fields.sna"), s);
    ASSERT_EQ(snapshot_load(path("fields.sna").c_str()), RESULT_OK);

    EXPECT_EQ(z80.AF.l, 0xF1);
    EXPECT_EQ(z80.AF.h, 0xA1);
    EXPECT_EQ(z80.BC.h, 0xB1);
    EXPECT_EQ(z80.R & 0x7F, 0x45);
    EXPECT_EQ(z80.r_bit7, 0x80);
    EXPECT_EQ(z80.IFF1, FLAG_PV);
    EXPECT_EQ(z80.IFF2, 0);
    EXPECT_EQ(z80.PC.w, 0x1234);
    EXPECT_EQ(z80.AF2.w, 0xAF0F);
    EXPECT_EQ(z80.IM, 2);
    EXPECT_EQ(gate_array.inks[16], 0x14);
    EXPECT_EQ(crtc.registers[12], 0x30);
    EXPECT_EQ(psg.psg_registers[7], 0x3F);
    EXPECT_EQ(fdc.motor_on, 1u);
    EXPECT_EQ(drive_heads[0].track, 40u);
    EXPECT_EQ(drive_heads[1].track, 101u);
    EXPECT_EQ(psg.envelope_step, 10);
    EXPECT_EQ(crtc.char_count, 33);
    EXPECT_EQ(crtc.row_count, 0x7F);
    EXPECT_EQ(crtc.raster, 24);
    EXPECT_EQ(crtc.hsync_count, 0x0F);
    EXPECT_EQ(crtc.vsync_count, 0x03);
    EXPECT_EQ(gate_array.line_counter, 17);
    EXPECT_EQ(z80.irq_pending, 1);

    uint8_t h[256];
    snapshot_build_header(h);
    EXPECT_EQ(h[0x10], 3);
    EXPECT_EQ(h[0x19], 0xC5);
    EXPECT_EQ(h[0x1B], 1);
    EXPECT_EQ(h[0x6B] | h[0x6C] << 8, 128);
    EXPECT_EQ(h[0x6D], 2);
    EXPECT_EQ(h[0xAC], 3);
}

TEST_F(SnapshotTest, EnvelopeDirectionByShapeAndState) {
    struct Case {
        int shape;
        bool running;
        uint8_t byte;
    } cases[] = {{4, true, 1},     {13, true, 1},     {0, true, 0xFF}, {9, true, 0xFF},
                 {0, false, 0},    {13, false, 0},    {10, false, 1},  {12, false, 1},
                 {8, false, 0xFF}, {14, false, 0xFF}, {11, false, 0}};
    for (const Case &c : cases) {
        psg_write(13, uint8_t(c.shape));
        psg.envelope_running = c.running;
        uint8_t h[256];
        snapshot_build_header(h);
        EXPECT_EQ(h[0xA3], c.byte) << "shape " << c.shape << " running " << c.running;
    }
    // Reading: rising shapes run again with 1, falling ones below 12 with 0xFF.
    struct Back {
        int shape;
        uint8_t byte;
        int running;
    } back[] = {{4, 1, 1}, {13, 1, 1}, {0, 1, 0}, {9, 0xFF, 1}, {12, 0xFF, 0}, {13, 0, 0}};
    for (const Back &b : back) {
        std::string s = snapshot_bytes(3, 64, 64 * 1024);
        s[0x5B + 13] = char(b.shape);
        s[0xA3] = char(b.byte);
        write_file(path("env.sna"), s);
        ASSERT_EQ(snapshot_load(path("env.sna").c_str()), RESULT_OK);
        EXPECT_EQ(psg.envelope_running, b.running) << "shape " << b.shape;
    }
}

TEST_F(SnapshotTest, VersionOneOf64KIntoA128KMachine) {
    std::string s = snapshot_bytes(1, 64, 64 * 1024, /*model=*/0);
    s[0x9C] = 1; // later versions' fields, ignored here
    s[0xA9] = 20;
    s[0xA7] = 99;
    write_file(path("v1.sna"), s);
    std::memset(ram_buffer, 0xEE, ram_buffer_size);
    ASSERT_EQ(snapshot_load(path("v1.sna").c_str()), RESULT_OK);
    EXPECT_EQ(machine_model, MODEL_6128);
    EXPECT_EQ(machine_config.ram_kb, 128);
    EXPECT_EQ(system_rom[0], ROM_6128_MARK);
    EXPECT_EQ(ram_buffer[65535], pattern(65535));
    bool bank1_clear = true;
    for (uint32_t i = 65536; i < 131072; ++i)
        bank1_clear &= ram_buffer[i] == 0;
    EXPECT_TRUE(bank1_clear);
    EXPECT_EQ(fdc.motor_on, 0u);
    EXPECT_EQ(crtc.char_count, 0);
    EXPECT_EQ(monitor.hsync_total, 0u);
}

TEST_F(SnapshotTest, DumpSizeCountsWhole64KBanks) {
    struct Case {
        int field;
        int result;
        size_t loaded;
    } cases[] = {{0x0080, RESULT_OK, 128 * 1024},
                 {0x00BF, RESULT_OK, 128 * 1024},
                 {0x0030, RESULT_EMPTY_DUMP, 0},
                 {0x0000, RESULT_EMPTY_DUMP, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        write_file(path("d.sna"), snapshot_bytes(3, c.field, 128 * 1024));
        z80.PC.w = 0x1111;
        EXPECT_EQ(snapshot_load(path("d.sna").c_str()), c.result);
        if (c.result == RESULT_OK)
            EXPECT_EQ(ram_buffer[c.loaded - 1], pattern(c.loaded - 1));
        else
            EXPECT_EQ(z80.PC.w, 0x1111) << "refused before the reset";
    }
}

TEST_F(SnapshotTest, LargerSnapshotGrowsTheRam) {
    write_file(path("big.sna"), snapshot_bytes(3, 576, 576 * 1024));
    ASSERT_EQ(snapshot_load(path("big.sna").c_str()), RESULT_OK);
    EXPECT_EQ(machine_config.ram_kb, 576);
    EXPECT_EQ(ram_buffer_size, 576u * 1024);
    EXPECT_EQ(ram_buffer[576 * 1024 - 1], pattern(576 * 1024 - 1));
    // A smaller one later leaves the RAM as large as it is.
    write_file(path("small.sna"), snapshot_bytes(3, 64, 64 * 1024));
    ASSERT_EQ(snapshot_load(path("small.sna").c_str()), RESULT_OK);
    EXPECT_EQ(machine_config.ram_kb, 576);
    EXPECT_EQ(ram_buffer[128 * 1024], 0);
}

// A dump larger than any CPC here is refused before the RAM is touched, and an entry held
// in memory that is too short never makes the RAM grow.
TEST_F(SnapshotTest, OversizedDumpsNeverGrowTheRam) {
    write_file(path("huge.sna"), snapshot_bytes(3, 0xFFC0, 0));
    EXPECT_EQ(snapshot_load(path("huge.sna").c_str()), RESULT_NOT_SNAPSHOT);
    EXPECT_EQ(ram_buffer_size, 128u * 1024);
    EXPECT_EQ(machine_config.ram_kb, 128);
    std::string s = snapshot_bytes(3, 576, 1024);
    EXPECT_EQ(snapshot_load_memory(reinterpret_cast<const uint8_t *>(s.data()), s.size()),
              RESULT_NOT_SNAPSHOT);
    EXPECT_EQ(ram_buffer_size, 128u * 1024);
}

// The dump is the RAM the machine runs with, whatever size its configuration names.
TEST_F(SnapshotTest, DumpKeepsTheInstalledRam) {
    ASSERT_EQ(set_ram_size(576), RESULT_OK);
    ram_buffer[576 * 1024 - 1] = 0x5A;
    machine_config.ram_kb = 128;
    ASSERT_EQ(snapshot_write_file(path("keep.sna").c_str()), RESULT_OK);
    EXPECT_EQ(read_file(path("keep.sna")).size(), 256u + 576 * 1024);
}

TEST_F(SnapshotTest, ModelByteChangesTheSystemRom) {
    write_file(path("464.sna"), snapshot_bytes(3, 64, 64 * 1024, 0));
    ASSERT_EQ(snapshot_load(path("464.sna").c_str()), RESULT_OK);
    EXPECT_EQ(machine_model, MODEL_464);
    EXPECT_EQ(system_rom[0], ROM_464_MARK);
    EXPECT_EQ(ram_buffer[100], pattern(100));
    // The model the user chose is not the snapshot's: a reset goes back to it.
    EXPECT_EQ(machine_config.model, MODEL_6128);
    uint8_t header[SNAPSHOT_HEADER_SIZE];
    snapshot_build_header(header);
    EXPECT_EQ(header[0x6D], MODEL_464); // a snapshot of it is one of a 464

    // An unknown model runs on the 464 or the 6128 by its dump, a Plus's program (its chunk
    // is not read) on the nearest CPC; each says so.
    const struct {
        int model_byte, dump_kb, runs_on;
    } nearest[] = {{3, 64, MODEL_464},   {3, 128, MODEL_6128}, {9, 128, MODEL_6128},
                   {4, 128, MODEL_6128}, {5, 64, MODEL_464},   {6, 64, MODEL_6128}};
    for (const auto &c : nearest) {
        write_file(path("m.sna"), snapshot_bytes(3, c.dump_kb, c.dump_kb * 1024, c.model_byte));
        EXPECT_EQ(snapshot_load(path("m.sna").c_str()), RESULT_OK) << c.model_byte;
        EXPECT_EQ(machine_model, c.runs_on) << c.model_byte;
        EXPECT_EQ(ram_buffer[100], pattern(100)) << c.model_byte;
    }
    ASSERT_EQ(load_system_rom(MODEL_464), RESULT_OK);

    // The model's ROM file is short: the machine keeps its own ROM and model.
    write_file(path("rom/cpc6128.rom"), std::string(100, char(ROM_6128_MARK)));
    write_file(path("6128.sna"), snapshot_bytes(3, 64, 64 * 1024, 2));
    EXPECT_EQ(snapshot_load(path("6128.sna").c_str()), RESULT_NO_SYSTEM_ROM);
    EXPECT_EQ(machine_model, MODEL_464);
    EXPECT_EQ(system_rom[0], ROM_464_MARK);

    // The model's ROM file is missing.
    std::remove(path("rom/cpc6128.rom").c_str());
    write_file(path("6128.sna"), snapshot_bytes(3, 64, 64 * 1024, 2));
    EXPECT_EQ(snapshot_load(path("6128.sna").c_str()), RESULT_NO_SYSTEM_ROM);
    EXPECT_EQ(machine_model, MODEL_464);
    EXPECT_EQ(ram_buffer[100], 0);
}

TEST_F(SnapshotTest, CompressionFollowsTheExtension) {
    const std::string bytes = snapshot_bytes(3, 64, 64 * 1024);
    write_gzip(path("upper.SNZ"), bytes);
    EXPECT_EQ(snapshot_load(path("upper.SNZ").c_str()), RESULT_OK);
    write_gzip(path("packed.sna"), bytes);
    EXPECT_EQ(snapshot_load(path("packed.sna").c_str()), RESULT_NOT_SNAPSHOT);
}

TEST_F(SnapshotTest, RefusedFiles) {
    EXPECT_EQ(snapshot_load(path("missing.sna").c_str()), RESULT_CANT_OPEN);

    std::string bad = snapshot_bytes(3, 64, 64 * 1024);
    bad[0] = 'X';
    write_file(path("bad.sna"), bad);
    z80.PC.w = 0x2222;
    EXPECT_EQ(snapshot_load(path("bad.sna").c_str()), RESULT_NOT_SNAPSHOT);
    EXPECT_EQ(z80.PC.w, 0x2222) << "machine untouched";
    write_file(path("tiny.sna"), "MV - SNA");
    EXPECT_EQ(snapshot_load(path("tiny.sna").c_str()), RESULT_EMPTY_DUMP);

    // A dump cut short, plain or compressed, leaves the machine reset.
    std::string cut = snapshot_bytes(3, 128, 100 * 1024);
    cut[0x23] = 0x50;
    write_file(path("cut.sna"), cut);
    write_gzip(path("cut.snz"), cut);
    for (const char *name : {"cut.sna", "cut.snz"}) {
        z80.PC.w = 0x2222;
        ram_buffer[5] = 0x55;
        EXPECT_EQ(snapshot_load(path(name).c_str()), RESULT_NOT_SNAPSHOT) << name;
        EXPECT_EQ(z80.PC.w, 0) << name;
        EXPECT_EQ(ram_buffer[5], 0) << name;
    }
}

TEST_F(SnapshotTest, SnapshotHeldInMemory) {
    std::string s = snapshot_bytes(3, 64, 64 * 1024);
    s[0x23] = 0x77;
    auto data = reinterpret_cast<const uint8_t *>(s.data());
    EXPECT_EQ(snapshot_load_memory(data, 200), RESULT_NOT_SNAPSHOT);
    EXPECT_EQ(snapshot_load_memory(data, s.size() - 1), RESULT_NOT_SNAPSHOT);
    EXPECT_EQ(z80.PC.w, 0);
    ASSERT_EQ(snapshot_load_memory(data, s.size()), RESULT_OK);
    EXPECT_EQ(z80.PC.w, 0x77);
    EXPECT_EQ(ram_buffer[65535], pattern(65535));
}

TEST_F(SnapshotTest, WritingFailsCleanly) {
    EXPECT_EQ(snapshot_write_file(path("no/such/dir/x.sna").c_str()), RESULT_CANT_WRITE_SNAPSHOT);
}

} // namespace
