// SPDX-License-Identifier: GPL-2.0-or-later
// The sound chip on its own: register masks, the sixteen envelope shapes, noise timing and
// its shift rule, and the mixer's decisions from R7.
#include <set>
#include <vector>

#include "sound_fixture.h"

namespace {

using Levels = std::vector<int>;

Levels ramp(int from, int to) {
    Levels out;
    for (int v = from;; v += (to >= from ? 1 : -1)) {
        out.push_back(v);
        if (v == to) break;
    }
    return out;
}

Levels operator+(Levels a, const Levels &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Channel A under the envelope, always sounding, the envelope stepping at every tick.
Levels envelope_levels(int shape, int ticks) {
    psg_write(7, 0x3F);
    psg_write(8, 0x10);
    psg_write(11, 1);
    psg_write(12, 0);
    psg_write(13, uint8_t(shape));
    Levels out;
    for (int t = 0; t < ticks; ++t) {
        unsigned sounding = psg_tick();
        EXPECT_TRUE(sounding & 1);
        out.push_back(psg.tick_level[0]);
    }
    return out;
}

TEST(Psg, RegistersAreStoredWithTheirMasks) {
    clear_psg();
    const struct {
        int reg;
        uint8_t stored;
    } cases[] = {{0, 0xFF}, {1, 0x0F}, {2, 0xFF}, {3, 0x0F},  {4, 0xFF},  {5, 0x0F},  {6, 0x1F},
                 {7, 0x3F}, {8, 0x1F}, {9, 0x1F}, {10, 0x1F}, {11, 0xFF}, {12, 0xFF}, {13, 0x0F}};
    for (const auto &c : cases) {
        psg_write(c.reg, 0xFF);
        EXPECT_EQ(psg.psg_registers[c.reg], c.stored) << "R" << c.reg;
    }
    psg_write(14, 0x5A);
    psg_write(15, 0x5A);
    psg_write(200, 0x5A);
    psg_write(-1, 0x5A);
    EXPECT_EQ(psg.psg_registers[14], 0);
    EXPECT_EQ(psg.psg_registers[15], 0);
}

TEST(Psg, DerivedFlagsFollowTheMixerAndAmplitudes) {
    clear_psg();
    psg_write(7, 0x2A); // bits 1, 3, 5: tone B off, noise A and C off
    EXPECT_EQ(psg.tone_on[0], 1);
    EXPECT_EQ(psg.tone_on[1], 0);
    EXPECT_EQ(psg.tone_on[2], 1);
    EXPECT_EQ(psg.noise_on[0], 0);
    EXPECT_EQ(psg.noise_on[1], 1);
    EXPECT_EQ(psg.noise_on[2], 0);
    psg_write(9, 0x1F);
    psg_write(10, 0x0F);
    EXPECT_EQ(psg.fixed_level[1], 0);
    EXPECT_EQ(psg.fixed_level[2], 1);
}

TEST(Psg, EnvelopeShapesStepByStep) {
    const Levels fall = ramp(31, 0);
    const Levels rise = ramp(0, 31);
    const struct {
        int shape;
        Levels expected;
    } cases[] = {
        {0, fall + Levels{0, 0, 0}},     {3, fall + Levels{0, 0, 0}},
        {9, fall + Levels{0, 0, 0}},     {4, rise + Levels{0, 0, 0}},
        {7, rise + Levels{0, 0, 0}},     {15, rise + Levels{0, 0, 0}},
        {8, fall + fall + Levels{31}},   {10, fall + rise + fall + Levels{0, 1}},
        {11, fall + Levels{31, 31, 31}}, {12, rise + rise + Levels{0}},
        {13, rise + Levels{31, 31, 31}}, {14, rise + fall + rise + Levels{31, 30}},
    };
    for (const auto &c : cases) {
        clear_psg();
        EXPECT_EQ(envelope_levels(c.shape, int(c.expected.size())), c.expected)
            << "shape " << c.shape;
    }
}

TEST(Psg, EnvelopeStepsOncePerPeriodStartingAtTheFirstTick) {
    clear_psg();
    psg_write(7, 0x3F);
    psg_write(8, 0x10);
    psg_write(11, 3);
    psg_write(13, 0);
    Levels got;
    for (int t = 0; t < 7; ++t) {
        psg_tick();
        got.push_back(psg.tick_level[0]);
    }
    EXPECT_EQ(got, (Levels{31, 31, 31, 30, 30, 30, 29}));
    // Period 0 behaves as 1.
    psg_write(11, 0);
    psg_write(13, 0);
    psg_tick();
    psg_tick();
    EXPECT_EQ(psg.tick_level[0], 30);
}

TEST(Psg, RewritingTheShapeRestartsTheEnvelope) {
    clear_psg();
    envelope_levels(0, 40); // has fallen to 0 and holds
    EXPECT_EQ(psg.tick_level[0], 0);
    EXPECT_EQ(psg.envelope_running, 0);
    psg_write(13, 0);
    EXPECT_EQ(psg.envelope_step, 32);
    EXPECT_EQ(psg.envelope_running, 1);
    psg_tick();
    EXPECT_EQ(psg.tick_level[0], 31);
    psg_write(13, 4);
    EXPECT_EQ(psg.envelope_step, -1);
    psg_tick();
    EXPECT_EQ(psg.tick_level[0], 0);
}

TEST(Psg, OutOfRangeEnvelopeStepStaysInsideTheLevelTables) {
    clear_psg();
    envelope_levels(0, 1);
    psg.envelope_step = 1000; // as a foreign snapshot could leave it
    psg_write(11, 200);       // keep the envelope from stepping
    for (int t = 0; t < 3; ++t) {
        psg_tick();
        EXPECT_LT(psg.tick_level[0], 32);
    }
}

// Ticks between two shifts of the noise register.
int noise_interval(int r6) {
    clear_psg();
    psg_write(6, uint8_t(r6));
    std::vector<int> shifts;
    uint32_t before = psg.noise_shift;
    for (int t = 1; t <= 400; ++t) {
        psg_tick();
        if (psg.noise_shift != before) shifts.push_back(t);
        before = psg.noise_shift;
    }
    std::set<int> gaps;
    for (size_t i = 1; i < shifts.size(); ++i)
        gaps.insert(shifts[i] - shifts[i - 1]);
    EXPECT_EQ(gaps.size(), 1u) << "R6 " << r6;
    return gaps.empty() ? 0 : *gaps.begin();
}

TEST(Psg, NoiseShiftsEveryTwiceR6Ticks) {
    EXPECT_EQ(noise_interval(0), 2);
    EXPECT_EQ(noise_interval(1), 2);
    EXPECT_EQ(noise_interval(5), 10);
    EXPECT_EQ(noise_interval(31), 62);
}

TEST(Psg, NoiseShiftRule) {
    clear_psg();
    psg_write(6, 1);
    ASSERT_EQ(psg.noise_shift, 0xFFFFu);
    // New bit = NOT (bit 16 XOR bit 13): 0 first (bit 16 clear, bit 13 set), then 1.
    psg_tick();
    psg_tick();
    EXPECT_EQ(psg.noise_shift, 0x1FFFEu);
    psg_tick();
    psg_tick();
    EXPECT_EQ(psg.noise_shift, 0x1FFFDu);
    // The taps make a maximal 17-bit sequence: it returns only after 2^17 - 1 shifts.
    const uint32_t start = psg.noise_shift;
    int shifts = 0;
    do {
        psg_tick();
        psg_tick();
        ++shifts;
        ASSERT_LE(psg.noise_shift, 0x1FFFFu);
    } while (psg.noise_shift != start && shifts < 200000);
    EXPECT_EQ(shifts, 131071);
}

// Which ticks channel A sounds, over n ticks.
std::vector<int> sounding_a(int n) {
    std::vector<int> out;
    for (int t = 0; t < n; ++t)
        out.push_back(psg_tick() & 1);
    return out;
}

std::vector<int> square(int half, int n) {
    // The output inverts when the counter reaches the period: first at tick `half`.
    std::vector<int> out;
    for (int t = 1; t <= n; ++t)
        out.push_back((t / half) & 1);
    return out;
}

TEST(Psg, MixerToneOnNoiseOffFollowsTheSquareWave) {
    clear_psg();
    psg_write(0, 10);
    psg_write(7, 0x38);
    psg_write(8, 12);
    EXPECT_EQ(sounding_a(60), square(10, 60));
    EXPECT_EQ(psg.tick_level[0], 25);
}

TEST(Psg, MixerAllOffSoundsConstantlyAtTheFixedLevel) {
    clear_psg();
    psg_write(0, 10);
    psg_write(7, 0x3F);
    psg_write(8, 15);
    psg_write(9, 7);
    psg_write(10, 0);
    for (int t = 0; t < 50; ++t)
        ASSERT_EQ(psg_tick(), 7u);
    EXPECT_EQ(psg.tick_level[0], 31);
    EXPECT_EQ(psg.tick_level[1], 15);
    EXPECT_EQ(psg.tick_level[2], 1);
}

TEST(Psg, ToneBelowFiveIsConstantAtAFixedLevelButNotUnderTheEnvelope) {
    clear_psg();
    psg_write(7, 0x38);
    psg_write(8, 15);
    for (int period : {0, 1, 3, 4}) {
        psg_write(0, uint8_t(period));
        EXPECT_EQ(sounding_a(20), std::vector<int>(20, 1)) << "period " << period;
    }
    psg_write(0, 5);
    EXPECT_NE(sounding_a(20), std::vector<int>(20, 1));

    clear_psg();
    psg_write(0, 3);
    psg_write(7, 0x38);
    psg_write(8, 0x10);
    psg_write(13, 13);
    EXPECT_EQ(sounding_a(30), square(3, 30));
}

TEST(Psg, NoiseGatesTheChannel) {
    clear_psg();
    psg_write(7, 0x37); // tones off, noise on A only
    psg_write(8, 15);
    psg_write(9, 15);
    int mismatches = 0, quiet = 0;
    for (int t = 0; t < 2000; ++t) {
        unsigned s = psg_tick();
        if ((s & 1) != ((psg.noise_shift >> 16) & 1)) ++mismatches;
        if (!(s & 1)) ++quiet;
        ASSERT_TRUE(s & 2); // B has neither tone nor noise: always high
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(quiet, 0);
}

TEST(Psg, ResetKeepsRegistersAndRestartsTheGenerators) {
    clear_psg();
    psg_write(0, 7);
    psg_write(7, 0x3F);
    for (int t = 0; t < 9; ++t)
        psg_tick();
    psg_reset();
    EXPECT_EQ(psg.noise_shift, 0xFFFFu);
    EXPECT_EQ(psg.tone_counter[0], 0);
    EXPECT_EQ(psg.tone_output[0], 0);
    EXPECT_EQ(psg.noise_counter, 0);
    EXPECT_EQ(psg.envelope_counter, 0u);
    EXPECT_EQ(psg.psg_registers[0], 7);
    EXPECT_EQ(psg.tone_on[0], 0);
}

} // namespace

namespace {

// The synthesis runs a sample's ticks in one pass; it must give the sums and end state
// that tick-by-tick stepping gives, for any register setting.
struct GeneratorEnd {
    uint32_t left, right;
    uint16_t tone[3];
    uint8_t output[3];
    uint16_t noise;
    uint32_t shift, envelope;
    int32_t step;
    uint8_t running;
    bool operator==(const GeneratorEnd &) const = default;
};

GeneratorEnd end_state(uint32_t left, uint32_t right) {
    psg_sync();
    GeneratorEnd e{left,
                   right,
                   {},
                   {},
                   psg.noise_counter,
                   psg.noise_shift,
                   psg.envelope_counter,
                   psg.envelope_step,
                   psg.envelope_running};
    for (int c = 0; c < 3; ++c) {
        e.tone[c] = psg.tone_counter[c];
        e.output[c] = psg.tone_output[c];
    }
    return e;
}

void load_registers(const uint8_t regs[14], int warmup) {
    clear_psg();
    for (int r = 0; r < 14; ++r)
        psg_write(r, regs[r]);
    for (int t = 0; t < warmup; ++t)
        psg_tick();
}

TEST(PsgBatch, RunningTicksInOnePassMatchesTickByTick) {
    machine_config = MachineConfig{};
    sound_init();
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (int round = 0; round < 3000; ++round) {
        uint8_t regs[14];
        for (int r = 0; r < 14; ++r)
            regs[r] = uint8_t(next());
        // Mostly short periods, so that toggles, shifts and steps fall inside a sample.
        for (int c = 0; c < 3; ++c) {
            regs[2 * c] = uint8_t(next() % 12);
            regs[2 * c + 1] = (next() % 4) ? 0 : uint8_t(next());
        }
        regs[6] = uint8_t(next() % 6);
        regs[11] = uint8_t(next() % 5);
        regs[12] = (next() % 8) ? 0 : uint8_t(next());
        const int warmup = int(next() % 40);
        // A run of spans as the synthesis asks for them, long ones included (quiet
        // stretches that the counters catch up on), with register writes in between.
        const uint32_t sizes[] = {1, 2, 3, 3, 5, 12, 16, 40, 100, 1000, 7000};
        struct Step {
            uint32_t ticks;
            int reg;
            uint8_t value;
        };
        std::vector<Step> steps;
        const int count = 1 + int(next() % 8);
        for (int k = 0; k < count; ++k) {
            const int reg = (next() % 3) ? -1 : int(next() % 14);
            steps.push_back(
                {sizes[next() % 11], reg, uint8_t((next() % 3) ? next() % 16 : next())});
        }
        {
            load_registers(regs, warmup);
            uint32_t l = 7, r = 9;
            for (const Step &st : steps) {
                psg_run_ticks(st.ticks, &l, &r);
                if (st.reg >= 0) psg_write(st.reg, st.value);
            }
            GeneratorEnd batched = end_state(l, r);

            load_registers(regs, warmup);
            l = 7;
            r = 9;
            for (const Step &st : steps) {
                for (uint32_t t = 0; t < st.ticks; ++t) {
                    const unsigned sounding = psg_tick();
                    for (int c = 0; c < 3; ++c) {
                        if (sounding & (1u << c)) {
                            l += uint32_t(level_left[c][psg.tick_level[c]]);
                            r += uint32_t(level_right[c][psg.tick_level[c]]);
                        }
                    }
                }
                if (st.reg >= 0) psg_write(st.reg, st.value);
            }
            ASSERT_EQ(batched, end_state(l, r)) << "round " << round;
        }
    }
}

TEST(PsgBatch, LongQuietStretchCatchesUpExactly) {
    machine_config = MachineConfig{};
    sound_init();
    // Noise unheard, tones too high to hear at fixed levels, the envelope held: seconds
    // pass without an audible change while the noise register keeps shifting.
    const uint8_t regs[14] = {3, 0, 1, 0, 0, 0, 0, 0x38, 15, 9, 4, 0, 0, 0};
    for (uint32_t ticks : {40000u, 300000u, 1500000u}) {
        load_registers(regs, 50);
        uint32_t l = 0, r = 0;
        psg_run_ticks(ticks, &l, &r);
        GeneratorEnd batched = end_state(l, r);
        load_registers(regs, 50);
        l = r = 0;
        for (uint32_t t = 0; t < ticks; ++t) {
            const unsigned sounding = psg_tick();
            for (int c = 0; c < 3; ++c) {
                if (sounding & (1u << c)) {
                    l += uint32_t(level_left[c][psg.tick_level[c]]);
                    r += uint32_t(level_right[c][psg.tick_level[c]]);
                }
            }
        }
        EXPECT_EQ(batched, end_state(l, r)) << ticks << " ticks";
    }
}

TEST(PsgBatch, EnvelopeStoppedWithoutBeingHeldMatchesTickByTick) {
    machine_config = MachineConfig{};
    sound_init();
    // A snapshot (or power on) leaves the envelope stopped but not marked held: for the
    // one-shot shapes its steps then do nothing, for the saw teeth and triangles it moves
    // on. Channel A follows the envelope, whose period of 1 steps it every tick.
    for (uint8_t shape = 0; shape < 16; ++shape) {
        for (int32_t step : {0, 7, 31}) {
            const uint8_t regs[14] = {0, 0, 0, 0, 0, 0, 0, 0x3F, 0x10, 0, 0, 1, 0, shape};
            GeneratorEnd ends[2];
            for (int way = 0; way < 2; ++way) {
                load_registers(regs, 0);
                psg.envelope_running = 0;
                psg.envelope_step = step;
                psg_sync();
                uint32_t l = 0, r = 0;
                if (way == 0) {
                    for (uint32_t ticks : {3u, 1u, 40u, 2u, 5000u})
                        psg_run_ticks(ticks, &l, &r);
                }
                for (uint32_t t = 0; way == 1 && t < 5046; ++t) {
                    if (psg_tick() & 1) {
                        l += uint32_t(level_left[0][psg.tick_level[0]]);
                        r += uint32_t(level_right[0][psg.tick_level[0]]);
                    }
                }
                ends[way] = end_state(l, r);
            }
            EXPECT_EQ(ends[0], ends[1]) << "shape " << int(shape) << " step " << step;
        }
    }
}

TEST(PsgBatch, NoiseRunOfEqualBitsEndsOnTime) {
    machine_config = MachineConfig{};
    sound_init();
    // All 17 bits clear: the output stays 0 for 16 shifts, the 17th brings a 1. Every run
    // length around that moment, from the same start.
    const uint8_t regs[14] = {0, 0, 0, 0, 0, 0, 1, 0x37, 15, 0, 0, 0, 0, 0};
    for (uint32_t ticks = 1; ticks < 60; ++ticks) {
        uint32_t sums[2][2];
        for (int way = 0; way < 2; ++way) {
            load_registers(regs, 40);
            psg.noise_shift = 0;
            psg_sync();
            uint32_t l = 0, r = 0;
            if (way == 0) psg_run_ticks(ticks, &l, &r);
            for (uint32_t t = 0; way == 1 && t < ticks; ++t) {
                if (psg_tick() & 1) {
                    l += uint32_t(level_left[0][psg.tick_level[0]]);
                    r += uint32_t(level_right[0][psg.tick_level[0]]);
                }
            }
            sums[way][0] = l;
            sums[way][1] = r;
        }
        EXPECT_EQ(sums[0][0], sums[1][0]) << ticks << " ticks";
        EXPECT_EQ(sums[0][1], sums[1][1]) << ticks << " ticks";
        if (ticks == 59) {
            EXPECT_GT(sums[1][0], 0u);
        }
    }
}

} // namespace

namespace {

TEST(PsgBatch, ResetInTheMiddleOfAQuietStretchStartsAfresh) {
    machine_config = MachineConfig{};
    sound_init();
    // Tone A alone, slow: once the envelope holds, the rest of its first 511 ticks are one
    // quiet stretch.
    const uint8_t regs[14] = {0, 2, 0, 0, 0, 0, 0, 0x3E, 15, 0, 0, 0, 0, 0};
    const uint32_t ticks = 1500;
    load_registers(regs, 40);
    uint32_t l = 0, r = 0;
    psg_run_ticks(300, &l, &r);
    ASSERT_EQ(psg.pending_ticks, 300u);
    psg_reset(); // as a machine reset or a snapshot load would, mid-stretch
    psg_sync();
    EXPECT_EQ(psg.tone_counter[0], 0);
    l = r = 0;
    psg_run_ticks(ticks, &l, &r);
    const GeneratorEnd after_reset = end_state(l, r);

    load_registers(regs, 40);
    psg_reset();
    l = r = 0;
    for (uint32_t t = 0; t < ticks; ++t) {
        if (psg_tick() & 1) {
            l += uint32_t(level_left[0][psg.tick_level[0]]);
            r += uint32_t(level_right[0][psg.tick_level[0]]);
        }
    }
    EXPECT_EQ(after_reset, end_state(l, r));
}

} // namespace
