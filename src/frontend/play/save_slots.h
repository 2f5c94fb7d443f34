// SPDX-License-Identifier: GPL-2.0-or-later
// The five save slots of the current game, each a compressed snapshot with a picture of the
// screen, and renaming the current game, which rescans them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/ui/surface.h"
#include "media/game_name.h"

constexpr int SLOT_COUNT = 5;

struct SaveSlot {
    Surface *thumbnail; // slot_thumbnail[n], created by ui_init
    uint8_t used;       // the slot's snapshot file exists
    uint8_t has_thumbnail;
};

extern SaveSlot save_slots[SLOT_COUNT];
// The slot the main menu and the quick-save/quick-load hot keys work on (0-4).
extern int current_slot;
// Whether the current game has a comment file; kept up to date by the slot scan.
extern bool comment_exists;

// Names the current game after the file (game_name_from_file), then rescans the slots and
// the comment file.
void set_game_name(const char *path);
// Looks up which of the five slots of game_name exist, with their pictures, and the comment.
void slot_scan();
// With no disk in drive A the current game is "default" again.
void rescan_if_no_disk();

// Writes the machine to a save slot of the current game, with its thumbnail taken from
// cpc_back_buffer: a kill at any moment leaves the slot's old pair of snapshot and picture
// or its new one. 0, 1 (slot above 4) or 20.
int snapshot_save(int slot);
int slot_load(int slot);
// At start-up: the pictures of slot saves stopped between their snapshot and their picture
// put in place, so that such a slot shows its new pair. The count put in place.
int slot_finish_interrupted_saves();
int slot_delete(int slot);

// Slot file names of game_name; false when the path does not fit.
bool slot_snapshot_path(char *out, size_t size, int slot);
bool slot_picture_path(char *out, size_t size, int slot);
