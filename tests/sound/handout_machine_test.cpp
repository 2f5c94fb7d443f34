// SPDX-License-Identifier: GPL-2.0-or-later
// The whole machine with no device behind it: the samples of a BASIC SOUND command, taken once
// per emulated frame from a buffer of the caller's, as a core without a front end's audio hands
// them out.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <vector>

#include "app/startup.h"
#include "frontend/input/input.h"
#include "frontend/play/pacing.h"
#include "media/settings.h"
#include "platform/platform.h"
#include "sound/psg.h"
#include "sound/sound.h"
#include "support.h"

namespace {

TEST(SoundHandout, SoundCommandSamplesTakenFrameByFrame) {
    REQUIRE_ROMS();
    CpcHome home;
    const std::string result = home.file("takes.txt");
    const pid_t child = fork();
    if (child == 0) {
        // Start-up changes the whole program's state: it runs in a child of its own.
        start_program_in_child(home.path);
        platform_audio_close();
        // 1000 frames: more than a frame's samples, and not a whole number of frames of them.
        static int16_t frames[2 * 1000];
        sound_set_output(frames, 1000);
        FILE *out = std::fopen(result.c_str(), "w");
        if (!out) _exit(12);
        for (int frame = 1; frame <= 450; ++frame) {
            if (frame == 50) start_typing("SOUND 1,200,100,15\n", 1);
            frame_step();
            const uint32_t taken = sound_take();
            std::set<int16_t> levels(frames, frames + 2 * taken);
            std::fprintf(out, "%u %zu %d\n", taken, levels.size(), taken ? *levels.rbegin() : 0);
        }
        _exit(std::fclose(out) == 0 ? 0 : 13);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    FILE *in = std::fopen(result.c_str(), "r");
    ASSERT_NE(in, nullptr);
    unsigned taken, levels;
    int loudest;
    uint64_t total = 0, first = 0;
    int frames = 0, sounding = 0;
    while (std::fscanf(in, "%u %u %d", &taken, &levels, &loudest) == 3) {
        if (++frames == 1) first = taken;
        total += taken;
        // The first frame runs from the reset to the first frame end: a part of one.
        if (frames > 1) {
            EXPECT_TRUE(taken == 880 || taken == 881) << "frame " << frames << ": " << taken;
        }
        if (frames < 50) {
            EXPECT_EQ(loudest, 0) << "frame " << frames; // silence at the prompt
        }
        if (levels > 2 && loudest > 4000) ++sounding;
    }
    std::fclose(in);
    ASSERT_EQ(frames, 450);
    // 44100 Hz over frames of 79872 cycles at 4 MHz: 880.59 samples each.
    EXPECT_NEAR(double(total - first), 449 * (79872 * 44100.0 / 4e6), 1);
    // A one-second tone at full volume: 50 frames of a square wave (its two levels and the
    // samples that average a change), give or take a frame where it starts and ends.
    EXPECT_GE(sounding, 49);
    EXPECT_LE(sounding, 52);
}

} // namespace
