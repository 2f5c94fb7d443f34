// The program's loop: the machine runs one frame, then frame_end does the work of the front
// end at the frame's end: the buttons (and through them the menus), cheats, presenting or
// skipping the frame, the speed limit, screenshots.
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
// Once per monitor frame, after machine_run_frame returned.
void frame_end();
// One turn of the loop: machine_run_frame, then frame_end.
void frame_step();
// The loop of the program: frame after frame until the process exits.
[[noreturn]] void run_frames();
