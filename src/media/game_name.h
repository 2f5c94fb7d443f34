// SPDX-License-Identifier: GPL-2.0-or-later
// The current game's name, which names the save slots and every per-game file, and the one
// rule that derives it from the name of the file a game was loaded from.
#pragma once
#include <cstddef>

constexpr int GAME_NAME_SIZE = 256;

// "default" while no game is loaded.
extern char game_name[GAME_NAME_SIZE];

// The game is named after its file: the file name without directory and extension; a save
// slot's own file, sav_<game>_<n>, belongs to <game>; an empty name is "default".
void game_name_from_file(const char *path);
// The same rule into out (size bytes), leaving game_name alone.
void game_name_of(const char *path, char *out, size_t size);
