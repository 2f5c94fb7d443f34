// SPDX-License-Identifier: GPL-2.0-or-later
// The CPC matrix places of typed characters, of the host keys that type none, and of the
// RetroPad's buttons.
#include "libretro/keys.h"

#include <libretro.h>

namespace {

constexpr MatrixKey plain(int row, int bit) {
    return MatrixKey{matrix_place(row, bit), 0};
}
constexpr MatrixKey shifted(int row, int bit) {
    return MatrixKey{matrix_place(row, bit), MOD_SHIFT};
}

// Printable ASCII from 0x20, each as the key (and SHIFT) that prints it on the CPC.
constexpr MatrixKey printable[0x5F] = {
    plain(5, 7),   // ' '
    shifted(8, 0), // !
    shifted(8, 1), // "
    shifted(7, 1), // #
    shifted(7, 0), // $
    shifted(6, 1), // %
    shifted(6, 0), // &
    shifted(5, 1), // '
    shifted(5, 0), // (
    shifted(4, 1), // )
    shifted(3, 5), // *
    shifted(3, 4), // +
    plain(4, 7),   // ,
    plain(3, 1),   // -
    plain(3, 7),   // .
    plain(3, 6),   // /
    plain(4, 0),   // 0
    plain(8, 0),   // 1
    plain(8, 1),   // 2
    plain(7, 1),   // 3
    plain(7, 0),   // 4
    plain(6, 1),   // 5
    plain(6, 0),   // 6
    plain(5, 1),   // 7
    plain(5, 0),   // 8
    plain(4, 1),   // 9
    plain(3, 5),   // :
    plain(3, 4),   // ;
    shifted(4, 7), // <
    shifted(3, 1), // =
    shifted(3, 7), // >
    shifted(3, 6), // ?
    plain(3, 2),   // @
    shifted(8, 5), // A
    shifted(6, 6), // B
    shifted(7, 6), // C
    shifted(7, 5), // D
    shifted(7, 2), // E
    shifted(6, 5), // F
    shifted(6, 4), // G
    shifted(5, 4), // H
    shifted(4, 3), // I
    shifted(5, 5), // J
    shifted(4, 5), // K
    shifted(4, 4), // L
    shifted(4, 6), // M
    shifted(5, 6), // N
    shifted(4, 2), // O
    shifted(3, 3), // P
    shifted(8, 3), // Q
    shifted(6, 2), // R
    shifted(7, 4), // S
    shifted(6, 3), // T
    shifted(5, 2), // U
    shifted(6, 7), // V
    shifted(7, 3), // W
    shifted(7, 7), // X
    shifted(5, 3), // Y
    shifted(8, 7), // Z
    plain(2, 1),   // [
    plain(2, 6),   // backslash
    plain(2, 3),   // ]
    plain(3, 0),   // ^
    shifted(4, 0), // _
    shifted(2, 6), // `
    plain(8, 5),   // a
    plain(6, 6),   // b
    plain(7, 6),   // c
    plain(7, 5),   // d
    plain(7, 2),   // e
    plain(6, 5),   // f
    plain(6, 4),   // g
    plain(5, 4),   // h
    plain(4, 3),   // i
    plain(5, 5),   // j
    plain(4, 5),   // k
    plain(4, 4),   // l
    plain(4, 6),   // m
    plain(5, 6),   // n
    plain(4, 2),   // o
    plain(3, 3),   // p
    plain(8, 3),   // q
    plain(6, 2),   // r
    plain(7, 4),   // s
    plain(6, 3),   // t
    plain(5, 2),   // u
    plain(6, 7),   // v
    plain(7, 3),   // w
    plain(7, 7),   // x
    plain(5, 3),   // y
    plain(8, 7),   // z
    shifted(2, 1), // {
    shifted(3, 2), // |
    shifted(2, 3), // }
    MatrixKey{},   // ~: no key prints it
};

constexpr MatrixKey ENTER = plain(0, 6), RETURN = plain(2, 2);

constexpr uint8_t FUNCTION_KEYS[10] = {matrix_place(1, 7), matrix_place(1, 5), matrix_place(1, 6),
                                       matrix_place(0, 5), matrix_place(2, 4), matrix_place(1, 4),
                                       matrix_place(0, 4), matrix_place(1, 2), matrix_place(1, 3),
                                       matrix_place(0, 3)};

} // namespace

MatrixKey key_for_character(uint32_t character) {
    if (character >= 0x20 && character < 0x7F) return printable[character - 0x20];
    if (character == '\n') return ENTER;
    if (character == '\r') return RETURN;
    return MatrixKey{};
}

MatrixKey key_for_keycode(unsigned keycode) {
    if (keycode >= RETROK_KP0 && keycode <= RETROK_KP9)
        return MatrixKey{FUNCTION_KEYS[keycode - RETROK_KP0], 0};
    switch (keycode) {
    // The host's Return types ENTER, as the desktop window's does.
    case RETROK_RETURN:
    case RETROK_KP_ENTER: return ENTER;
    case RETROK_BACKSPACE: return plain(9, 7); // DEL
    case RETROK_ESCAPE: return plain(8, 2);
    case RETROK_TAB: return plain(8, 4);
    case RETROK_DELETE: return plain(2, 0); // CLR
    case RETROK_UP: return plain(0, 0);
    case RETROK_DOWN: return plain(0, 2);
    case RETROK_LEFT: return plain(1, 0);
    case RETROK_RIGHT: return plain(0, 1);
    case RETROK_KP_PERIOD: return plain(0, 7);
    case RETROK_LSHIFT:
    case RETROK_RSHIFT: return shifted(2, 5);
    case RETROK_LCTRL:
    case RETROK_RCTRL: return MatrixKey{CONTROL_PLACE, MOD_CONTROL};
    case RETROK_CAPSLOCK: return plain(8, 6);
    case RETROK_LALT:
    case RETROK_RALT: return plain(1, 1); // COPY
    default: return MatrixKey{};
    }
}

const PadButton pad_buttons[PAD_BUTTON_COUNT] = {
    {RETRO_DEVICE_ID_JOYPAD_UP, {matrix_place(9, 0), matrix_place(6, 0)}, "Joystick up"},
    {RETRO_DEVICE_ID_JOYPAD_DOWN, {matrix_place(9, 1), matrix_place(6, 1)}, "Joystick down"},
    {RETRO_DEVICE_ID_JOYPAD_LEFT, {matrix_place(9, 2), matrix_place(6, 2)}, "Joystick left"},
    {RETRO_DEVICE_ID_JOYPAD_RIGHT, {matrix_place(9, 3), matrix_place(6, 3)}, "Joystick right"},
    // Bit 5 is the CPC's fire 1 (key 77, JOY 32), bit 4 its fire 2 (key 76, JOY 16).
    {RETRO_DEVICE_ID_JOYPAD_B, {matrix_place(9, 5), matrix_place(6, 5)}, "Fire 1"},
    {RETRO_DEVICE_ID_JOYPAD_A, {matrix_place(9, 4), matrix_place(6, 4)}, "Fire 2"},
    {RETRO_DEVICE_ID_JOYPAD_Y, {matrix_place(5, 7), matrix_place(5, 7)}, "SPACE"},
    {RETRO_DEVICE_ID_JOYPAD_X, {ENTER.place, ENTER.place}, "ENTER"},
    {RETRO_DEVICE_ID_JOYPAD_START, {RETURN.place, RETURN.place}, "RETURN"},
    {RETRO_DEVICE_ID_JOYPAD_SELECT, {matrix_place(4, 0), matrix_place(4, 0)}, "0"},
    {RETRO_DEVICE_ID_JOYPAD_L, {matrix_place(8, 0), matrix_place(8, 0)}, "1"},
    {RETRO_DEVICE_ID_JOYPAD_R, {matrix_place(8, 1), matrix_place(8, 1)}, "2"},
    {RETRO_DEVICE_ID_JOYPAD_L2, {matrix_place(7, 1), matrix_place(7, 1)}, "3"},
    {RETRO_DEVICE_ID_JOYPAD_R2, {matrix_place(7, 0), matrix_place(7, 0)}, "4"},
    {RETRO_DEVICE_ID_JOYPAD_L3, {matrix_place(6, 1), matrix_place(6, 1)}, "5"},
    {RETRO_DEVICE_ID_JOYPAD_R3, {matrix_place(6, 0), matrix_place(6, 0)}, "6"},
};
