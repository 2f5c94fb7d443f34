// The joystick menu page: its items and values, applying the edited copy (auto-fire switched
// through set_auto_fire, which lets go of a fire key it holds), and the joystick file.
#include "frontend/joystick_menu.h"

#include <cstdio>

#include "frontend/game_files.h"
#include "frontend/input.h"
#include "frontend/joy_file.h"
#include "frontend/menu.h"
#include "frontend/page_runner.h"
#include "frontend/settings_menu.h"
#include "frontend/surface.h"
#include "media/loader.h"
#include "platform/console.h"
#include "platform/platform.h"

// Edits four joystick settings through a working copy, so that the live settings stay as they are
// until the copy is applied. Opening the page fills joy_edit from the live values, the rows then
// change joy_edit through pointers, and apply writes it back. Going back and saving both apply
// first, while loading and resetting refill the copy afterwards so that the page shows the live
// values.
int joy_cursor = 0;
JoystickEdit joy_edit;

namespace {

constexpr int MESSAGE_X = 180;
constexpr int MESSAGE_Y = 80;

const char *const yes_no[2] = {"no ", "yes"};
const char *const players[2] = {"player 1", "player 2"};

// The values are given by position, so their order must follow the field order of JoystickEdit.
void fill_edit() {
    joy_edit =
        JoystickEdit{active_joystick, psp_reverse_analog, cpc_auto_fire_period, auto_fire_enabled};
}

void apply() {
    psp_reverse_analog = joy_edit.psp_reverse_analog;
    active_joystick = joy_edit.active_joystick;
    cpc_auto_fire_period = joy_edit.cpc_auto_fire_period;
    // set_auto_fire is called on a real change of mode only; applying an unchanged mode leaves
    // auto-fire alone.
    if (joy_edit.auto_fire_enabled != auto_fire_enabled) set_auto_fire(joy_edit.auto_fire_enabled);
}

void draw_joystick_menu();

void message(const char *text, MenuColour colour) {
    menu_message(draw_joystick_menu, MESSAGE_X, MESSAGE_Y, text, colour);
}

// Counted from 1 on the page.
void show_period(int, char *out, size_t size) {
    // The stored range 0 to 19 reads as 1 to 20: a stored 4 is shown as 5.
    std::snprintf(out, size, "%d", joy_edit.cpc_auto_fire_period + 1);
}

// A result of 0 shows no message and keeps the pending edits.
PageStep load_joystick(int, const PagePress &) {
    const int result = load_picked_file(PURPOSE_JOYSTICK, 'A');
    if (result > 0) {
        message("File loaded !", MENU_SUCCESS);
        // Pending edits are overwritten here; otherwise the next apply would put them over the
        // live values.
        fill_edit();
    } else if (result < 0) {
        message("Can't load file !", MENU_ERROR);
    }
    return PageStep::STAY;
}

PageStep save_joystick(int, const PagePress &) {
    // The save call takes no arguments, so the edits must be in the live settings first. They stay
    // applied even when the save fails.
    apply();
    if (joy_save_game() == 0)
        message("File saved !", MENU_SUCCESS);
    else
        message("Can't save file !", MENU_ERROR);
    return PageStep::STAY;
}

PageStep reset_joystick(int, const PagePress &) {
    menu_notice(draw_joystick_menu, MESSAGE_X, MESSAGE_Y, "Reset joystick !", MENU_ERROR);
    joystick_reset();
    // Filled after the reset, because leaving through "Back to Menu" applies joy_edit and would
    // bring back the values from before it.
    fill_edit();
    platform_delay(1000);
    return PageStep::STAY;
}

PageStep back(int, const PagePress &) {
    apply();
    return PageStep::LEAVE;
}

JoystickEdit &edit = joy_edit;
const PageRow rows[JOY_MENU_ITEMS] = {
    {.text = "Active Joystick    :",
     .y = 5,
     .kind = RowKind::RANGE,
     .number = &edit.active_joystick,
     .high = 1,
     .wrap = true,
     .width = 10,
     .names = players},
    {.text = "Swap Analog/Cursor :",
     .y = 15,
     .kind = RowKind::TOGGLE,
     .number = &edit.psp_reverse_analog,
     .width = 4,
     .names = yes_no},
    {.text = "Auto fire period   :",
     .y = 25,
     .kind = RowKind::RANGE,
     .number = &edit.cpc_auto_fire_period,
     .high = 19,
     .width = 7,
     .show = show_period},
    {.text = "Auto fire mode     :",
     .y = 35,
     .kind = RowKind::TOGGLE,
     .flag = &edit.auto_fire_enabled,
     .width = 4,
     .names = yes_no},
    {.text = "Load joystick", .y = 55, .press = load_joystick},
    {.text = "Save joystick", .y = 65, .press = save_joystick},
    {.text = "Reset joystick", .y = 75, .press = reset_joystick},
    {.text = "Back to Menu", .y = 95, .press = back},
};

// RTRIGGER: the general settings reset, as the settings menu does it, and the page left.
PageStep page_buttons(uint32_t word) {
    if (!(word & BUTTON_RTRIGGER)) return PageStep::PASS;
    settings_menu_reset();
    apply();
    return PageStep::LEAVE;
}

const Page page = {
    .rows = rows,
    .count = JOY_MENU_ITEMS,
    .cursor = &joy_cursor,
    .value_x = 140,
    .press_step = -1, // B and X step back
    .background = ui_draw_submenu_background,
    .decorate = draw_game_title,
    .read = menu_read,
    .buttons = page_buttons,
    .apply = apply,
};

void draw_joystick_menu() {
    page_draw(page);
}

} // namespace

void joystick_menu() {
    wait_buttons_released();
    // Refilled at each opening, so edits that were left without being applied do not come back.
    fill_edit();
    page_run(page);
}
