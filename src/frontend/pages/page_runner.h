// SPDX-License-Identifier: GPL-2.0-or-later
// A menu page as a table of rows, and the one runner for them all: the cursor, the buttons,
// the rows' labels and values, and the loop until the page is left.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "frontend/pages/menu.h"
#include "frontend/ui/surface.h"

// What a press or a page's own buttons did.
enum class PageStep : uint8_t {
    PASS,  // a page's buttons hook: not its buttons, the runner goes on with them
    STAY,  // the page stays
    FRESH, // the page stays; a page of its own ran, so the first press acts again
    LEAVE, // the page is left
    APPLY, // the page's edits applied and the page left, as SELECT does
};

// LEFT, RIGHT, B or X pressed alone on a row.
struct PagePress {
    int step;     // LEFT -1, RIGHT +1; B and X the page's press step
    int activate; // B +1, X -1; 0 for LEFT and RIGHT
};

enum class RowKind : uint8_t {
    ACTION, // the press hook decides
    TOGGLE, // any press flips the flag or the number (0 or not)
    RANGE,  // the number moves by step times the press step, clamped or wrapped to low-high
    BACK,   // any press leaves the page as SELECT does
};

using RowPress = PageStep (*)(int row, const PagePress &press);
using RowShow = void (*)(int row, char *out, size_t size);

// A row of a page: its label, the blank lines above it, and its value.
struct PageRow {
    const char *text; // the label; nullptr when the label hook writes it
    int gap = 0;      // blank lines above the row; the page's layout places it
    RowKind kind = RowKind::ACTION;
    MenuColour colour = MENU_ITEM;
    bool *flag = nullptr;
    int *number = nullptr;
    int low = 0, high = 0, step = 1;
    bool wrap = false;
    // The value beside the label, padded to width (0: none): the show hook's text, else a
    // toggle's names[0 or 1], a range's names[number - low] (the first one for a number out
    // of range), else the number.
    int width = 0;
    const char *const *names = nullptr;
    RowShow show = nullptr;
    RowPress press = nullptr;
    void (*label)(char *out, size_t size) = nullptr;

    constexpr PageRow named(const char *const *row_names) const {
        PageRow row = *this;
        row.names = row_names;
        return row;
    }
    // The show hook writes the value, in the width given or the row's own.
    constexpr PageRow shown(RowShow row_show, int row_width = 0) const {
        PageRow row = *this;
        row.show = row_show;
        if (row_width) row.width = row_width;
        return row;
    }
    // The row below gap blank lines.
    constexpr PageRow spaced(int lines) const {
        PageRow row = *this;
        row.gap = lines;
        return row;
    }
    constexpr PageRow by(int row_step) const {
        PageRow row = *this;
        row.step = row_step;
        return row;
    }
};

extern const char *const PAGE_YES_NO[2];

constexpr PageRow page_action(const char *text, RowPress press, MenuColour colour = MENU_ITEM) {
    return {.text = text, .colour = colour, .press = press};
}
constexpr PageRow page_back(const char *text) {
    return {.text = text, .kind = RowKind::BACK};
}
// A yes/no toggle, or other names for off and on.
constexpr PageRow page_toggle(const char *text, bool *flag) {
    return {.text = text, .kind = RowKind::TOGGLE, .flag = flag, .width = 4, .names = PAGE_YES_NO};
}
constexpr PageRow page_toggle(const char *text, int *number) {
    PageRow row = page_toggle(text, static_cast<bool *>(nullptr));
    row.number = number;
    return row;
}
enum class RangeEnd : uint8_t { CLAMP, WRAP };
constexpr PageRow page_range(const char *text, int *number, int low, int high, int width,
                             RangeEnd end = RangeEnd::CLAMP) {
    return {.text = text,
            .kind = RowKind::RANGE,
            .number = number,
            .low = low,
            .high = high,
            .wrap = end == RangeEnd::WRAP,
            .width = width};
}

// Where a page's rows stand: the first one's y and the height of a line; a row's gap adds
// blank lines above it.
struct PageLayout {
    int first_y = 5;
    int line_height = 10;
};

struct Page {
    std::span<const PageRow> rows;
    int *cursor;   // kept between openings
    int value_x;   // where the values stand
    int message_x; // where the page's messages stand
    int message_y;
    int press_step = 0; // what B and X step a range by
    void (*background)() = ui_draw_submenu_background;
    void (*decorate)() = draw_game_title; // drawn over the rows and values
    // Draws the page and waits for the next word to act on (menu_read or menu_poll).
    uint32_t (*read)(MenuReader &reader, void (*draw)()) = menu_read;
    // The page's own buttons, looked at before the rows and the cursor.
    PageStep (*buttons)(uint32_t word) = nullptr;
    // SELECT applies the edits (none: SELECT leaves as A does, keeping them as they are).
    void (*apply)() = nullptr;
    // The buttons that are neither rows nor cursor nor A and SELECT.
    PageStep (*other)(uint32_t word) = nullptr;
    void (*leave)() = menu_leave;
    // A file dropped on the window ends the page's wait for a button, as MENU_DROPPED.
    bool takes_drops = false;
    PageLayout layout = {};
};

// The y of a row of the page, from its layout and the gaps above it.
int page_row_y(const Page &page, int row);

// Draws the page into ui_screen without presenting it.
void page_draw(const Page &page);
// Runs the page until it is left, then leaves it with its leave hook.
void page_run(const Page &page);

// The page that runs, drawn with a message at its place, for a second.
void page_message(const char *text, MenuColour colour);
// The same without the second: the action it announces comes next.
void page_notice(const char *text, MenuColour colour);
// A file picked and loaded for the purpose, and the message of how it went ("Snapshot loaded !",
// "Disk A loaded !", ...): the loader's result (> 0 loaded, < 0 failed, 0 nothing picked).
int page_load(int purpose, char drive);
// The message of a save, written or not.
void page_saved(bool saved);
// The same naming what was saved for which game: "Settings saved for cpcrogue !".
void page_saved_for(const char *what, bool saved);
