// SPDX-License-Identifier: GPL-2.0-or-later
// The CPC key ids that buttons are mapped to, where each sits on the keyboard matrix, the
// character codes that type them, and the console's button slots.
#pragma once
#include <cstdint>

// Key ids 0-140 have a matrix place, 141-148 are national keys without one, 149-160 are
// hotkeys.
// clang-format off
enum CpcKey : int {
    CPC_0, CPC_1, CPC_2, CPC_3, CPC_4, CPC_5, CPC_6, CPC_7, CPC_8, CPC_9,
    CPC_A, CPC_B, CPC_C, CPC_D, CPC_E, CPC_F, CPC_G, CPC_H, CPC_I, CPC_J, CPC_K, CPC_L, CPC_M,
    CPC_N, CPC_O, CPC_P, CPC_Q, CPC_R, CPC_S, CPC_T, CPC_U, CPC_V, CPC_W, CPC_X, CPC_Y, CPC_Z,
    CPC_a, CPC_b, CPC_c, CPC_d, CPC_e, CPC_f, CPC_g, CPC_h, CPC_i, CPC_j, CPC_k, CPC_l, CPC_m,
    CPC_n, CPC_o, CPC_p, CPC_q, CPC_r, CPC_s, CPC_t, CPC_u, CPC_v, CPC_w, CPC_x, CPC_y, CPC_z,
    CPC_AMPERSAND,   // 62
    CPC_ASTERISK,
    CPC_AT,
    CPC_BACKQUOTE,
    CPC_BACKSLASH,   // shown as "/"
    CPC_CAPSLOCK,
    CPC_CLR,
    CPC_COLON,
    CPC_COMMA,
    CPC_CONTROL,     // 71
    CPC_COPY,
    CPC_CPY_DOWN,
    CPC_CPY_LEFT,
    CPC_CPY_RIGHT,
    CPC_CPY_UP,
    CPC_CUR_DOWN,
    CPC_CUR_LEFT,
    CPC_CUR_RIGHT,
    CPC_CUR_UP,      // 80
    CPC_CUR_ENDBL,
    CPC_CUR_HOMELN,
    CPC_CUR_ENDLN,
    CPC_CUR_HOMEBL,
    CPC_DBLQUOTE,
    CPC_DEL,
    CPC_DOLLAR,
    CPC_ENTER,       // 88
    CPC_EQUAL,
    CPC_ESC,
    CPC_EXCLAMATION,
    CPC_F0, CPC_F1, CPC_F2, CPC_F3, CPC_F4, CPC_F5, CPC_F6, CPC_F7, CPC_F8, CPC_F9,
    CPC_FPERIOD,     // 102
    CPC_GREATER,
    CPC_HASH,
    CPC_LBRACKET,
    CPC_LCBRACE,
    CPC_LEFTPAREN,
    CPC_LESS,
    CPC_LSHIFT,      // 109
    CPC_MINUS,
    CPC_PERCENT,
    CPC_PERIOD,
    CPC_PIPE,
    CPC_PLUS,
    CPC_POUND,       // shown as "$"
    CPC_POWER,
    CPC_QUESTION,
    CPC_QUOTE,
    CPC_RBRACKET,
    CPC_RCBRACE,
    CPC_RETURN,
    CPC_RIGHTPAREN,
    CPC_RSHIFT,      // 123
    CPC_SEMICOLON,
    CPC_SLASH,
    CPC_SPACE,
    CPC_TAB,
    CPC_UNDERSCORE,
    CPC_J0_UP,       // 129
    CPC_J0_DOWN,
    CPC_J0_LEFT,
    CPC_J0_RIGHT,
    CPC_J0_FIRE2,    // 133: row 9 bit 4, the CPC's key 76, JOY(0) 16
    CPC_J0_FIRE1,    // 134: row 9 bit 5, key 77, JOY(0) 32
    CPC_J1_UP,       // 135
    CPC_J1_DOWN,
    CPC_J1_LEFT,
    CPC_J1_RIGHT,
    CPC_J1_FIRE2,
    CPC_J1_FIRE1,
    CPC_ES_NTILDE,   // 141
    CPC_ES_nTILDE,
    CPC_ES_PESETA,
    CPC_FR_eACUTE,
    CPC_FR_eGRAVE,
    CPC_FR_cCEDIL,
    CPC_FR_aGRAVE,
    CPC_FR_uGRAVE,
    CPC_C_FPS,       // 149
    CPC_C_JOY,
    CPC_C_RENDER,
    CPC_C_LOAD,
    CPC_C_SAVE,
    CPC_C_RESET,
    CPC_C_AUTOFIRE,
    CPC_C_INCFIRE,
    CPC_C_DECFIRE,
    CPC_C_SCREEN,    // 158
    CPC_C_REWIND,    // 159: held, the game runs backwards
    CPC_C_UNDO,      // 160
    CPC_KEY_COUNT    // 161
};
// clang-format on

constexpr int CPC_LAST_MATRIX_KEY = CPC_J1_FIRE1;    // 140
constexpr int CPC_LAST_NATIONAL_KEY = CPC_FR_uGRAVE; // 148
constexpr int CPC_FIRST_HOTKEY = CPC_C_FPS;          // 149
constexpr int CPC_LAST_HOTKEY = CPC_C_UNDO;          // 160
// Ids 0-142 are the ones a combined id may carry and release_all_keys walks over.
constexpr int CPC_LAST_COMBINABLE_KEY = 142;

// A value above 160 with one of these bits is the inner key id held with CONTROL or SHIFT.
constexpr int KEY_WITH_SHIFT = 0x100;
constexpr int KEY_WITH_CONTROL = 0x200;
constexpr int CPC_CONTROL_ENTER = KEY_WITH_CONTROL | CPC_ENTER; // 600, typed by 0x1A

// key_matrix_table words: bits 0-7 the place as row * 16 + bit, 0xFF for none.
constexpr uint32_t KEY_NO_PLACE = 0xFF;
constexpr uint32_t KEY_PLACE_MASK = 0xFF;
constexpr uint32_t KEY_MOD_SHIFT = 0x100;
constexpr uint32_t KEY_MOD_CONTROL = 0x200;
constexpr int MATRIX_SHIFT_ROW = 2, MATRIX_SHIFT_BIT = 5;
constexpr int MATRIX_CONTROL_ROW = 2, MATRIX_CONTROL_BIT = 7;

extern const char *const cpc_key_names[CPC_KEY_COUNT];
extern const uint32_t key_matrix_table[CPC_KEY_COUNT];

// Key id (or the combined id 600) typed by a character code, compared as a signed byte;
// -1 when no key types it. A character types the key a user presses for it: "." is the main
// keyboard's full stop, and the keypad's keys come only from the keypad.
int char_to_key_id(int code);

// Button slots: bit numbers of the button word (0-12, the console's button bit is 1 << slot)
// and indices of every mapping layer (0-16; 13-16 are the analog directions, reached only
// through the d-pad swap).
enum ButtonSlot : int {
    BUTTON_SLOT_UP,
    BUTTON_SLOT_RIGHT,
    BUTTON_SLOT_DOWN,
    BUTTON_SLOT_LEFT,
    BUTTON_SLOT_Y,
    BUTTON_SLOT_B,
    BUTTON_SLOT_X,
    BUTTON_SLOT_A,
    BUTTON_SLOT_SELECT,
    BUTTON_SLOT_START,
    BUTTON_SLOT_LTRIGGER,
    BUTTON_SLOT_RTRIGGER,
    BUTTON_SLOT_JOY_FIRE,
    BUTTON_SLOT_JOY_UP,
    BUTTON_SLOT_JOY_RIGHT,
    BUTTON_SLOT_JOY_DOWN,
    BUTTON_SLOT_JOY_LEFT,
    BUTTON_SLOT_COUNT // 17
};
constexpr int BUTTON_BIT_COUNT = 13; // slots with a bit of their own in the button word

// "UP", "RIGHT", ... "JOY_LEFT": the names of the keyboard mapping file.
extern const char *const button_slot_names[BUTTON_SLOT_COUNT];
