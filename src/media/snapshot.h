// Snapshots of the whole machine in the SNA format (version 3 written, 1 to 3 read, plain or
// gzip-compressed as .snz), the five save slots of the current game and the game name that
// names every per-game file.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/surface.h"
#include "machine/config.h"

constexpr int SNAPSHOT_HEADER_SIZE = 256;
constexpr int SLOT_COUNT = 5;
constexpr int GAME_NAME_SIZE = 256;

struct SaveSlot {
    Surface *thumbnail; // slot_thumbnail[n], created by ui_init
    uint8_t used;       // the slot's snapshot file exists
    uint8_t has_thumbnail;
};

// "default" while no game is loaded.
extern char game_name[GAME_NAME_SIZE];
extern SaveSlot save_slots[SLOT_COUNT];
// The slot the main menu and the quick-save/quick-load hot keys work on (0-4).
extern int current_slot;
// Whether the current game has a comment file; kept up to date by the slot scan.
extern bool comment_exists;

// Derives game_name from a path whose extension the caller has removed (a save slot's own
// file name gives the game it belongs to), then rescans the slots and the comment file.
void set_game_name(const char *path);
// Looks up which of the five slots of game_name exist, with their pictures, and the comment.
void slot_scan();
// With no disk in drive A the current game is "default" again.
void rescan_if_no_disk();

// Fills a 256-byte header from the machine as it stands.
void snapshot_build_header(uint8_t header[SNAPSHOT_HEADER_SIZE]);
// Writes the machine to a snapshot file: gzip when the extension is .snz, else plain. The
// file is replaced only once it is complete. 0, or 20 when it cannot be written.
int snapshot_write_file(const char *path);
// Writes the machine to a save slot of the current game, with its thumbnail taken from
// cpc_back_buffer. 0, 1 (slot above 4) or 20.
int snapshot_save(int slot);
// Reads a snapshot file into the machine (gzip for .snz, any case). Result code.
int snapshot_load(const char *path);
// The same from a snapshot held in memory (header and dump, as found inside a zip archive).
int snapshot_load_memory(const uint8_t *data, size_t size);
// Restores every chip from the header, after the RAM dump is in place. Result code.
int snapshot_restore(const uint8_t header[SNAPSHOT_HEADER_SIZE]);

int slot_load(int slot);
int slot_delete(int slot);

// Slot file names of game_name; false when the path does not fit.
bool slot_snapshot_path(char *out, size_t size, int slot);
bool slot_picture_path(char *out, size_t size, int slot);
