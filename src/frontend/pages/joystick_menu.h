// SPDX-License-Identifier: GPL-2.0-or-later
// The joystick menu: which CPC joystick auto-fire drives, whether the d-pad and the analog
// directions swap their mappings, the auto-fire period and switch, edited on a copy; the
// per-game joystick file; the Gamepad page of the game controllers' buttons.
#pragma once

constexpr int JOY_MENU_ITEMS = 9;

struct JoystickEdit {
    int active_joystick; // 0 player 1, 1 player 2
    int psp_reverse_analog;
    int cpc_auto_fire_period; // 0-19
    bool auto_fire_enabled;
};

// The joystick page's record: the row and the edited copy.
struct JoystickMenuPage {
    int cursor = 0; // 0-8, kept between openings
    JoystickEdit edit{};
    void reset() { *this = JoystickMenuPage{}; }
};
extern JoystickMenuPage joystick_page;

void joystick_menu();
