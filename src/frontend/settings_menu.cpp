// The settings page: each item's range and wrap rule, the values shown beside the items, and
// applying the edited copy (sound, display, limiter, colours, render mode, sound timing, RAM
// size, the console's clock).
#include "frontend/settings_menu.h"

#include <cstdio>

#include "frontend/game_files.h"
#include "frontend/input.h"
#include "frontend/menu.h"
#include "frontend/surface.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "media/loader.h"
#include "media/settings.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "sound/sound.h"
#include "video/palette.h"
#include "video/renderer.h"

// Lets the user edit a copy of the settings and writes it to the configuration only when it is
// applied. The page fills the copy from config, then loops: each button word moves the cursor,
// steps the value under it or runs an action. Leaving through the last item or with select applies
// the copy, while leaving with A drops it. A reset or a loaded file works the other way round, and
// the copy is filled again from config afterwards.
int settings_cursor = 0;
// The drawing function is handed to the menu code as a callback without parameters, so it finds
// the edited values here.
SettingsEdit settings_edit;

namespace {

// The order is the order on screen and the index into item_texts. Comparisons split it too: items
// before ITEM_LOAD hold values, those from ITEM_LOAD on are actions. A new item needs its place in
// the right group, its text, and a case in step_value or run_action.
enum SettingsItem : int {
    ITEM_SOUND,
    ITEM_FPS,
    ITEM_LIMITER,
    ITEM_SKIP,
    ITEM_RAM,
    ITEM_RENDER,
    ITEM_GREEN,
    ITEM_BORDER,
    ITEM_CLOCK,
    ITEM_TICK_RATIO,
    ITEM_DISK_STARTUP,
    ITEM_RESET_ON_LOAD,
    ITEM_LOAD,
    ITEM_SAVE,
    ITEM_RESET_SETTINGS,
    ITEM_BACK,
};

const char *const item_texts[SETTINGS_ITEMS] = {
    "Sound enable       :", "Display fps        :", "Speed limiter      :", "Skip frame         :",
    "Ram size           :", "Render mode        :", "Green color        :", "Display border     :",
    "Clock frequency    :", "Sound tick ratio   :", "Disk startup       :", "Reset on startup   :",
    "Load settings",        "Save settings",        "Reset settings",       "Back to Menu",
};

// Indexed by the render mode's number, so the order must follow the modes' values.
const char *const render_mode_names[3] = {"ultra", "fast", "normal"};
const char *const disk_startup_names[4] = {"manual", "load", "auto", "full"};

constexpr int VALUE_X = 140;
constexpr int MESSAGE_X = 170;
constexpr int MESSAGE_Y = 110;

// Lines are 10 apart, with a gap of 20 between groups: the last value (item 11) is at 115, the
// first action (12) at 135, the reset (14) at 155 and the way back (15) at 175.
int item_y(int item) {
    if (item <= ITEM_RESET_ON_LOAD) return 5 + 10 * item;
    if (item <= ITEM_RESET_SETTINGS) return 15 + 10 * item;
    return 25 + 10 * item;
}

// The buffer must hold the padded text and its end; the widest value asked for here is 13.
void print_value(int item, const char *text, int width) {
    char padded[16];
    pad_text(padded, sizeof padded, text, width);
    menu_print_item(VALUE_X, item_y(item), padded, item == settings_cursor);
}

void print_yes_no(int item, bool on) {
    print_value(item, on ? "yes" : "no ", 4);
}

void print_number(int item, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    print_value(item, text, 4);
}

void draw_settings_menu() {
    ui_draw_submenu_background();
    for (int i = 0; i < SETTINGS_ITEMS; ++i)
        menu_print_item(10, item_y(i), item_texts[i], i == settings_cursor);
    const SettingsEdit &e = settings_edit;
    char text[16];
    print_yes_no(ITEM_SOUND, e.sound_enabled);
    print_value(ITEM_FPS, e.cpc_view_fps ? "on " : "off", 4);
    // Zero means no limit and is shown as a word instead of a rate.
    if (e.cpc_speed_limiter == 0)
        std::snprintf(text, sizeof text, "no");
    else
        std::snprintf(text, sizeof text, "%d fps", e.cpc_speed_limiter);
    print_value(ITEM_LIMITER, text, 7);
    print_number(ITEM_SKIP, e.psp_skip_max_frame);
    print_number(ITEM_RAM, e.ram_size);
    // A mode outside 0 to 2 is shown as the first name, so that the table is not read past its
    // end. The copy keeps the odd value. The disk startup below is treated the same way.
    const int mode = e.cpc_render_mode >= 0 && e.cpc_render_mode <= 2 ? e.cpc_render_mode : 0;
    print_value(ITEM_RENDER, render_mode_names[mode], 13);
    print_yes_no(ITEM_GREEN, e.cpc_green);
    print_yes_no(ITEM_BORDER, e.cpc_display_border);
    print_number(ITEM_CLOCK, e.psp_cpu_clock);
    print_number(ITEM_TICK_RATIO, e.speed);
    const int startup = e.psp_explore_disk >= 0 && e.psp_explore_disk <= 3 ? e.psp_explore_disk : 0;
    print_value(ITEM_DISK_STARTUP, disk_startup_names[startup], 10);
    print_yes_no(ITEM_RESET_ON_LOAD, e.cpc_reset_load_disk);
    draw_game_title();
}

void message(const char *text, MenuColour colour) {
    menu_message(draw_settings_menu, MESSAGE_X, MESSAGE_Y, text, colour);
}

// A step past one end lands on the other end, whatever its size: for the limiter 60 goes up to 0,
// and 0 goes down to 60.
int wrap(int value, int step, int low, int high) {
    value += step;
    if (value > high) return low;
    if (value < low) return high;
    return value;
}

// A step past the end stops there: a clock of 425 goes up to 430, not 435, and the next step down
// gives 420.
int clamp(int value, int step, int low, int high) {
    value += step;
    return value > high ? high : value < low ? low : value;
}

// The sizes form a ladder of 128, 256 and 576 that stops at both ends. A size between two rungs
// moves to the next rung in the direction asked: 512 goes up to 576 or down to 256.
int step_ram(int kilobytes, int direction) {
    if (direction > 0) return kilobytes < 256 ? 256 : 576;
    return kilobytes > 256 ? 256 : 128;
}

// One step of an item's value; direction +1 or -1.
void step_value(int item, int direction) {
    // Only the copy changes here, so nothing is heard or seen in the machine until it is applied.
    // The yes/no items flip in either direction.
    SettingsEdit &e = settings_edit;
    switch (item) {
    case ITEM_SOUND: e.sound_enabled = !e.sound_enabled; break;
    case ITEM_FPS: e.cpc_view_fps = !e.cpc_view_fps; break;
    case ITEM_LIMITER: e.cpc_speed_limiter = wrap(e.cpc_speed_limiter, direction, 0, 60); break;
    case ITEM_SKIP: e.psp_skip_max_frame = clamp(e.psp_skip_max_frame, direction, 0, 25); break;
    case ITEM_RAM: e.ram_size = step_ram(e.ram_size, direction); break;
    case ITEM_RENDER: e.cpc_render_mode = wrap(e.cpc_render_mode, direction, 0, 2); break;
    case ITEM_GREEN: e.cpc_green = !e.cpc_green; break;
    case ITEM_BORDER: e.cpc_display_border = !e.cpc_display_border; break;
    case ITEM_CLOCK: e.psp_cpu_clock = clamp(e.psp_cpu_clock, 10 * direction, 160, 430); break;
    case ITEM_TICK_RATIO: e.speed = clamp(e.speed, direction, 2, 32); break;
    case ITEM_DISK_STARTUP: e.psp_explore_disk = wrap(e.psp_explore_disk, direction, 0, 3); break;
    case ITEM_RESET_ON_LOAD: e.cpc_reset_load_disk = !e.cpc_reset_load_disk; break;
    default: break;
    }
}

void reset_settings() {
    draw_settings_menu();
    menu_print(MESSAGE_X, MESSAGE_Y, "Reset Settings !", MENU_ERROR);
    ui_flip();
    settings_reset();
    change_cpu_clock(config.psp_cpu_clock);
    // The copy must follow the reset, or applying it afterwards would put the earlier values back.
    settings_edit_fill();
    // Holds the message on screen before the caller goes on.
    platform_delay(1000);
}

void apply_and_leave() {
    settings_apply();
    menu_leave();
}

// An action item; true when the menu is to be left.
bool run_action(int item) {
    switch (item) {
    case ITEM_LOAD: {
        // The file requester hands the picked settings file to the loader.
        const int result = load_picked_file(PURPOSE_SETTINGS, 'A');
        // A result of zero is neither success nor failure: no message appears and the edits stay.
        if (result > 0) {
            message("File loaded !", MENU_SUCCESS);
            // Without this, leaving the page would apply the old edits over the loaded settings.
            settings_edit_fill();
        } else if (result < 0) {
            message("Can't load file !", MENU_ERROR);
        }
        return false;
    }
    case ITEM_SAVE:
        // What is saved is the applied configuration, not the copy. The edits therefore take
        // effect even if the file can't be written, and leaving with A no longer drops them.
        settings_apply();
        if (settings_save() == 0)
            message("File saved !", MENU_SUCCESS);
        else
            message("Can't save file !", MENU_ERROR);
        return false;
    case ITEM_RESET_SETTINGS: reset_settings(); return false;
    default: apply_and_leave(); return true;
    }
}

} // namespace

void settings_edit_fill() {
    // The values are matched by position, so this list must keep the order of the structure's
    // members.
    settings_edit = SettingsEdit{config.sound_enabled,     config.cpc_view_fps,
                                 config.cpc_speed_limiter, config.psp_skip_max_frame,
                                 config.ram_size,          config.cpc_render_mode,
                                 config.cpc_green,         config.cpc_display_border,
                                 config.psp_cpu_clock,     config.speed,
                                 config.psp_explore_disk,  config.cpc_reset_load_disk};
}

void settings_apply() {
    const SettingsEdit &e = settings_edit;
    config.sound_enabled = e.sound_enabled;
    config.cpc_view_fps = e.cpc_view_fps;
    config.psp_cpu_clock = e.psp_cpu_clock;
    config.psp_skip_max_frame = e.psp_skip_max_frame;
    config.cpc_speed_limiter = e.cpc_speed_limiter;
    config.cpc_display_border = e.cpc_display_border;
    config.psp_explore_disk = e.psp_explore_disk;
    config.cpc_reset_load_disk = e.cpc_reset_load_disk;
    // Frame skipping starts afresh under the new maximum.
    config.skip_counter = 0;
    set_green_monitor(e.cpc_green);
    set_render_mode(e.cpc_render_mode);
    // The new ratio must be in config before the timing is worked out, as sound_timing is given no
    // argument. An unchanged ratio leaves the sound alone.
    if (e.speed != config.speed) {
        config.speed = e.speed;
        sound_timing();
    }
    // Called only for a real change, so applying other settings does not set the RAM size again.
    if (e.ram_size != config.ram_size) set_ram_size(e.ram_size);
    change_cpu_clock(config.psp_cpu_clock);
}

void settings_menu_reset() {
    reset_settings();
}

void settings_menu() {
    // A button still held from before would otherwise count as the first input on this page.
    wait_buttons_released();
    settings_edit_fill();
    MenuReader reader = {0, 0};
    for (;;) {
        const uint32_t word = menu_read(reader, draw_settings_menu);
        // Tested first and by its bit, so it wins over other buttons in the same word. The reset
        // has refilled the copy by the time it is applied.
        if (word & BUTTON_RTRIGGER) {
            reset_settings();
            apply_and_leave();
            return;
        }
        int direction = 0;
        // A step needs its button alone in the word; right together with up falls through to the
        // tests below and moves the cursor.
        if (word == BUTTON_RIGHT) direction = 1;
        if (word == BUTTON_LEFT || word == BUTTON_B || word == BUTTON_X) direction = -1;
        if (direction != 0) {
            // On an action item either direction runs the action, so left and right do the same
            // there.
            if (settings_cursor >= ITEM_LOAD) {
                if (run_action(settings_cursor)) return;
                menu_forget(reader);
            } else {
                step_value(settings_cursor, direction);
            }
            continue;
        }
        // The cursor goes round: up from the first item reaches the last, and down from the last
        // reaches the first.
        if (word & BUTTON_UP)
            settings_cursor = settings_cursor == 0 ? SETTINGS_ITEMS - 1 : settings_cursor - 1;
        else if (word & BUTTON_DOWN)
            settings_cursor = settings_cursor == SETTINGS_ITEMS - 1 ? 0 : settings_cursor + 1;
        else if (word & BUTTON_A) {
            // Nothing is applied on this way out; the next visit fills the copy from config again.
            menu_leave();
            return;
        } else if (word & BUTTON_SELECT) {
            apply_and_leave();
            return;
        }
    }
}
