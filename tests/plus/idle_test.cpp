// SPDX-License-Identifier: GPL-2.0-or-later
// A Plus whose ASIC is locked with nothing to show or run leaves the lines to the CRTC, as a
// 6128 does, and takes them up again as soon as it has work, with its count of the frame's
// lines where counting them all along would have put it.
#include "plus_fixture.h"

#include "core/core.h"
#include "machine/asic.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "sound/sound.h"
#include "video/crtc.h"

namespace {

const std::string wait_here("\x18\xFE", 2); // jr $

void write_sequence(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        asic_crtc_select(b);
}

void unlock() {
    write_sequence({0xFF, 0x00, 0xFF, 0x77, 0xB3, 0x51, 0xA8, 0xD4, 0x62, 0x39, 0x9C, 0x46, 0x2B,
                    0x15, 0x8A, 0xCD, 0xEE});
}

void lock() {
    write_sequence({0xFF, 0x00, 0x01});
}

bool asic_lines() {
    return crtc.flags & ASIC_LINES;
}

// Unlocked, the ASIC acts at every line; locked, only while something of it shows or runs.
TEST_F(PlusMachine, ALockedIdleAsicLeavesTheLinesToTheCrtc) {
    ASSERT_EQ(start({wait_here}), 0);
    run_frames(2);
    EXPECT_FALSE(asic_lines()) << "locked from the reset";
    unlock();
    EXPECT_TRUE(asic_lines());
    const struct {
        const char *what;
        uint32_t at; // register page offset
        uint8_t value;
    } work[] = {
        {"a sprite shown", 0x2004, 0x05},   {"the raster interrupt's line", 0x2800, 100},
        {"the split's line", 0x2801, 50},   {"the soft scroll", 0x2804, 0x80},
        {"a DMA channel on", 0x2C0F, 0x01},
    };
    for (const auto &w : work) {
        asic_register_write(uint16_t(0x4000 + w.at), w.value);
        lock();
        EXPECT_TRUE(asic_lines()) << w.what;
        run_frames(1);
        EXPECT_TRUE(asic_lines()) << w.what;
        unlock();
        asic_register_write(uint16_t(0x4000 + w.at), 0);
        lock();
        EXPECT_FALSE(asic_lines()) << w.what << " undone";
        unlock();
    }
    // A sprite hidden by either magnification being 0 is no work.
    asic_register_write(0x6004, 0x04);
    lock();
    EXPECT_FALSE(asic_lines());
    machine_reset();
    EXPECT_FALSE(asic_lines());
}

// A program that sets the CRTC's registers (pairs of register, value) and waits.
std::string crtc_program(std::initializer_list<std::pair<uint8_t, uint8_t>> registers) {
    std::string code = "\xF3"; // di
    for (const auto &[r, v] : registers) {
        // ld bc,#bc00+r: out (c),c: ld bc,#bd00+v: out (c),c
        const char bytes[] = {'\x01', char(r), '\xBC', '\xED', '\x49',
                              '\x01', char(v), '\xBD', '\xED', '\x49'};
        code.append(bytes, sizeof bytes);
    }
    return code + wait_here;
}

// The count taken from the CRTC when the lines begin again matches the one an ASIC that acts at
// every line keeps, between any two instructions of some frames: under the CRTC's reset values,
// the firmware's set-up, and one of short rows with vertical adjust lines.
TEST_F(PlusMachine, TheFrameLineCountResumesWhereCountingWouldHavePutIt) {
    const struct {
        const char *what;
        std::string program;
    } cases[] = {
        {"the reset's CRTC", wait_here},
        {"the firmware's CRTC", crtc_program({{0, 63},
                                              {1, 40},
                                              {2, 46},
                                              {3, 0x8E},
                                              {4, 38},
                                              {5, 0},
                                              {6, 25},
                                              {7, 30},
                                              {9, 7},
                                              {12, 0x30}})},
        {"short rows and adjust lines",
         crtc_program(
             {{0, 63}, {1, 40}, {2, 46}, {3, 0x8E}, {4, 76}, {5, 6}, {6, 50}, {7, 60}, {9, 3}})},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(start({c.program}), 0);
        run_frames(3);
        unlock();
        ASSERT_TRUE(asic_lines());
        int differing = 0;
        for (int i = 0; i < 60000; ++i) {
            cpu_execute_one();
            crtc_step(z80.instr_cycles / 4);
            sound_clock(z80.instr_cycles);
            z80.stop_request = 0;
            if (crtc_frame_line() != asic.frame_line) ++differing;
        }
        EXPECT_EQ(differing, 0) << c.what;
    }
}

} // namespace
