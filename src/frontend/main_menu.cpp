// The main menu page and its actions. The menu is modal: it runs between two frames, with the
// audio paused, until the user goes back to the CPC.
#include "frontend/main_menu.h"

#include <cstdio>

#include "frontend/audio_out.h"
#include "frontend/cheat_menu.h"
#include "frontend/editor.h"
#include "frontend/game_files.h"
#include "frontend/help_page.h"
#include "frontend/input.h"
#include "frontend/joystick_menu.h"
#include "frontend/keyboard_menu.h"
#include "frontend/menu.h"
#include "frontend/pacing.h"
#include "frontend/save_slots.h"
#include "frontend/settings_menu.h"
#include "frontend/surface.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "media/explorer.h"
#include "media/loader.h"
#include "media/safe_file.h"
#include "platform/console.h"
#include "platform/platform.h"

// Runs the main menu as a loop that reads a word of buttons, turns it into a cursor move or an
// item action, and ends when an action asks to leave. Drawing takes its state from the same
// globals the actions change: the cursor, the command index and the current save slot. Sound is
// paused and the CPC picture captured before the first drawing, and the ways back to the CPC end
// in leave_main_menu, which undoes the pause. Sub-pages run inside an item's action, after which
// the reader is made to forget its old state.
int main_menu_cursor = MAIN_MENU_START_ITEM;
int menu_command_index = 0;

namespace {

// The values are the cursor positions and the indexes into main_items, so both lists must keep the
// same order.
enum MainItem : int {
    ITEM_SCREENSHOT,
    ITEM_VOLUME,
    ITEM_LOAD_SLOT,
    ITEM_SAVE_SLOT,
    ITEM_DELETE_SLOT,
    ITEM_HELP,
    ITEM_COMMAND,
    ITEM_LOAD_SNAPSHOT,
    ITEM_LOAD_DISK_A,
    ITEM_EXPLORE_DISK_A,
    ITEM_LOAD_DISK_B,
    ITEM_COMMENT,
    ITEM_CHEATS,
    ITEM_KEYBOARD,
    ITEM_JOYSTICK,
    ITEM_SETTINGS,
    ITEM_RESET,
    ITEM_BACK,
    ITEM_EXIT,
};

struct MainItemText {
    const char *text;
    int y;
};
const MainItemText main_items[MAIN_MENU_ITEMS] = {
    {"Save Screenshot :", 5},
    {"Volume          :", 15},
    {"Load Slot", 35},
    {"Save Slot", 45},
    {"Delete Slot", 55},
    {"Help", 65},
    {"Command : ", 85},
    {"Load Snapshot", 95},
    {"Load Disk A", 105},
    {"Explore Disk A", 115},
    {"Load Disk B", 125},
    {nullptr, 145}, // "View comment" or "New comment"
    {"Cheats", 155},
    {"Keyboard", 165},
    {"Joystick", 175},
    {"Settings", 185},
    {"Reset CPC", 195},
    {"Back to CPC", 205},
    {"Exit", 225},
};

// The index into this table is also what type_menu_command receives. The count of 3 is repeated in
// the wrap of run_item and must change with the table.
const char *const menu_commands[3] = {"RUN\"", "|CPM", "CAT"};

constexpr int MESSAGE_X = 140;
constexpr int MESSAGE_Y = 110;
constexpr int SLOT_TEXT_X = 105;
constexpr int VALUE_X = 120;
constexpr int SCREENSHOT_COUNTDOWN = 10;

void message(const char *text, MenuColour colour) {
    menu_message(draw_main_menu, MESSAGE_X, MESSAGE_Y, text, colour);
}

void print_number(int x, int y, int value, bool selected) {
    char number[16], padded[8];
    std::snprintf(number, sizeof number, "%d", value);
    pad_text(padded, sizeof padded, number, 4);
    menu_print_item(x, y, padded, selected);
}

// The slot lines start at y 35 and go down by 10, level with "Load Slot" and the items after it;
// the current slot is pink.
void draw_slot_area() {
    for (int k = 0; k < SLOT_COUNT; ++k) {
        char line[40];
        pad_text(line, sizeof line, save_slots[k].used ? "- used" : "- empty", 32);
        menu_print(SLOT_TEXT_X, 35 + 10 * k, line, k == current_slot ? MENU_PINK : MENU_ITEM);
    }
    const SaveSlot &slot = save_slots[current_slot];
    // A used slot without a thumbnail gets no picture, so the placeholder is kept for slots that
    // are really empty.
    if (slot.used && slot.has_thumbnail)
        ui_blit_image(180, 135, slot.thumbnail);
    else if (!slot.used)
        ui_blit_image(180, 135, empty_slot_image);
}

// Leaving: both display buffers black, the CPC picture rebuilt from scratch, sound again.
void leave_main_menu() {
    menu_leave();
    ui_fill_back_buffer(ui_map_rgb(0, 0, 0));
    audio_resume();
}

void reset_cpc() {
    draw_main_menu();
    menu_print(MESSAGE_X, MESSAGE_Y, "Reset CPC !", MENU_ERROR);
    // Presented before the reset, so that the notice is on screen through the reset and the
    // one-second wait.
    ui_flip();
    machine_reset();
    rescan_if_no_disk();
    platform_delay(1000);
}

void step_slot(int direction) {
    // SLOT_COUNT is added because % gives a negative result for a negative number in C++: LEFT on
    // slot 0 gives -1 + SLOT_COUNT, the last slot.
    current_slot = (current_slot + direction + SLOT_COUNT) % SLOT_COUNT;
}

// An item's action: direction -1 (LEFT), +1 (RIGHT) or 0 (B or X). True when the menu is to
// be left.
bool run_item(int item, int direction, MenuReader &reader) {
    // This first switch takes the items that are finished by a direction alone. B or X on a slot
    // item breaks out of it and reaches the real action in the second switch.
    switch (item) {
    // No picture is taken here: the item sets the countdown and leaves the menu, whichever of the
    // four buttons was pressed.
    case ITEM_SCREENSHOT: pacing.screenshot_countdown = SCREENSHOT_COUNTDOWN; return true;
    case ITEM_VOLUME:
        if (direction > 0) volume_up();
        if (direction < 0) volume_down();
        return false;
    case ITEM_LOAD_SLOT:
    case ITEM_SAVE_SLOT:
    case ITEM_DELETE_SLOT:
        if (direction != 0) {
            step_slot(direction);
            return false;
        }
        break;
    default: break;
    }

    switch (item) {
    case ITEM_LOAD_SLOT:
        if (!save_slots[current_slot].used) {
            message("Slot is empty !", MENU_SUCCESS);
            return false;
        }
        // A successful load leaves the menu, while an empty slot or a failed load stays in it so
        // that another slot can be picked.
        if (slot_load(current_slot) == RESULT_OK) {
            message("File loaded !", MENU_SUCCESS);
            return true;
        }
        message("Can't load file !", MENU_ERROR);
        return false;
    case ITEM_SAVE_SLOT:
        if (snapshot_save(current_slot) == RESULT_OK)
            message("File saved !", MENU_SUCCESS);
        else
            message("Can't save file !", MENU_ERROR);
        return false;
    case ITEM_DELETE_SLOT:
        if (!save_slots[current_slot].used)
            message("Slot is empty !", MENU_SUCCESS);
        else if (slot_delete(current_slot) == RESULT_OK)
            message("File deleted !", MENU_SUCCESS);
        else
            message("Can't delete file !", MENU_ERROR);
        return false;
    case ITEM_HELP:
        help_page();
        // The help page has read buttons of its own, so what the reader remembers is out of date.
        // The other items that open a page do the same.
        menu_forget(reader);
        return false;
    case ITEM_COMMAND:
        if (direction != 0) {
            // Three commands wrap both ways: LEFT on 0 gives (0 - 1 + 3) % 3 = 2, which is CAT.
            menu_command_index = (menu_command_index + direction + 3) % 3;
            return false;
        }
        type_menu_command(menu_command_index);
        return true;
    case ITEM_LOAD_SNAPSHOT: {
        const bool loaded = load_with_requester(PURPOSE_SNAPSHOT, 'A');
        menu_forget(reader);
        return loaded;
    }
    case ITEM_LOAD_DISK_A: {
        const bool loaded = load_with_requester(PURPOSE_DISK, 'A');
        menu_forget(reader);
        if (!loaded) return false;
        // A loaded disk does not by itself leave the menu. Setting 1 opens the explorer, 2 and 3
        // try the autorun, and the menu is left when that call returns nonzero; with another value
        // the menu stays.
        switch (config.psp_explore_disk) {
        case 1: return disk_explorer() != 0;
        case 2:
        case 3: return autorun_start() != 0;
        default: return false;
        }
    }
    case ITEM_EXPLORE_DISK_A: {
        const bool started = disk_explorer() != 0;
        menu_forget(reader);
        return started;
    }
    case ITEM_LOAD_DISK_B:
        // The result is not needed, since the menu stays whether drive B was loaded, cancelled or
        // failed.
        load_with_requester(PURPOSE_DISK, 'B');
        menu_forget(reader);
        return false;
    case ITEM_COMMENT: {
        char path[PATH_SIZE];
        if (path_format(path, sizeof path, "%s/txt/%s.txt", config.home_dir, game_name))
            text_editor(path);
        // "View comment" or "New comment" as the file now is.
        slot_scan();
        menu_forget(reader);
        return false;
    }
    case ITEM_CHEATS:
        cheat_menu();
        menu_forget(reader);
        return false;
    case ITEM_KEYBOARD:
        keyboard_menu();
        menu_forget(reader);
        return false;
    case ITEM_JOYSTICK:
        joystick_menu();
        menu_forget(reader);
        return false;
    case ITEM_SETTINGS:
        settings_menu();
        menu_forget(reader);
        return false;
    case ITEM_RESET: reset_cpc(); return true;
    case ITEM_BACK: return true;
    case ITEM_EXIT:
        confirm_exit();
        menu_forget(reader);
        // Reached when the exit was not confirmed, and the menu goes on.
        return false;
    default: return false;
    }
}

} // namespace

// Also handed to menu_read and menu_message as their drawing function, so it must build the whole
// page from the current state and not rely on an earlier drawing.
void draw_main_menu() {
    ui_draw_menu_background();
    for (int i = 0; i < MAIN_MENU_ITEMS; ++i) {
        const bool selected = i == main_menu_cursor;
        const int y = main_items[i].y;
        MenuColour colour = MENU_ITEM;
        if (i == ITEM_HELP) colour = MENU_GREEN;
        if (i == ITEM_EXIT) colour = MENU_ERROR;
        if (i == ITEM_COMMAND) {
            char text[40], padded[32];
            std::snprintf(text, sizeof text, "%s%s", main_items[i].text,
                          menu_commands[menu_command_index]);
            // Label and command are one string here, so the selection covers both: "Command : CAT"
            // is 13 characters, padded to 25. The continue then skips the ordinary printing of the
            // row.
            pad_text(padded, sizeof padded, text, 25);
            menu_print_item(10, y, padded, selected);
            continue;
        }
        const char *text = main_items[i].text;
        if (i == ITEM_COMMENT) text = comment_exists ? "View comment" : "New comment";
        menu_print_item(10, y, text, selected, colour);
    }
    print_number(VALUE_X, main_items[ITEM_SCREENSHOT].y, screenshot_counter,
                 main_menu_cursor == ITEM_SCREENSHOT);
    print_number(VALUE_X, main_items[ITEM_VOLUME].y, get_volume(), main_menu_cursor == ITEM_VOLUME);
    draw_slot_area();
    draw_game_title();
}

// Both a cancel and a failure return false, but only the failure shows a message. Callers
// therefore stay in the menu in either case.
bool load_with_requester(int purpose, char drive) {
    // The file requester hands the picked file to the loader; nothing picked is a cancel.
    const int result = load_picked_file(purpose, drive);
    if (result == 0) return false;
    if (result > 0) {
        message("File loaded !", MENU_SUCCESS);
        return true;
    }
    message("Can't load file !", MENU_ERROR);
    return false;
}

void confirm_exit() {
    draw_main_menu();
    menu_print(MESSAGE_X, MESSAGE_Y, "press B to confirm !", MENU_ERROR);
    ui_flip();
    // The press that chose Exit must be let go first, or it would be taken as the answer.
    wait_buttons_released();
    uint32_t word = 0, now = 0;
    wait_buttons(&word, &now);
    if (word & BUTTON_X) {
        ui_clear_both_buffers();
        ui_quit(0);
    }
    // The answer is let go too, so that the menu does not act on it.
    wait_buttons_released();
}

void main_menu() {
    audio_pause();
    // A slot saved from the menu takes its picture from the CPC picture on screen.
    capture_screen();
    // The buttons that opened the menu must not count as its first press.
    wait_buttons_released();
    MenuReader reader = {0, 0};
    for (;;) {
        const uint32_t word = menu_read(reader, draw_main_menu);
        // -1, 0 and 1 all mean something to run_item, so 2 stands for no action.
        int direction = 2; // no item action
        if (word & BUTTON_LTRIGGER) {
            settings_menu();
            menu_forget(reader);
            continue;
        }
        if (word & BUTTON_RTRIGGER) {
            reset_cpc();
            break;
        }
        // These tests use ==, so the button must be pressed alone. LEFT together with UP fails
        // them and moves the cursor through the & test below.
        if (word == BUTTON_LEFT) direction = -1;
        if (word == BUTTON_RIGHT) direction = 1;
        if (word == BUTTON_B || word == BUTTON_X) direction = 0;
        if (direction != 2) {
            if (run_item(main_menu_cursor, direction, reader)) break;
            continue;
        }
        // Adding the item count less one steps back without going negative: with 19 items, UP on 0
        // gives 18, the last one.
        if (word & BUTTON_UP)
            main_menu_cursor = (main_menu_cursor + MAIN_MENU_ITEMS - 1) % MAIN_MENU_ITEMS;
        else if (word & BUTTON_DOWN)
            main_menu_cursor = (main_menu_cursor + 1) % MAIN_MENU_ITEMS;
        else if (word & (BUTTON_A | BUTTON_SELECT))
            break;
    }
    leave_main_menu();
}
