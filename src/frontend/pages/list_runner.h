// SPDX-License-Identifier: GPL-2.0-or-later
// The one runner of the list pages (the help page, the cheat import, the disk explorer's list,
// the file requester): a list of lines with a selection, or only a first line shown for a
// page that scrolls, the view that follows it, the buttons that move and turn pages, choose
// and leave, drawing the visible lines where the page's layout puts them, and the loop until
// the page is left. Each page gives its lines and what a choice does.
#pragma once
#include <cstdint>

#include "frontend/pages/menu.h"
#include "frontend/ui/surface.h"

// What a page's buttons or a choice did.
enum class ListStep : uint8_t {
    PASS,   // a page's buttons hook: not its buttons, the runner goes on with them
    STAY,   // the page stays
    FORGET, // the page stays; a page of its own ran, so the held word acts again as a press
    LEAVE,  // the page is left
};

// Where the lines stand: the first one's place, the height of a line and the characters each
// line is padded to.
struct ListLayout {
    int x;
    int first_y;
    int line_height;
    int columns;
    constexpr int y(int row) const { return first_y + line_height * row; }
};

// How the lines are drawn: as items (the selected one in cyan, on a bar) or in the page's two
// colours (the selected line in the second).
enum class ListLook : uint8_t { ITEMS, COLOURS };

struct ListPage {
    // The selected line, kept between openings; nullptr for a page without one, whose UP and
    // DOWN move the first line shown.
    int *selected;
    int *top; // the first line shown, kept between openings
    int (*count)();
    const char *(*line)(int index);
    int visible; // lines shown at once
    ListLayout layout;
    ListLook look = ListLook::ITEMS;
    MenuColour colour = MENU_ITEM;
    MenuColour selected_colour = MENU_SELECTED;
    bool blank_rows = true; // the rows past the last line drawn as blank lines
    void (*background)() = ui_draw_submenu_background;
    void (*under)() = nullptr; // drawn after the background, before the lines
    void (*over)() = nullptr;  // drawn after the lines
    // LEFT and RIGHT turn a page of this many lines (0: they do nothing), pressed alone unless
    // paging_alone is false.
    int page_step = 0;
    bool paging_alone = true;
    bool quit = true;                // START with both triggers ends the program
    uint32_t leave_first = 0;        // buttons that leave, looked at before the moves
    uint32_t choose = 0;             // buttons that choose the selected line, after the moves
    uint32_t leave = 0;              // buttons that leave, after the choice
    void (*before_read)() = nullptr; // each turn, before the page is drawn and read
    // The page's own buttons, before the runner's.
    ListStep (*buttons)(uint32_t word) = nullptr;
    ListStep (*chosen)(int index, uint32_t word) = nullptr;
    // The buttons that are neither moves nor choices nor leaving.
    ListStep (*other)(uint32_t word) = nullptr;
};

// The selection inside the list (the first line when the list is empty) and the view moved
// so that it is shown.
void list_follow(const ListPage &page);
// Draws the page into ui_screen without presenting it.
void list_draw(const ListPage &page);
// Runs the page until a choice, a leave button or a hook leaves it; the page then leaves
// the way it does (menu_leave, or waiting for the buttons' release).
void list_run(const ListPage &page);
