// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's byte image: what a load brings back and rebuilds, and the images it refuses
// with the machine left as it was.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/machine_record.h"
#include "machine/gate_array.h"
#include "machine/ports.h"
#include "machine_fixture.h"
#include "media/disk.h"
#include "media/settings.h"
#include "core/typing.h"
#include "video/palette.h"

namespace {

using MachineImage = MachineTest;

// Where the table of records starts: after the header (magic, four 32-bit fields, the ROM
// slots' 32 bytes).
constexpr size_t TABLE = 8 + 4 * 4 + 32;
constexpr size_t ENTRY = 24 + 4; // a record's name, then its size

uint32_t word_at(const std::vector<uint8_t> &image, size_t at) {
    uint32_t value;
    std::memcpy(&value, image.data() + at, sizeof value);
    return value;
}

// The image as a build would write it whose record `name` holds only its first `keep` bytes,
// or that has no such record at all (keep < 0).
std::vector<uint8_t> with_record_cut(const std::vector<uint8_t> &image, const char *name,
                                     int keep) {
    const uint32_t count = word_at(image, 16);
    std::vector<uint8_t> table(image.begin() + TABLE, image.begin() + TABLE + count * ENTRY);
    std::vector<uint8_t> out(image.begin(), image.begin() + TABLE);
    std::vector<uint8_t> records;
    size_t at = TABLE + count * ENTRY;
    uint32_t kept = 0;
    for (uint32_t e = 0; e < count; ++e) {
        const uint8_t *entry = table.data() + e * ENTRY;
        const uint32_t size = word_at(table, e * ENTRY + 24);
        uint32_t take = size;
        if (std::strcmp(reinterpret_cast<const char *>(entry), name) == 0) {
            if (keep < 0) {
                at += size;
                continue;
            }
            take = uint32_t(keep);
        }
        out.insert(out.end(), entry, entry + 24);
        out.insert(out.end(), reinterpret_cast<const uint8_t *>(&take),
                   reinterpret_cast<const uint8_t *>(&take) + 4);
        records.insert(records.end(), image.begin() + at, image.begin() + at + take);
        at += size;
        ++kept;
    }
    std::memcpy(out.data() + 16, &kept, sizeof kept);
    out.insert(out.end(), records.begin(), records.end());
    out.insert(out.end(), image.begin() + at, image.end());
    return out;
}

std::vector<uint8_t> image_now() {
    std::vector<uint8_t> image(machine_image_size());
    EXPECT_TRUE(machine_image_save(image.data(), image.size()));
    return image;
}

// Inks, a memory map with the upper ROM and bank 1, RAM bytes: a machine not at its reset.
void make_busy() {
    port_out(0x7F00, 0x03); // pen 3
    port_out(0x7F00, 0x4B); // ink 11
    port_out(0x7F00, 0x80); // both ROMs on, mode 0
    port_out(0xDF00, 7);    // AMSDOS as the upper ROM
    port_out(0x7F00, 0xCF); // bank 1, configuration 7
    mem_write(0x4000, 0x5A);
    mem_write(0xC000, 0xA5);
    z80.PC.w = 0x1234;
}

TEST_F(MachineImage, LoadBringsBackEveryRecordTheMapAndTheRam) {
    make_busy();
    const std::vector<uint8_t> busy = image_now();
    EXPECT_EQ(busy.size(), machine_image_size());
    machine_reset();
    ASSERT_EQ(machine_image_load(busy.data(), busy.size()), IMAGE_OK);
    EXPECT_EQ(image_now(), busy);
    EXPECT_EQ(z80.PC.w, 0x1234);
    EXPECT_EQ(mem_read(0x4000), 0x5A); // through the page pointers rebuilt from the map
    EXPECT_EQ(mem_read(0xC001), AMSDOS_MARK);
    EXPECT_EQ(pen_colours[3], colour_words[11]);
}

// The pens' colour words follow the colours of the load, not those of the save.
TEST_F(MachineImage, GreenMonitorSwitchedBetweenSaveAndLoadShowsGreen) {
    render_pixel_format = PixelFormat{5, 11, 6, 5, 5, 0}; // the console's RGB565
    machine_config.green = false;
    build_colours();
    make_busy();
    const std::vector<uint8_t> busy = image_now();
    const uint32_t in_colour = pen_colours[3];
    set_green_monitor(1);
    ASSERT_EQ(machine_image_load(busy.data(), busy.size()), IMAGE_OK);
    EXPECT_NE(pen_colours[3], in_colour);
    EXPECT_EQ(pen_colours[3], colour_words[11]);
    EXPECT_EQ(pen_colours[3], 0x07A007A0u);
    set_green_monitor(0);
}

TEST_F(MachineImage, HoldsOnlyTheInstalledRamAndItsSize) {
    const size_t small = machine_image_size();
    boot(576);
    EXPECT_EQ(machine_image_size(), small + (576 - 128) * 1024);
    make_busy();
    const std::vector<uint8_t> big = image_now();
    boot(128);
    ASSERT_EQ(machine_image_load(big.data(), big.size()), IMAGE_OK);
    EXPECT_EQ(ram_buffer_size, 576u * 1024);
    EXPECT_EQ(machine_config.ram_kb, 128); // the configured size stays
    EXPECT_EQ(machine_image_size(), big.size());
    EXPECT_EQ(image_now(), big);
}

// Loading back over the pieces written since the writes were forgotten gives the image byte
// for byte, its records and its RAM, and nothing is left marked as written; an image of another
// RAM size is loaded all the same (its pieces compared).
TEST_F(MachineImage, LoadOfTheWrittenPiecesGivesTheImageExactly) {
    for (const int kb : {128, 576}) {
        boot(kb);
        make_busy();
        const std::vector<uint8_t> kept = image_now();
        machine_image_forget_writes();
        const uint8_t *written = machine_image_ram_written();
        ASSERT_NE(written, nullptr);
        mem_write(0x4000, 0x11); // bank 1's first piece
        mem_write(0x7FFF, 0x22); // and its last
        z80.PC.w = 0x4321;
        port_out(0x7F00, 0xC0); // the map back to configuration 0
        if (kb == 576) boot(128);
        ASSERT_EQ(machine_image_load_written(kept.data(), kept.size()), IMAGE_OK) << kb;
        EXPECT_EQ(image_now(), kept) << kb;
        EXPECT_EQ(mem_read(0x4000), 0x5A) << kb;
        EXPECT_TRUE(std::all_of(written, written + RAM_MAX_BYTES / RAM_MARK_BYTES, [](uint8_t m) {
            return m == 0;
        })) << kb;
    }
}

TEST_F(MachineImage, RefusedImagesLeaveTheMachineAsItWas) {
    make_busy();
    const std::vector<uint8_t> good = image_now();
    machine_reset();
    const std::vector<uint8_t> before = image_now();
    struct Case {
        const char *what;
        size_t at; // byte changed, or the size cut to this when cut is set
        bool cut;
        MachineImageResult result;
    };
    const Case cases[] = {
        {"magic", 0, false, IMAGE_NOT_AN_IMAGE},
        {"a later version", 8, false, IMAGE_NEWER_VERSION},
        {"RAM's size", 21, false, IMAGE_BAD_SIZE},
        {"ROM slots", 36, false, IMAGE_OTHER_ROMS},
        {"a record's name unknown here", TABLE + 1, false, IMAGE_NEWER_VERSION},
        {"a record longer than here", TABLE + 24, false, IMAGE_NEWER_VERSION},
        {"cut in the RAM", good.size() - 1, true, IMAGE_BAD_SIZE},
        {"cut in the header", 20, true, IMAGE_NOT_AN_IMAGE},
        {"empty", 0, true, IMAGE_NOT_AN_IMAGE},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = good;
        if (c.cut)
            bad.resize(c.at);
        else
            bad[c.at] ^= 0x40;
        EXPECT_EQ(machine_image_load(bad.data(), bad.size()), c.result) << c.what;
        EXPECT_EQ(image_now(), before) << c.what;
    }
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    EXPECT_EQ(machine_image_load(longer.data(), longer.size()), IMAGE_BAD_SIZE);
    std::vector<uint8_t> oldest = good;
    oldest[8] = 1;
    EXPECT_EQ(machine_image_load(oldest.data(), oldest.size()), IMAGE_OTHER_VERSION);
    EXPECT_EQ(machine_image_version(oldest.data(), oldest.size()), 1u);
    EXPECT_EQ(image_now(), before);
    EXPECT_FALSE(machine_image_save(longer.data(), good.size() - 1));
}

// An image whose records hold what no chip could have (written into the live record, saved,
// then loaded over a sound machine) is refused before anything of it is used.
TEST_F(MachineImage, RecordsOutOfRangeAreRefused) {
    static uint16_t pixels[320 * 240];
    const PixelBuffer kept[2] = {render_buffers[0], render_buffers[1]};
    const PixelBuffer picture{pixels, 640, 240};
    renderer_set_buffers(picture, picture, render_pixel_format);
    make_busy();
    const std::vector<uint8_t> good = image_now();
    struct Case {
        const char *what;
        void (*spoil)();
    };
    const Case cases[] = {
        {"pen past the border's", [] { gate_array.pen = 17; }},
        {"fixed level past the table", [] { psg.fixed_index[1] = 32; }},
        {"a sample of hours of ticks", [] { sound.tick_budget = 1ull << 60; }},
        {"command row past the table", [] { fdc.handler = FDC_COMMANDS; }},
        {"command byte past the buffer", [] { fdc.command_index = sizeof fdc.command_bytes; }},
        {"command longer than the buffer", [] { fdc.command_length = 13; }},
        {"active track past the drive", [] { fdc.active_track = DISK_MAX_TRACKS; }},
        {"active side past the drive", [] { fdc.active_side = DISK_MAX_SIDES; }},
        {"head's track", [] { drive_heads[0].track = DISK_MAX_TRACKS; }},
        {"head's side", [] { drive_heads[1].side = DISK_MAX_SIDES; }},
        {"head's sector", [] { drive_heads[0].sector = DISK_MAX_SECTORS + 1; }},
        {"row far below the picture", [] { render_target.line = 2000 * render_target.row_words; }},
        {"column about to wrap", [] { render_position.column = 0xFFFFFFF0u; }},
        {"planned run longer than a line", [] { monitor.plain_chars = 300; }},
        // Counters that count towards a value that ends them: out of their range they would
        // run past the range of their type.
        {"sync delay past the chip's", [] { monitor.sync_delay_latched = 1000; }},
        {"sync delay's count at the bottom of its type",
         [] { monitor.sync_delay_count = INT32_MIN; }},
        {"sync's character at the top of its type", [] { monitor.sync_char = INT32_MAX; }},
        {"frame end's count of syncs below 0", [] { monitor.frame_end_count = INT32_MIN; }},
        {"vertical sync's count of syncs below 0", [] { monitor.vsync_hsyncs = -1; }},
        {"characters left in the window below 0", [] { monitor.chars_left = -1; }},
        {"lines left in the window at the bottom of its type",
         [] { monitor.lines_left = INT32_MIN; }},
        {"window wider than any line", [] { monitor.window_chars = 1 << 30; }},
        {"envelope step at the bottom of its type", [] { psg.envelope_step = INT32_MIN; }},
        {"envelope step past its levels", [] { psg.envelope_step = 33; }},
        {"held flag neither 0 nor 1",
         [] {
             const uint8_t eight = 8;
             std::memcpy(&psg.envelope_held, &eight, 1);
         }},
        {"quiet stretch longer than the chip plans", [] { psg.quiet_ticks = 1u << 31; }},
        {"sample clock far past its period", [] { psg.cycle_accumulator = uint64_t(3) << 61; }},
        {"sample clock far below 0", [] { psg.cycle_accumulator = uint64_t(1) << 63; }},
        {"screen mode past the four", [] { gate_array.screen_mode = 7; }},
        {"requested mode below 0", [] { gate_array.requested_mode = -1; }},
        {"interrupt delay past two syncs", [] { gate_array.irq_delay = 200; }},
        {"line count past its six bits", [] { gate_array.line_counter = 64; }},
        {"planned run past the video RAM",
         [] {
             monitor.plain_chars = 8;
             monitor.run_kind = 4 | 8;
             monitor.run_src = 0xFFF8;
         }},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(machine_image_load(good.data(), good.size()), IMAGE_OK);
        c.spoil();
        const std::vector<uint8_t> spoilt = image_now();
        ASSERT_EQ(machine_image_load(good.data(), good.size()), IMAGE_OK);
        EXPECT_EQ(machine_image_load(spoilt.data(), spoilt.size()), IMAGE_BAD_RECORD) << c.what;
        EXPECT_EQ(image_now(), good) << c.what;
    }
    // A run that fits is kept, writing from the render position; one that does not fit the
    // target it is loaded into is planned again.
    ASSERT_EQ(machine_image_load(good.data(), good.size()), IMAGE_OK);
    monitor.plain_chars = 8;
    monitor.run_kind = 4;
    monitor.run_src = 0xFFF0;
    render_target.line = 2 * render_target.row_words;
    render_position.column = 8;
    const std::vector<uint8_t> fits = image_now();
    EXPECT_EQ(machine_image_load(fits.data(), fits.size()), IMAGE_OK);
    EXPECT_EQ(monitor.plain_chars, 8u);
    EXPECT_EQ(crtc_host.run_dst, 2 * render_target.row_words + 8);
    render_target.line = 239 * render_target.row_words;
    render_position.column = render_target.row_words - 8;
    const std::vector<uint8_t> past = image_now();
    EXPECT_EQ(machine_image_load(past.data(), past.size()), IMAGE_OK);
    EXPECT_EQ(monitor.plain_chars, 0u);
    ASSERT_EQ(machine_image_load(good.data(), good.size()), IMAGE_OK);
    renderer_set_buffers(kept[0], kept[1], render_pixel_format);
}

// Any byte of the records turned into 0x00, 0x7F or 0xFF: the image is refused, or it loads
// and the machine runs a frame from it without reaching outside its memory.
TEST_F(MachineImage, AnImageSpoiltAnywhereInItsRecordsLoadsSafelyOrIsRefused) {
    static uint16_t pixels[320 * 240];
    const PixelBuffer kept[2] = {render_buffers[0], render_buffers[1]};
    const PixelBuffer picture{pixels, 640, 240};
    renderer_set_buffers(picture, picture, render_pixel_format);
    make_busy();
    machine_run_frame();
    const std::vector<uint8_t> good = image_now();
    uint32_t header_bytes;
    std::memcpy(&header_bytes, good.data() + 12, sizeof header_bytes);
    const size_t records_end = good.size() - ram_buffer_size;
    int loaded = 0;
    for (size_t at = header_bytes; at < records_end; ++at)
        for (const uint8_t value : {0x00, 0x7F, 0xFF}) {
            if (good[at] == value) continue;
            std::vector<uint8_t> spoilt = good;
            spoilt[at] = value;
            if (machine_image_load(spoilt.data(), spoilt.size()) != IMAGE_OK) continue;
            ++loaded;
            machine_run_frame();
            ASSERT_EQ(machine_image_load(good.data(), good.size()), IMAGE_OK);
        }
    EXPECT_GT(loaded, 0);
    renderer_set_buffers(kept[0], kept[1], render_pixel_format);
}

// An image of an older build, which lacks a record or has a shorter one, loads with the reset
// value there; everything else comes back as it was saved.
TEST_F(MachineImage, RecordsAnOlderBuildLackedLoadWithTheirResetValue) {
    static uint16_t pixels[320 * 240];
    const PixelBuffer kept[2] = {render_buffers[0], render_buffers[1]};
    const PixelBuffer picture{pixels, 640, 240};
    renderer_set_buffers(picture, picture, render_pixel_format);
    make_busy();
    drive_heads[1] = DriveHead{7, 1, 3};
    render_target.line = render_target.start_offset / 4 + 5 * render_target.row_words;
    render_position.column = 12;
    render_position.monitor_line = 60;
    const std::vector<uint8_t> saved = image_now();
    machine_reset();
    const std::vector<uint8_t> no_heads = with_record_cut(saved, "drive_heads", -1);
    ASSERT_EQ(no_heads.size(), saved.size() - ENTRY - sizeof(DriveHeads));
    ASSERT_EQ(machine_image_load(no_heads.data(), no_heads.size()), IMAGE_OK);
    EXPECT_EQ(machine_image_version(no_heads.data(), no_heads.size()), MACHINE_IMAGE_VERSION);
    EXPECT_EQ(drive_heads[1].track, 0u);
    EXPECT_EQ(drive_heads[1].sector, 0u);
    EXPECT_EQ(z80.PC.w, 0x1234);
    EXPECT_EQ(mem_read(0x4000), 0x5A);
    EXPECT_EQ(render_position.monitor_line, 60u);

    const std::vector<uint8_t> short_row = with_record_cut(saved, "render_position", 4);
    ASSERT_EQ(machine_image_load(short_row.data(), short_row.size()), IMAGE_OK);
    EXPECT_EQ(render_position.row, 5u);
    EXPECT_EQ(render_position.column, 0u);
    EXPECT_EQ(render_position.monitor_line, 0u);
    EXPECT_EQ(drive_heads[1].track, 7u);
    EXPECT_EQ(render_target.line, render_target.start_offset / 4 + 5 * render_target.row_words);

    // A record named twice, or one longer than the image holds, is no image of any build.
    std::vector<uint8_t> twice = saved;
    std::memcpy(twice.data() + TABLE + ENTRY, twice.data() + TABLE, 24);
    EXPECT_EQ(machine_image_load(twice.data(), twice.size()), IMAGE_BAD_SIZE);
    const std::vector<uint8_t> cut = with_record_cut(saved, "z80", 0);
    std::vector<uint8_t> overlong(cut.begin(), cut.begin() + TABLE + 3 * ENTRY);
    EXPECT_EQ(machine_image_load(overlong.data(), overlong.size()), IMAGE_BAD_SIZE);
    renderer_set_buffers(kept[0], kept[1], render_pixel_format);
}

// A version 2 image (tests/fixtures/, a 6128 of 128 KB with AMSDOS in slot 7 as here) loads
// through its own reader, whose records are checked as today's are.
TEST_F(MachineImage, Version2ImagesAreCheckedAsTheirRecordsAre) {
    const std::string bytes =
        read_file(std::string(HANDCPC_SOURCE_DIR) + "/tests/fixtures/cpc6128-v2.image");
    const std::vector<uint8_t> v2(bytes.begin(), bytes.end());
    ASSERT_EQ(machine_image_version(v2.data(), v2.size()), 2u);
    ASSERT_EQ(machine_image_load(v2.data(), v2.size()), IMAGE_OK);
    EXPECT_EQ(machine_image_size(), v2.size() - 68 - 1803 - 24 + machine_image_head_size());
    const std::vector<uint8_t> loaded = image_now();
    constexpr size_t RECORDS = 68, HEADS = RECORDS + 1803;
    struct Case {
        const char *what;
        size_t at;
        uint8_t value;
        MachineImageResult result;
    };
    const Case cases[] = {
        {"pen past the border's", RECORDS + 36 + 4 + offsetof(GateArrayState, pen), 40,
         IMAGE_BAD_RECORD},
        {"head's track", HEADS, 250, IMAGE_BAD_RECORD},
        {"model", 8 + 6 * 4, 5, IMAGE_BAD_SIZE},
        {"records' size", 8 + 3 * 4, 0x40, IMAGE_BAD_SIZE},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> bad = v2;
        bad[c.at] = c.value;
        EXPECT_EQ(machine_image_load(bad.data(), bad.size()), c.result) << c.what;
        EXPECT_EQ(image_now(), loaded) << c.what;
    }
    const std::vector<uint8_t> cut(v2.begin(), v2.end() - 1);
    EXPECT_EQ(machine_image_load(cut.data(), cut.size()), IMAGE_BAD_SIZE);
}

// The model is the machine's: an image of another model brings its system ROM.
TEST_F(MachineImage, ModelComesBackWithItsRom) {
    ASSERT_EQ(load_system_rom(MODEL_464), RESULT_OK);
    const std::vector<uint8_t> cpc464 = image_now();
    ASSERT_EQ(load_system_rom(MODEL_6128), RESULT_OK);
    ASSERT_EQ(machine_image_load(cpc464.data(), cpc464.size()), IMAGE_OK);
    EXPECT_EQ(machine_model, MODEL_464);
    EXPECT_EQ(machine_config.model, MODEL_6128);
    std::vector<uint8_t> no_model = cpc464;
    // The last records: the model, the typing, the RAM's size, the cassette deck.
    const size_t at = no_model.size() - ram_buffer_size - sizeof(TapeDeckState) - sizeof(uint32_t) -
                      sizeof(KeyInputState) - sizeof(int32_t);
    no_model[at] = 9;
    EXPECT_EQ(machine_image_load(no_model.data(), no_model.size()), IMAGE_BAD_SIZE);
    EXPECT_EQ(machine_model, MODEL_464);
}

TEST_F(MachineImage, DifferenceNamesTheFirstKindThatDiffers) {
    const std::vector<uint8_t> a = image_now();
    EXPECT_EQ(machine_image_difference(a.data(), a.size(), a.data(), a.size()), nullptr);
    mem_write(0x8000, 1);
    std::vector<uint8_t> b = image_now();
    EXPECT_STREQ(machine_image_difference(a.data(), a.size(), b.data(), b.size()), "RAM");
    psg.psg_registers[7] ^= 1;
    b = image_now();
    EXPECT_STREQ(machine_image_difference(a.data(), a.size(), b.data(), b.size()), "sound");
    z80.BC.w ^= 1;
    b = image_now();
    EXPECT_STREQ(machine_image_difference(a.data(), a.size(), b.data(), b.size()), "registers");
}

} // namespace
