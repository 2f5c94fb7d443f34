// A menu page as a table of rows, and the one runner for them all: the cursor, the buttons,
// the rows' labels and values, and the loop until the page is left.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frontend/menu.h"

// What a press or a page's own buttons did.
enum class PageStep : uint8_t {
    PASS,  // a page's buttons hook: not its buttons, the runner goes on with them
    STAY,  // the page stays
    FRESH, // the page stays; a page of its own ran, so the first press acts again
    LEAVE, // the page is left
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
};

struct PageRow {
    const char *text; // the label; nullptr when the label hook writes it
    int y;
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
    void (*show)(int row, char *out, size_t size) = nullptr;
    PageStep (*press)(int row, const PagePress &press) = nullptr;
    void (*label)(char *out, size_t size) = nullptr;
};

struct Page {
    const PageRow *rows;
    int count;
    int *cursor;    // kept between openings
    int value_x;    // where the values stand
    int press_step; // what B and X step a range by
    void (*background)();
    void (*decorate)(); // drawn over the rows and values
    // Draws the page and waits for the next word to act on (menu_read or menu_poll).
    uint32_t (*read)(MenuReader &reader, void (*draw)());
    // The page's own buttons, looked at before the rows and the cursor.
    PageStep (*buttons)(uint32_t word) = nullptr;
    // SELECT applies the edits (none: SELECT leaves as A does, keeping them as they are).
    void (*apply)() = nullptr;
    // The buttons that are neither rows nor cursor nor A and SELECT.
    PageStep (*other)(uint32_t word) = nullptr;
    void (*leave)() = menu_leave;
};

// Draws the page into ui_screen without presenting it.
void page_draw(const Page &page);
// Runs the page until it is left, then leaves it with its leave hook.
void page_run(const Page &page);
