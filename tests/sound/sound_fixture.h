// SPDX-License-Identifier: GPL-2.0-or-later
// Shared set-up of the sound tests: the default configuration, a sound chip with every register
// written as zero, and a buffer of the test's own that the synthesis writes, no device.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "machine/machine_config.h"
#include "sound/psg.h"
#include "sound/sound.h"

inline void clear_psg() {
    psg = PsgState{};
    for (int r = 0; r < 14; ++r)
        psg_write(r, 0);
    psg_reset();
}

// The buffer handed out to the synthesis: written again from its start whenever it is full.
constexpr uint32_t TEST_FRAMES = 1024;
inline int16_t test_frames[2 * TEST_FRAMES];
inline void test_output_full() {
    sound_set_output(test_frames, TEST_FRAMES, test_output_full);
}

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_config = MachineConfig{};
        clear_psg();
        std::fill(std::begin(test_frames), std::end(test_frames), int16_t(0));
        sound_set_output(test_frames, TEST_FRAMES, test_output_full);
        sound_init();
        psg.cycle_accumulator = 0;
    }
};

// The frame synth_stereo16 wrote last, also when it filled the buffer and a new one (or the
// same again) was handed out.
struct Frame {
    int left, right;
    bool operator==(const Frame &) const = default;
};
inline Frame last_frame() {
    const SoundOutput &o = sound_output;
    const int16_t *p = o.frames + 2 * (o.count ? o.count : o.capacity);
    return Frame{uint16_t(p[-2]), uint16_t(p[-1])};
}

// Runs emulated time as a stream of 4-cycle instructions.
inline void run_cycles(uint64_t cycles) {
    for (uint64_t c = 0; c < cycles; c += 4)
        sound_clock(4);
}
