// SPDX-License-Identifier: GPL-2.0-or-later
// The joystick menu page as rows for the page runner: its items and values, applying the edited
// copy (auto-fire switched through set_auto_fire, which lets go of a fire key it holds), and the
// joystick file.
#include "frontend/pages/joystick_menu.h"

#include <cstdio>
#include <iterator>

#include "frontend/play/game_files.h"
#include "frontend/input/input.h"
#include "frontend/play/joy_file.h"
#include "frontend/pages/menu.h"
#include "frontend/pages/page_runner.h"
#include "frontend/pages/pad_menu.h"
#include "frontend/pages/settings_menu.h"
#include "frontend/ui/surface.h"
#include "core/content.h"
#include "platform/console.h"

JoystickMenuPage joystick_page;

namespace {

constexpr JoystickEdit &edit = joystick_page.edit;
const char *const players[2] = {"player 1", "player 2"};

void fill_edit() {
    edit =
        JoystickEdit{active_joystick, psp_reverse_analog, cpc_auto_fire_period, auto_fire_enabled};
}

void apply() {
    psp_reverse_analog = edit.psp_reverse_analog;
    active_joystick = edit.active_joystick;
    cpc_auto_fire_period = edit.cpc_auto_fire_period;
    if (edit.auto_fire_enabled != auto_fire_enabled) set_auto_fire(edit.auto_fire_enabled);
}

// Counted from 1 on the page.
void show_period(int, char *out, size_t size) {
    std::snprintf(out, size, "%d", edit.cpc_auto_fire_period + 1);
}

PageStep load_joystick(int, const PagePress &) {
    if (page_load(PURPOSE_JOYSTICK, 'A') > 0) fill_edit();
    return PageStep::STAY;
}

PageStep save_joystick(int, const PagePress &) {
    apply();
    page_saved_for("Joystick", game_file_save(GAME_FILE_JOYSTICK) == 0);
    return PageStep::STAY;
}

// The page shows the values of the reset with its notice.
PageStep reset_joystick(int, const PagePress &) {
    joystick_reset();
    fill_edit();
    page_message("Reset joystick !", MENU_ERROR);
    return PageStep::STAY;
}

const PageRow rows[] = {
    page_range("Active Joystick    :", &edit.active_joystick, 0, 1, 10, RangeEnd::WRAP)
        .named(players),
    page_toggle("Swap Analog/Cursor :", &edit.psp_reverse_analog),
    page_range("Auto fire period   :", &edit.cpc_auto_fire_period, 0, 19, 7).shown(show_period),
    page_toggle("Auto fire mode     :", &edit.auto_fire_enabled),
    page_action("Load joystick", load_joystick).spaced(1),
    page_action("Save joystick", save_joystick),
    page_action("Reset joystick", reset_joystick),
    page_action("Gamepad buttons",
                [](int, const PagePress &) {
                    pad_menu();
                    return PageStep::FRESH;
                }),
    page_back("Back to Menu").spaced(1),
};
static_assert(std::size(rows) == JOY_MENU_ITEMS);

const Page page = {
    .rows = rows,
    .cursor = &joystick_page.cursor,
    .value_x = 140,
    .message_x = 180,
    .message_y = 80,
    .press_step = -1,                  // B and X step back
    .buttons = settings_reset_buttons, // the general settings reset, as on the settings page
    .apply = apply,
};

} // namespace

void joystick_menu() {
    wait_buttons_released();
    fill_edit();
    page_run(page);
}
