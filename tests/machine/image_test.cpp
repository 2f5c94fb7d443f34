// The machine's byte image: what a load brings back and rebuilds, and the images it refuses
// with the machine left as it was.
#include <cstring>
#include <vector>

#include "core/machine_record.h"
#include "machine/gate_array.h"
#include "machine/ports.h"
#include "machine_fixture.h"
#include "media/disk.h"
#include "video/palette.h"

namespace {

using MachineImage = MachineTest;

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
    settings.cpc_green = 0;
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
    EXPECT_EQ(settings.ram_size, 576);
    EXPECT_EQ(image_now(), big);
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
        {"version", 8, false, IMAGE_OTHER_VERSION},
        {"records' size", 20, false, IMAGE_BAD_SIZE},
        {"ROM slots", 36, false, IMAGE_OTHER_ROMS},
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
        {"a sample of hours of ticks", [] { sound.ticks_per_sample = 1ull << 60; }},
        {"command row past the table", [] { fdc.handler = FDC_COMMANDS; }},
        {"command byte past the buffer", [] { fdc.command_index = sizeof fdc.command_bytes; }},
        {"command longer than the buffer", [] { fdc.command_length = 13; }},
        {"active track past the drive", [] { fdc.active_track = DISK_MAX_TRACKS; }},
        {"active side past the drive", [] { fdc.active_side = DISK_MAX_SIDES; }},
        {"head's track", [] { drive_a.current_track = DISK_MAX_TRACKS; }},
        {"head's side", [] { drive_b.current_side = DISK_MAX_SIDES; }},
        {"head's sector", [] { drive_a.current_sector = DISK_MAX_SECTORS + 1; }},
        {"target past the buffer", [] { render_position.target_end = 1u << 24; }},
        {"line about to wrap", [] { render_position.line = 0xFFFFFFF0u; }},
        {"column about to wrap", [] { render_position.column = 0xFFFFFFF0u; }},
        {"planned run longer than a line", [] { monitor.plain_chars = 300; }},
        {"planned run past the target",
         [] {
             monitor.plain_chars = 8;
             monitor.run_kind = 2;
             monitor.run_dst = render_position.target_end - 8;
         }},
        {"planned run past the video RAM",
         [] {
             monitor.plain_chars = 8;
             monitor.run_kind = 4 | 8;
             monitor.run_dst = 0;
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
    // The same runs where they fit are kept.
    ASSERT_EQ(machine_image_load(good.data(), good.size()), IMAGE_OK);
    monitor.plain_chars = 8;
    monitor.run_kind = 4;
    monitor.run_dst = 0;
    monitor.run_src = 0xFFF0;
    const std::vector<uint8_t> fits = image_now();
    EXPECT_EQ(machine_image_load(fits.data(), fits.size()), IMAGE_OK);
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
