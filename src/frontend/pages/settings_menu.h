// SPDX-License-Identifier: GPL-2.0-or-later
// The settings menu: the general settings of the current game, edited on a copy and applied
// all at once when the user leaves with SELECT or saves.
#pragma once
#include <cstdint>

#include "frontend/pages/page_runner.h"

constexpr int SETTINGS_ITEMS = 22;

// The edited copy of the live settings.
struct SettingsEdit {
    bool sound_enabled;
    int cpc_view_fps;
    int cpc_speed_limiter; // 0 = off, 1-60 fps
    int psp_skip_max_frame;
    int ram_size; // 128, 256 or 576 KB
    int cpc_render_mode;
    int cpc_green;
    int cpc_display_border;
    int psp_cpu_clock; // MHz, 160-430 by 10
    int speed;         // sound tick ratio, 2-32
    int psp_explore_disk;
    int cpc_reset_load_disk;
    int model;           // MODEL_464, MODEL_664 or MODEL_6128
    int cpc_screen_view; // SCREEN_VIEW_*: the whole CPC screen, or the handheld's 320x240
    int rewind_seconds;  // 0 (off) to MAX_REWIND_SECONDS by 10
    int run_ahead;       // 0-2 frames
    int snd_filter;      // SOUND_FILTER_EXACT or SOUND_FILTER_BAND_LIMITED, as the names' order
    int disk_write_back; // what the CPC writes to a disk goes back to its file
};

// The settings page's record: the row and the edited copy.
struct SettingsPage {
    int cursor = 0; // 0-21, kept between openings
    SettingsEdit edit{};
    void reset() { *this = SettingsPage{}; }
};
extern SettingsPage settings_page;

void settings_menu();
// Takes the live settings into settings_page.edit, with the machine's RAM size.
void settings_edit_fill();
// Makes the edited values live, in the order the machine needs them (the machine's
// configuration rebuilt from them and applied); another model or RAM size is applied with a
// reset of the CPC.
void settings_apply();
// RTRIGGER on the settings and the joystick pages: the general settings reset (the settings
// page drawn with "Reset Settings !", the live settings back to their defaults, the edit copy
// refilled, a second's pause), then the page's edits applied and the page left.
PageStep settings_reset_buttons(uint32_t word);
