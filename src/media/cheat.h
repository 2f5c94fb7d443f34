// The per-game cheat file and the pokes of the active cheats into RAM at every frame end.
#pragma once

// Replaces config.cheat_table with the file's cheats (empty when the file is missing). 0.
int cheat_load(const char *path);
// Writes the current game's cheat file. 0, or 1 when it cannot be written.
int cheat_save();
// Pokes every active cheat into base RAM; called by frame_end.
void cheat_apply();
