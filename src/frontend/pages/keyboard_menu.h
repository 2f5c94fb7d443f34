// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard menu: the three button mapping layers of the current game, edited on copies
// and applied when the user leaves with SELECT or saves; the virtual keyboard's skin; a key
// assigned by typing it on the virtual keyboard; the default hotkeys and a full reset.
#pragma once
#include <cstdint>

#include "frontend/input/keys.h"

constexpr int KBD_MENU_ITEMS = 22;

// The keyboard page's record: the row, the layer shown, typing, and the edited copies of the
// three layers.
struct KeyboardMenuPage {
    int cursor = 0;      // 0-21, kept between openings
    int layer = -1;      // -1 standard, -2 left, -3 right; kept between openings
    bool typing = false; // the virtual keyboard assigns the selected slot's key
    int32_t standard[BUTTON_SLOT_COUNT] = {};
    int32_t left[BUTTON_SLOT_COUNT] = {};
    int32_t right[BUTTON_SLOT_COUNT] = {};
    void reset() { *this = KeyboardMenuPage{}; }
};
extern KeyboardMenuPage keyboard_page;

void keyboard_menu();
