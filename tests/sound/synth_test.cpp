// SPDX-License-Identifier: GPL-2.0-or-later
// Synthesis: the level tables, sample timing for every rate, samples and ticks per emulated
// second, and the samples handed out into the caller's buffers.
#include <set>
#include <vector>

#include "sound_fixture.h"

namespace {

std::vector<Frame> captured;
int synth_calls = 0;

void capture_synth() {
    synth_stereo16();
    captured.push_back(last_frame());
}
void counting_synth() {
    ++synth_calls;
}

void capture_cycles(uint64_t cycles) {
    captured.clear();
    sound_synth = capture_synth;
    run_cycles(cycles);
}

TEST_F(SoundTest, LevelTablesAtTheDefaultVolume) {
    EXPECT_EQ(level_left[0][31], 14137);
    EXPECT_EQ(level_right[2][31], 14137);
    EXPECT_EQ(level_left[1][31], 9425);
    EXPECT_EQ(level_right[1][31], 9425);
    EXPECT_EQ(level_left[2][31], 721);
    EXPECT_EQ(level_right[0][31], 721);
    EXPECT_EQ(level_left[0][15], 1903); // step 7: 8823 on the chip's scale
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(level_left[c][0], 0);
        EXPECT_EQ(level_left[c][1], 0);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(level_left[c][2 * i], level_left[c][2 * i + 1]);
            EXPECT_EQ(level_right[c][2 * i], level_right[c][2 * i + 1]);
            if (i) {
                EXPECT_GT(level_left[c][2 * i], level_left[c][2 * i - 1]);
            }
        }
    }
    EXPECT_EQ(level_left[0][31] + level_left[1][31] + level_left[2][31], 24283);
}

TEST_F(SoundTest, VolumeScalesTheLevelsAndIsKeptWithin0To100) {
    const struct {
        int volume;
        int a_left, b_left, c_left;
    } cases[] = {
        {0, 0, 0, 0},
        {-20, 0, 0, 0},
        {80, 14137, 9425, 721},
        {100, 19076, 12717, 973},
        {150, 19076, 12717, 973},
        {1000, 19076, 12717, 973},
    };
    for (const auto &c : cases) {
        machine_config.volume = c.volume;
        sound_init();
        EXPECT_EQ(level_left[0][31], c.a_left) << "volume " << c.volume;
        EXPECT_EQ(level_left[1][31], c.b_left) << "volume " << c.volume;
        EXPECT_EQ(level_left[2][31], c.c_left) << "volume " << c.volume;
        EXPECT_LE(level_left[0][31] + level_left[1][31] + level_left[2][31], 32767);
        if (c.volume <= 0) {
            for (int i = 0; i < 32; ++i)
                EXPECT_EQ(level_right[2][i], 0);
        }
    }
}

TEST_F(SoundTest, SampleTimingForEveryRate) {
    const struct {
        int speed, rate_index;
        uint64_t sample_period, ticks;
    } cases[] = {
        {4, 0, 1558264778594, 48695774331},  {4, 1, 779132389297, 24347887166},
        {4, 2, 389566194649, 12173943583},   {4, 3, 357913941333, 11184810667},
        {4, 4, 178956970667, 5592405333},    {2, 2, 194783097324, 12173943583},
        {32, 2, 3116529557188, 12173943583}, {32, 4, 1431655765333, 5592405333},
    };
    for (const auto &c : cases) {
        machine_config.sound_tick_ratio = c.speed;
        machine_config.sound_rate_index = c.rate_index;
        sound.tick_budget = 0;
        sound_timing();
        EXPECT_EQ(sample_timing.sample_period, c.sample_period) << c.speed << " " << c.rate_index;
        EXPECT_EQ(sample_timing.ticks_per_sample, c.ticks) << c.speed << " " << c.rate_index;
        EXPECT_EQ(sound.tick_budget, sample_timing.ticks_per_sample);
    }
    // 90.7 cycles and 2.83 ticks per sample at the defaults.
    machine_config = MachineConfig{};
    sound_timing();
    EXPECT_EQ(sample_timing.sample_period >> 32, 90u);
    EXPECT_EQ(sample_timing.ticks_per_sample >> 32, 2u);
}

TEST_F(SoundTest, BadRateIndexOrRatioStillGivesUsableTiming) {
    machine_config.sound_rate_index = 9;
    machine_config.sound_tick_ratio = 0;
    sound_timing();
    EXPECT_GT(sample_timing.sample_period >> 32, 0u);
    EXPECT_GE(sample_timing.ticks_per_sample >> 32, 1u);
}

TEST_F(SoundTest, SamplesPerEmulatedSecond) {
    for (int speed : {4, 8, 2}) {
        for (int index = 0; index < 5; ++index) {
            machine_config.sound_tick_ratio = speed;
            machine_config.sound_rate_index = index;
            sound_timing();
            psg.cycle_accumulator = 0;
            synth_calls = 0;
            sound_synth = counting_synth;
            run_cycles(4000000);
            const int expected = 4 * rate_table[index] / speed;
            EXPECT_NEAR(synth_calls, expected, 1) << "speed " << speed << " rate " << index;
        }
    }
}

TEST_F(SoundTest, ChipTicksPerEmulatedSecond) {
    // The envelope counter counts ticks from a shape write up to its period.
    for (int speed : {4, 8}) {
        for (int index : {0, 2, 4}) {
            clear_psg();
            machine_config.sound_tick_ratio = speed;
            machine_config.sound_rate_index = index;
            sound_init();
            psg.cycle_accumulator = 0;
            psg_write(11, 0xFF);
            psg_write(12, 0xFF);
            psg_write(13, 0);
            run_cycles(1600000); // 0.4 s
            psg_sync();
            EXPECT_NEAR(double(psg.envelope_counter), 200000.0 / speed, 3)
                << "speed " << speed << " rate " << index;
        }
    }
}

TEST_F(SoundTest, SilenceIsExactlyZero) {
    capture_cycles(400000);
    ASSERT_EQ(captured.size(), 4410u);
    for (const Frame &f : captured) {
        ASSERT_EQ(f.left, 0);
        ASSERT_EQ(f.right, 0);
    }
    // Everything off but silent amplitudes: still 0.
    psg_write(7, 0x3F);
    capture_cycles(40000);
    for (const Frame &f : captured)
        ASSERT_EQ(f.left + f.right, 0);
}

TEST_F(SoundTest, FixedLevelOnChannelAGivesConstantFrames) {
    psg_write(7, 0x3F);
    psg_write(8, 15);
    capture_cycles(400000);
    ASSERT_FALSE(captured.empty());
    for (const Frame &f : captured) {
        ASSERT_EQ(f.left, 14137);
        ASSERT_EQ(f.right, 721);
    }
}

TEST_F(SoundTest, ThreeChannelsAtFullVolumeDoNotWrap) {
    machine_config.volume = 250;
    sound_init();
    psg_write(7, 0x3F);
    psg_write(8, 15);
    psg_write(9, 15);
    psg_write(10, 15);
    capture_cycles(40000);
    for (const Frame &f : captured) {
        ASSERT_EQ(f.left, 32766);
        ASSERT_EQ(f.right, 32766);
    }
}

// The clock takes the cycles of many instructions at once: a sample for every period they
// reach, as if they had come one instruction at a time. A clock that is behind (a period
// shorter than an instruction, or a sample overdue) makes one sample per call, as it does
// per instruction, and says so by asking for the next call right away.
TEST_F(SoundTest, SoundClockIsOffWhenSoundIsDisabledAndCatchesUpInBulk) {
    sound_synth = counting_synth;
    synth_calls = 0;
    machine_config.sound_enabled = false;
    run_cycles(100000);
    EXPECT_EQ(synth_calls, 0);
    EXPECT_EQ(psg.cycle_accumulator, 0u);
    EXPECT_EQ(sound_next_event(), 0xFFFFFFFFu);
    machine_config.sound_enabled = true;
    EXPECT_EQ(sound_next_event(), 0xFFFFFFFFu); // 90.7 cycles a sample: no stop needed
    sound_clock(1000);                          // eleven sample periods
    EXPECT_EQ(synth_calls, 11);
    EXPECT_EQ(psg.cycle_accumulator >> 32, 1000u - 998u); // 11 x 90.7 taken off

    // Long stretches at each rate whose period is longer than any instruction, from
    // accumulators part way to a sample: the samples and the cycles left as 4 at a time.
    for (int rate_index : {0, 1, 2, 3}) {
        for (uint32_t stretch : {91u, 1000u, 2999u, 16384u}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate_index << " stretch " << stretch);
            machine_config.sound_rate_index = rate_index;
            sound_timing();
            const uint64_t start = sample_timing.sample_period / 3 + 0x12345678u;
            uint64_t accumulators[2];
            int calls[2];
            for (int bulk = 0; bulk < 2; ++bulk) {
                psg.cycle_accumulator = start;
                synth_calls = 0;
                for (int i = 0; i < 5; ++i) {
                    if (bulk)
                        sound_clock(int(stretch * 4));
                    else
                        run_cycles(stretch * 4);
                }
                accumulators[bulk] = psg.cycle_accumulator;
                calls[bulk] = synth_calls;
            }
            EXPECT_EQ(calls[1], calls[0]);
            EXPECT_EQ(accumulators[1], accumulators[0]);
        }
    }
    machine_config.sound_rate_index = MachineConfig{}.sound_rate_index;
    sound_timing();

    // A loaded accumulator far past the period (2^31 cycles or more) makes one sample a call,
    // not billions.
    synth_calls = 0;
    psg.cycle_accumulator = uint64_t(0xF0000000u) << 32;
    sound_clock(4);
    EXPECT_EQ(synth_calls, 1);
    EXPECT_EQ(psg.cycle_accumulator, (uint64_t(0xF0000004u) << 32) - sample_timing.sample_period);

    synth_calls = 0;
    psg.cycle_accumulator = uint64_t(300) << 32; // three samples overdue
    EXPECT_EQ(sound_next_event(), 1u);
    sound_clock(4);
    EXPECT_EQ(synth_calls, 1);
    EXPECT_EQ(psg.cycle_accumulator >> 32, 213u); // 304 - 90.7
}

// What rewinding rests on: the chip and the synthesis copied as they are, put back later,
// play the same samples again, across buffer swaps and register writes, from the middle of
// a quiet stretch whose ticks the counters have not caught up with yet.
TEST_F(SoundTest, CopiedRecordsPlayTheSameSamplesAgain) {
    const uint8_t moving[14] = {40, 0, 3, 0, 0x55, 1, 7, 0x20, 0x10, 12, 0x10, 30, 0, 14};
    for (int r = 0; r < 14; ++r)
        psg_write(r, moving[r]);
    capture_cycles(150000);
    psg_write(7, 0x3F); // nothing moves that is heard: a quiet stretch
    psg_write(8, 15);
    psg_write(10, 9);
    capture_cycles(50000);
    ASSERT_GT(psg.pending_ticks, 0u);

    const PsgState chip = psg;
    const SoundState synthesis = sound;
    std::vector<Frame> runs[2];
    for (auto &run : runs) {
        psg = chip;
        sound = synthesis;
        capture_cycles(30000);
        run = captured;
        psg_write(7, 0x20);
        psg_write(8, 0x10); // the envelope, running all along, is heard again
        capture_cycles(300000);
        run.insert(run.end(), captured.begin(), captured.end());
        psg_write(6, 1);
        capture_cycles(100000);
        run.insert(run.end(), captured.begin(), captured.end());
    }
    ASSERT_EQ(runs[0].size(), 4740u); // past four buffer swaps
    EXPECT_TRUE(runs[0] == runs[1]);
    std::set<int> levels;
    for (const Frame &f : runs[0])
        levels.insert(f.left);
    EXPECT_GT(levels.size(), 20u); // tones, noise and the envelope all took part
}

TEST_F(SoundTest, NoBufferOrNoSynthesizerTakesNoSample) {
    sound_synth = nullptr;
    run_cycles(10000);
    EXPECT_EQ(sound_output.count, 0u);
    sound_set_output(nullptr, 500);
    sound_synth = synth_stereo16;
    psg_write(7, 0x3F);
    psg_write(8, 15);
    run_cycles(10000);
    EXPECT_EQ(sound_output.capacity, 0u);
    EXPECT_EQ(sound_take(), 0u);
}

// The samples of a program of register writes, as the buffers of `capacity` frames handed out
// one after the other take them: a full buffer is handed out again when `refill`, otherwise the
// samples until the next take are lost. Taken five times, every `take_every` cycles.
struct Handout {
    std::vector<int16_t> samples; // every frame taken, in order
    std::vector<uint32_t> takes;  // the frames of each take
};
std::vector<int16_t> handout_buffer;
std::vector<int16_t> *handout_samples;
void append_handout(uint32_t frames) {
    handout_samples->insert(handout_samples->end(), handout_buffer.begin(),
                            handout_buffer.begin() + 2 * frames);
}
void refill_handout() {
    append_handout(uint32_t(handout_buffer.size() / 2));
    sound_set_output(handout_buffer.data(), uint32_t(handout_buffer.size() / 2), refill_handout);
}
Handout run_handout(uint32_t capacity, bool refill, uint64_t take_every) {
    clear_psg();
    sound_init();
    psg.cycle_accumulator = 0;
    Handout result;
    handout_buffer.assign(2 * capacity, 0);
    handout_samples = &result.samples;
    sound_set_output(handout_buffer.data(), capacity, refill ? refill_handout : nullptr);
    const uint8_t moving[14] = {40, 0, 3, 0, 0x55, 1, 7, 0x20, 0x10, 12, 0x10, 30, 0, 14};
    for (int r = 0; r < 14; ++r)
        psg_write(r, moving[r]);
    for (int take = 0; take < 5; ++take) {
        run_cycles(take_every);
        const uint32_t frames = sound_take();
        append_handout(frames);
        result.takes.push_back(frames);
    }
    return result;
}

// One emulated frame (79872 cycles) gives 880.6 samples at 44100 Hz. A caller that takes
// once a frame gets all of them in a buffer that holds more, whatever its size; one whose
// buffer fills before it takes loses the rest, and no more; buffers handed out again from
// the callback of a full one lose nothing, also when their size fits neither a frame nor
// the samples between two takes.
TEST_F(SoundTest, SamplesHandedOutIntoTheCallersBuffers) {
    const Handout whole = run_handout(4000, false, 79872);
    ASSERT_EQ(whole.takes.size(), 5u);
    uint32_t total = 0;
    for (uint32_t frames : whole.takes) {
        EXPECT_NEAR(frames, 880.6, 1);
        total += frames;
    }
    EXPECT_EQ(whole.samples.size(), 2u * total);
    EXPECT_EQ(total, 4402u); // the 4403rd is due 5 cycles after the last take
    std::set<int16_t> levels(whole.samples.begin(), whole.samples.end());
    EXPECT_GT(levels.size(), 20u);

    const Handout short_buffer = run_handout(333, false, 79872);
    for (uint32_t frames : short_buffer.takes)
        EXPECT_EQ(frames, 333u);
    EXPECT_TRUE(std::equal(short_buffer.samples.begin(), short_buffer.samples.begin() + 666,
                           whole.samples.begin()));

    for (uint32_t capacity : {1u, 333u, 881u, 1024u}) {
        SCOPED_TRACE(capacity);
        const Handout chained = run_handout(capacity, true, 79872);
        EXPECT_TRUE(chained.samples == whole.samples);
    }
}

} // namespace
