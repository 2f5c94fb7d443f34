// SPDX-License-Identifier: GPL-2.0-or-later
// The key id tables: display names, matrix places and the character codes that type keys.
#include <gtest/gtest.h>

#include <cstring>

#include "frontend/input/keys.h"

namespace {

// Checks the key tables from three sides: the character code that types a key, the name shown for
// it, and the word that places it in the keyboard matrix. The key id links them, since
// char_to_key_id() returns one and the name and matrix tables are indexed by it. Each test
// compares chosen ids with literal values, and where a rule holds for a whole range of codes or
// ids it also loops over that range. The tests only read the tables, so they can run in any order.
TEST(Keys, CharToKeyId) {
    struct Case {
        // An int, so a case can lie outside a byte: -5 has the low byte 256 - 5 = 251 = 0xFB, and
        // 0x1FB has the same one, so both must give CPC_CUR_LEFT.
        int code;
        // -1 stands for a code that types no key.
        int id;
    };
    const Case cases[] = {
        {'0', CPC_0},
        {'9', CPC_9},
        {'A', CPC_A},
        {'R', CPC_R},
        {'a', CPC_a},
        {'z', CPC_z},
        {'"', CPC_DBLQUOTE},
        {' ', CPC_SPACE},
        {'\\', CPC_BACKSLASH},
        {'`', CPC_BACKQUOTE},
        {'|', CPC_PIPE},
        {'/', CPC_SLASH},
        {'$', CPC_DOLLAR}, // not the second "$" (115), which nothing types
        {'.', CPC_PERIOD}, // the main full stop: a file name typed with it must load
        {'\n', CPC_ENTER}, // 0x0A
        {0x17, CPC_RETURN},
        {0x0D, CPC_F1},
        {0x03, CPC_CONTROL},
        {0x1B, CPC_CAPSLOCK},
        {0x1A, CPC_CONTROL_ENTER},
        {0xFB, CPC_CUR_LEFT},
        {-5, CPC_CUR_LEFT}, // the same byte as a signed char
        {0xFE, CPC_CUR_DOWN},
        {0xFF, CPC_CPY_DOWN},
        {-1, CPC_CPY_DOWN},
        {0x1FB, CPC_CUR_LEFT}, // only the low byte counts
        {0x00, -1},
        {0x01, -1},
        {0x02, -1},
        {0x7F, -1},
        {0x80, -1},
        {0xFA, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(char_to_key_id(c.code), c.id) << "code " << c.code;
}

TEST(Keys, EveryTypedKeyHasAPlace) {
    for (int code = 0; code < 256; ++code) {
        const int id = char_to_key_id(code);
        // The -1 must be dropped before id is used as an index below. CPC_CONTROL_ENTER is typed
        // too, but is exempt from both checks.
        if (id < 0 || id == CPC_CONTROL_ENTER) continue;
        EXPECT_LE(id, CPC_LAST_COMBINABLE_KEY) << code;
        EXPECT_NE(key_matrix_table[id] & KEY_PLACE_MASK, KEY_NO_PLACE) << code;
    }
}

// Names need not be unique: CPC_DOLLAR and CPC_POUND both show "$", so a failure reports the id.
TEST(Keys, NamesAsShown) {
    struct Case {
        int id;
        const char *name;
    };
    const Case cases[] = {
        {CPC_0, "0"},
        {CPC_A, "A"},
        {CPC_a, "a"},
        {CPC_BACKQUOTE, "`"},
        {CPC_BACKSLASH, "/"},
        {CPC_SLASH, "/"},
        {CPC_DOLLAR, "$"},
        {CPC_POUND, "$"},
        {CPC_DBLQUOTE, "\""},
        {CPC_PIPE, "|"},
        {CPC_FPERIOD, "FPERIOD"},
        {CPC_PERIOD, "."},
        {CPC_CUR_HOMEBL, "CUR_HOMEBL"},
        {CPC_J1_FIRE2, "J1_FIRE2"},
        {CPC_ES_nTILDE, "ES_nTILDE"},
        {CPC_FR_uGRAVE, "FR_uGRAVE"},
        {CPC_C_FPS, "C_FPS"},
        {CPC_C_SCREEN, "C_SCREEN"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(cpc_key_names[c.id], c.name) << c.id;
    for (int id = 0; id < CPC_KEY_COUNT; ++id) {
        // ASSERT rather than EXPECT: a null name has to end the test before strlen() reads it.
        ASSERT_NE(cpc_key_names[id], nullptr) << id;
        EXPECT_GT(strlen(cpc_key_names[id]), 0u) << id;
    }
    // In slot order. The loop runs to BUTTON_SLOT_COUNT, so a new slot needs its name here as
    // well.
    const char *const slots[] = {"UP",       "RIGHT",    "DOWN",     "LEFT",   "Y",
                                 "B",        "X",        "A",        "SELECT", "START",
                                 "LTRIGGER", "RTRIGGER", "JOY_FIRE", "JOY_UP", "JOY_RIGHT",
                                 "JOY_DOWN", "JOY_LEFT"};
    for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot)
        EXPECT_STREQ(button_slot_names[slot], slots[slot]) << slot;
}

TEST(Keys, MatrixPlaces) {
    struct Case {
        int id;
        // Row in the high nibble of the place, bit in the low one, modifiers as separate flags:
        // 0x85 is row 8, bit 5.
        uint32_t word;
    };
    const Case cases[] = {
        {CPC_A, 0x85 | KEY_MOD_SHIFT},
        {CPC_a, 0x85},
        {CPC_CONTROL, 0x27 | KEY_MOD_CONTROL},
        {CPC_LSHIFT, 0x25 | KEY_MOD_SHIFT},
        {CPC_RSHIFT, 0x25 | KEY_MOD_SHIFT},
        {CPC_CUR_ENDBL, 0x02 | KEY_MOD_CONTROL},
        {CPC_CPY_UP, 0x00 | KEY_MOD_SHIFT},
        {CPC_DEL, 0x97},
        {CPC_ENTER, 0x06},
        {CPC_RETURN, 0x22},
        {CPC_J0_UP, 0x90},
        // Fire 2 is bit 4 of a joystick's row, fire 1 bit 5 (keys 76 and 77 for joystick 0).
        {CPC_J0_FIRE2, 0x94},
        {CPC_J0_FIRE1, 0x95},
        {CPC_J1_FIRE2, 0x64},
        {CPC_ES_NTILDE, KEY_NO_PLACE},
        {CPC_C_LOAD, KEY_NO_PLACE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(key_matrix_table[c.id], c.word) << c.id;
    // Keys live in rows 0-9, bits 0-7, and carry at most the two modifier bits.
    for (int id = 0; id <= CPC_LAST_MATRIX_KEY; ++id) {
        const uint32_t word = key_matrix_table[id];
        EXPECT_EQ(word & ~(KEY_PLACE_MASK | KEY_MOD_SHIFT | KEY_MOD_CONTROL), 0u) << id;
        EXPECT_LE((word & KEY_PLACE_MASK) >> 4, 9u) << id;
        EXPECT_LT(word & 0x0F, 8u) << id;
    }
    // The whole word is compared, so these ids may not carry a modifier bit either.
    for (int id = CPC_LAST_MATRIX_KEY + 1; id < CPC_KEY_COUNT; ++id)
        EXPECT_EQ(key_matrix_table[id], KEY_NO_PLACE) << id;
}

} // namespace
