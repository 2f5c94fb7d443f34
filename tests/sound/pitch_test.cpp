// SPDX-License-Identifier: GPL-2.0-or-later
// Pitch and levels of a tone as BASIC's SOUND 1,142 sets it up: first with the registers
// written directly, then through the ROM in the command-line runner when the ROMs exist.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "sound_fixture.h"
#include "support/support.h"

namespace {

struct ToneFigures {
    double hertz = 0;
    int left_max = 0, right_max = 0, left_min = 1 << 30;
    int periods = 0;
};

// Frequency from the rising edges of the left channel: whole periods between the first
// and the last edge over the samples between them.
ToneFigures measure(const std::vector<int> &left, const std::vector<int> &right) {
    ToneFigures f;
    for (size_t i = 0; i < left.size(); ++i) {
        f.left_max = std::max(f.left_max, left[i]);
        f.left_min = std::min(f.left_min, left[i]);
        f.right_max = std::max(f.right_max, right[i]);
    }
    const int half = f.left_max / 2;
    long first = -1, last = -1;
    for (size_t i = 1; i < left.size(); ++i) {
        if (left[i - 1] < half && left[i] >= half) {
            if (first < 0) first = long(i);
            last = long(i);
            ++f.periods;
        }
    }
    if (f.periods > 1) f.hertz = (f.periods - 1) * 44100.0 / double(last - first);
    return f;
}

std::vector<Frame> frames;
void capture_synth() {
    synth_stereo16();
    frames.push_back(last_frame());
}

TEST_F(SoundTest, TonePeriod142OnChannelAIs440Hz) {
    psg_write(0, 142);
    psg_write(1, 0);
    psg_write(7, 0x3E); // tone A alone
    psg_write(8, 15);
    sound_synth = capture_synth;
    frames.clear();
    run_cycles(8000000); // 2 s
    ASSERT_EQ(frames.size(), 88200u);
    std::vector<int> left, right;
    for (const Frame &f : frames) {
        left.push_back(f.left);
        right.push_back(f.right);
    }
    ToneFigures t = measure(left, right);
    EXPECT_NEAR(t.hertz, 125000.0 / 284, 0.05); // 440.14 Hz
    EXPECT_EQ(t.left_max, 14137);
    EXPECT_EQ(t.right_max, 721);
    EXPECT_EQ(t.left_min, 0);
}

// BASIC's SOUND with the default volume (12) and then with volume 15, each on channel A for
// one second (duration 100 in hundredths), recorded by the command-line runner with each sound
// filter. The averaging reaches the levels exactly and never goes below silence; the
// band-limited steps overshoot each edge a little on both sides and the high pass after them
// centres the note on zero, with the same pitch, the same length (and the high pass's return
// to zero after it) and the same silence around the notes (exact zeros).
TEST(SoundRom, BasicSoundPlays440HzOnChannelA) {
    REQUIRE_ROMS();
    for (const char *filter : {"exact", "band-limited"}) {
        SCOPED_TRACE(filter);
        const bool exact = std::string(filter) == "exact";
        CpcHome home;
        const std::string wav = home.file("out.wav");
        CliResult r =
            run_cli({"--home", home.path, "--type", "SOUND 1,142,100\\nSOUND 1,142,100,15\\n",
                     "--frames", "800", "--wav", wav, "--sound-filter", filter});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string b = read_file(wav);
        ASSERT_GT(b.size(), 44u);
        ASSERT_EQ(b.size() % 4, 0u);
        auto sample = [&](size_t at) {
            return int(int16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8));
        };

        // Split the recording into bursts of sound separated by long silences.
        struct Burst {
            std::vector<int> left, right;
        };
        std::vector<Burst> bursts;
        size_t silent_run = 1 << 20; // zero frames since the last sound
        int lowest = 0;
        for (size_t at = 44; at + 4 <= b.size(); at += 4) {
            const int l = sample(at), r2 = sample(at + 2);
            lowest = std::min({lowest, l, r2});
            if (l == 0 && r2 == 0) {
                ++silent_run;
                continue;
            }
            if (silent_run > 2000) {
                bursts.emplace_back();
            } else {
                bursts.back().left.insert(bursts.back().left.end(), silent_run, 0);
                bursts.back().right.insert(bursts.back().right.end(), silent_run, 0);
            }
            silent_run = 0;
            bursts.back().left.push_back(l);
            bursts.back().right.push_back(r2);
        }
        ASSERT_EQ(bursts.size(), 2u);

        machine_config = MachineConfig{};
        sound_init();
        const int volume_at[2] = {12, 15};
        if (exact)
            EXPECT_EQ(lowest, 0);
        else
            EXPECT_GT(lowest, -level_left[0][31] * 11 / 10);
        for (int i = 0; i < 2; ++i) {
            const int left = level_left[0][2 * volume_at[i] + 1];
            const int right = level_right[0][2 * volume_at[i] + 1];
            if (exact) {
                ToneFigures t = measure(bursts[i].left, bursts[i].right);
                EXPECT_NEAR(t.hertz, 440.1, 0.1) << "burst " << i;
                EXPECT_NEAR(double(bursts[i].left.size()) / 44100, 1.0, 0.02) << "burst " << i;
                EXPECT_EQ(t.left_max, left) << "burst " << i;
                EXPECT_EQ(t.right_max, right) << "burst " << i;
                continue;
            }
            // The note's middle, centred: from its mean, half the level up and down.
            const double seconds = double(bursts[i].left.size()) / 44100;
            EXPECT_GT(seconds, 0.98) << "burst " << i;
            EXPECT_LT(seconds, 1.3) << "burst " << i;
            ASSERT_GT(bursts[i].left.size(), 40000u);
            std::vector<int> middle(bursts[i].left.begin() + 4410, bursts[i].left.begin() + 39690);
            std::vector<int> middle_right(bursts[i].right.begin() + 4410,
                                          bursts[i].right.begin() + 39690);
            double mean = 0;
            for (int v : middle)
                mean += v;
            mean /= double(middle.size());
            EXPECT_NEAR(mean, 0, left / 50.0) << "burst " << i;
            // measure() takes its edges at half the highest: lifted by the level's half, the
            // note is as measure() knows it.
            for (int &v : middle)
                v += left / 2;
            for (int &v : middle_right)
                v += right / 2;
            ToneFigures t = measure(middle, middle_right);
            EXPECT_NEAR(t.hertz, 440.1, 0.1) << "burst " << i;
            EXPECT_GT(t.left_max, left) << "burst " << i;
            // The overshoot and the high pass's droop over half a period (50 of 512 samples).
            EXPECT_LT(t.left_max, left * 115 / 100) << "burst " << i;
            EXPECT_GT(t.right_max, right) << "burst " << i;
            EXPECT_LT(t.right_max, right * 115 / 100) << "burst " << i;
        }
        EXPECT_EQ(level_left[0][31], 14137);
        EXPECT_EQ(level_right[0][31], 721);
    }
}

} // namespace
