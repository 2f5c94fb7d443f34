// SPDX-License-Identifier: GPL-2.0-or-later
// The band-limited synthesis against the averaging one: pure tones up to the highest octave,
// the same pitch, levels and loudness, exact silence, the high pass's return to 0, and a record
// copied in the middle of a step that plays the same samples again.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "../../tools/spectrum.h"
#include "sound_fixture.h"

namespace {

using Writes = std::vector<std::pair<int, uint8_t>>;

struct Rendering {
    std::vector<double> left, right;
};

// `seconds` of the chip as the register writes set it up, from a fresh chip, through the
// sample clock with the given sound filter and rate.
Rendering render(int filter, const Writes &writes, double seconds, int rate_index = 2) {
    machine_config.sound_filter = filter;
    machine_config.sound_rate_index = rate_index;
    clear_psg();
    sound_init();
    psg.cycle_accumulator = 0;
    const uint32_t frames = uint32_t(seconds * rate_table[rate_index]) + 16;
    std::vector<int16_t> buffer(2 * size_t(frames));
    sound_set_output(buffer.data(), frames);
    for (const auto &[reg, value] : writes)
        psg_write(reg, value);
    run_cycles(uint64_t(seconds * 4000000));
    Rendering out;
    for (uint32_t i = 0; i < sound_output.count; ++i) {
        out.left.push_back(buffer[2 * i]);
        out.right.push_back(buffer[2 * i + 1]);
    }
    sound_set_output(test_frames, TEST_FRAMES, test_output_full);
    return out;
}

// One second from a quarter of a second in.
std::vector<double> steady_second(const std::vector<double> &samples, int rate) {
    return std::vector<double>(samples.begin() + rate / 4, samples.begin() + rate / 4 + rate);
}

// Tone A alone at its loudest fixed amplitude.
Writes tone_a(int period) {
    return {{0, uint8_t(period)}, {1, uint8_t(period >> 8)}, {7, 0x3E}, {8, 15}};
}

// A tone per octave from 6 kHz down, and one at the lowest and one at the highest rate: the
// averaging folds the harmonics above the Nyquist frequency back as tones 21 to 40 dB below
// the note; the band-limited steps keep everything that is not the note 60 dB below it, with
// the note's pitch and level as the averaging has them (its droop at 6 kHz is 0.3 dB).
TEST_F(SoundTest, BandLimitedTonesHaveNoFoldedHarmonics) {
    const struct {
        int period, rate_index;
    } cases[] = {{10, 2},  {20, 2},  {40, 2}, {80, 2}, {160, 2},
                 {320, 2}, {640, 2}, {40, 0}, {40, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period << " rate " << c.rate_index);
        const int rate = rate_table[c.rate_index];
        const double note = 62500.0 / c.period;
        const auto exact = render(SOUND_FILTER_EXACT, tone_a(c.period), 1.3, c.rate_index);
        const auto band = render(SOUND_FILTER_BAND_LIMITED, tone_a(c.period), 1.3, c.rate_index);
        const ToneSpectrum e = tone_spectrum(steady_second(exact.left, rate), rate, note);
        const ToneSpectrum b = tone_spectrum(steady_second(band.left, rate), rate, note);
        const ToneSpectrum b_right = tone_spectrum(steady_second(band.right, rate), rate, note);
        if (c.period <= 40) {
            EXPECT_GT(e.foreign_db, -40); // what the filter is for
        }
        EXPECT_LT(b.foreign_db, -60) << "at " << b.foreign_hz << " Hz";
        EXPECT_LT(b_right.foreign_db, -60) << "at " << b_right.foreign_hz << " Hz";
        EXPECT_NEAR(b.fundamental_hz, note, 0.5);
        EXPECT_NEAR(b.fundamental_db, e.fundamental_db, 0.5);
    }
}

// Silence is exact silence, also while the tones run at amplitude 0 and after a note has
// ended; a steady level is the averaging's level once the step has passed, and the high pass
// then takes it back to exact 0, falling all the way, without a step of its own.
TEST_F(SoundTest, BandLimitedSilenceAndSteadyLevelsAreExact) {
    const auto quiet = render(SOUND_FILTER_BAND_LIMITED, {{0, 10}, {2, 77}, {7, 0x38}}, 0.2);
    for (double s : quiet.left)
        ASSERT_EQ(s, 0);
    for (double s : quiet.right)
        ASSERT_EQ(s, 0);

    // Tones and noise off, A at 15: 14137 left, 721 right, less what the high pass has taken
    // by the step's middle (16 samples of a 512 sample time constant: some 3 %).
    const auto steady = render(SOUND_FILTER_BAND_LIMITED, {{7, 0x3F}, {8, 15}}, 0.5);
    ASSERT_GT(steady.left.size(), 20000u);
    EXPECT_NEAR(steady.left[FILTER_TAPS], 14137 * 0.97, 14137 * 0.01);
    EXPECT_NEAR(steady.right[FILTER_TAPS], 721 * 0.97, 721 * 0.01);
    for (size_t i = FILTER_TAPS + 1; i < steady.left.size(); ++i) {
        ASSERT_LE(steady.left[i], steady.left[i - 1]) << i;
        ASSERT_LE(steady.right[i], steady.right[i - 1]) << i;
        ASSERT_GE(steady.left[i], 0) << i;
    }
    EXPECT_EQ(steady.left.back(), 0);
    EXPECT_EQ(steady.right.back(), 0);

    // A note that ends: exact zeros a quarter of a second after the last edge.
    machine_config.sound_filter = SOUND_FILTER_BAND_LIMITED;
    std::vector<int16_t> buffer(2 * 30000);
    sound_set_output(buffer.data(), 30000);
    for (const auto &[reg, value] : tone_a(37))
        psg_write(reg, value);
    run_cycles(200000);
    psg_write(8, 0);
    const uint32_t ended = sound_output.count;
    run_cycles(1200000);
    bool rang = false;
    for (uint32_t i = ended; i < sound_output.count; ++i) {
        if (i < ended + 44100 / 4) {
            rang = rang || buffer[2 * i] != 0;
            continue;
        }
        ASSERT_EQ(buffer[2 * i], 0) << i - ended;
        ASSERT_EQ(buffer[2 * i + 1], 0) << i - ended;
    }
    EXPECT_TRUE(rang);
    sound_set_output(test_frames, TEST_FRAMES, test_output_full);
}

// The CPC's output capacitor as the band-limited synthesis models it, in floating point.
std::vector<double> high_passed(const std::vector<double> &samples) {
    std::vector<double> out;
    double input = 0, output = 0;
    for (double s : samples) {
        output = output * (1 - 1.0 / (1 << HIGH_PASS_SHIFT)) + s - input;
        input = s;
        out.push_back(output);
    }
    return out;
}

// A tone that starts and stops: the output sits on zero (the mean of a second of the note
// within a few units, the silence after it exact 0 once the capacitor has settled) and no
// sample moves further from the one before than the tone's own edges do.
TEST_F(SoundTest, BandLimitedToneStartsAndStopsWithoutAClick) {
    machine_config.sound_filter = SOUND_FILTER_BAND_LIMITED;
    std::vector<int16_t> buffer(2 * 150000);
    sound_set_output(buffer.data(), 150000);
    run_cycles(400000); // silence first
    for (const auto &[reg, value] : tone_a(142))
        psg_write(reg, value);
    run_cycles(4400000);
    psg_write(8, 0);
    const uint32_t ended = sound_output.count;
    run_cycles(5500000);
    const uint32_t count = sound_output.count;
    sound_set_output(test_frames, TEST_FRAMES, test_output_full);
    ASSERT_GT(count, ended + 44100u + 44100 / 4);
    auto mean = [&](uint32_t from, uint32_t to) {
        double sum = 0;
        for (uint32_t i = from; i < to; ++i)
            sum += buffer[2 * i];
        return sum / (to - from);
    };
    EXPECT_NEAR(mean(ended - 44100, ended), 0, 5);
    EXPECT_EQ(mean(ended + 44100 / 4, ended + 44100 + 44100 / 4), 0);
    // The loudest edge of the note against the start and the end.
    int edge = 0, jump = 0;
    for (uint32_t i = 4410; i + 1 < count; ++i) {
        const int d = std::abs(buffer[2 * i + 2] - buffer[2 * i]);
        if (i > 15000 && i < ended - 100)
            edge = std::max(edge, d);
        else
            jump = std::max(jump, d);
    }
    EXPECT_GT(edge, 5000);
    EXPECT_LE(jump, edge);
}

// SOUND's envelopes and noise sound as loud as with the averaging (within 0.5 dB), left and
// right: a falling saw tooth on a tone, noise alone at two periods, noise under a tone on B.
TEST_F(SoundTest, BandLimitedLoudnessOfEnvelopesAndNoiseAsAveraging) {
    const struct {
        const char *what;
        Writes writes;
    } cases[] = {
        {"saw tooth", {{0, 142}, {7, 0x3E}, {8, 0x10}, {11, 0xC4}, {12, 0x09}, {13, 8}}},
        {"noise 5", {{6, 5}, {7, 0x37}, {8, 15}}},
        {"noise 1", {{6, 1}, {7, 0x37}, {8, 12}}},
        {"tone and noise", {{2, 200}, {6, 9}, {7, 0x2D}, {9, 14}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The averaging as the CPC's output capacitor passes it: a slow envelope's own rise and
        // fall is below its corner.
        auto exact = render(SOUND_FILTER_EXACT, c.writes, 1.3);
        exact.left = high_passed(exact.left);
        exact.right = high_passed(exact.right);
        const auto band = render(SOUND_FILTER_BAND_LIMITED, c.writes, 1.3);
        EXPECT_NEAR(rms_db(steady_second(band.left, 44100)),
                    rms_db(steady_second(exact.left, 44100)), 0.5);
        EXPECT_NEAR(rms_db(steady_second(band.right, 44100)),
                    rms_db(steady_second(exact.right, 44100)), 0.5);
        EXPECT_GT(rms_db(steady_second(band.left, 44100)), 40); // not silence
    }
}

// The filter's steps on their way out are part of the synthesis record: copied in the middle
// of a note and put back, it plays the same samples again.
TEST_F(SoundTest, BandLimitedRecordCopiedMidStepPlaysTheSameAgain) {
    machine_config.sound_filter = SOUND_FILTER_BAND_LIMITED;
    std::vector<int16_t> buffer(2 * 2000);
    for (const auto &[reg, value] : tone_a(23))
        psg_write(reg, value);
    psg_write(6, 3);
    psg_write(7, 0x34); // noise on A too
    run_cycles(100003);
    ASSERT_GT(sound.filter.busy, 0);
    const PsgState chip = psg;
    const SoundState synthesis = sound;
    std::vector<int16_t> runs[2];
    for (auto &run : runs) {
        psg = chip;
        sound = synthesis;
        sound_set_output(buffer.data(), 2000);
        run_cycles(150000);
        run.assign(buffer.begin(), buffer.begin() + 2 * sound_output.count);
    }
    sound_set_output(test_frames, TEST_FRAMES, test_output_full);
    ASSERT_GT(runs[0].size(), 3000u);
    EXPECT_EQ(runs[0], runs[1]);
}

// Silence made in one go, as long steps of the clock bring it, gives the samples and leaves
// the records that one sample at a time gives: across a tone that starts and stops, the high
// pass settling back to 0, a fixed level set and cleared, and steps that end mid-stretch.
TEST_F(SoundTest, BandLimitedSilenceInOneGoAsSampleBySample) {
    machine_config.sound_filter = SOUND_FILTER_BAND_LIMITED;
    const Writes program[] = {
        {},
        {{0, 80}, {7, 0x3E}, {8, 15}}, // a tone on A
        {{8, 0}},                      // and off again
        {{7, 0x3F}, {9, 9}},           // B at a fixed level, no tone
        {{9, 0}},
    };
    struct Run {
        std::vector<int16_t> samples;
        PsgState chip;
        SoundState synthesis;
    } runs[2];
    for (int one_by_one = 0; one_by_one < 2; ++one_by_one) {
        clear_psg();
        sound_init();
        psg.cycle_accumulator = 0;
        // Another synthesizer than synth_sample (which it calls) makes every sample itself.
        if (one_by_one) sound_synth = [] { synth_sample(); };
        std::vector<int16_t> buffer(2 * 120000);
        sound_set_output(buffer.data(), 120000);
        uint32_t step = 1;
        for (const Writes &writes : program) {
            for (const auto &[reg, value] : writes)
                psg_write(reg, value);
            // Half a second in steps of 1 to 2999 cycles.
            for (uint32_t cycles = 0; cycles < 2000000; cycles += step) {
                step = (step * 7919 + 13) % 2999 + 1;
                sound_clock(int(step));
            }
        }
        sound_synth = synth_sample;
        runs[one_by_one] = {
            std::vector<int16_t>(buffer.begin(), buffer.begin() + 2 * sound_output.count), psg,
            sound};
        sound_set_output(test_frames, TEST_FRAMES, test_output_full);
    }
    ASSERT_GT(runs[0].samples.size(), 2u * 100000);
    EXPECT_EQ(runs[0].samples, runs[1].samples);
    const PsgState &a = runs[0].chip, &b = runs[1].chip;
    EXPECT_EQ(a.cycle_accumulator, b.cycle_accumulator);
    EXPECT_EQ(a.pending_ticks, b.pending_ticks);
    EXPECT_EQ(a.quiet_ticks, b.quiet_ticks);
    EXPECT_EQ(a.noise_shift, b.noise_shift);
    EXPECT_EQ(std::memcmp(a.tone_counter, b.tone_counter, sizeof a.tone_counter), 0);
    EXPECT_EQ(runs[0].synthesis.tick_budget, runs[1].synthesis.tick_budget);
    EXPECT_EQ(
        std::memcmp(&runs[0].synthesis.filter, &runs[1].synthesis.filter, sizeof(FilterState)), 0);
    EXPECT_EQ(runs[0].synthesis.high_pass.output[0], runs[1].synthesis.high_pass.output[0]);
}

} // namespace

namespace {

// Silence settled in one go is the same as its samples made one by one by synth_band_limited:
// the ticks taken, the budget left, the frames written across buffer ends (each full buffer
// handed out again), and the stretch's end where a sample's ticks would leave it.
int silence_buffers_handed;
int16_t silence_frames[2 * 7];
void silence_full() {
    ++silence_buffers_handed;
    sound_set_output(silence_frames, 7, silence_full);
}

TEST_F(SoundTest, BandLimitedSilenceInOneGoMatchesSampleBySample) {
    machine_config.sound_filter = SOUND_FILTER_BAND_LIMITED;
    const struct {
        int rate_index;
        uint64_t budget;
        uint32_t quiet, samples;
    } cases[] = {
        {2, 0, 1000, 100},                               // the first sample without a tick
        {2, uint64_t(3) << 32, 1000, 100},               // the stretch outlasts the samples
        {2, (uint64_t(2) << 32) | 0xFFFFFFFFu, 40, 100}, // it ends among them
        {2, uint64_t(41) << 32, 40, 100},                // the first sample already leaves it
        {0, (uint64_t(11) << 32) | 0x80000000u, 12345, 900},
        {4, (uint64_t(1) << 32) | 1, 500, 900},
        {4, uint64_t(1) << 32, 0, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "rate " << c.rate_index << " budget " << c.budget << " quiet " << c.quiet);
        machine_config.sound_rate_index = c.rate_index;
        clear_psg();
        sound_init();
        sound.tick_budget = c.budget;
        psg.quiet_ticks = c.quiet;
        const PsgState psg_before = psg;
        const SoundState sound_before = sound;

        struct Outcome {
            uint32_t made, quiet, pending, count;
            uint64_t budget;
            int handed;
            std::vector<int16_t> frames;
        };
        auto outcome = [](uint32_t made) {
            return Outcome{made,
                           psg.quiet_ticks,
                           psg.pending_ticks,
                           sound_output.count,
                           sound.tick_budget,
                           silence_buffers_handed,
                           std::vector<int16_t>(silence_frames, silence_frames + 14)};
        };
        auto start = [&] {
            psg = psg_before;
            sound = sound_before;
            silence_buffers_handed = 0;
            std::fill(std::begin(silence_frames), std::end(silence_frames), int16_t(-1));
            sound_set_output(silence_frames, 7, silence_full);
            silence_frames[4] = 1; // the third frame's left, written over by a frame
        };

        start();
        const Outcome bulk = outcome(synth_band_limited_silence(c.samples));
        start();
        uint32_t made = 0;
        for (; made < c.samples && uint32_t(sound.tick_budget >> 32) <= psg.quiet_ticks; ++made)
            synth_band_limited();
        const Outcome one_by_one = outcome(made);

        EXPECT_EQ(bulk.made, one_by_one.made);
        EXPECT_EQ(bulk.quiet, one_by_one.quiet);
        EXPECT_EQ(bulk.pending, one_by_one.pending);
        EXPECT_EQ(bulk.budget, one_by_one.budget);
        EXPECT_EQ(bulk.count, one_by_one.count);
        EXPECT_EQ(bulk.handed, one_by_one.handed);
        EXPECT_EQ(bulk.frames, one_by_one.frames);
    }
    sound_set_output(test_frames, TEST_FRAMES, test_output_full);
}

} // namespace
