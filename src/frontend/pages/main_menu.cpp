// SPDX-License-Identifier: GPL-2.0-or-later
// The main menu page, its rows for the page runner and their actions. The menu is modal: it runs
// between two frames, with the audio paused, until the user goes back to the CPC.
#include "frontend/pages/main_menu.h"

#include <cstdio>
#include <iterator>

#include "frontend/pages/cheat_menu.h"
#include "frontend/pages/editor.h"
#include "frontend/play/game_files.h"
#include "frontend/pages/help_page.h"
#include "frontend/input/input.h"
#include "frontend/pages/joystick_menu.h"
#include "frontend/pages/keyboard_menu.h"
#include "frontend/pages/menu.h"
#include "frontend/pages/page_runner.h"
#include "frontend/pages/recent.h"
#include "frontend/play/pacing.h"
#include "frontend/play/rewind.h"
#include "frontend/play/save_slots.h"
#include "frontend/pages/settings_menu.h"
#include "frontend/pages/tape_menu.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "media/explorer.h"
#include "core/content.h"
#include "core/core.h"
#include "machine/machine_config.h"
#include "media/safe_file.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "frontend/play/audio_out.h"

MainMenuPage main_menu_page;

namespace {

// The command row's choices; the last, typing the clipboard, only where the platform has one.
const char *const menu_commands[4] = {"RUN\"", "|CPM", "CAT", "Paste"};
constexpr int COMMAND_PASTE = 3;

int command_choices() {
    return platform_has_clipboard() ? 4 : 3;
}

constexpr int SLOT_TEXT_X = 105;
constexpr int SCREENSHOT_COUNTDOWN = 10;
constexpr int LOAD_SLOT_ROW = 2; // the slots' states stand a line each from its line down

extern const Page page;

void draw_slot_area() {
    const int first_y = page_row_y(page, LOAD_SLOT_ROW);
    // Drawn over the page's background, which the page draws whole first: no blanks after.
    for (int k = 0; k < SLOT_COUNT; ++k)
        menu_print(SLOT_TEXT_X, first_y + page.layout.line_height * k,
                   save_slots[k].used ? "- used" : "- empty",
                   k == current_slot ? MENU_PINK : MENU_ITEM);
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
    // Waits for the buttons to be released before anything else, so the press that closed the menu
    // is over when the sound comes back. The audio_resume below pairs with the audio_pause in
    // main_menu.
    menu_leave();
    ui_fill_back_buffer(ui_map_rgb(0, 0, 0));
    audio_resume();
}

void reset_cpc() {
    page_notice("Reset CPC !", MENU_ERROR);
    undo_keep(UNDO_RESET);
    game_reset();
    platform_delay(1000);
}

// The prompt where the messages stand until the next button: true when it is one of
// confirming (the button that asked stays released first, so that its own press is no answer).
bool confirmed(const char *prompt, uint32_t confirming) {
    // The prompt names the key of this platform that stands for the button (%s).
    char text[60];
    std::snprintf(text, sizeof text, prompt, platform_button_name(confirming & -confirming));
    page_notice(text, MENU_ERROR);
    wait_buttons_released();
    uint32_t word = 0, now = 0;
    wait_buttons(&word, &now);
    const bool yes = (word & confirming) != 0;
    wait_buttons_released();
    return yes;
}

// "Slot 2 loaded !" and the like: the slots are counted from 1 on the page.
void slot_message(const char *what, MenuColour colour) {
    char text[40];
    std::snprintf(text, sizeof text, "Slot %d %s !", current_slot + 1, what);
    page_message(text, colour);
}

// The number the next screenshot takes.
void show_screenshots(int, char *out, size_t size) {
    std::snprintf(out, size, "%d", screenshot_counter);
}

void show_volume(int, char *out, size_t size) {
    std::snprintf(out, size, "%d", get_volume());
}

void command_label(char *out, size_t size) {
    char text[40];
    std::snprintf(text, sizeof text, "Command : %s", menu_commands[main_menu_page.command]);
    pad_text(out, size, text, 25);
}

void comment_label(char *out, size_t size) {
    std::snprintf(out, size, "%s", comment_exists ? "View comment" : "New comment");
}

PageStep screenshot(int, const PagePress &) {
    // Only arms the countdown and leaves; no picture is written here.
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
    // Adding SLOT_COUNT keeps the operand from going negative: a step of -1 from slot 0 gives the
    // last slot. It relies on a step no larger than SLOT_COUNT.
    current_slot = (current_slot + press.step + SLOT_COUNT) % SLOT_COUNT;
    return true;
}

PageStep load_slot(int, const PagePress &press) {
    if (step_slot(press)) return PageStep::STAY;
    if (!save_slots[current_slot].used) {
        page_message("Slot is empty !", MENU_SUCCESS);
        return PageStep::STAY;
    }
    undo_prepare();
    if (slot_load(current_slot) == RESULT_OK) {
        undo_commit(UNDO_SLOT_LOAD);
        slot_message("loaded", MENU_SUCCESS);
        return PageStep::LEAVE;
    }
    page_message("Can't load file !", MENU_ERROR);
    return PageStep::STAY;
}

// A used slot is overwritten or deleted only when X answers the question: one press must not
// lose a saved game.
PageStep save_slot(int, const PagePress &press) {
    if (step_slot(press)) return PageStep::STAY;
    if (save_slots[current_slot].used && !confirmed("Slot used: press %s to overwrite !", BUTTON_X))
        return PageStep::FRESH;
    if (snapshot_save(current_slot) == RESULT_OK)
        slot_message("saved", MENU_SUCCESS);
    else
        page_message("Can't save file !", MENU_ERROR);
    return PageStep::FRESH;
}

PageStep delete_slot(int, const PagePress &press) {
    if (step_slot(press)) return PageStep::STAY;
    if (!save_slots[current_slot].used) {
        page_message("Slot is empty !", MENU_SUCCESS);
        return PageStep::STAY;
    }
    if (!confirmed("Slot used: press %s to delete !", BUTTON_X)) return PageStep::FRESH;
    if (slot_delete(current_slot) == RESULT_OK)
        slot_message("deleted", MENU_SUCCESS);
    else
        page_message("Can't delete file !", MENU_ERROR);
    return PageStep::FRESH;
}

// A page of its own: when it is over, the first press acts again.
template <void (*open)()> PageStep subpage(int, const PagePress &) {
    // The page is a template argument because a row's function receives just its index and the
    // press; each page used in the table thus gets a function of its own. The call returns when
    // that page is over.
    open();
    return PageStep::FRESH;
}

PageStep command(int, const PagePress &press) {
    const int choices = command_choices();
    if (press.step != 0) {
        main_menu_page.command = (main_menu_page.command + press.step + choices) % choices;
        return PageStep::STAY;
    }
    if (main_menu_page.command == COMMAND_PASTE) {
        char clipboard[4096], typed[TYPING_MAX_KEYS + 1];
        if (!platform_clipboard_text(clipboard, sizeof clipboard) ||
            clipboard_to_typing(clipboard, typed, sizeof typed) == 0) {
            page_message("Nothing to paste !", MENU_ERROR);
            return PageStep::STAY;
        }
        start_typing(typed, 1);
        return PageStep::LEAVE;
    }
    type_menu_command(main_menu_page.command);
    return PageStep::LEAVE;
}

} // namespace

bool start_loaded_disk() {
    switch (settings.psp_explore_disk) {
    case 1: return disk_explorer() != 0;
    case 2:
    case 3: return core_autorun(machine_config.disk_startup) != 0;
    default: return false;
    }
}

namespace {

// "press B to confirm !" (the platform's key for B): B, as it says, or X ends the program
// with 0; any other button returns.
void confirm_exit() {
    if (!confirmed("press %s to confirm !", BUTTON_B | BUTTON_X)) return;
    ui_clear_both_buffers();
    ui_quit(0);
}

// Staying is FRESH rather than STAY because a file choice or the explorer has been on screen in
// between.
PageStep leave_if(bool left) {
    return left ? PageStep::LEAVE : PageStep::FRESH;
}

// A load through the file requester, which the user may leave without loading: >0 when it
// loaded, and Undo then puts back the machine from before.
int load_undoable(int purpose, char drive, UndoKind kind) {
    undo_prepare();
    const int loaded = page_load(purpose, drive);
    if (loaded > 0) undo_commit(kind);
    return loaded;
}

PageStep load_snapshot(int, const PagePress &) {
    return leave_if(load_undoable(PURPOSE_SNAPSHOT, 'A', UNDO_SNAPSHOT_LOAD) > 0);
}

// What the automatic start typed, or why it typed nothing, on a line of the menu's width.
bool autorun_shown() {
    const bool typed = core_autorun(machine_config.disk_startup) != 0;
    menu_message(draw_main_menu, 10, 135, autorun_message(), typed ? MENU_SUCCESS : MENU_ERROR);
    return typed;
}

PageStep load_disk_a(int, const PagePress &) {
    if (load_undoable(PURPOSE_DISK, 'A', UNDO_DISK_LOAD) <= 0) return PageStep::FRESH;
    switch (settings.psp_explore_disk) {
    case 1: return leave_if(disk_explorer() != 0);
    case 2:
    case 3: return leave_if(autorun_shown());
    default: return PageStep::FRESH;
    }
}

PageStep explore_disk_a(int, const PagePress &) {
    return leave_if(disk_explorer() != 0);
}

PageStep load_disk_b(int, const PagePress &) {
    load_undoable(PURPOSE_DISK, 'B', UNDO_DISK_LOAD);
    return PageStep::FRESH;
}

// A cartridge makes the machine a Plus (the 6128 Plus, or the Plus the settings name) and
// starts it. Its pages are media beside the machine's image, so it is not undone.
PageStep load_cartridge(int, const PagePress &) {
    return leave_if(page_load(PURPOSE_CARTRIDGE, 'A') > 0);
}

void edit_comment() {
    char path[PATH_SIZE];
    if (path_format(path, sizeof path, "%s/txt/%s.txt", paths.home_dir, game_name) &&
        !text_editor(path))
        page_message("Can't read file !", MENU_ERROR);
    // "View comment" or "New comment" as the file now is.
    slot_scan();
}

PageStep reset_row(int, const PagePress &) {
    reset_cpc();
    return PageStep::LEAVE;
}

// What Undo would take back, or that there is nothing.
void undo_label(char *out, size_t size) {
    char text[40];
    if (const char *what = undo_name(undo_kind()))
        std::snprintf(text, sizeof text, "Undo %s", what);
    else
        std::snprintf(text, sizeof text, "Undo : nothing");
    pad_text(out, size, text, 25);
}

PageStep undo_row(int, const PagePress &) {
    if (undo_kind() == UNDO_NOTHING) {
        page_message("Nothing to undo !", MENU_SUCCESS);
        return PageStep::STAY;
    }
    if (!undo_run()) {
        page_message("Can't undo !", MENU_ERROR);
        return PageStep::STAY;
    }
    return PageStep::LEAVE;
}

const PageRow rows[] = {
    page_action("Save Screenshot :", screenshot).shown(show_screenshots, 4),
    page_action("Volume          :", volume).shown(show_volume, 4),
    page_action("Load Slot", load_slot),
    page_action("Save Slot", save_slot),
    page_action("Delete Slot", delete_slot),
    page_action("Help", subpage<help_page>, MENU_GREEN),
    {.text = nullptr, .gap = 1, .press = command, .label = command_label},
    page_action("Load Snapshot", load_snapshot),
    page_action("Load Disk A", load_disk_a),
    page_action("Explore Disk A", explore_disk_a),
    page_action("Load Disk B", load_disk_b),
    page_action("Load Tape", tape_menu_load),
    page_action("Load Cartridge", load_cartridge),
    {.text = nullptr, .press = subpage<edit_comment>, .label = comment_label},
    page_action("Cheats", subpage<cheat_menu>),
    page_action("Keyboard", subpage<keyboard_menu>),
    page_action("Joystick", subpage<joystick_menu>),
    page_action("Settings", subpage<settings_menu>),
    page_action("Reset CPC", reset_row),
    page_back("Back to CPC"),
    {.text = nullptr, .press = undo_row, .label = undo_label},
    page_action("Exit", subpage<confirm_exit>, MENU_ERROR),
};
static_assert(std::size(rows) == MAIN_MENU_ITEMS);

// LTRIGGER opens the settings, Y the Tape page, START the Recent page (the menu's rows keep
// their places), RTRIGGER resets the CPC and goes back to it. A file dropped on the window opens as
// from the command line and goes back to the CPC.
PageStep page_buttons(uint32_t word) {
    if (word & MENU_DROPPED) {
        char path[RECENT_PATH_SIZE], message[80];
        if (!platform_take_dropped_file(path, sizeof path)) return PageStep::STAY;
        if (open_outside_file(path, message, sizeof message)) return PageStep::LEAVE;
        page_message(message, MENU_ERROR);
        return PageStep::STAY;
    }
    if (word & BUTTON_LTRIGGER) {
        settings_menu();
        return PageStep::FRESH;
    }
    if (word & BUTTON_Y) {
        tape_menu();
        return PageStep::FRESH;
    }
    if (word == BUTTON_START) return recent_page() ? PageStep::LEAVE : PageStep::FRESH;
    if (!(word & BUTTON_RTRIGGER)) return PageStep::PASS;
    reset_cpc();
    return PageStep::LEAVE;
}

const Page page = {
    .rows = rows,
    .cursor = &main_menu_page.cursor,
    .value_x = 120,
    .message_x = 140,
    .message_y = 110,
    .background = ui_draw_menu_background,
    .decorate = decorate,
    .buttons = page_buttons,
    .leave = leave_main_menu,
    .takes_drops = true,
};

} // namespace

void draw_main_menu() {
    // Takes the page directly, so it works without a page_run in progress.
    page_draw(page);
}

void main_menu() {
    main_menu_with_message(nullptr);
}

void main_menu_with_message(const char *message) {
    audio_pause();
    // A slot saved from the menu takes its picture from the CPC picture on screen.
    capture_screen();
    wait_buttons_released();
    if (message && *message) {
        menu_notice(draw_main_menu, page.message_x, page.message_y, message, MENU_ERROR);
        platform_delay(2000);
    }
    page_run(page);
}
