// Shared set-up of the sound tests: default settings, a sound chip with every register
// written as zero, and buffers for the synthesis without opening a device.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "machine/config.h"
#include "sound/psg.h"
#include "sound/sound.h"

inline void clear_psg() {
    psg = PsgState{};
    for (int r = 0; r < 14; ++r)
        psg_write(r, 0);
    psg_reset();
}

class SoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        config_set_defaults();
        clear_psg();
        ASSERT_TRUE(sound_buffers_open(AUDIO_FRAMES * 4));
        sound_init();
        psg.cycle_accumulator = 0;
    }
};

// The frame synth_stereo16 wrote last, wherever the buffer swap left it.
struct Frame {
    int left, right;
    bool operator==(const Frame &) const = default;
};
inline Frame last_frame() {
    const int16_t *p = audio_buffer[sound.write_index] + 2 * sound.write_ptr;
    if (sound.write_ptr == 0) p = audio_buffer[1 - sound.write_index] + 2 * sound.write_end;
    return Frame{uint16_t(p[-2]), uint16_t(p[-1])};
}

// Runs emulated time as a stream of 4-cycle instructions.
inline void run_cycles(uint64_t cycles) {
    for (uint64_t c = 0; c < cycles; c += 4)
        sound_clock(4);
}
