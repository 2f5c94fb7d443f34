// The joystick menu page: its items and values, applying the edited copy (auto-fire switched
// through set_auto_fire, which lets go of a fire key it holds), and the joystick file.
#include "frontend/pages/joystick_menu.h"

#include <cstdio>

#include "frontend/pages/file_requester.h"
#include "frontend/play/game_files.h"
#include "frontend/input/input.h"
#include "frontend/play/joy_file.h"
#include "frontend/pages/menu.h"
#include "frontend/pages/settings_menu.h"
#include "frontend/ui/surface.h"
#include "media/loader.h"
#include "platform/console.h"
#include "platform/platform.h"

int joy_cursor = 0;
JoystickEdit joy_edit;

namespace {

enum JoystickItem : int {
    ITEM_ACTIVE,
    ITEM_SWAP,
    ITEM_PERIOD,
    ITEM_AUTO_FIRE,
    ITEM_LOAD,
    ITEM_SAVE,
    ITEM_RESET,
    ITEM_BACK,
};

const char *const item_texts[JOY_MENU_ITEMS] = {
    "Active Joystick    :", "Swap Analog/Cursor :", "Auto fire period   :", "Auto fire mode     :",
    "Load joystick",        "Save joystick",        "Reset joystick",       "Back to Menu",
};
const int item_ys[JOY_MENU_ITEMS] = {5, 15, 25, 35, 55, 65, 75, 95};

constexpr int VALUE_X = 140;
constexpr int MESSAGE_X = 180;
constexpr int MESSAGE_Y = 80;

void fill_edit() {
    joy_edit =
        JoystickEdit{active_joystick, psp_reverse_analog, cpc_auto_fire_period, auto_fire_enabled};
}

void apply() {
    psp_reverse_analog = joy_edit.psp_reverse_analog;
    active_joystick = joy_edit.active_joystick;
    cpc_auto_fire_period = joy_edit.cpc_auto_fire_period;
    if (joy_edit.auto_fire_enabled != auto_fire_enabled) set_auto_fire(joy_edit.auto_fire_enabled);
}

void print_value(int item, const char *text, int width) {
    char padded[16];
    pad_text(padded, sizeof padded, text, width);
    menu_print_item(VALUE_X, item_ys[item], padded, item == joy_cursor);
}

void draw_joystick_menu() {
    ui_draw_submenu_background();
    for (int i = 0; i < JOY_MENU_ITEMS; ++i)
        menu_print_item(10, item_ys[i], item_texts[i], i == joy_cursor);
    print_value(ITEM_ACTIVE, joy_edit.active_joystick == 1 ? "player 2" : "player 1", 10);
    print_value(ITEM_SWAP, joy_edit.psp_reverse_analog ? "yes" : "no ", 4);
    char number[16];
    std::snprintf(number, sizeof number, "%d", joy_edit.cpc_auto_fire_period + 1);
    print_value(ITEM_PERIOD, number, 7);
    print_value(ITEM_AUTO_FIRE, joy_edit.auto_fire_enabled ? "yes" : "no ", 4);
    draw_game_title();
}

void message(const char *text, MenuColour colour) {
    menu_message(draw_joystick_menu, MESSAGE_X, MESSAGE_Y, text, colour);
}

void reset_joystick() {
    draw_joystick_menu();
    menu_print(MESSAGE_X, MESSAGE_Y, "Reset joystick !", MENU_ERROR);
    ui_flip();
    joystick_reset();
    fill_edit();
    platform_delay(1000);
}

// An item's action with direction +1, -1 or 0; true when the menu is to be left.
bool run_item(int item, int direction) {
    JoystickEdit &e = joy_edit;
    switch (item) {
    case ITEM_ACTIVE: e.active_joystick = e.active_joystick == 1 ? 0 : 1; return false;
    case ITEM_SWAP: e.psp_reverse_analog = !e.psp_reverse_analog; return false;
    case ITEM_PERIOD:
        if (direction > 0) {
            if (e.cpc_auto_fire_period < 19) ++e.cpc_auto_fire_period;
        } else if (e.cpc_auto_fire_period > 0) {
            --e.cpc_auto_fire_period;
        }
        return false;
    case ITEM_AUTO_FIRE: e.auto_fire_enabled = !e.auto_fire_enabled; return false;
    case ITEM_LOAD: {
        const int result = load_picked_file(PURPOSE_JOYSTICK, 'A');
        if (result > 0) {
            message("File loaded !", MENU_SUCCESS);
            fill_edit();
        } else if (result < 0) {
            message("Can't load file !", MENU_ERROR);
        }
        return false;
    }
    case ITEM_SAVE:
        apply();
        if (game_file_save(GAME_FILE_JOYSTICK) == 0)
            message("File saved !", MENU_SUCCESS);
        else
            message("Can't save file !", MENU_ERROR);
        return false;
    case ITEM_RESET: reset_joystick(); return false;
    default: apply(); return true;
    }
}

} // namespace

void joystick_menu() {
    wait_buttons_released();
    fill_edit();
    MenuReader reader = {0, 0};
    for (;;) {
        const uint32_t word = menu_read(reader, draw_joystick_menu);
        if (word & BUTTON_RTRIGGER) {
            // The general settings reset, as the settings menu does it.
            settings_menu_reset();
            apply();
            break;
        }
        int direction = 2; // no item action
        if (word == BUTTON_RIGHT) direction = 1;
        if (word == BUTTON_LEFT) direction = -1;
        if (word == BUTTON_B || word == BUTTON_X) direction = 0;
        if (direction != 2) {
            if (run_item(joy_cursor, direction)) break;
            continue;
        }
        if (word & BUTTON_UP) {
            joy_cursor = (joy_cursor + JOY_MENU_ITEMS - 1) % JOY_MENU_ITEMS;
        } else if (word & BUTTON_DOWN) {
            joy_cursor = (joy_cursor + 1) % JOY_MENU_ITEMS;
        } else if (word & BUTTON_A) {
            break;
        } else if (word & BUTTON_SELECT) {
            apply();
            break;
        }
    }
    menu_leave();
}
