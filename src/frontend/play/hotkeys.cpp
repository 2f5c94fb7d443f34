// SPDX-License-Identifier: GPL-2.0-or-later
// The hotkeys act between two frames, where the input meets them: each one pauses the sound
// while it works on the settings, the save slots, the machine or the frame pacing; the rewind
// key keeps it paused for as long as it is held.
#include "frontend/play/hotkeys.h"

#include <cstdint>
#include <cstdio>

#include "frontend/input/input.h"
#include "frontend/input/keys.h"
#include "frontend/play/game_files.h"
#include "frontend/play/pacing.h"
#include "frontend/play/rewind.h"
#include "frontend/play/save_slots.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "frontend/play/audio_out.h"
#include "video/renderer.h"

namespace {

// Presented frames until frame pacing takes the screenshot.
constexpr int32_t SCREENSHOT_COUNTDOWN = 10;

} // namespace

void run_hotkey(int id) {
    if (id < CPC_FIRST_HOTKEY || id > CPC_LAST_HOTKEY) return;
    // Held, not pressed: the sound stays off until it is let go.
    if (id == CPC_C_REWIND) {
        rewind_hold(true);
        return;
    }
    audio_pause();
    switch (id) {
    case CPC_C_FPS: settings.cpc_view_fps = !settings.cpc_view_fps; break;
    case CPC_C_JOY: psp_reverse_analog = !psp_reverse_analog; break;
    case CPC_C_RENDER: {
        ui_clear_both_buffers();
        const int mode = settings.cpc_render_mode;
        settings.cpc_render_mode =
            static_cast<uint8_t>(mode >= RENDER_NORMAL ? RENDER_ULTRA : mode + 1);
        settings_take_effect();
        break;
    }
    case CPC_C_LOAD:
        if (current_slot >= 0 && current_slot < SLOT_COUNT && save_slots[current_slot].used) {
            undo_prepare();
            if (slot_load(current_slot) == RESULT_OK) undo_commit(UNDO_SLOT_LOAD);
        }
        break;
    case CPC_C_SAVE:
        // The slot's thumbnail is taken from cpc_back_buffer, which must show the screen.
        capture_screen();
        if (snapshot_save(current_slot) != RESULT_OK)
            std::fprintf(stderr, "ERROR: the quick save into slot %d could not be written.\n",
                         current_slot);
        break;
    case CPC_C_RESET:
        ui_clear_both_buffers();
        undo_keep(UNDO_RESET);
        game_reset();
        break;
    case CPC_C_AUTOFIRE: set_auto_fire(!auto_fire_enabled); break;
    case CPC_C_INCFIRE:
        if (cpc_auto_fire_period < 19) ++cpc_auto_fire_period;
        break;
    case CPC_C_DECFIRE:
        if (cpc_auto_fire_period > 0) --cpc_auto_fire_period;
        break;
    case CPC_C_SCREEN: pacing.screenshot_countdown = SCREENSHOT_COUNTDOWN; break;
    case CPC_C_UNDO: undo_run(); break;
    }
    audio_resume();
}

void release_hotkey(int id) {
    if (id == CPC_C_REWIND) rewind_hold(false);
}

void run_asked_hotkeys() {
    HotkeyEvent event;
    // The queue holds ASKED_HOTKEYS_SIZE events at most, and a hotkey notes none of its own.
    for (int i = 0; i < ASKED_HOTKEYS_SIZE && input_take_hotkey(&event); ++i) {
        if (event.pressed)
            run_hotkey(event.id);
        else
            release_hotkey(event.id);
    }
}
