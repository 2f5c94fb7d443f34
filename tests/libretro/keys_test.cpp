// SPDX-License-Identifier: GPL-2.0-or-later
// The core types every character with the key, SHIFT and CONTROL that the program's own
// typing uses, and the host's keys that type no character reach the keys the desktop
// window's do.
#include <gtest/gtest.h>
#include <libretro.h>

#include "frontend/input/keys.h"
#include "libretro/keys.h"

namespace {

// Compares the core's key lookups with key_matrix_table, which serves as the reference for
// characters, host keys and joystick buttons. A lookup by character or keycode yields a MatrixKey,
// which is first folded into the table's form: one number holding the place and the modifier bits.
// The joystick places are compared directly, as they carry no modifiers.
uint32_t as_table_entry(const MatrixKey &k) {
    // The table has its own value for no place, so this case returns before any modifier bits are
    // added.
    if (k.place == KEY_NONE) return KEY_NO_PLACE;
    return k.place | (k.mods & MOD_SHIFT ? KEY_MOD_SHIFT : 0) |
           (k.mods & MOD_CONTROL ? KEY_MOD_CONTROL : 0);
}

TEST(LibretroKeys, EveryCharacterTypesTheProgramsKey) {
    // Runs over printable ASCII, 0x20 to 0x7E; 0x7F is left out.
    for (int c = 0x20; c < 0x7F; ++c) {
        const int id = char_to_key_id(c);
        // A negative id means the program has no key for the character, and it must not index the
        // table.
        const uint32_t program = id < 0 ? KEY_NO_PLACE : key_matrix_table[id];
        EXPECT_EQ(as_table_entry(key_for_character(uint32_t(c))), program) << char(c);
    }
    // The two line ends are different keys: '\n' is ENTER and '\r' is RETURN.
    EXPECT_EQ(as_table_entry(key_for_character('\n')), key_matrix_table[CPC_ENTER]);
    EXPECT_EQ(as_table_entry(key_for_character('\r')), key_matrix_table[CPC_RETURN]);
}

TEST(LibretroKeys, KeysWithoutACharacterAreTheDesktopWindows) {
    const struct {
        unsigned keycode;
        int id;
    } cases[] = {
        {RETROK_RETURN, CPC_ENTER},
        {RETROK_KP_ENTER, CPC_ENTER},
        {RETROK_BACKSPACE, CPC_DEL},
        {RETROK_ESCAPE, CPC_ESC},
        {RETROK_TAB, CPC_TAB},
        {RETROK_DELETE, CPC_CLR},
        {RETROK_UP, CPC_CUR_UP},
        {RETROK_DOWN, CPC_CUR_DOWN},
        {RETROK_LEFT, CPC_CUR_LEFT},
        {RETROK_RIGHT, CPC_CUR_RIGHT},
        {RETROK_KP_PERIOD, CPC_FPERIOD},
        {RETROK_KP0, CPC_F0},
        {RETROK_KP5, CPC_F5},
        {RETROK_KP9, CPC_F9},
        {RETROK_LSHIFT, CPC_LSHIFT},
        {RETROK_RSHIFT, CPC_RSHIFT},
        {RETROK_LCTRL, CPC_CONTROL},
        {RETROK_CAPSLOCK, CPC_CAPSLOCK},
        {RETROK_LALT, CPC_COPY},
    };
    for (const auto &k : cases)
        EXPECT_EQ(as_table_entry(key_for_keycode(k.keycode)), key_matrix_table[k.id])
            << cpc_key_names[k.id];
    // Letters must give no key here, or one press could be typed both by its keycode and by its
    // character.
    EXPECT_EQ(key_for_keycode(RETROK_a).place, KEY_NONE) << "a letter is typed by its character";
}

TEST(LibretroKeys, ThePadsJoysticksAreTheProgramsJoysticks) {
    const int joystick[2][6] = {
        {CPC_J0_UP, CPC_J0_DOWN, CPC_J0_LEFT, CPC_J0_RIGHT, CPC_J0_FIRE1, CPC_J0_FIRE2},
        {CPC_J1_UP, CPC_J1_DOWN, CPC_J1_LEFT, CPC_J1_RIGHT, CPC_J1_FIRE1, CPC_J1_FIRE2}};
    for (int port = 0; port < 2; ++port)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(pad_buttons[i].place[port], key_matrix_table[joystick[port][i]])
                << pad_buttons[i].name << " on port " << port;
}

} // namespace
