// SPDX-License-Identifier: GPL-2.0-or-later
// The main menu: screenshots, volume, the save slots with their pictures, help, typing a CPC
// command, loading snapshots, disks, tapes and cartridges, the disk explorer, the other pages,
// reset, undo and exit.
#pragma once

constexpr int MAIN_MENU_ITEMS = 22;
constexpr int MAIN_MENU_START_ITEM = 7; // "Load Snapshot"

// The main menu's record: both kept while the program runs, from one opening to the next.
struct MainMenuPage {
    int cursor = MAIN_MENU_START_ITEM; // the row, 0-21
    int command = 0; // the command row's: 0 RUN", 1 |CPM, 2 CAT, 3 Paste (the clipboard)
    void reset() { *this = MainMenuPage{}; }
};
extern MainMenuPage main_menu_page;

// Runs the menu until the user leaves it; the emulation and the audio output stand still.
void main_menu();
// The same with a message shown in the menu at its opening (a file dropped on the window that
// did not load).
void main_menu_with_message(const char *message);
// The whole page into ui_screen, without presenting it.
void draw_main_menu();
// Starts the disk just loaded into drive A as the "Disk startup" setting says: the list of its
// files to choose from, or the automatic start; true when a command was typed.
bool start_loaded_disk();
