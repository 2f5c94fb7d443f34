// SPDX-License-Identifier: GPL-2.0-or-later
// The handheld build's clock programming through mapped register windows, against an
// ordinary file laid out like the console's physical memory and mapped the same way (shared,
// read-write, at the windows' physical addresses). Only that build maps anything.
#include "platform/console.h"

#include <gtest/gtest.h>

#ifdef HANDCPC_CONSOLE
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr off_t CLOCK_BASE = 0x10000000;
constexpr off_t MEMCTL_BASE = 0x13010000;
constexpr size_t CLOCK_BYTES = 128;
constexpr size_t MEMCTL_BYTES = 144;

struct ClockWords {
    int mhz;
    uint32_t divider; // clock block 0x6C
    uint32_t pll;     // clock block 0x10
    uint16_t refresh; // memory controller 0x8C and 0x88
};

const ClockWords clock_table[] = {
    {160, 0, 0x0C000120, 41}, {200, 1, 0x0F800120, 49},  {250, 1, 0x13800120, 62},
    {300, 2, 0x18000120, 82}, {336, 2, 0x1B000120, 123}, {430, 3, 0x22800120, 123},
};
const ClockWords &standard_clock = clock_table[1];

// The file's path outlives every test: the console layer keeps the pointer.
std::string memory_file;

std::vector<uint8_t> read_window(off_t base, size_t bytes) {
    std::vector<uint8_t> out(bytes);
    int fd = open(memory_file.c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    if (fd >= 0) {
        EXPECT_EQ(pread(fd, out.data(), bytes, base), static_cast<ssize_t>(bytes));
        close(fd);
    }
    return out;
}

void put32(std::vector<uint8_t> &window, size_t offset, uint32_t value) {
    std::memcpy(window.data() + offset, &value, 4);
}

void put16(std::vector<uint8_t> &window, size_t offset, uint16_t value) {
    std::memcpy(window.data() + offset, &value, 2);
}

// Both windows hold exactly the words of one programmed clock and nothing else.
void expect_windows_hold(const ClockWords &row) {
    SCOPED_TRACE(testing::Message() << row.mhz << " MHz");
    std::vector<uint8_t> clock(CLOCK_BYTES), memctl(MEMCTL_BYTES);
    put32(clock, 0x6C, row.divider);
    put32(clock, 0x00, 0x40022220);
    put32(clock, 0x10, row.pll);
    put16(memctl, 0x8C, row.refresh);
    put16(memctl, 0x88, row.refresh);
    EXPECT_EQ(read_window(CLOCK_BASE, CLOCK_BYTES), clock);
    EXPECT_EQ(read_window(MEMCTL_BASE, MEMCTL_BYTES), memctl);
}

void expect_windows_untouched() {
    EXPECT_EQ(read_window(CLOCK_BASE, CLOCK_BYTES), std::vector<uint8_t>(CLOCK_BYTES));
    EXPECT_EQ(read_window(MEMCTL_BASE, MEMCTL_BYTES), std::vector<uint8_t>(MEMCTL_BYTES));
}

class RegisterFile : public testing::Test {
  protected:
    void SetUp() override {
        char path[] = "/tmp/handcpc-mem-XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        // Sparse: only the pages of the two windows ever take room.
        ASSERT_EQ(ftruncate(fd, MEMCTL_BASE + MEMCTL_BYTES), 0);
        close(fd);
        memory_file = path;
        hw_set_memory_file(memory_file.c_str());
        console_reset_for_test();
    }
    void TearDown() override {
        console_reset_for_test();
        unlink(memory_file.c_str());
    }
};

TEST_F(RegisterFile, ClockChangesWriteTheirWords) {
    hw_open();
    ASSERT_TRUE(hw_windows_present());
    for (const ClockWords &row : clock_table) {
        // 200 is the start clock, so it is reached from another one.
        if (row.mhz == 200) set_cpu_clock(300);
        set_cpu_clock(row.mhz);
        expect_windows_hold(row);
    }
}

TEST_F(RegisterFile, RequestsThatChangeNothingWriteNothing) {
    hw_open();
    ASSERT_TRUE(hw_windows_present());
    set_cpu_clock(200);
    set_cpu_clock(159);
    set_cpu_clock(431);
    expect_windows_untouched();
    EXPECT_EQ(applied_clock_mhz(), 200);
    // Released at 200, the exit path leaves the registers alone too.
    hw_release();
    expect_windows_untouched();
}

TEST_F(RegisterFile, ExitRestoresTheStandardClock) {
    // hw_close closes every C stream, so it runs in a child of its own.
    EXPECT_EXIT(
        {
            hw_open();
            set_cpu_clock(300);
            hw_close();
            _exit(hw_windows_present() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
    expect_windows_hold(standard_clock);
}

TEST_F(RegisterFile, WithoutTheFileTheClockIsOnlyRecorded) {
    unlink(memory_file.c_str());
    hw_open();
    EXPECT_FALSE(hw_windows_present());
    set_cpu_clock(300);
    EXPECT_EQ(applied_clock_mhz(), 300);
    hw_release();
    EXPECT_EQ(applied_clock_mhz(), 200);
}

} // namespace
#endif
