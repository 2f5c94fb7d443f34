// SPDX-License-Identifier: GPL-2.0-or-later
// What the keyboard matrix shows the firmware: a key is down when its bit is clear.
#pragma once
#include "machine/ports.h"

inline bool matrix_down(int row, int bit) {
    return !(keyboard_matrix[row] & (1u << bit));
}
inline bool shift_down() {
    return matrix_down(2, 5);
}
inline bool control_down() {
    return matrix_down(2, 7);
}
