// The main menu page and its actions. The menu is modal: it runs between two frames, with the
// audio paused, until the user goes back to the CPC.
#include "frontend/main_menu.h"

#include <cstdio>

#include "frontend/cheat_menu.h"
#include "frontend/editor.h"
#include "frontend/game_files.h"
#include "frontend/help_page.h"
#include "frontend/input.h"
#include "frontend/joystick_menu.h"
#include "frontend/keyboard_menu.h"
#include "frontend/menu.h"
#include "frontend/page_runner.h"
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
#include "sound/sound.h"

int main_menu_cursor = MAIN_MENU_START_ITEM;
int menu_command_index = 0;

namespace {

const char *const menu_commands[3] = {"RUN\"", "|CPM", "CAT"};

constexpr int MESSAGE_X = 140;
constexpr int MESSAGE_Y = 110;
constexpr int SLOT_TEXT_X = 105;
constexpr int SCREENSHOT_COUNTDOWN = 10;

void message(const char *text, MenuColour colour) {
    menu_message(draw_main_menu, MESSAGE_X, MESSAGE_Y, text, colour);
}

void draw_slot_area() {
    for (int k = 0; k < SLOT_COUNT; ++k) {
        char line[40];
        pad_text(line, sizeof line, save_slots[k].used ? "- used" : "- empty", 32);
        menu_print(SLOT_TEXT_X, 35 + 10 * k, line, k == current_slot ? MENU_PINK : MENU_ITEM);
    }
    const SaveSlot &slot = save_slots[current_slot];
    if (slot.used && slot.has_thumbnail)
        ui_blit_image(180, 135, slot.thumbnail);
    else if (!slot.used)
        ui_blit_image(180, 135, empty_slot_image);
}

void decorate() {
    draw_slot_area();
    draw_game_title();
}

// Leaving: both display buffers black, the CPC picture rebuilt from scratch, sound again.
void leave_main_menu() {
    menu_leave();
    ui_fill_back_buffer(ui_map_rgb(0, 0, 0));
    audio_resume();
}

void reset_cpc() {
    menu_notice(draw_main_menu, MESSAGE_X, MESSAGE_Y, "Reset CPC !", MENU_ERROR);
    machine_reset();
    rescan_if_no_disk();
    platform_delay(1000);
}

void show_volume(int, char *out, size_t size) {
    std::snprintf(out, size, "%d", get_volume());
}

void command_label(char *out, size_t size) {
    char text[40];
    std::snprintf(text, sizeof text, "Command : %s", menu_commands[menu_command_index]);
    pad_text(out, size, text, 25);
}

void comment_label(char *out, size_t size) {
    std::snprintf(out, size, "%s", comment_exists ? "View comment" : "New comment");
}

PageStep screenshot(int, const PagePress &) {
    pacing.screenshot_countdown = SCREENSHOT_COUNTDOWN;
    return PageStep::LEAVE;
}

PageStep volume(int, const PagePress &press) {
    if (press.step > 0) volume_up();
    if (press.step < 0) volume_down();
    return PageStep::STAY;
}

// LEFT and RIGHT pick the slot the slot rows act on.
bool step_slot(const PagePress &press) {
    if (press.step == 0) return false;
    current_slot = (current_slot + press.step + SLOT_COUNT) % SLOT_COUNT;
    return true;
}

PageStep load_slot(int, const PagePress &press) {
    if (step_slot(press)) return PageStep::STAY;
    if (!save_slots[current_slot].used) {
        message("Slot is empty !", MENU_SUCCESS);
        return PageStep::STAY;
    }
    if (slot_load(current_slot) == RESULT_OK) {
        message("File loaded !", MENU_SUCCESS);
        return PageStep::LEAVE;
    }
    message("Can't load file !", MENU_ERROR);
    return PageStep::STAY;
}

PageStep save_slot(int, const PagePress &press) {
    if (step_slot(press)) return PageStep::STAY;
    if (snapshot_save(current_slot) == RESULT_OK)
        message("File saved !", MENU_SUCCESS);
    else
        message("Can't save file !", MENU_ERROR);
    return PageStep::STAY;
}

PageStep delete_slot(int, const PagePress &press) {
    if (step_slot(press)) return PageStep::STAY;
    if (!save_slots[current_slot].used)
        message("Slot is empty !", MENU_SUCCESS);
    else if (slot_delete(current_slot) == RESULT_OK)
        message("File deleted !", MENU_SUCCESS);
    else
        message("Can't delete file !", MENU_ERROR);
    return PageStep::STAY;
}

// A page of its own: when it is over, the first press acts again.
template <void (*open)()> PageStep subpage(int, const PagePress &) {
    open();
    return PageStep::FRESH;
}

PageStep command(int, const PagePress &press) {
    if (press.step != 0) {
        menu_command_index = (menu_command_index + press.step + 3) % 3;
        return PageStep::STAY;
    }
    type_menu_command(menu_command_index);
    return PageStep::LEAVE;
}

PageStep leave_if(bool left) {
    return left ? PageStep::LEAVE : PageStep::FRESH;
}

PageStep load_snapshot(int, const PagePress &) {
    return leave_if(load_with_requester(PURPOSE_SNAPSHOT, 'A'));
}

PageStep load_disk_a(int, const PagePress &) {
    if (!load_with_requester(PURPOSE_DISK, 'A')) return PageStep::FRESH;
    switch (config.psp_explore_disk) {
    case 1: return leave_if(disk_explorer() != 0);
    case 2:
    case 3: return leave_if(autorun_start() != 0);
    default: return PageStep::FRESH;
    }
}

PageStep explore_disk_a(int, const PagePress &) {
    return leave_if(disk_explorer() != 0);
}

PageStep load_disk_b(int, const PagePress &) {
    load_with_requester(PURPOSE_DISK, 'B');
    return PageStep::FRESH;
}

void edit_comment() {
    char path[PATH_SIZE];
    if (path_format(path, sizeof path, "%s/txt/%s.txt", config.home_dir, game_name))
        text_editor(path);
    // "View comment" or "New comment" as the file now is.
    slot_scan();
}

PageStep reset_row(int, const PagePress &) {
    reset_cpc();
    return PageStep::LEAVE;
}

PageStep back(int, const PagePress &) {
    return PageStep::LEAVE;
}

const PageRow rows[MAIN_MENU_ITEMS] = {
    {.text = "Save Screenshot :",
     .y = 5,
     .number = &screenshot_counter,
     .width = 4,
     .press = screenshot},
    {.text = "Volume          :", .y = 15, .width = 4, .show = show_volume, .press = volume},
    {.text = "Load Slot", .y = 35, .press = load_slot},
    {.text = "Save Slot", .y = 45, .press = save_slot},
    {.text = "Delete Slot", .y = 55, .press = delete_slot},
    {.text = "Help", .y = 65, .colour = MENU_GREEN, .press = subpage<help_page>},
    {.text = nullptr, .y = 85, .press = command, .label = command_label},
    {.text = "Load Snapshot", .y = 95, .press = load_snapshot},
    {.text = "Load Disk A", .y = 105, .press = load_disk_a},
    {.text = "Explore Disk A", .y = 115, .press = explore_disk_a},
    {.text = "Load Disk B", .y = 125, .press = load_disk_b},
    {.text = nullptr, .y = 145, .press = subpage<edit_comment>, .label = comment_label},
    {.text = "Cheats", .y = 155, .press = subpage<cheat_menu>},
    {.text = "Keyboard", .y = 165, .press = subpage<keyboard_menu>},
    {.text = "Joystick", .y = 175, .press = subpage<joystick_menu>},
    {.text = "Settings", .y = 185, .press = subpage<settings_menu>},
    {.text = "Reset CPC", .y = 195, .press = reset_row},
    {.text = "Back to CPC", .y = 205, .press = back},
    {.text = "Exit", .y = 225, .colour = MENU_ERROR, .press = subpage<confirm_exit>},
};

// LTRIGGER opens the settings, RTRIGGER resets the CPC and goes back to it.
PageStep page_buttons(uint32_t word) {
    if (word & BUTTON_LTRIGGER) {
        settings_menu();
        return PageStep::FRESH;
    }
    if (!(word & BUTTON_RTRIGGER)) return PageStep::PASS;
    reset_cpc();
    return PageStep::LEAVE;
}

const Page page = {
    .rows = rows,
    .count = MAIN_MENU_ITEMS,
    .cursor = &main_menu_cursor,
    .value_x = 120,
    .press_step = 0,
    .background = ui_draw_menu_background,
    .decorate = decorate,
    .read = menu_read,
    .buttons = page_buttons,
    .leave = leave_main_menu,
};

} // namespace

void draw_main_menu() {
    page_draw(page);
}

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
    menu_notice(draw_main_menu, MESSAGE_X, MESSAGE_Y, "press B to confirm !", MENU_ERROR);
    wait_buttons_released();
    uint32_t word = 0, now = 0;
    wait_buttons(&word, &now);
    if (word & BUTTON_X) {
        ui_clear_both_buffers();
        ui_quit(0);
    }
    wait_buttons_released();
}

void main_menu() {
    audio_pause();
    // A slot saved from the menu takes its picture from the CPC picture on screen.
    capture_screen();
    wait_buttons_released();
    page_run(page);
}
