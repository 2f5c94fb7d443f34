// SPDX-License-Identifier: GPL-2.0-or-later
// The per-game cheat file and the pokes of the active cheats into RAM at every frame end.
#pragma once
#include <cstdint>

struct Cheat {
    uint8_t status; // 0 empty, 1 active, anything else present but inactive
    uint16_t address;
    uint8_t value;
    char name[25];
};

// The current game's ten cheats, which the cheat menu edits.
extern Cheat cheat_table[10];

// Empties cheat_table, as for a game without a cheat file.
void cheat_clear();
// Replaces cheat_table with the file's cheats (empty when the file is missing). 0.
// A file larger than CHEAT_FILE_MAX_BYTES is not read, and stderr says so.
constexpr long long CHEAT_FILE_MAX_BYTES = 64 * 1024;
int cheat_load(const char *path);
// Writes the current game's cheat file. 0, or 1 when it cannot be written.
int cheat_save();
// Pokes every active cheat into base RAM; called by frame_end.
void cheat_apply();
