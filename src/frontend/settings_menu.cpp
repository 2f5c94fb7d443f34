// The settings page: each item's range and wrap rule, the values shown beside the items, and
// applying the edited copy (sound, display, limiter, colours, render mode, sound timing, RAM
// size, the console's clock).
#include "frontend/settings_menu.h"

#include <cstdio>

#include "frontend/game_files.h"
#include "frontend/input.h"
#include "frontend/menu.h"
#include "frontend/page_runner.h"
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

int settings_cursor = 0;
SettingsEdit settings_edit;

namespace {

constexpr int MESSAGE_X = 170;
constexpr int MESSAGE_Y = 110;

const char *const yes_no[2] = {"no ", "yes"};
const char *const on_off[2] = {"off", "on "};
const char *const render_mode_names[3] = {"ultra", "fast", "normal"};
const char *const disk_startup_names[4] = {"manual", "load", "auto", "full"};

void draw_settings_menu();

void message(const char *text, MenuColour colour) {
    menu_message(draw_settings_menu, MESSAGE_X, MESSAGE_Y, text, colour);
}

void show_limiter(int, char *out, size_t size) {
    if (settings_edit.cpc_speed_limiter == 0)
        std::snprintf(out, size, "no");
    else
        std::snprintf(out, size, "%d fps", settings_edit.cpc_speed_limiter);
}

PageStep step_ram(int, const PagePress &press) {
    int &kilobytes = settings_edit.ram_size;
    if (press.step > 0)
        kilobytes = kilobytes < 256 ? 256 : 576;
    else
        kilobytes = kilobytes > 256 ? 256 : 128;
    return PageStep::STAY;
}

void reset_settings() {
    menu_notice(draw_settings_menu, MESSAGE_X, MESSAGE_Y, "Reset Settings !", MENU_ERROR);
    settings_reset();
    settings_edit_fill();
    platform_delay(1000);
}

PageStep load_settings(int, const PagePress &) {
    // The file requester hands the picked settings file to the loader.
    const int result = load_picked_file(PURPOSE_SETTINGS, 'A');
    if (result > 0) {
        message("File loaded !", MENU_SUCCESS);
        settings_edit_fill();
    } else if (result < 0) {
        message("Can't load file !", MENU_ERROR);
    }
    return PageStep::FRESH;
}

PageStep save_settings(int, const PagePress &) {
    settings_apply();
    if (settings_save() == 0)
        message("File saved !", MENU_SUCCESS);
    else
        message("Can't save file !", MENU_ERROR);
    return PageStep::FRESH;
}

PageStep reset_row(int, const PagePress &) {
    reset_settings();
    return PageStep::FRESH;
}

PageStep back(int, const PagePress &) {
    settings_apply();
    return PageStep::LEAVE;
}

SettingsEdit &edit = settings_edit;
const PageRow rows[SETTINGS_ITEMS] = {
    {.text = "Sound enable       :",
     .y = 5,
     .kind = RowKind::TOGGLE,
     .flag = &edit.sound_enabled,
     .width = 4,
     .names = yes_no},
    {.text = "Display fps        :",
     .y = 15,
     .kind = RowKind::TOGGLE,
     .number = &edit.cpc_view_fps,
     .width = 4,
     .names = on_off},
    {.text = "Speed limiter      :",
     .y = 25,
     .kind = RowKind::RANGE,
     .number = &edit.cpc_speed_limiter,
     .high = 60,
     .wrap = true,
     .width = 7,
     .show = show_limiter},
    {.text = "Skip frame         :",
     .y = 35,
     .kind = RowKind::RANGE,
     .number = &edit.psp_skip_max_frame,
     .high = 25,
     .width = 4},
    {.text = "Ram size           :",
     .y = 45,
     .number = &edit.ram_size,
     .width = 4,
     .press = step_ram},
    {.text = "Render mode        :",
     .y = 55,
     .kind = RowKind::RANGE,
     .number = &edit.cpc_render_mode,
     .high = 2,
     .wrap = true,
     .width = 13,
     .names = render_mode_names},
    {.text = "Green color        :",
     .y = 65,
     .kind = RowKind::TOGGLE,
     .number = &edit.cpc_green,
     .width = 4,
     .names = yes_no},
    {.text = "Display border     :",
     .y = 75,
     .kind = RowKind::TOGGLE,
     .number = &edit.cpc_display_border,
     .width = 4,
     .names = yes_no},
    {.text = "Clock frequency    :",
     .y = 85,
     .kind = RowKind::RANGE,
     .number = &edit.psp_cpu_clock,
     .low = 160,
     .high = 430,
     .step = 10,
     .width = 4},
    {.text = "Sound tick ratio   :",
     .y = 95,
     .kind = RowKind::RANGE,
     .number = &edit.speed,
     .low = 2,
     .high = 32,
     .width = 4},
    {.text = "Disk startup       :",
     .y = 105,
     .kind = RowKind::RANGE,
     .number = &edit.psp_explore_disk,
     .high = 3,
     .wrap = true,
     .width = 10,
     .names = disk_startup_names},
    {.text = "Reset on startup   :",
     .y = 115,
     .kind = RowKind::TOGGLE,
     .number = &edit.cpc_reset_load_disk,
     .width = 4,
     .names = yes_no},
    {.text = "Load settings", .y = 135, .press = load_settings},
    {.text = "Save settings", .y = 145, .press = save_settings},
    {.text = "Reset settings", .y = 155, .press = reset_row},
    {.text = "Back to Menu", .y = 175, .press = back},
};

// RTRIGGER: the defaults, applied, and the page left.
PageStep page_buttons(uint32_t word) {
    if (!(word & BUTTON_RTRIGGER)) return PageStep::PASS;
    reset_settings();
    settings_apply();
    return PageStep::LEAVE;
}

const Page page = {
    .rows = rows,
    .count = SETTINGS_ITEMS,
    .cursor = &settings_cursor,
    .value_x = 140,
    .press_step = -1, // B and X step back
    .background = ui_draw_submenu_background,
    .decorate = draw_game_title,
    .read = menu_read,
    .buttons = page_buttons,
    .apply = settings_apply,
};

void draw_settings_menu() {
    page_draw(page);
}

} // namespace

void settings_edit_fill() {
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
    config.skip_counter = 0;
    set_green_monitor(e.cpc_green);
    set_render_mode(e.cpc_render_mode);
    if (e.speed != config.speed) {
        config.speed = e.speed;
        sound_timing();
    }
    if (e.ram_size != config.ram_size) set_ram_size(e.ram_size);
    change_cpu_clock(config.psp_cpu_clock);
}

void settings_menu_reset() {
    reset_settings();
}

void settings_menu() {
    wait_buttons_released();
    settings_edit_fill();
    page_run(page);
}
