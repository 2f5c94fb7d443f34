// SPDX-License-Identifier: GPL-2.0-or-later
// The parts of the frame loop: the frame end's buttons and hotkeys, cheats, the frame-rate
// text, presenting or skipping the frame, the speed limiter and screenshots.
#include "frontend/play/pacing.h"

#include <cstdio>

#include "frontend/input/input.h"
#include "frontend/play/audio_out.h"
#include "core/core.h"
#include "frontend/play/hotkeys.h"
#include "frontend/ui/surface.h"
#include "frontend/input/vkbd.h"
#include "frontend/play/rewind.h"
#include "media/settings.h"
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

// The emulation's speed in percent for a desktop's frame-rate overlay, and when the frames it
// is taken from began to be counted.
int speed_percent = 0;
uint32_t speed_counted_since = 0;

// While the fast-forward key is held the frames run unthrottled and a picture is shown at
// most every FAST_FORWARD_SHOW_MS, so that presenting (which may wait for the display's
// refresh) does not hold the machine back.
constexpr uint32_t FAST_FORWARD_SHOW_MS = 40;
uint32_t fast_forward_shown_at = 0;

// While fast-forwarding: whether this frame's picture is due.
[[gnu::noinline, gnu::cold]] bool fast_forward_shows() {
    const uint32_t now = platform_ticks();
    if (now - fast_forward_shown_at < FAST_FORWARD_SHOW_MS) return false;
    fast_forward_shown_at = now;
    return true;
}

// The whole view's picture stands in for the screen while the frame is presented: the
// overlays are drawn on it and the screenshot is taken of it.
struct ShownPicture {
    Surface *screen = ui_screen;
    ShownPicture() {
        if (Surface *whole = ui_whole_picture()) ui_screen = whole;
    }
    ~ShownPicture() { ui_screen = screen; }
};

// The picture and the overlays go to the screen; then the speed limit and a pending
// screenshot.
void present_frame() {
    ShownPicture shown;
    if (settings.cpc_view_fps) {
        char text[32];
        // A desktop has no CPU clock of its own to show: the emulation's speed instead, the
        // frames of the last count against the time they took.
        if (platform_shows_speed())
            std::snprintf(text, sizeof text, "%3d%% %3d", speed_percent,
                          frame_counters.frames_per_second);
        else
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

    // "Fast tape": while the tape moves, as fast as the host runs; so too while the
    // fast-forward key is held.
    if (settings.cpc_speed_limiter != 0 && !platform_fast_forward_held() &&
        !(settings.tape_fast && core_tape_moving())) {
        // A sleep that ends on the millisecond: the platform watches the clock for the last
        // part of it.
        const uint32_t now = platform_wait_until(pacing.next_frame_time);
        uint32_t period = 1000u / static_cast<uint32_t>(settings.cpc_speed_limiter);
        if (machine_config.render_mode == RENDER_ULTRA) period *= 2;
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

// The desktop's Pause key: the machine and its sound stand still with the last picture shown
// and the word "Paused" on it, until the key is pressed again (or the window is closed). The
// speed limiter then starts afresh.
void pause_until_pressed_again() {
    audio_pause();
    {
        ShownPicture shown;
        ui_print_opaque(0, ui_screen->height - ui_font.height, "Paused", 0xFFFF, 0);
        ui_flip();
    }
    for (;;) {
        uint32_t buttons = 0, now = 0;
        // Every queued event is taken, so that the window's own (resizing, closing) are seen.
        while (read_buttons(&buttons, &now)) {
        }
        if (platform_take_pause_press()) break;
        platform_delay(20);
    }
    if (settings.sound_enabled) audio_resume();
}

// Returns true when the frame is to be presented.
bool choose_presentation() {
    if (frame_counters.skip_counter > 0) { // a negative count from a settings file skips nothing
        --frame_counters.skip_counter;
        return false;
    }
    switch (machine_config.render_mode) {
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

bool frame_poll() {
    platform_frame_done();
    input_poll();
    // Most frames ask for nothing.
    if (!input_asks.any) return false;
    input_asks.any = false;
    run_asked_hotkeys();
    return input_take_menu_request();
}

void frame_finish() {
    if (platform_take_pause_press()) pause_until_pressed_again();
    cheat_apply();
    play_frame_done();

    if (settings.cpc_view_fps) {
        ++pacing.frame_counter;
        const uint32_t now = platform_ticks();
        if (now > pacing.next_second) {
            // The speed over the time the frames were counted in, which is a little more than
            // a second: the CPC's 50 frames a second are 100 %.
            const uint32_t counted_ms = now - speed_counted_since;
            speed_percent =
                speed_counted_since != 0 && counted_ms > 0 && counted_ms < 4000
                    ? static_cast<int>(uint32_t(pacing.frame_counter) * 2000u / counted_ms)
                    : pacing.frame_counter * 2;
            speed_counted_since = now;
            pacing.next_second = now + 1000;
            frame_counters.frames_per_second = pacing.frame_counter;
            pacing.frame_counter = 0;
        }
    }

    // The monitor put the render position at the frame's first row when the frame ended; what
    // changes it here (the half of "ultra", a render mode) sets it again itself.
    if (choose_presentation() && (!platform_fast_forward_held() || fast_forward_shows()))
        present_frame();
}

void frame_end() {
    if (frame_poll()) input_menu_closed();
    frame_finish();
}

void frame_run() {
    if (!play_rewind_frame()) core_run_frame();
}

void frame_step() {
    frame_run();
    frame_end();
}
