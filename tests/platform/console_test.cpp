// SPDX-License-Identifier: GPL-2.0-or-later
// The console layer: clock register programming, button events, volume, and the headless
// backend that the other tests rely on.
#include "media/settings.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The console's own build programs real registers; only the others can be checked here.
#ifndef HANDCPC_CONSOLE
struct ClockRow {
    int mhz;
    uint32_t divider; // clock block 0x6C
    uint32_t pll;     // clock block 0x10
    uint16_t refresh; // memory controller 0x8C and 0x88
};

// Row 1 must stay the 200 MHz row: the tests of the standard clock pick it as clock_table[1].
const ClockRow clock_table[] = {
    {160, 0, 0x0C000120, 41}, {200, 1, 0x0F800120, 49},  {250, 1, 0x13800120, 62},
    {300, 2, 0x18000120, 82}, {336, 2, 0x1B000120, 123}, {430, 3, 0x22800120, 123},
};

// Reads back what the simulated block holds now, while register_log keeps the order in which it
// was written.
uint32_t clock_reg(uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, simulated_clock_regs + offset, 4);
    return v;
}

uint16_t memctl_reg(uint32_t offset) {
    uint16_t v;
    std::memcpy(&v, simulated_memctl_regs + offset, 2);
    return v;
}

// The five writes that program one clock, in order.
void expect_programmed(const ClockRow &row, int first) {
    // A fatal assertion leaves only this helper, not the calling test; it keeps the loop from
    // comparing log entries that were never written.
    ASSERT_GE(register_log_count, first + 5);
    // Window 0 is the clock block and window 1 the memory controller. The word at 0x00 is the same
    // for every clock, and the refresh value goes out twice, to 0x8C before 0x88.
    const RegisterWrite expected[5] = {{0, 0x6C, 32, row.divider},
                                       {0, 0x00, 32, 0x40022220},
                                       {0, 0x10, 32, row.pll},
                                       {1, 0x8C, 16, row.refresh},
                                       {1, 0x88, 16, row.refresh}};
    for (int i = 0; i < 5; i++) {
        const RegisterWrite &w = register_log[first + i];
        SCOPED_TRACE(testing::Message() << row.mhz << " MHz, write " << i);
        EXPECT_EQ(w.window, expected[i].window);
        EXPECT_EQ(w.offset, expected[i].offset);
        EXPECT_EQ(w.bits, expected[i].bits);
        EXPECT_EQ(w.value, expected[i].value);
    }
}

#endif

class Console : public testing::Test {
  protected:
    // Clock, log, event queue, ticks and settings are global, so each test starts from the same
    // state: windows closed, 200 MHz applied, tick 0 and volume 50.
    void SetUp() override {
        console_reset_for_test();
        headless_reset();
        config_set_defaults();
    }
};

#ifndef HANDCPC_CONSOLE
TEST_F(Console, ClockRegisterTable) {
    hw_open();
    ASSERT_TRUE(hw_windows_present());
    for (const ClockRow &row : clock_table) {
        // 200 is the start clock, so it is reached from another one.
        if (row.mhz == 200) set_cpu_clock(300);
        // Cleared after the detour through 300, whose own five writes would otherwise sit at index
        // 0.
        register_log_clear();
        set_cpu_clock(row.mhz);
        EXPECT_EQ(register_log_count, 5);
        expect_programmed(row, 0);
        EXPECT_EQ(clock_reg(0x6C), row.divider);
        EXPECT_EQ(clock_reg(0x00), 0x40022220u);
        EXPECT_EQ(clock_reg(0x10), row.pll);
        EXPECT_EQ(memctl_reg(0x8C), row.refresh);
        EXPECT_EQ(memctl_reg(0x88), row.refresh);
        EXPECT_EQ(applied_clock_mhz(), row.mhz);
    }
}

TEST_F(Console, ClockRequestsThatWriteNothing) {
    hw_open();
    set_cpu_clock(200); // already the applied clock at start
    // 159 and 431 lie one step outside the table's lowest and highest clocks, 160 and 430; such a
    // request is dropped, not clamped, so 200 stays applied.
    set_cpu_clock(159);
    set_cpu_clock(431);
    set_cpu_clock(-5);
    EXPECT_EQ(register_log_count, 0);
    EXPECT_EQ(applied_clock_mhz(), 200);
    set_cpu_clock(250);
    // The first change to 250 does write, so its entries are dropped before the repeated request
    // is counted.
    register_log_clear();
    set_cpu_clock(250);
    EXPECT_EQ(register_log_count, 0);
}

TEST_F(Console, WithoutWindowsTheClockIsOnlyRecorded) {
    EXPECT_FALSE(hw_windows_present());
    set_cpu_clock(300);
    EXPECT_EQ(applied_clock_mhz(), 300);
    // Release goes back to 200 in the record even when there are no registers to program.
    hw_release();
    EXPECT_EQ(register_log_count, 0);
    EXPECT_EQ(applied_clock_mhz(), 200);
}

TEST_F(Console, ChangeFollowsTheShownClock) {
    hw_open();
    change_cpu_clock(300);
    EXPECT_EQ(current_clock_mhz(), 300);
    EXPECT_EQ(register_log_count, 5);
    change_cpu_clock(300);
    EXPECT_EQ(register_log_count, 5);
    change_cpu_clock(200);
    EXPECT_EQ(current_clock_mhz(), 200);
    // The log was not cleared, so the change to 300 fills entries 0 to 4 and the return to 200
    // starts at entry 5.
    expect_programmed(clock_table[1], 5);
}

TEST_F(Console, ReleaseProgramsTheStandardClock) {
    hw_open();
    set_cpu_clock(300);
    register_log_clear();
    hw_release();
    EXPECT_EQ(register_log_count, 5);
    expect_programmed(clock_table[1], 0);
    EXPECT_FALSE(hw_windows_present());
    // Already at 200: the exit path writes nothing.
    hw_open();
    // Only the writes of the release itself may count here.
    register_log_clear();
    hw_release();
    EXPECT_EQ(register_log_count, 0);
}

TEST_F(Console, ExitPathProgramsTheStandardClock) {
    // hw_close closes every C stream, so it runs in a child of its own.
    EXPECT_EXIT(
        {
            hw_open();
            set_cpu_clock(300);
            register_log_clear();
            hw_close();
            bool ok = register_log_count == 5 && register_log[2].value == 0x0F800120 &&
                      register_log[4].value == 49 && !hw_windows_present();
            _exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

#endif

TEST_F(Console, ScancodeTable) {
    // The last four rows are codes of no button and give 0, a bit mask that leaves the held
    // buttons as they are.
    const struct {
        int scancode;
        uint32_t bit;
    } table[] = {{103, BUTTON_UP},
                 {106, BUTTON_RIGHT},
                 {108, BUTTON_DOWN},
                 {105, BUTTON_LEFT},
                 {57, BUTTON_Y},
                 {29, BUTTON_B},
                 {56, BUTTON_X},
                 {42, BUTTON_A},
                 {1, BUTTON_SELECT},
                 {28, BUTTON_START},
                 {15, BUTTON_LTRIGGER},
                 {14, BUTTON_RTRIGGER},
                 {0, 0},
                 {30, 0},
                 {104, 0},
                 {255, 0}};
    for (const auto &row : table)
        EXPECT_EQ(button_bit_for_scancode(row.scancode), row.bit) << row.scancode;
}

TEST_F(Console, OneButtonEventPerCall) {
    headless_push_button(BUTTON_A, true);
    headless_push_button(BUTTON_A, false);
    // Junk start values show that the call overwrites the caller's mask instead of adding to it.
    uint32_t buttons = 0xDEAD, t = 1;
    EXPECT_TRUE(read_buttons(&buttons, &t));
    EXPECT_EQ(buttons, BUTTON_A);
    // The result tells whether a button is held, not whether an event was read: this call takes
    // the release of A and returns false.
    EXPECT_FALSE(read_buttons(&buttons, &t));
    EXPECT_EQ(buttons, 0u);

    // Held buttons add up; a key that is no button and an empty queue change nothing.
    headless_set_ticks(1234);
    headless_push_button(BUTTON_UP, true);
    headless_push_button(BUTTON_B, true);
    headless_push_button(0, true);
    headless_push_button(BUTTON_UP, false);
    // Four events but five reads: UP, then UP with B, the same after the 0 event, B alone once UP
    // is released, and B again from the empty queue.
    const uint32_t expected[] = {BUTTON_UP, BUTTON_UP | BUTTON_B, BUTTON_UP | BUTTON_B, BUTTON_B,
                                 BUTTON_B};
    for (uint32_t want : expected) {
        EXPECT_TRUE(read_buttons(&buttons, &t));
        EXPECT_EQ(buttons, want);
    }
    // Ticks are milliseconds and the time stamp microseconds: 1234 * 1000.
    EXPECT_EQ(t, 1234000u);
}

TEST_F(Console, WaitButtonsPollsEveryHundredMilliseconds) {
    headless_push_button(0, true);
    headless_push_button(BUTTON_START, true);
    uint32_t buttons = 0, t = 0;
    wait_buttons(&buttons, &t);
    EXPECT_EQ(buttons, BUTTON_START);
    // The first poll takes the 0 event and finds nothing held, one wait moves the simulated clock
    // by 100, and the second poll finds START.
    EXPECT_EQ(platform_ticks(), 100u);
    EXPECT_EQ(headless_queued_buttons(), 0);
}

TEST_F(Console, VolumeStepsAndClamps) {
    EXPECT_EQ(get_volume(), 50);
    volume_up();
    EXPECT_EQ(get_volume(), 52);
    // The level goes into both low bytes, the shift binding before the OR: 52 is 0x34, so the
    // request is 0x3434.
    EXPECT_EQ(volume_last_request(), 52 | 52 << 8);
    // Steps are 2 wide: 24 of these reach 100 from 52, and the other six must hold there.
    for (int i = 0; i < 30; i++)
        volume_up();
    EXPECT_EQ(get_volume(), 100);
    EXPECT_EQ(volume_last_request(), 0x6464);
    // Fifty steps reach 0 and the last ten must not go below it.
    for (int i = 0; i < 60; i++)
        volume_down();
    EXPECT_EQ(get_volume(), 0);
    EXPECT_EQ(volume_last_request(), 0);
    volume_up();
    apply_volume();
    EXPECT_EQ(get_volume(), 2);
    EXPECT_EQ(volume_last_request(), 0x0202);
    // A headless run never touches the host's mixer.
    EXPECT_FALSE(volume_has_mixer());
}

// Counts its calls through userdata and fills the whole stream with one byte, so checking the
// buffer's last byte shows that all of it was written.
void fill_callback(void *userdata, uint8_t *stream, int len) {
    ++*static_cast<int *>(userdata);
    std::memset(stream, 0x5A, len);
}

TEST_F(Console, HeadlessDeviceAndClock) {
    EXPECT_EQ(platform_ticks(), 0u);
    platform_frame_done();
    platform_delay(5);
    // A finished frame moves the simulated clock by 20 ms, and the delay adds its 5.
    EXPECT_EQ(platform_ticks(), 25u);

    int calls = 0;
    uint32_t granted = 0;
    uint8_t buffer[4096] = {};
    EXPECT_FALSE(headless_audio_pull(buffer, sizeof buffer));
    ASSERT_TRUE(platform_audio_open(44100, 1024, fill_callback, &calls, &granted));
    // 1024 sample frames of four bytes each, which is also the size of the buffer.
    EXPECT_EQ(granted, 4096u);
    EXPECT_FALSE(headless_audio_pull(buffer, sizeof buffer)); // opened paused
    platform_audio_pause(false);
    EXPECT_TRUE(headless_audio_pull(buffer, sizeof buffer));
    // One call in all: the pull made while paused was refused without reaching the callback.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(buffer[4095], 0x5A);
    platform_audio_close();
    EXPECT_FALSE(headless_audio_pull(buffer, sizeof buffer));

    uint16_t frame[4] = {};
    platform_display_present(frame, 8);
    int pitch = 0;
    EXPECT_EQ(headless_presented_frames(), 1u);
    // This compares addresses, not pixels: the backend keeps the pointer it was given, so the
    // frame must outlive its use there.
    EXPECT_EQ(headless_last_frame(&pitch), frame);
    // Four 16-bit pixels make a row of 8 bytes; the pitch is in bytes.
    EXPECT_EQ(pitch, 8);
}

} // namespace
