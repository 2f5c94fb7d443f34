// SPDX-License-Identifier: GPL-2.0-or-later
// The conventions of the menu pages: their colours, the blocking button read with its 0.15 s
// auto-repeat, the one-second messages, the game title and leaving with a clean screen.
#include "frontend/pages/menu.h"

#include <cstdio>
#include <cstring>

#include "frontend/input/input.h"
#include "frontend/ui/surface.h"
#include "media/game_name.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t MENU_WORD_MASK = 0x7FFF;
constexpr uint32_t REPEAT_US = 150001;
// Between two polls the console gets this much time.
constexpr uint32_t POLL_MS = 10;

bool repeats(const MenuReader &reader, uint32_t word, uint32_t now) {
    return word == reader.last_word && now - reader.last_time_us < REPEAT_US;
}

// A notice too long for its place moves left, so that it stays on one line.
int fitting_x(int x, const char *text) {
    const int needed = (static_cast<int>(std::strlen(text)) + 1) * ui_font.width;
    const int last = UI_SCREEN_WIDTH - needed;
    if (x <= last) return x;
    return last > 0 ? last : 0;
}

} // namespace

uint16_t menu_colour(MenuColour colour) {
    return ui_map_rgb(colour.red, colour.green, colour.blue);
}

void menu_print(int x, int y, const char *text, MenuColour colour) {
    ui_print(x, y, text, menu_colour(colour));
}

void menu_print_item(int x, int y, const char *text, bool selected, MenuColour unselected) {
    menu_print(x, y, text, selected ? MENU_SELECTED : unselected);
}

bool menu_takes_drops = false;

uint32_t menu_read(MenuReader &reader, void (*draw)()) {
    // The page is drawn once: while a held button waits for its repeat nothing changes.
    draw();
    ui_flip();
    for (;;) {
        uint32_t word = 0, now = 0;
        while (!read_buttons(&word, &now)) {
            if (menu_takes_drops && platform_drop_waiting()) return MENU_DROPPED;
            platform_delay(100);
        }
        word &= MENU_WORD_MASK;
        if (repeats(reader, word, now)) {
            platform_wait_tick();
            continue;
        }
        reader.last_word = word;
        reader.last_time_us = now;
        return word;
    }
}

uint32_t menu_poll(MenuReader &reader, void (*draw)()) {
    draw();
    ui_flip();
    for (;;) {
        uint32_t word = 0, now = 0;
        read_buttons(&word, &now);
        word &= MENU_WORD_MASK;
        if (!repeats(reader, word, now)) {
            reader.last_word = word;
            reader.last_time_us = now;
            return word;
        }
        platform_delay(POLL_MS);
    }
}

void menu_wait_release() {
    uint32_t word = 0, now = 0;
    while (button_state() & MENU_WORD_MASK) {
        platform_delay(1);
        read_buttons(&word, &now);
    }
}

void menu_notice(void (*draw)(), int x, int y, const char *text, MenuColour colour) {
    draw();
    menu_print(fitting_x(x, text), y, text, colour);
    ui_flip();
}

void menu_message(void (*draw)(), int x, int y, const char *text, MenuColour colour) {
    menu_notice(draw, x, y, text, colour);
    platform_delay(1000);
}

void draw_game_title() {
    // "Game: " and at most 23 characters of the name.
    char title[30];
    std::snprintf(title, sizeof title, "Game: %.23s", game_name);
    const int length = static_cast<int>(std::strlen(title));
    menu_print(300 - 6 * length, 5, title, MENU_WHITE);
}

void pad_text(char *out, size_t size, const char *text, int width) {
    if (size == 0) return;
    if (width > static_cast<int>(size) - 1) width = static_cast<int>(size) - 1;
    int n = 0;
    for (; n < width && text[n]; ++n)
        out[n] = text[n];
    for (; n < width; ++n)
        out[n] = ' ';
    out[n] = 0;
}

void menu_leave() {
    wait_buttons_released();
    ui_clear_both_buffers();
}
