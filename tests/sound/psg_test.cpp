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
        out.push_back(tick_level[0]);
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
    EXPECT_EQ(tone_on[0], 1);
    EXPECT_EQ(tone_on[1], 0);
    EXPECT_EQ(tone_on[2], 1);
    EXPECT_EQ(noise_on[0], 0);
    EXPECT_EQ(noise_on[1], 1);
    EXPECT_EQ(noise_on[2], 0);
    psg_write(9, 0x1F);
    psg_write(10, 0x0F);
    EXPECT_EQ(fixed_level[1], 0);
    EXPECT_EQ(fixed_level[2], 1);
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
        got.push_back(tick_level[0]);
    }
    EXPECT_EQ(got, (Levels{31, 31, 31, 30, 30, 30, 29}));
    // Period 0 behaves as 1.
    psg_write(11, 0);
    psg_write(13, 0);
    psg_tick();
    psg_tick();
    EXPECT_EQ(tick_level[0], 30);
}

TEST(Psg, RewritingTheShapeRestartsTheEnvelope) {
    clear_psg();
    envelope_levels(0, 40); // has fallen to 0 and holds
    EXPECT_EQ(tick_level[0], 0);
    EXPECT_EQ(psg.envelope_running, 0);
    psg_write(13, 0);
    EXPECT_EQ(psg.envelope_step, 32);
    EXPECT_EQ(psg.envelope_running, 1);
    psg_tick();
    EXPECT_EQ(tick_level[0], 31);
    psg_write(13, 4);
    EXPECT_EQ(psg.envelope_step, -1);
    psg_tick();
    EXPECT_EQ(tick_level[0], 0);
}

TEST(Psg, OutOfRangeEnvelopeStepStaysInsideTheLevelTables) {
    clear_psg();
    envelope_levels(0, 1);
    psg.envelope_step = 1000; // as a foreign snapshot could leave it
    psg_write(11, 200);       // keep the envelope from stepping
    for (int t = 0; t < 3; ++t) {
        psg_tick();
        EXPECT_LT(tick_level[0], 32);
    }
}

// Ticks between two shifts of the noise register.
int noise_interval(int r6) {
    clear_psg();
    psg_write(6, uint8_t(r6));
    std::vector<int> shifts;
    uint32_t before = noise_shift;
    for (int t = 1; t <= 400; ++t) {
        psg_tick();
        if (noise_shift != before) shifts.push_back(t);
        before = noise_shift;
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
    ASSERT_EQ(noise_shift, 0xFFFFu);
    // New bit = NOT (bit 16 XOR bit 13): 0 first (bit 16 clear, bit 13 set), then 1.
    psg_tick();
    psg_tick();
    EXPECT_EQ(noise_shift, 0x1FFFEu);
    psg_tick();
    psg_tick();
    EXPECT_EQ(noise_shift, 0x1FFFDu);
    // The taps make a maximal 17-bit sequence: it returns only after 2^17 - 1 shifts.
    const uint32_t start = noise_shift;
    int shifts = 0;
    do {
        psg_tick();
        psg_tick();
        ++shifts;
        ASSERT_LE(noise_shift, 0x1FFFFu);
    } while (noise_shift != start && shifts < 200000);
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
    EXPECT_EQ(tick_level[0], 25);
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
    EXPECT_EQ(tick_level[0], 31);
    EXPECT_EQ(tick_level[1], 15);
    EXPECT_EQ(tick_level[2], 1);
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
        if ((s & 1) != ((noise_shift >> 16) & 1)) ++mismatches;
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
    EXPECT_EQ(noise_shift, 0xFFFFu);
    EXPECT_EQ(tone_counter[0], 0);
    EXPECT_EQ(tone_output[0], 0);
    EXPECT_EQ(noise_counter, 0);
    EXPECT_EQ(envelope_counter, 0u);
    EXPECT_EQ(psg.psg_registers[0], 7);
    EXPECT_EQ(tone_on[0], 0);
}

} // namespace
