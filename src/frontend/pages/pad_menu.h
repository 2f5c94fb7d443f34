// SPDX-License-Identifier: GPL-2.0-or-later
// The Gamepad page (from the joystick menu): which button of each game controller is fire 1,
// fire 2, the menu, the on-screen keyboard, the hot key layers, Return and Del. B on a row
// waits for a pad's button and gives it the row's role on that pad (A cancels); the map
// takes effect at once, "Save gamepad" keeps it in set/gamepad.txt of the home.
#pragma once

constexpr int PAD_MENU_ITEMS = 11;

struct PadMenuPage {
    int cursor = 0; // kept between openings
    void reset() { *this = PadMenuPage{}; }
};
extern PadMenuPage pad_page;

void pad_menu();
