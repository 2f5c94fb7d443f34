// SPDX-License-Identifier: GPL-2.0-or-later
// Key id tables: the display names, the matrix place of every key id and the character
// codes that type them.
#include "frontend/input/keys.h"

namespace {

constexpr uint32_t place(int row, int bit) {
    return static_cast<uint32_t>(row * 16 + bit);
}

// No character types the key.
constexpr int16_t NO_CODE = 0x100;

// The typing code of ids 0-142, as the byte the virtual keyboard and the typing engine hand
// over; 0xFB-0xFF are the cursor and copy keys.
constexpr int16_t key_typing_code[CPC_LAST_COMBINABLE_KEY + 1] = {
    0x30,    // 0 0
    0x31,    // 1 1
    0x32,    // 2 2
    0x33,    // 3 3
    0x34,    // 4 4
    0x35,    // 5 5
    0x36,    // 6 6
    0x37,    // 7 7
    0x38,    // 8 8
    0x39,    // 9 9
    0x41,    // 10 A
    0x42,    // 11 B
    0x43,    // 12 C
    0x44,    // 13 D
    0x45,    // 14 E
    0x46,    // 15 F
    0x47,    // 16 G
    0x48,    // 17 H
    0x49,    // 18 I
    0x4A,    // 19 J
    0x4B,    // 20 K
    0x4C,    // 21 L
    0x4D,    // 22 M
    0x4E,    // 23 N
    0x4F,    // 24 O
    0x50,    // 25 P
    0x51,    // 26 Q
    0x52,    // 27 R
    0x53,    // 28 S
    0x54,    // 29 T
    0x55,    // 30 U
    0x56,    // 31 V
    0x57,    // 32 W
    0x58,    // 33 X
    0x59,    // 34 Y
    0x5A,    // 35 Z
    0x61,    // 36 a
    0x62,    // 37 b
    0x63,    // 38 c
    0x64,    // 39 d
    0x65,    // 40 e
    0x66,    // 41 f
    0x67,    // 42 g
    0x68,    // 43 h
    0x69,    // 44 i
    0x6A,    // 45 j
    0x6B,    // 46 k
    0x6C,    // 47 l
    0x6D,    // 48 m
    0x6E,    // 49 n
    0x6F,    // 50 o
    0x70,    // 51 p
    0x71,    // 52 q
    0x72,    // 53 r
    0x73,    // 54 s
    0x74,    // 55 t
    0x75,    // 56 u
    0x76,    // 57 v
    0x77,    // 58 w
    0x78,    // 59 x
    0x79,    // 60 y
    0x7A,    // 61 z
    0x26,    // 62 &
    0x2A,    // 63 *
    0x40,    // 64 @
    0x60,    // 65 `
    0x5C,    // 66 /
    0x1B,    // 67 CAPSLOCK
    0x1C,    // 68 CLR
    0x3A,    // 69 :
    0x2C,    // 70 ,
    0x03,    // 71 CONTROL
    0x04,    // 72 COPY
    0xFF,    // 73 CPY_DOWN
    NO_CODE, // 74 CPY_LEFT
    NO_CODE, // 75 CPY_RIGHT
    NO_CODE, // 76 CPY_UP
    0xFE,    // 77 CUR_DOWN
    0xFB,    // 78 CUR_LEFT
    0xFC,    // 79 CUR_RIGHT
    0xFD,    // 80 CUR_UP
    0x05,    // 81 CUR_ENDBL
    0x06,    // 82 CUR_HOMELN
    0x07,    // 83 CUR_ENDLN
    0x08,    // 84 CUR_HOMEBL
    0x22,    // 85 "
    0x09,    // 86 DEL
    0x24,    // 87 $
    0x0A,    // 88 ENTER
    0x3D,    // 89 =
    0x0B,    // 90 ESC
    0x21,    // 91 !
    0x0C,    // 92 F0
    0x0D,    // 93 F1
    0x0E,    // 94 F2
    0x0F,    // 95 F3
    0x10,    // 96 F4
    0x11,    // 97 F5
    0x12,    // 98 F6
    0x13,    // 99 F7
    0x14,    // 100 F8
    0x15,    // 101 F9
    NO_CODE, // 102 FPERIOD: only the keypad types it, never a full stop in a text
    0x3E,    // 103 >
    0x23,    // 104 #
    0x5B,    // 105 [
    0x7B,    // 106 {
    0x28,    // 107 (
    0x3C,    // 108 <
    0x16,    // 109 LSHIFT
    0x2D,    // 110 -
    0x25,    // 111 %
    0x2E,    // 112 .
    0x7C,    // 113 |
    0x2B,    // 114 +
    NO_CODE, // 115 $
    0x5E,    // 116 ^
    0x3F,    // 117 ?
    0x27,    // 118 '
    0x5D,    // 119 ]
    0x7D,    // 120 }
    0x17,    // 121 RETURN
    0x29,    // 122 )
    0x18,    // 123 RSHIFT
    0x3B,    // 124 ;
    0x2F,    // 125 /
    0x20,    // 126 SPACE
    0x19,    // 127 TAB
    0x5F,    // 128 _
    NO_CODE, // 129 J0_UP
    NO_CODE, // 130 J0_DOWN
    NO_CODE, // 131 J0_LEFT
    NO_CODE, // 132 J0_RIGHT
    NO_CODE, // 133 J0_FIRE2
    NO_CODE, // 134 J0_FIRE1
    NO_CODE, // 135 J1_UP
    NO_CODE, // 136 J1_DOWN
    NO_CODE, // 137 J1_LEFT
    NO_CODE, // 138 J1_RIGHT
    NO_CODE, // 139 J1_FIRE2
    NO_CODE, // 140 J1_FIRE1
    NO_CODE, // 141 ES_NTILDE
    NO_CODE, // 142 ES_nTILDE
};

} // namespace

// clang-format off
const char *const cpc_key_names[CPC_KEY_COUNT] = {
    "0", // 0
    "1", // 1
    "2", // 2
    "3", // 3
    "4", // 4
    "5", // 5
    "6", // 6
    "7", // 7
    "8", // 8
    "9", // 9
    "A", // 10
    "B", // 11
    "C", // 12
    "D", // 13
    "E", // 14
    "F", // 15
    "G", // 16
    "H", // 17
    "I", // 18
    "J", // 19
    "K", // 20
    "L", // 21
    "M", // 22
    "N", // 23
    "O", // 24
    "P", // 25
    "Q", // 26
    "R", // 27
    "S", // 28
    "T", // 29
    "U", // 30
    "V", // 31
    "W", // 32
    "X", // 33
    "Y", // 34
    "Z", // 35
    "a", // 36
    "b", // 37
    "c", // 38
    "d", // 39
    "e", // 40
    "f", // 41
    "g", // 42
    "h", // 43
    "i", // 44
    "j", // 45
    "k", // 46
    "l", // 47
    "m", // 48
    "n", // 49
    "o", // 50
    "p", // 51
    "q", // 52
    "r", // 53
    "s", // 54
    "t", // 55
    "u", // 56
    "v", // 57
    "w", // 58
    "x", // 59
    "y", // 60
    "z", // 61
    "&", // 62
    "*", // 63
    "@", // 64
    "`", // 65
    "/", // 66
    "CAPSLOCK", // 67
    "CLR", // 68
    ":", // 69
    ",", // 70
    "CONTROL", // 71
    "COPY", // 72
    "CPY_DOWN", // 73
    "CPY_LEFT", // 74
    "CPY_RIGHT", // 75
    "CPY_UP", // 76
    "CUR_DOWN", // 77
    "CUR_LEFT", // 78
    "CUR_RIGHT", // 79
    "CUR_UP", // 80
    "CUR_ENDBL", // 81
    "CUR_HOMELN", // 82
    "CUR_ENDLN", // 83
    "CUR_HOMEBL", // 84
    "\"", // 85
    "DEL", // 86
    "$", // 87
    "ENTER", // 88
    "=", // 89
    "ESC", // 90
    "!", // 91
    "F0", // 92
    "F1", // 93
    "F2", // 94
    "F3", // 95
    "F4", // 96
    "F5", // 97
    "F6", // 98
    "F7", // 99
    "F8", // 100
    "F9", // 101
    "FPERIOD", // 102
    ">", // 103
    "#", // 104
    "[", // 105
    "{", // 106
    "(", // 107
    "<", // 108
    "LSHIFT", // 109
    "-", // 110
    "%", // 111
    ".", // 112
    "|", // 113
    "+", // 114
    "$", // 115
    "^", // 116
    "?", // 117
    "'", // 118
    "]", // 119
    "}", // 120
    "RETURN", // 121
    ")", // 122
    "RSHIFT", // 123
    ";", // 124
    "/", // 125
    "SPACE", // 126
    "TAB", // 127
    "_", // 128
    "J0_UP", // 129
    "J0_DOWN", // 130
    "J0_LEFT", // 131
    "J0_RIGHT", // 132
    "J0_FIRE2", // 133
    "J0_FIRE1", // 134
    "J1_UP", // 135
    "J1_DOWN", // 136
    "J1_LEFT", // 137
    "J1_RIGHT", // 138
    "J1_FIRE2", // 139
    "J1_FIRE1", // 140
    "ES_NTILDE", // 141
    "ES_nTILDE", // 142
    "ES_PESETA", // 143
    "FR_eACUTE", // 144
    "FR_eGRAVE", // 145
    "FR_cCEDIL", // 146
    "FR_aGRAVE", // 147
    "FR_uGRAVE", // 148
    "C_FPS", // 149
    "C_JOY", // 150
    "C_RENDER", // 151
    "C_LOAD", // 152
    "C_SAVE", // 153
    "C_RESET", // 154
    "C_AUTOFIRE", // 155
    "C_INCFIRE", // 156
    "C_DECFIRE", // 157
    "C_SCREEN", // 158
    "C_REWIND", // 159
    "C_UNDO", // 160
};

const uint32_t key_matrix_table[CPC_KEY_COUNT] = {
    place(4, 0), // 0 0
    place(8, 0), // 1 1
    place(8, 1), // 2 2
    place(7, 1), // 3 3
    place(7, 0), // 4 4
    place(6, 1), // 5 5
    place(6, 0), // 6 6
    place(5, 1), // 7 7
    place(5, 0), // 8 8
    place(4, 1), // 9 9
    place(8, 5) | KEY_MOD_SHIFT, // 10 A
    place(6, 6) | KEY_MOD_SHIFT, // 11 B
    place(7, 6) | KEY_MOD_SHIFT, // 12 C
    place(7, 5) | KEY_MOD_SHIFT, // 13 D
    place(7, 2) | KEY_MOD_SHIFT, // 14 E
    place(6, 5) | KEY_MOD_SHIFT, // 15 F
    place(6, 4) | KEY_MOD_SHIFT, // 16 G
    place(5, 4) | KEY_MOD_SHIFT, // 17 H
    place(4, 3) | KEY_MOD_SHIFT, // 18 I
    place(5, 5) | KEY_MOD_SHIFT, // 19 J
    place(4, 5) | KEY_MOD_SHIFT, // 20 K
    place(4, 4) | KEY_MOD_SHIFT, // 21 L
    place(4, 6) | KEY_MOD_SHIFT, // 22 M
    place(5, 6) | KEY_MOD_SHIFT, // 23 N
    place(4, 2) | KEY_MOD_SHIFT, // 24 O
    place(3, 3) | KEY_MOD_SHIFT, // 25 P
    place(8, 3) | KEY_MOD_SHIFT, // 26 Q
    place(6, 2) | KEY_MOD_SHIFT, // 27 R
    place(7, 4) | KEY_MOD_SHIFT, // 28 S
    place(6, 3) | KEY_MOD_SHIFT, // 29 T
    place(5, 2) | KEY_MOD_SHIFT, // 30 U
    place(6, 7) | KEY_MOD_SHIFT, // 31 V
    place(7, 3) | KEY_MOD_SHIFT, // 32 W
    place(7, 7) | KEY_MOD_SHIFT, // 33 X
    place(5, 3) | KEY_MOD_SHIFT, // 34 Y
    place(8, 7) | KEY_MOD_SHIFT, // 35 Z
    place(8, 5), // 36 a
    place(6, 6), // 37 b
    place(7, 6), // 38 c
    place(7, 5), // 39 d
    place(7, 2), // 40 e
    place(6, 5), // 41 f
    place(6, 4), // 42 g
    place(5, 4), // 43 h
    place(4, 3), // 44 i
    place(5, 5), // 45 j
    place(4, 5), // 46 k
    place(4, 4), // 47 l
    place(4, 6), // 48 m
    place(5, 6), // 49 n
    place(4, 2), // 50 o
    place(3, 3), // 51 p
    place(8, 3), // 52 q
    place(6, 2), // 53 r
    place(7, 4), // 54 s
    place(6, 3), // 55 t
    place(5, 2), // 56 u
    place(6, 7), // 57 v
    place(7, 3), // 58 w
    place(7, 7), // 59 x
    place(5, 3), // 60 y
    place(8, 7), // 61 z
    place(6, 0) | KEY_MOD_SHIFT, // 62 &
    place(3, 5) | KEY_MOD_SHIFT, // 63 *
    place(3, 2), // 64 @
    place(2, 6) | KEY_MOD_SHIFT, // 65 `
    place(2, 6), // 66 /
    place(8, 6), // 67 CAPSLOCK
    place(2, 0), // 68 CLR
    place(3, 5), // 69 :
    place(4, 7), // 70 ,
    place(2, 7) | KEY_MOD_CONTROL, // 71 CONTROL
    place(1, 1), // 72 COPY
    place(0, 2) | KEY_MOD_SHIFT, // 73 CPY_DOWN
    place(1, 0) | KEY_MOD_SHIFT, // 74 CPY_LEFT
    place(0, 1) | KEY_MOD_SHIFT, // 75 CPY_RIGHT
    place(0, 0) | KEY_MOD_SHIFT, // 76 CPY_UP
    place(0, 2), // 77 CUR_DOWN
    place(1, 0), // 78 CUR_LEFT
    place(0, 1), // 79 CUR_RIGHT
    place(0, 0), // 80 CUR_UP
    place(0, 2) | KEY_MOD_CONTROL, // 81 CUR_ENDBL
    place(1, 0) | KEY_MOD_CONTROL, // 82 CUR_HOMELN
    place(0, 1) | KEY_MOD_CONTROL, // 83 CUR_ENDLN
    place(0, 0) | KEY_MOD_CONTROL, // 84 CUR_HOMEBL
    place(8, 1) | KEY_MOD_SHIFT, // 85 "
    place(9, 7), // 86 DEL
    place(7, 0) | KEY_MOD_SHIFT, // 87 $
    place(0, 6), // 88 ENTER
    place(3, 1) | KEY_MOD_SHIFT, // 89 =
    place(8, 2), // 90 ESC
    place(8, 0) | KEY_MOD_SHIFT, // 91 !
    place(1, 7), // 92 F0
    place(1, 5), // 93 F1
    place(1, 6), // 94 F2
    place(0, 5), // 95 F3
    place(2, 4), // 96 F4
    place(1, 4), // 97 F5
    place(0, 4), // 98 F6
    place(1, 2), // 99 F7
    place(1, 3), // 100 F8
    place(0, 3), // 101 F9
    place(0, 7), // 102 FPERIOD
    place(3, 7) | KEY_MOD_SHIFT, // 103 >
    place(7, 1) | KEY_MOD_SHIFT, // 104 #
    place(2, 1), // 105 [
    place(2, 1) | KEY_MOD_SHIFT, // 106 {
    place(5, 0) | KEY_MOD_SHIFT, // 107 (
    place(4, 7) | KEY_MOD_SHIFT, // 108 <
    place(2, 5) | KEY_MOD_SHIFT, // 109 LSHIFT
    place(3, 1), // 110 -
    place(6, 1) | KEY_MOD_SHIFT, // 111 %
    place(3, 7), // 112 .
    place(3, 2) | KEY_MOD_SHIFT, // 113 |
    place(3, 4) | KEY_MOD_SHIFT, // 114 +
    place(3, 0) | KEY_MOD_SHIFT, // 115 $
    place(3, 0), // 116 ^
    place(3, 6) | KEY_MOD_SHIFT, // 117 ?
    place(5, 1) | KEY_MOD_SHIFT, // 118 '
    place(2, 3), // 119 ]
    place(2, 3) | KEY_MOD_SHIFT, // 120 }
    place(2, 2), // 121 RETURN
    place(4, 1) | KEY_MOD_SHIFT, // 122 )
    place(2, 5) | KEY_MOD_SHIFT, // 123 RSHIFT
    place(3, 4), // 124 ;
    place(3, 6), // 125 /
    place(5, 7), // 126 SPACE
    place(8, 4), // 127 TAB
    place(4, 0) | KEY_MOD_SHIFT, // 128 _
    place(9, 0), // 129 J0_UP
    place(9, 1), // 130 J0_DOWN
    place(9, 2), // 131 J0_LEFT
    place(9, 3), // 132 J0_RIGHT
    place(9, 4), // 133 J0_FIRE2
    place(9, 5), // 134 J0_FIRE1
    place(6, 0), // 135 J1_UP
    place(6, 1), // 136 J1_DOWN
    place(6, 2), // 137 J1_LEFT
    place(6, 3), // 138 J1_RIGHT
    place(6, 4), // 139 J1_FIRE2
    place(6, 5), // 140 J1_FIRE1
    KEY_NO_PLACE, // 141 ES_NTILDE
    KEY_NO_PLACE, // 142 ES_nTILDE
    KEY_NO_PLACE, // 143 ES_PESETA
    KEY_NO_PLACE, // 144 FR_eACUTE
    KEY_NO_PLACE, // 145 FR_eGRAVE
    KEY_NO_PLACE, // 146 FR_cCEDIL
    KEY_NO_PLACE, // 147 FR_aGRAVE
    KEY_NO_PLACE, // 148 FR_uGRAVE
    KEY_NO_PLACE, // 149 C_FPS
    KEY_NO_PLACE, // 150 C_JOY
    KEY_NO_PLACE, // 151 C_RENDER
    KEY_NO_PLACE, // 152 C_LOAD
    KEY_NO_PLACE, // 153 C_SAVE
    KEY_NO_PLACE, // 154 C_RESET
    KEY_NO_PLACE, // 155 C_AUTOFIRE
    KEY_NO_PLACE, // 156 C_INCFIRE
    KEY_NO_PLACE, // 157 C_DECFIRE
    KEY_NO_PLACE, // 158 C_SCREEN
    KEY_NO_PLACE, // 159 C_REWIND
    KEY_NO_PLACE, // 160 C_UNDO
};
// clang-format on

const char *const button_slot_names[BUTTON_SLOT_COUNT] = {
    "UP",       "RIGHT",  "DOWN",      "LEFT",     "Y",        "B",
    "X",        "A",      "SELECT",    "START",    "LTRIGGER", "RTRIGGER",
    "JOY_FIRE", "JOY_UP", "JOY_RIGHT", "JOY_DOWN", "JOY_LEFT",
};

int char_to_key_id(int code) {
    // The codes travel as plain chars, so 0xFB-0xFF arrive as -5 to -1 on targets where char
    // is signed and as 251-255 where it is not; both must find the same key.
    const int8_t wanted = static_cast<int8_t>(code);
    if (wanted == 0x1A) return CPC_CONTROL_ENTER;
    for (int id = 0; id <= CPC_LAST_COMBINABLE_KEY; ++id) {
        const int16_t entry = key_typing_code[id];
        if (entry != NO_CODE && static_cast<int8_t>(entry) == wanted) return id;
    }
    return -1;
}
