// SPDX-License-Identifier: GPL-2.0-or-later
// The program's frame loop: the play room's frame, and the main menu opened where the buttons
// asked for it, between two frames.
#include "frontend/pages/frame_loop.h"

#include "frontend/input/input.h"
#include "frontend/pages/main_menu.h"
#include "frontend/pages/recent.h"
#include "frontend/play/pacing.h"

void frame_end_with_menu() {
    if (frame_poll()) {
        main_menu();
        input_menu_closed();
    }
    open_dropped_files();
    frame_finish();
}

void frame_step_with_menu() {
    frame_run();
    frame_end_with_menu();
}

void run_frames() {
    for (;;)
        frame_step_with_menu();
}
