// SPDX-License-Identifier: GPL-2.0-or-later
// The menu page runner: draws a page's rows from its table, reads the buttons through the
// page's reader, moves the cursor, steps and toggles the values, hands actions to the rows and
// the page's own buttons to its hooks, and leaves the page the way it says.
#include "frontend/pages/page_runner.h"

#include <cstdio>

#include "frontend/pages/file_requester.h"
#include "core/disk_writeback.h"
#include "frontend/play/game_files.h"
#include "media/game_name.h"
#include "core/content.h"
#include "platform/console.h"

// Turns a Page table into a running screen. page_run loops: the page's reader draws and returns a
// button word, the page's own buttons hook sees it first, and on PASS act moves the cursor or
// presses the row under it; the resulting PageStep says whether to go on. running_page is the
// shared state through which the draw callback and the messages find the current page, so
// page_notice, page_message, page_load and page_saved need a page_run in progress.
const char *const PAGE_YES_NO[2] = {"no ", "yes"};

namespace {

constexpr int LABEL_X = 10;
constexpr size_t TEXT_SIZE = 40;

// The page the runner's reader draws; pages run inside pages, so each run puts back the one
// it found.
const Page *running_page = nullptr;

void draw_running_page();

// A row is backed by a bool or an int; without a flag, number must point to a value.
bool row_on(const PageRow &row) {
    return row.flag ? *row.flag : *row.number != 0;
}

// A show function goes before names, and names before the bare number. Without show, the row needs
// its flag or number set.
void value_text(const PageRow &row, int index, char *out, size_t size) {
    if (row.show) {
        row.show(index, out, size);
    } else if (row.names && row.kind == RowKind::TOGGLE) {
        std::snprintf(out, size, "%s", row.names[row_on(row) ? 1 : 0]);
    } else if (row.names) {
        const int n = *row.number;
        // Names count from low: with low 0 and high 1, a value of 1 takes the second name. A value
        // outside the range shows the first name, so the table is not overrun.
        std::snprintf(out, size, "%s", row.names[n >= row.low && n <= row.high ? n - row.low : 0]);
    } else {
        std::snprintf(out, size, "%d", *row.number);
    }
}

// Wrapping jumps to the opposite limit and does not carry the excess: with 0 to 19, 19 + 1 gives 0
// when the row wraps and 19 when it does not.
int step_range(const PageRow &row, int by) {
    const int value = *row.number + by;
    if (value > row.high) return row.wrap ? row.low : row.high;
    if (value < row.low) return row.wrap ? row.high : row.low;
    return value;
}

PageStep press_row(const Page &page, const PagePress &press) {
    const int index = *page.cursor;
    const PageRow &row = page.rows[index];
    switch (row.kind) {
    case RowKind::TOGGLE:
        if (row.flag)
            *row.flag = !*row.flag;
        else
            *row.number = !*row.number;
        return PageStep::STAY;
    case RowKind::RANGE:
        *row.number = step_range(row, row.step * press.step);
        return PageStep::STAY;
    case RowKind::BACK: return PageStep::APPLY;
    // The index lets one function serve several rows. A row of this kind must have a press
    // function.
    default: return row.press(index, press);
    }
}

// LEFT, RIGHT, B and X act on the row only when pressed alone.
bool read_press(uint32_t word, int press_step, PagePress &press) {
    // The whole word is compared, so LEFT together with UP is no press and goes on to the cursor
    // code in act.
    switch (word) {
    case BUTTON_LEFT: press = {-1, 0}; return true;
    case BUTTON_RIGHT: press = {1, 0}; return true;
    case BUTTON_B: press = {press_step, 1}; return true;
    case BUTTON_X: press = {press_step, -1}; return true;
    default: return false;
    }
}

PageStep act(const Page &page, uint32_t word) {
    PagePress press;
    if (read_press(word, page.press_step, press)) return press_row(page, press);
    int &cursor = *page.cursor;
    const int count = static_cast<int>(page.rows.size());
    // Bits are tested from here on, so in a combination the first match wins: UP before DOWN, A
    // before SELECT. With 22 rows, UP from row 0 gives 21 % 22 = 21.
    if (word & BUTTON_UP) {
        cursor = (cursor + count - 1) % count;
    } else if (word & BUTTON_DOWN) {
        cursor = (cursor + 1) % count;
    } else if (word & BUTTON_A) {
        return PageStep::LEAVE;
    } else if (word & BUTTON_SELECT) {
        return PageStep::APPLY;
    } else if (page.other) {
        // The page's hook gets what is left over, which can be 0 when the reader reports releases.
        return page.other(word);
    }
    return PageStep::STAY;
}

// What the runner drew last: the page and its cursor, and whether nothing else was shown
// since (the one flip after the draw is the reader's own). A move of the cursor alone (a held
// UP or DOWN repeating) then redraws only the row it left and the row it reached, and the
// page's decoration over them.
struct DrawnPage {
    const Page *page = nullptr;
    int cursor = -1;
    uint32_t flips = 0; // ui_flip_count() when it was drawn: the reader's flip follows
    bool moved = false; // the last act moved the cursor and changed nothing else
};
DrawnPage drawn;

void draw_row(const Page &page, int index, int y, char *text, size_t size) {
    const PageRow &row = page.rows[index];
    const bool selected = index == *page.cursor;
    const char *label = row.text;
    if (!label) {
        row.label(text, size);
        label = text;
    }
    menu_print_item(LABEL_X, y, label, selected, row.colour);
    if (row.width == 0) return;
    char value[TEXT_SIZE], padded[TEXT_SIZE];
    value_text(row, index, value, sizeof value);
    pad_text(padded, sizeof padded, value, row.width);
    menu_print_item(page.value_x, y, padded, selected, row.colour);
}

void draw_running_page() {
    const Page &page = *running_page;
    const int count = static_cast<int>(page.rows.size());
    const int cursor = *page.cursor;
    if (drawn.moved && drawn.page == &page && drawn.cursor >= 0 && drawn.cursor < count &&
        cursor >= 0 && cursor < count && ui_flip_count() == drawn.flips + 1) {
        char text[TEXT_SIZE];
        draw_row(page, drawn.cursor, page_row_y(page, drawn.cursor), text, sizeof text);
        draw_row(page, cursor, page_row_y(page, cursor), text, sizeof text);
        page.decorate();
    } else {
        page_draw(page);
    }
    drawn = {&page, cursor, ui_flip_count(), false};
}

// Anything drawn over the page but by the runner's own draw: the next draw is whole.
void forget_drawn_page() {
    drawn = DrawnPage{};
}

} // namespace

int page_row_y(const Page &page, int row) {
    int lines = 0;
    for (int i = 0; i <= row && i < static_cast<int>(page.rows.size()); ++i)
        lines += page.rows[i].gap + (i < row ? 1 : 0);
    return page.layout.first_y + page.layout.line_height * lines;
}

void page_draw(const Page &page) {
    page.background();
    const int cursor = *page.cursor;
    const int count = static_cast<int>(page.rows.size());
    char text[TEXT_SIZE], padded[TEXT_SIZE];
    int line = 0; // the lines above the row, its gap among them
    for (int i = 0; i < count; ++i) {
        const PageRow &row = page.rows[i];
        line += row.gap;
        const int y = page.layout.first_y + page.layout.line_height * line++;
        const char *label = row.text;
        if (!label) {
            row.label(text, sizeof text);
            label = text;
        }
        menu_print_item(LABEL_X, y, label, i == cursor, row.colour);
    }
    for (int i = 0; i < count; ++i) {
        const PageRow &row = page.rows[i];
        if (row.width == 0) continue;
        value_text(row, i, text, sizeof text);
        pad_text(padded, sizeof padded, text, row.width);
        menu_print_item(page.value_x, page_row_y(page, i), padded, i == cursor, row.colour);
    }
    page.decorate();
}

void page_run(const Page &page) {
    const Page *outer = running_page;
    running_page = &page;
    MenuReader reader = {0, 0};
    for (;;) {
        menu_takes_drops = page.takes_drops;
        const uint32_t word = page.read(reader, draw_running_page);
        menu_takes_drops = false;
        PageStep step = page.buttons ? page.buttons(word) : PageStep::PASS;
        const int cursor = *page.cursor;
        const bool passed = step == PageStep::PASS;
        if (passed) step = act(page, word);
        // UP or DOWN alone moved the cursor: only its two rows look different.
        drawn.moved = passed && step == PageStep::STAY && *page.cursor != cursor &&
                      (word == BUTTON_UP || word == BUTTON_DOWN);
        if (step == PageStep::APPLY && page.apply) page.apply();
        if (step == PageStep::LEAVE || step == PageStep::APPLY) break;
        if (step == PageStep::FRESH) {
            // A page that returned at once would otherwise see the press that opened it as
            // a new one, again and again, with no time passing: it acts again only on a
            // press after the release.
            menu_wait_release();
            menu_forget(reader);
        }
    }
    running_page = outer;
    page.leave();
}

void page_notice(const char *text, MenuColour colour) {
    const Page &page = *running_page;
    menu_notice(draw_running_page, page.message_x, page.message_y, text, colour);
    forget_drawn_page();
}

void page_message(const char *text, MenuColour colour) {
    const Page &page = *running_page;
    menu_message(draw_running_page, page.message_x, page.message_y, text, colour);
    forget_drawn_page();
}

int page_load(int purpose, char drive) {
    const int result = load_picked_file(purpose, drive);
    if (result > 0) {
        const char *what = purpose == PURPOSE_SNAPSHOT    ? "Snapshot"
                           : purpose == PURPOSE_DISK      ? (drive == 'B' ? "Disk B" : "Disk A")
                           : purpose == PURPOSE_KEYBOARD  ? "Keyboard"
                           : purpose == PURPOSE_JOYSTICK  ? "Joystick"
                           : purpose == PURPOSE_CHEAT     ? "Cheats"
                           : purpose == PURPOSE_SETTINGS  ? "Settings"
                           : purpose == PURPOSE_TAPE      ? "Tape"
                           : purpose == PURPOSE_CARTRIDGE ? "Cartridge"
                                                          : "File";
        // A disk whose file may not be changed is write-protected to the CPC: the player hears
        // it here, not only when a save fails.
        const bool tab =
            purpose == PURPOSE_DISK && disk_writeback_write_protected(drive == 'B' || drive == 'b');
        char text[TEXT_SIZE];
        std::snprintf(text, sizeof text, "%s loaded%s !", what, tab ? ", write-protected" : "");
        page_message(text, MENU_SUCCESS);
    }
    // A drive whose changes could not be written back keeps its disk: say that, not that the
    // new file is bad.
    const bool kept =
        purpose == PURPOSE_DISK && disk_writeback_failed(drive == 'B' || drive == 'b');
    if (result < 0)
        page_message(kept ? "Disk changes not written !" : "Can't load file !", MENU_ERROR);
    return result;
}

void page_saved(bool saved) {
    if (saved)
        page_message("File saved !", MENU_SUCCESS);
    else
        page_message("Can't save file !", MENU_ERROR);
}

void page_saved_for(const char *what, bool saved) {
    if (!saved) {
        page_saved(false);
        return;
    }
    // The line holds 53 characters: a long game name is cut.
    char text[60];
    std::snprintf(text, sizeof text, "%s saved for %.24s !", what, game_name);
    page_message(text, MENU_SUCCESS);
}
