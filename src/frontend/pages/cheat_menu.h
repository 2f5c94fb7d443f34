// The cheat menu: the game's ten cheats, the two-copy RAM search that finds the byte to poke
// (save a copy of RAM, play until a counter changes, ask for the bytes that went from one value
// to another), the import from the shared list cheat.txt and its editing.
#pragma once
#include <cstdint>

constexpr int CHEAT_MENU_ITEMS = 15;
constexpr int MATCH_LIST_SIZE = 10;

// The RAM search, kept between openings.
extern uint8_t scan_old;
extern uint8_t scan_new;
extern uint8_t poke_value;
extern uint32_t match_count;                 // matches of the last scan
extern uint32_t match_list[MATCH_LIST_SIZE]; // RAM offsets of the first ten
extern int cheat_selected;                   // the entry Enable, Value, Import and Delete act on
extern int cheat_cursor;                     // the menu item, 0-14

// Runs the menu until the user leaves it.
void cheat_menu();

// The pieces of the menu, also for tests.

// Copies the CPC RAM into the saved copy (allocated on first use) and scans.
void cheat_save_ram();
// Counts the offsets whose saved byte is scan_old and whose RAM byte is scan_new.
void cheat_scan();
// The two lines of the match list as shown beside "Add Cheat", each padded to 38 characters
// (out1 and out2 hold at least 39 bytes).
void cheat_match_lines(char *out1, char *out2);
// Turns the matches into cheats poking poke_value, as "Add Cheat" does: the number made. Only
// offsets in the first 64 KB can be named by a cheat's 16-bit address.
int cheat_add_matches();
// Reads a cheat.txt line ("address-value comment", hexadecimal) into the entry; false when it
// does not parse.
bool cheat_import_line(const char *line, int entry);
// The entry an import or a new cheat goes to: the first empty one, else cheat_selected.
int cheat_target_entry();
