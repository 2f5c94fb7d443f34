// SPDX-License-Identifier: GPL-2.0-or-later
// The program's frame loop: the play room's frame, and the main menu opened where the buttons
// asked for it, between two frames.
#include "frontend/pages/frame_loop.h"

#include "frontend/input/input.h"
#include "frontend/pages/main_menu.h"
#include "frontend/pages/recent.h"
#include "frontend/play/pacing.h"
#include "platform/platform.h"

namespace {

[[gnu::always_inline]] inline void poll_with_menu() {
    if (frame_poll()) {
        main_menu();
        input_menu_closed();
    }
    open_dropped_files();
}

} // namespace

void frame_end_with_menu() {
    poll_with_menu();
    frame_finish();
}

void frame_step_reading_input_last() {
    frame_run();
    frame_finish();
    poll_with_menu();
}

void frame_step_with_menu() {
    frame_run();
    frame_end_with_menu();
}

void run_frames() {
    // On a desktop the frame is shown and its time waited for first: the keys pressed during
    // the wait are read right before the next frame runs.
    if (platform_reads_input_before_frame())
        for (;;)
            frame_step_reading_input_last();
    for (;;)
        frame_step_with_menu();
}
