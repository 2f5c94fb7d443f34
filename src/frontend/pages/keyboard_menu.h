// The keyboard menu: the three button mapping layers of the current game, edited on copies
// and applied when the user leaves with SELECT or saves; the virtual keyboard's skin; a key
// assigned by typing it on the virtual keyboard; the default hotkeys and a full reset.
#pragma once
#include <cstdint>

#include "frontend/input/keys.h"

constexpr int KBD_MENU_ITEMS = 22;
extern int kbd_cursor;     // 0-21
extern int kbd_edit_layer; // -1 standard, -2 left, -3 right; kept between openings
extern bool kbd_typing;    // the virtual keyboard assigns the selected slot's key
extern int32_t kbd_edit_standard[BUTTON_SLOT_COUNT];
extern int32_t kbd_edit_left[BUTTON_SLOT_COUNT];
extern int32_t kbd_edit_right[BUTTON_SLOT_COUNT];

void keyboard_menu();
