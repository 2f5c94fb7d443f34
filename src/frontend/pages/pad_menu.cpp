// SPDX-License-Identifier: GPL-2.0-or-later
// The Gamepad page as rows for the page runner: a row per role with its button on each pad,
// picked by pressing it.
#include "frontend/pages/pad_menu.h"

#include <cstdio>
#include <iterator>

#include "frontend/input/input.h"
#include "frontend/input/pad_map.h"
#include "frontend/pages/menu.h"
#include "frontend/pages/page_runner.h"
#include "platform/console.h"
#include "platform/platform.h"

PadMenuPage pad_page;

namespace {

constexpr int VALUE_X = 112;
constexpr int PAD2_COLUMN = 12; // the second pad's button, in characters after the first's
constexpr int MESSAGE_X = 10, MESSAGE_Y = 215;
// A wait for a pad's button ends after this long without one.
constexpr int CAPTURE_POLLS = 1000;
constexpr uint32_t CAPTURE_POLL_MS = 10;

const char *button_label(int pad, uint32_t bit) {
    const int button = pad_map_button(pad_map, pad, bit);
    return button < 0 ? "-" : pad_button_labels[button];
}

void show_role(int row, char *out, size_t size) {
    const uint32_t bit = pad_roles[row].bit;
    std::snprintf(out, size, "%-*s%s", PAD2_COLUMN, button_label(0, bit), button_label(1, bit));
}

void draw_heads() {
    menu_print(10, 5, "Gamepad buttons", MENU_WHITE);
    menu_print(VALUE_X, 5, "Pad 1", MENU_WHITE);
    menu_print(VALUE_X + PAD2_COLUMN * 6, 5, "Pad 2", MENU_WHITE);
}

extern const Page page;

// Waits for a pad's button, within a bound: the one pressed takes the row's role on its pad.
// A (Backspace on a desktop) cancels.
PageStep pick(int row, const PagePress &) {
    char text[60];
    std::snprintf(text, sizeof text, "Press a pad button for %s (%s: cancel)", pad_roles[row].label,
                  platform_button_name(BUTTON_A));
    page_notice(text, MENU_SUCCESS);
    wait_buttons_released();
    platform_pad_capture(true);
    int place = 0, button = 0;
    bool picked = false;
    for (int i = 0; i < CAPTURE_POLLS && !picked; ++i) {
        uint32_t word = 0, now = 0;
        read_buttons(&word, &now);
        picked = platform_take_pad_press(&place, &button);
        if (!picked && (button_state() & BUTTON_A)) break;
        if (!picked) platform_delay(CAPTURE_POLL_MS);
    }
    platform_pad_capture(false);
    if (picked && place >= 0 && place < PAD_PLACES && button >= 0 && button < PAD_BUTTONS) {
        pad_map_set(&pad_map, place, pad_roles[row].bit, button);
        pad_map_apply();
    }
    return PageStep::FRESH;
}

PageStep defaults(int, const PagePress &) {
    pad_map = pad_map_defaults();
    pad_map_apply();
    page_message("Default buttons !", MENU_SUCCESS);
    return PageStep::STAY;
}

PageStep save(int, const PagePress &) {
    page_saved(pad_map_save());
    return PageStep::STAY;
}

constexpr int ROLE_WIDTH = 2 * PAD2_COLUMN;

const PageRow rows[] = {
    page_action("Fire 1", pick).shown(show_role, ROLE_WIDTH).spaced(1),
    page_action("Fire 2", pick).shown(show_role, ROLE_WIDTH),
    page_action("Menu", pick).shown(show_role, ROLE_WIDTH),
    page_action("Keyboard", pick).shown(show_role, ROLE_WIDTH),
    page_action("Hot keys L", pick).shown(show_role, ROLE_WIDTH),
    page_action("Hot keys R", pick).shown(show_role, ROLE_WIDTH),
    page_action("Return", pick).shown(show_role, ROLE_WIDTH),
    page_action("Del", pick).shown(show_role, ROLE_WIDTH),
    page_action("Default buttons", defaults).spaced(1),
    page_action("Save gamepad", save),
    page_back("Back to Menu").spaced(1),
};
static_assert(std::size(rows) == PAD_MENU_ITEMS);
static_assert(PAD_ROLES == 8);

void decorate() {
    draw_heads();
    char text[60];
    std::snprintf(text, sizeof text, "%s on a row, then the pad's button",
                  platform_button_name(BUTTON_B));
    menu_print(MESSAGE_X, MESSAGE_Y + 10, text, MENU_GREEN);
}

const Page page = {
    .rows = rows,
    .cursor = &pad_page.cursor,
    .value_x = VALUE_X,
    .message_x = MESSAGE_X,
    .message_y = MESSAGE_Y,
    .decorate = decorate,
};

} // namespace

void pad_menu() {
    wait_buttons_released();
    page_run(page);
}
