// SPDX-License-Identifier: GPL-2.0-or-later
// The frame loop's parts: the machine runs one frame, then the frame end does the work of the
// front end: the buttons (and what they ask for: the hotkeys here, the menu in the loop above,
// which sees the pages), cheats, presenting or skipping the frame, the speed limit,
// screenshots.
#pragma once
#include <cstdint>

struct PacingState {
    int32_t frame_counter;        // frame ends counted in the current second
    uint32_t next_second;         // ms at which the next second starts
    uint32_t next_frame_time;     // ms before which the next presented frame is not shown
    int32_t lower_half_next;      // "ultra": the next frame draws the lower half
    int32_t screenshot_countdown; // presented frames until a requested screenshot
};

extern PacingState pacing;

// The frame skip's countdown (from the settings' psp_skip_max_frame) and the frame ends of the
// last whole second, for the frame-rate display.
struct FrameCounters {
    int skip_counter;
    int frames_per_second;
};

extern FrameCounters frame_counters;

// The pacing state to its start values (frame_counters' skip countdown is left alone).
void pacing_reset();
// The buttons' part of a frame end, once per monitor frame after machine_run_frame returned:
// the platform's frame, the input's poll and the hotkeys it met. True when the buttons asked
// for the main menu; the loop that sees the pages opens it then, calls input_menu_closed and
// goes on with frame_finish.
bool frame_poll();
// The rest of the frame end: the pause key, cheats, the frame-rate text, presenting or
// skipping the frame, the speed limit and screenshots.
void frame_finish();
// A whole frame end for a loop without pages: frame_poll, input_menu_closed when the menu was
// asked (the buttons then only let go of every key), frame_finish.
void frame_end();
// The machine's part of one turn of the loop: machine_run_frame, or a frame of the rewind.
void frame_run();
// One turn of a loop without pages: frame_run, then frame_end.
void frame_step();
