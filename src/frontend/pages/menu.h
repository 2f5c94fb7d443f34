// SPDX-License-Identifier: GPL-2.0-or-later
// What every menu page shares: the colours, the blocking read of the buttons with its
// auto-repeat, messages, the game title, padded values and leaving.
#pragma once
#include <cstddef>
#include <cstdint>

// Colours as the pages give them to ui_map_rgb.
struct MenuColour {
    int red, green, blue;
};
constexpr MenuColour MENU_ITEM = {128, 128, 255};
constexpr MenuColour MENU_SELECTED = {0, 255, 255};
constexpr MenuColour MENU_ERROR = {255, 0, 0};
constexpr MenuColour MENU_SUCCESS = {255, 255, 0};
constexpr MenuColour MENU_GREEN = {0, 255, 0};
constexpr MenuColour MENU_PINK = {255, 0, 128};
constexpr MenuColour MENU_WHITE = {255, 255, 255};

uint16_t menu_colour(MenuColour colour);
void menu_print(int x, int y, const char *text, MenuColour colour);
// The item colour: cyan when selected, else the given colour.
void menu_print_item(int x, int y, const char *text, bool selected,
                     MenuColour unselected = MENU_ITEM);

// The buttons as a page reads them: the last acted-on word and its time, so that a held
// button repeats about every 0.15 s.
struct MenuReader {
    uint32_t last_word;
    uint32_t last_time_us;
};
// Draws the page (draw), presents it and waits for a button word (the low 15 bits) to act on;
// a word equal to the last one acted on, read within 150 001 us of it, is skipped and the
// buttons read again (the page is not drawn again while it waits).
// While menu_takes_drops is set (the page runner sets it for a page that takes drops), a file
// dropped on the window ends the wait with MENU_DROPPED, a bit above the buttons'.
uint32_t menu_read(MenuReader &reader, void (*draw)());
constexpr uint32_t MENU_DROPPED = 0x8000;
extern bool menu_takes_drops;
// The same, for a page that must see every change of the buttons, their release too: the page
// drawn and presented once, then the buttons polled until the word differs from the last one
// or the auto-repeat time has passed.
uint32_t menu_poll(MenuReader &reader, void (*draw)());
// Waits, letting time pass, while a button of the last read is still held; a press that comes
// after the release is left for the next read.
void menu_wait_release();
// After a submenu the first press acts again.
inline void menu_forget(MenuReader &reader) {
    reader.last_word = 0;
}

// Redraws the page, prints the notice at (x, y) and presents it; a notice that would not fit on
// the line from x starts further left.
void menu_notice(void (*draw)(), int x, int y, const char *text, MenuColour colour);
// The notice, then a second's sleep.
void menu_message(void (*draw)(), int x, int y, const char *text, MenuColour colour);

// "Game: <name>" right-aligned at x = 300, y = 5, in white, at most 29 characters.
void draw_game_title();
// Pads text with spaces to width characters, or cuts it there (and at size - 1).
void pad_text(char *out, size_t size, const char *text, int width);

// Leaving a page: waits until no button is held, then both display buffers black.
void menu_leave();
