// The loop of frames and frame_end: buttons and menus, cheats, the frame-rate text, presenting
// or skipping the frame, the speed limiter and screenshots.
#include "frontend/play/pacing.h"

#include <cstdio>

#include "frontend/input/input.h"
#include "frontend/play/disk_writeback.h"
#include "frontend/ui/surface.h"
#include "frontend/input/vkbd.h"
#include "frontend/play/rewind.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "media/cheat.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "video/renderer.h"

PacingState pacing = {0, 0, 1, 0, 0};
FrameCounters frame_counters;

void pacing_reset() {
    pacing = PacingState{0, 0, 1, 0, 0};
}

namespace {

// The picture and the overlays go to the screen; then the speed limit and a pending
// screenshot.
void present_frame() {
    if (settings.cpc_view_fps) {
        char text[32];
        std::snprintf(text, sizeof text, "%03d %3d", current_clock_mhz(),
                      frame_counters.frames_per_second);
        ui_print_opaque(0, 0, text, 0xFFFF, 0);
    }
    if (vkbd_active) {
        vkbd_set_position(-48, -48);
        vkbd_draw();
    }
    ui_flip();
    // The CPC picture is on screen now, and no text of a page.
    ui_text_log_forget();

    if (settings.cpc_speed_limiter != 0) {
        uint32_t now;
        // A busy wait: millisecond precision, where a sleep would overshoot.
        while ((now = platform_ticks()) < pacing.next_frame_time)
            platform_wait_tick();
        uint32_t period = 1000u / static_cast<uint32_t>(settings.cpc_speed_limiter);
        if (settings.cpc_render_mode == RENDER_ULTRA) period *= 2;
        pacing.next_frame_time += period;
        // After a long pause (a menu) the limiter starts afresh instead of catching up.
        if (pacing.next_frame_time < now) pacing.next_frame_time = now + period;
    }

    if (pacing.screenshot_countdown != 0) {
        if (--pacing.screenshot_countdown <= 0) {
            save_screenshot();
            pacing.screenshot_countdown = 0;
        }
    }
    frame_counters.skip_counter = settings.psp_skip_max_frame;
}

// Returns true when the frame is to be presented.
bool choose_presentation() {
    if (frame_counters.skip_counter > 0) { // a negative count from a settings file skips nothing
        --frame_counters.skip_counter;
        return false;
    }
    switch (settings.cpc_render_mode) {
    case RENDER_ULTRA: {
        const bool lower = pacing.lower_half_next != 0;
        if (lower)
            set_lower_half();
        else
            set_upper_half();
        pacing.lower_half_next = !lower;
        if (!lower) {
            frame_counters.skip_counter = settings.psp_skip_max_frame;
            return false;
        }
        return true;
    }
    case RENDER_FAST: return true;
    default: present_back_buffer(); return true;
    }
}

} // namespace

void frame_end() {
    platform_frame_done();
    input_poll();
    cheat_apply();
    play_frame_done();
    disk_writeback_frame();

    if (settings.cpc_view_fps) {
        ++pacing.frame_counter;
        const uint32_t now = platform_ticks();
        if (now > pacing.next_second) {
            pacing.next_second = now + 1000;
            frame_counters.frames_per_second = pacing.frame_counter;
            pacing.frame_counter = 0;
        }
    }

    // The monitor put the render position at the frame's first row when the frame ended; what
    // changes it here (the half of "ultra", a render mode) sets it again itself.
    if (choose_presentation()) present_frame();
}

void frame_step() {
    if (!play_rewind_frame()) machine_run_frame();
    frame_end();
}

void run_frames() {
    for (;;)
        frame_step();
}
