// SPDX-License-Identifier: GPL-2.0-or-later
// The CPC keys a libretro front end reaches: the matrix place and the SHIFT or CONTROL that
// each typed character wants, the place of each key of the host keyboard that types no
// character, and the RetroPad's buttons.
#pragma once
#include <cstdint>

// A key on the CPC matrix: the place is row * 16 + bit; KEY_NONE for none.
constexpr uint8_t KEY_NONE = 0xFF;
constexpr uint8_t MOD_SHIFT = 1, MOD_CONTROL = 2;
struct MatrixKey {
    uint8_t place = KEY_NONE;
    uint8_t mods = 0; // MOD_SHIFT, MOD_CONTROL
};

constexpr uint8_t matrix_place(int row, int bit) {
    return uint8_t(row * 16 + bit);
}
constexpr uint8_t SHIFT_PLACE = matrix_place(2, 5);
constexpr uint8_t CONTROL_PLACE = matrix_place(2, 7);

// The key that types a character: printable ASCII as the CPC's keyboard prints it ("." the
// main keyboard's full stop), '\n' ENTER and '\r' RETURN. None for anything else.
MatrixKey key_for_character(uint32_t character);
// The key of a host key that types no character (a RETROK_ code: the cursor keys, ENTER,
// DEL, the keypad, the modifiers, ...); the modifiers press SHIFT or CONTROL themselves.
MatrixKey key_for_keycode(unsigned keycode);

// The RetroPad of one port: the CPC joystick (port 0 the first, port 1 the second joystick)
// and, on its other buttons, the keys users need most. Indexed by RETRO_DEVICE_ID_JOYPAD_*.
struct PadButton {
    unsigned id;
    uint8_t place[2]; // by port
    const char *name; // what the front end's remapping shows
};
constexpr int PAD_BUTTON_COUNT = 16;
// The first ones are the joystick's: its four directions and its two fire buttons.
constexpr int PAD_JOYSTICK_BUTTONS = 6;
extern const PadButton pad_buttons[PAD_BUTTON_COUNT];
