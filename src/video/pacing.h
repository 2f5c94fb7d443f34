// Frame pacing: the work done once per emulated frame, where the machine meets the user
// (buttons, menus, cheats), the frame is presented or skipped and the speed is held.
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

// The pacing state to its start values (the settings' skip_counter is left alone).
void pacing_reset();
// Called by the CRTC once per monitor frame.
void frame_end();
// Called last in frame_end when set (the command-line runner counts frames with it).
extern void (*frame_end_observer)();
