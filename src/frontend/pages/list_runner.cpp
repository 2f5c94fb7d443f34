// SPDX-License-Identifier: GPL-2.0-or-later
// The list pages' runner: moves, pages, choices and leaving, the view that follows the
// selection, and the visible lines drawn from the page's layout.
#include "frontend/pages/list_runner.h"

#include "frontend/ui/surface.h"
#include "platform/console.h"

namespace {

constexpr uint32_t QUIT_BUTTONS = BUTTON_START | BUTTON_LTRIGGER | BUTTON_RTRIGGER;
constexpr int COLUMNS_MAX = 80;

// The page the reader draws; list pages may run inside one another (the requester from a
// page that a list opened), so each run puts back the one it found.
const ListPage *running_list = nullptr;

void draw_running_list() {
    list_draw(*running_list);
}

bool pressed(uint32_t word, uint32_t button, bool alone) {
    return alone ? word == button : (word & button) != 0;
}

// A page without a selection moves its first line: one at a time while a line is below it,
// a page back down to the first line, a page on while a line below the next page's first is
// left.
bool scroll(const ListPage &page, uint32_t word) {
    int &top = *page.top;
    const int count = page.count();
    if (word & BUTTON_UP) {
        if (top > 0) --top;
    } else if (word & BUTTON_DOWN) {
        if (top + 1 < count) ++top;
    } else if (page.page_step && pressed(word, BUTTON_LEFT, page.paging_alone)) {
        top = top - page.page_step < 0 ? 0 : top - page.page_step;
    } else if (page.page_step && pressed(word, BUTTON_RIGHT, page.paging_alone)) {
        if (top + page.page_step + 1 < count) top += page.page_step;
    } else {
        return false;
    }
    return true;
}

// The selection moves by a line or a page, kept inside the list.
bool move(const ListPage &page, uint32_t word) {
    int &selected = *page.selected;
    const int last = page.count() - 1;
    if (word & BUTTON_UP) {
        if (selected > 0) --selected;
    } else if (word & BUTTON_DOWN) {
        if (selected < last) ++selected;
    } else if (page.page_step && pressed(word, BUTTON_LEFT, page.paging_alone)) {
        selected = selected - page.page_step < 0 ? 0 : selected - page.page_step;
    } else if (page.page_step && pressed(word, BUTTON_RIGHT, page.paging_alone)) {
        selected = selected + page.page_step > last ? last : selected + page.page_step;
    } else {
        return false;
    }
    return true;
}

ListStep act(const ListPage &page, uint32_t word) {
    if (page.buttons) {
        const ListStep step = page.buttons(word);
        if (step != ListStep::PASS) return step;
    }
    if (word & page.leave_first) return ListStep::LEAVE;
    if (page.selected ? move(page, word) : scroll(page, word)) return ListStep::STAY;
    if ((word & page.choose) && page.chosen) return page.chosen(*page.selected, word);
    if (word & page.leave) return ListStep::LEAVE;
    if (page.other) return page.other(word);
    return ListStep::STAY;
}

} // namespace

void list_follow(const ListPage &page) {
    if (!page.selected) return;
    int &selected = *page.selected, &top = *page.top;
    const int count = page.count();
    if (selected >= count) selected = count - 1;
    if (selected < 0) selected = 0;
    if (top > selected) top = selected;
    if (selected >= top + page.visible) top = selected - page.visible + 1;
    if (top < 0) top = 0;
}

void list_draw(const ListPage &page) {
    page.background();
    if (page.under) page.under();
    const ListLayout &layout = page.layout;
    const int count = page.count();
    const int columns = layout.columns < COLUMNS_MAX ? layout.columns : COLUMNS_MAX;
    for (int row = 0; row < page.visible; ++row) {
        const int index = *page.top + row;
        const bool listed = index < count;
        if (!listed && !page.blank_rows) break;
        const bool selected = listed && page.selected && index == *page.selected;
        char padded[COLUMNS_MAX + 1];
        pad_text(padded, static_cast<size_t>(columns) + 1, listed ? page.line(index) : "", columns);
        if (page.look == ListLook::ITEMS)
            menu_print_item(layout.x, layout.y(row), padded, selected, page.colour);
        else
            menu_print(layout.x, layout.y(row), padded,
                       selected ? page.selected_colour : page.colour);
    }
    if (page.over) page.over();
}

void list_run(const ListPage &page) {
    const ListPage *outer = running_list;
    running_list = &page;
    MenuReader reader = {0, 0};
    list_follow(page);
    for (;;) {
        if (page.before_read) page.before_read();
        const uint32_t word = menu_read(reader, draw_running_list);
        if (page.quit && (word & QUIT_BUTTONS) == QUIT_BUTTONS) {
            ui_clear_both_buffers();
            ui_quit(0);
        }
        const ListStep step = act(page, word);
        if (step == ListStep::LEAVE) break;
        if (step == ListStep::FORGET) menu_forget(reader);
        list_follow(page);
    }
    running_list = outer;
}
