// SPDX-License-Identifier: GPL-2.0-or-later
// Frame pacing on the headless clock (20 ms per frame end): which frames are presented,
// the limiter's schedule, the frame-rate text, screenshots and the next frame's position.
#include "video_fixture.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "support/support.h"

namespace {

using Pacing = VideoTest;

TEST_F(Pacing, PresentationRhythmAndLimiterSchedule) {
    struct Case {
        const char *name;
        int render_mode, limiter, skip;
        std::string presented;                 // one mark per frame end: P presented, . not
        std::vector<uint32_t> next_frame_time; // after each frame end
    } cases[] = {
        {"fast 50", RENDER_FAST, 50, 0, "PPPPPP", {21, 41, 61, 81, 101, 121}},
        {"ultra 50", RENDER_ULTRA, 50, 0, ".P.P.P", {1, 41, 41, 81, 81, 121}},
        {"fast 60", RENDER_FAST, 60, 0, "PPPPPP", {36, 52, 68, 84, 100, 136}},
        // Slower than the frames: the wait runs on the virtual clock instead of for ever.
        {"fast 25", RENDER_FAST, 25, 0, "PPPPPP", {41, 81, 121, 161, 201, 241}},
        {"fast 50 skip 2", RENDER_FAST, 50, 2, "P..P..", {21, 21, 21, 100, 100, 100}},
        {"ultra 50 skip 1", RENDER_ULTRA, 50, 1, "..P...", {1, 1, 100, 100, 100, 100}},
        {"normal no limit", RENDER_NORMAL, 0, 0, "PPPPPP", {1, 1, 1, 1, 1, 1}},
        {"above 2", 3, 50, 0, "PPPPPP", {21, 41, 61, 81, 101, 121}},
    };
    for (const Case &c : cases) {
        reset_machine();
        set_render_mode(c.render_mode);
        settings.cpc_speed_limiter = c.limiter;
        settings.psp_skip_max_frame = c.skip;
        std::string presented;
        std::vector<uint32_t> times;
        for (size_t i = 0; i < c.presented.size(); ++i) {
            const uint32_t before = headless_presented_frames();
            frame_end();
            presented += headless_presented_frames() != before ? 'P' : '.';
            times.push_back(pacing.next_frame_time);
        }
        EXPECT_EQ(presented, c.presented) << c.name;
        EXPECT_EQ(times, c.next_frame_time) << c.name;
    }
}

TEST_F(Pacing, ScreenshotAtTheTenthPresentedFrame) {
    TempDir scratch;
    const std::filesystem::path dir = scratch.path;
    std::snprintf(paths.screenshot_dir, sizeof paths.screenshot_dir, "%s", dir.c_str());
    auto shots = [&] {
        return std::distance(std::filesystem::directory_iterator(dir),
                             std::filesystem::directory_iterator{});
    };
    settings.psp_skip_max_frame = 1; // presented, skipped, presented, ...
    pacing.screenshot_countdown = 10;
    for (int frame = 1; frame < 19; ++frame) {
        frame_end();
        ASSERT_EQ(shots(), 0) << "frame " << frame;
    }
    frame_end(); // the tenth presented frame
    EXPECT_EQ(shots(), 1);
    EXPECT_EQ(pacing.screenshot_countdown, 0);
    for (int frame = 0; frame < 30; ++frame)
        frame_end();
    EXPECT_EQ(shots(), 1);
}

TEST_F(Pacing, FrameRateCountsEveryFrameAndIsShownOnPresentedOnes) {
    settings.cpc_view_fps = 1;
    settings.psp_skip_max_frame = 1;
    for (int i = 0; i < 119; ++i) { // ends on a presented frame
        fill_screen(SENTINEL);
        const uint32_t before = headless_presented_frames();
        frame_end();
        const bool presented = headless_presented_frames() != before;
        EXPECT_EQ(pixel(0, 0) != SENTINEL, presented) << "frame " << i;
    }
    // 20 ms per frame end and a second that starts after more than 1000 ms: 51 frame ends
    // per counted second, skipped frames included.
    EXPECT_EQ(frame_counters.frames_per_second, 51);

    // The text is "%03d %3d": clock, blank, frame rate right-aligned in three places.
    std::vector<uint16_t> drawn(screen_pixels);
    std::vector<uint16_t> expected(320 * 240, SENTINEL);
    Surface reference{320, 240, 640, expected.data()};
    ui_screen = &reference;
    ui_print_opaque(0, 0, "200  51", 0xFFFF, 0);
    ui_screen = &screen;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 7 * 6; ++x)
            ASSERT_EQ(drawn[y * 320 + x], expected[y * 320 + x]) << x << "," << y;
    EXPECT_EQ(drawn[43], SENTINEL);
}

TEST_F(Pacing, NextFrameStartsAtTheHalfOrTheTop) {
    set_render_mode(RENDER_ULTRA);
    render_target.line = 12345;
    frame_end(); // upper half set up
    EXPECT_EQ(render_target.line, 0u);
    EXPECT_EQ(render_target.target_end, 240u * 160);
    frame_end(); // lower half set up
    EXPECT_EQ(render_target.line, 120u * 160);
    // The monitor's own frame end starts the next frame at the half that was set up.
    render_target.line = 12345;
    render_frame_start();
    EXPECT_EQ(render_target.line, 120u * 160);
}

// The desktop's fast-forward key held: the limiter does not wait (its schedule stands still)
// and a picture is shown every 40 ms, every other frame end here; let go, the limiter starts
// afresh from the clock and every frame is shown again.
TEST_F(Pacing, FastForwardRunsUnthrottledBesideTheLimiter) {
    settings.cpc_speed_limiter = 50;
    frame_end();
    const uint32_t scheduled = pacing.next_frame_time;
    headless_set_fast_forward(true);
    std::string presented;
    for (int i = 0; i < 8; ++i) {
        const uint32_t before = headless_presented_frames(), ticks = platform_ticks();
        frame_end();
        presented += headless_presented_frames() != before ? 'P' : '.';
        EXPECT_EQ(platform_ticks() - ticks, 20u) << "frame " << i; // no wait beyond the frame's
    }
    EXPECT_EQ(pacing.next_frame_time, scheduled);
    EXPECT_TRUE(presented == "P.P.P.P." || presented == ".P.P.P.P") << presented;
    headless_set_fast_forward(false);
    presented.clear();
    for (int i = 0; i < 4; ++i) {
        const uint32_t before = headless_presented_frames();
        frame_end();
        presented += headless_presented_frames() != before ? 'P' : '.';
    }
    EXPECT_EQ(presented, "PPPP");
    EXPECT_GT(pacing.next_frame_time, platform_ticks()); // the schedule runs again, ahead
}

TEST_F(Pacing, LeftoverSkipCountStillRunsOut) {
    frame_counters.skip_counter = 3; // left from a skip setting that a settings file then cleared
    settings.psp_skip_max_frame = 0;
    std::string presented;
    for (int i = 0; i < 6; ++i) {
        const uint32_t before = headless_presented_frames();
        frame_end();
        presented += headless_presented_frames() != before ? 'P' : '.';
    }
    EXPECT_EQ(presented, "...PPP");
}

} // namespace

namespace {

// A negative skip count (possible from a settings file) must not stop presentation.
TEST_F(VideoTest, NegativeSkipCountSkipsNothing) {
    settings.psp_skip_max_frame = -1;
    const uint32_t before = headless_presented_frames();
    for (int i = 0; i < 4; ++i)
        frame_end();
    EXPECT_EQ(headless_presented_frames() - before, 4u);
}

} // namespace
