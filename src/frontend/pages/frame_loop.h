// SPDX-License-Identifier: GPL-2.0-or-later
// The frame loop of a program with pages: the frames as the play room runs them, and the main
// menu, when the buttons asked for it, between the frame end's poll and the rest of it.
#pragma once

// A frame end with the main menu: frame_poll, the menu if it was asked, frame_finish.
void frame_end_with_menu();
// One turn of the loop: frame_run, then frame_end_with_menu.
void frame_step_with_menu();
// One turn of the loop where the platform reads its input right before a frame (a desktop
// window): frame_run, frame_finish (with its wait), then frame_poll and the menu, so that a
// key pressed during the wait reaches the CPC in the next frame.
void frame_step_reading_input_last();
// The loop of the program: frame after frame until the process exits, in the order the
// platform reads its input.
[[noreturn]] void run_frames();
