// SPDX-License-Identifier: GPL-2.0-or-later
// The frame loop's order: where the platform reads its input right before a frame (a desktop
// window's loop), a button pressed while the frame end waits for the next frame's time is read
// in that same turn, one frame sooner than by the loop that reads it after the frame.
#include <gtest/gtest.h>

#include "frontend/pages/frame_loop.h"
#include "media/settings.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support.h"

namespace {

TEST(FrameLoop, ADesktopReadsAButtonPressedDuringTheWaitBeforeTheNextFrame) {
    REQUIRE_ROMS();
    CpcHome home;
    const ChildRun run = run_in_program_child(home.path, [&](FILE *out) {
        // At 25 frames a second the headless frame takes its 20 ms at the poll and the frame
        // end then waits 20 ms more.
        settings.cpc_speed_limiter = 25;
        for (bool before : {false, true}) {
            auto step = before ? frame_step_reading_input_last : frame_step_with_menu;
            for (int i = 0; i < 3; ++i)
                step();
            // Pressed 10 ms into the next frame end's wait.
            const uint32_t at = platform_ticks() + 30;
            const TimedButtonEvent script[] = {{at, BUTTON_DOWN, true},
                                               {at + 100, BUTTON_DOWN, false}};
            headless_set_button_script(script, 2);
            step();
            const bool seen = (button_state() & BUTTON_DOWN) != 0;
            for (int i = 0; i < 10; ++i)
                step();
            std::fprintf(out, "before %d seen %d\n", before, seen);
        }
    });
    ASSERT_TRUE(run.ok()) << run.found_or_status();
    EXPECT_NE(run.found.find("before 0 seen 0\n"), std::string::npos) << run.found;
    EXPECT_NE(run.found.find("before 1 seen 1\n"), std::string::npos) << run.found;
}

} // namespace
