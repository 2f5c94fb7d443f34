// SPDX-License-Identifier: GPL-2.0-or-later
// The cheat menu: the game's ten cheats, the two-copy RAM search that finds the byte to poke
// (save a copy of RAM, play until a counter changes, ask for the bytes that went from one value
// to another), the import from the shared list cheat.txt and its editing.
#pragma once
#include <cstdint>

constexpr int CHEAT_MENU_ITEMS = 15;
constexpr int MATCH_LIST_SIZE = 10;

// The RAM search: the two values looked for, the value poked and the matches of the last scan.
struct CheatSearch {
    uint8_t scan_old = 0;
    uint8_t scan_new = 0;
    uint8_t poke_value = 0;
    uint32_t match_count = 0;                  // matches of the last scan
    uint32_t match_list[MATCH_LIST_SIZE] = {}; // RAM offsets of the first ten
    uint8_t *ram_copy = nullptr;               // the RAM saved by "Save RAM", allocated once
};

// The cheat page's record: the row, the entry the entry rows act on and the search, all kept
// between openings.
struct CheatMenuPage {
    int cursor = 0;   // the menu item, 0-14
    int selected = 0; // the entry Enable, Value, Import and Delete act on
    CheatSearch search;
    // Back to the first opening's state, the saved RAM copy freed.
    void reset();
};
extern CheatMenuPage cheat_page;

// Runs the menu until the user leaves it.
void cheat_menu();

// The pieces of the menu, also for tests.

// Copies the CPC RAM into the saved copy (allocated on first use) and scans.
void cheat_save_ram();
// Counts the offsets whose saved byte is the search's scan_old and whose RAM byte its scan_new.
void cheat_scan();
// The two lines of the match list as shown beside "Add Cheat", each padded to 38 characters
// (out1 and out2 hold at least 39 bytes).
void cheat_match_lines(char *out1, char *out2);
// Turns the matches into cheats poking the search's poke_value, as "Add Cheat" does: the number
// made. Only offsets in the first 64 KB can be named by a cheat's 16-bit address.
int cheat_add_matches();
// Reads a cheat.txt line ("address-value comment", hexadecimal) into the entry; false when it
// does not parse.
bool cheat_import_line(const char *line, int entry);
// The entry an import or a new cheat goes to: the first empty one, else the selected one.
int cheat_target_entry();
