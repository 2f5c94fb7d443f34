// SPDX-License-Identifier: GPL-2.0-or-later
// The settings page as rows for the page runner: each item's range and wrap rule, the values
// shown beside the items; and applying the edited copy (sound, display, limiter, colours, render
// mode, sound timing, RAM size, the console's clock, rewind and run-ahead).
#include "frontend/pages/settings_menu.h"

#include <cstdio>
#include <iterator>

#include "core/core.h"
#include "frontend/play/game_files.h"
#include "frontend/play/pacing.h"
#include "frontend/input/input.h"
#include "frontend/pages/menu.h"
#include "frontend/pages/page_runner.h"
#include "frontend/ui/surface.h"
#include "core/content.h"
#include "media/settings.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "video/renderer.h"

// Ties a table of rows to one edited copy of the settings, settings_page.edit, and carries values
// between that copy and the live settings. Opening the page fills the copy, the value rows change
// only the copy, and settings_apply writes it back as a whole. Saving applies first, while loading
// and resetting change the live settings and then refill the copy, so that older edits are not
// written over them. Applying runs in a fixed order: plain fields, settings_take_effect, model,
// RAM size, clock.
SettingsPage settings_page;

namespace {

constexpr int MESSAGE_X = 170;
constexpr int MESSAGE_Y = 110;

// "on " is padded to the three characters of "off".
const char *const on_off[2] = {"off", "on "};
// Indexed by the row's value, so 0 shows "ultra", 1 "fast" and 2 "normal"; reordering the names
// changes what a stored number appears to mean.
const char *const render_mode_names[3] = {"ultra", "fast", "normal"};
const char *const disk_startup_names[4] = {"manual", "load", "auto", "full"};
const char *const model_names[MODEL_LAST + 1] = {"464",      "664",       "6128",
                                                 "464 Plus", "6128 Plus", "GX4000"};
const char *const sound_filter_names[2] = {"exact", "band-limited"}; // by SOUND_FILTER_

// Declared ahead to break a circle: rows names reset_row, which reaches this function through
// reset_settings, and its body needs page, which holds rows.
void draw_settings_menu();

// Reads the edited copy and not the live setting, so the text follows each press before anything
// is applied.
void show_limiter(int, char *out, size_t size) {
    if (settings_page.edit.cpc_speed_limiter == 0)
        std::snprintf(out, size, "no");
    else
        std::snprintf(out, size, "%d fps", settings_page.edit.cpc_speed_limiter);
}

void show_rewind(int, char *out, size_t size) {
    if (settings_page.edit.rewind_seconds == 0)
        std::snprintf(out, size, "off");
    else
        std::snprintf(out, size, "%d", settings_page.edit.rewind_seconds);
}

// Moves through 128, 256 and 576 and stops at both ends. Comparing with 256 rather than looking
// the size up also brings any other size back onto the list: from 64, up gives 256 and down gives
// 128.
PageStep step_ram(int, const PagePress &press) {
    int &kilobytes = settings_page.edit.ram_size;
    if (press.step > 0)
        kilobytes = kilobytes < 256 ? 256 : 576;
    else
        kilobytes = kilobytes > 256 ? 256 : 128;
    return PageStep::STAY;
}

// Drawn over the settings page whichever page asks for it.
void reset_settings() {
    menu_notice(draw_settings_menu, MESSAGE_X, MESSAGE_Y, "Reset Settings !", MENU_ERROR);
    // Kept before settings_reset overwrites it, since the comparison below needs the model that
    // was in use until now.
    const int model = settings.model;
    settings_reset();
    settings_take_effect();
    change_cpu_clock(settings.psp_cpu_clock);
    // As from the Model item: another model is applied with a reset.
    if (settings.model != model) reset_on_chosen_model();
    // The reset button's path applies the copy right afterwards; without this refill the old edits
    // would undo the defaults.
    settings_edit_fill();
    // Holds the notice on the screen for a second before the page is drawn again.
    platform_delay(1000);
}

PageStep load_settings(int, const PagePress &) {
    // When nothing was loaded the copy is left alone, so edits not yet applied survive.
    if (page_load(PURPOSE_SETTINGS, 'A') > 0) settings_edit_fill();
    return PageStep::FRESH;
}

PageStep save_settings(int, const PagePress &) {
    // settings_save is given no values, so the edits must be live before it runs. They stay live
    // even when the save fails.
    settings_apply();
    page_saved_for("Settings", settings_save() == 0);
    return PageStep::FRESH;
}

PageStep reset_row(int, const PagePress &) {
    reset_settings();
    return PageStep::FRESH;
}

// The rows keep addresses inside settings_page.edit. Filling and resetting assign to that object
// in place, so those addresses stay valid for the whole run.
constexpr SettingsEdit &edit = settings_page.edit;
constexpr RangeEnd WRAP = RangeEnd::WRAP;
const PageRow rows[] = {
    page_toggle("Sound enable       :", &edit.sound_enabled),
    page_toggle("Display fps        :", &edit.cpc_view_fps).named(on_off),
    page_range("Speed limiter      :", &edit.cpc_speed_limiter, 0, 60, 7, WRAP).shown(show_limiter),
    page_range("Skip frame         :", &edit.psp_skip_max_frame, 0, 25, 4),
    {.text = "Ram size           :", .number = &edit.ram_size, .width = 4, .press = step_ram},
    page_range("Render mode        :", &edit.cpc_render_mode, 0, 2, 13, WRAP)
        .named(render_mode_names),
    page_toggle("Green color        :", &edit.cpc_green),
    page_toggle("Display border     :", &edit.cpc_display_border),
    page_range("Clock frequency    :", &edit.psp_cpu_clock, 160, 430, 4).by(10),
    page_range("Sound tick ratio   :", &edit.speed, 2, 32, 4),
    page_range("Disk startup       :", &edit.psp_explore_disk, 0, 3, 10, WRAP)
        .named(disk_startup_names),
    page_toggle("Reset on startup   :", &edit.cpc_reset_load_disk),
    page_range("Model              :", &edit.model, MODEL_464, MODEL_LAST, 4, WRAP)
        .named(model_names),
    page_toggle("Whole screen       :", &edit.cpc_screen_view),
    page_range("Rewind seconds     :", &edit.rewind_seconds, 0, MAX_REWIND_SECONDS, 4)
        .by(10)
        .shown(show_rewind),
    page_range("Run ahead frames   :", &edit.run_ahead, 0, 2, 4, WRAP),
    page_range("Sound filter       :", &edit.snd_filter, 0, 1, 12, WRAP).named(sound_filter_names),
    page_toggle("Disk write-back    :", &edit.disk_write_back),
    page_action("Load settings", load_settings),
    page_action("Save settings", save_settings),
    page_action("Reset settings", reset_row),
    page_back("Back to Menu").spaced(1),
};
// A row added or removed without changing SETTINGS_ITEMS stops the build here.
static_assert(std::size(rows) == SETTINGS_ITEMS);

const Page page = {
    .rows = rows,
    .cursor = &settings_page.cursor,
    .value_x = 140,
    .message_x = MESSAGE_X,
    .message_y = MESSAGE_Y,
    .press_step = -1, // B and X step back
    .buttons = settings_reset_buttons,
    .apply = settings_apply,
};

// A plain function around page_draw, because menu_notice is handed a function to draw what lies
// under its message.
void draw_settings_menu() {
    page_draw(page);
}

} // namespace

void settings_edit_fill() {
    // The machine's, which a snapshot or a loaded state may have grown.
    const int ram_kb = int(core_ram_size() / 1024);
    // The values are matched to the fields by position, so this list must follow the order of
    // SettingsEdit; two int fields exchanged would still compile and show each other's values.
    settings_page.edit = SettingsEdit{settings.sound_enabled,
                                      settings.cpc_view_fps,
                                      settings.cpc_speed_limiter,
                                      settings.psp_skip_max_frame,
                                      ram_kb,
                                      settings.cpc_render_mode,
                                      settings.cpc_green,
                                      settings.cpc_display_border,
                                      settings.psp_cpu_clock,
                                      settings.speed,
                                      settings.psp_explore_disk,
                                      settings.cpc_reset_load_disk,
                                      settings.model,
                                      settings.cpc_screen_view,
                                      settings.rewind_seconds,
                                      settings.run_ahead,
                                      settings.snd_filter,
                                      settings.disk_write_back};
}

void settings_apply() {
    const SettingsEdit &e = settings_page.edit;
    settings.sound_enabled = e.sound_enabled;
    settings.cpc_view_fps = e.cpc_view_fps;
    settings.psp_cpu_clock = e.psp_cpu_clock;
    settings.psp_skip_max_frame = e.psp_skip_max_frame;
    settings.cpc_speed_limiter = e.cpc_speed_limiter;
    settings.cpc_display_border = e.cpc_display_border;
    settings.psp_explore_disk = e.psp_explore_disk;
    settings.cpc_reset_load_disk = e.cpc_reset_load_disk;
    // Before the render mode, which takes its target and window from the view.
    settings.cpc_screen_view = e.cpc_screen_view;
    settings.rewind_seconds = e.rewind_seconds;
    settings.run_ahead = e.run_ahead;
    settings.snd_filter = e.snd_filter;
    settings.disk_write_back = e.disk_write_back;
    settings.cpc_green = e.cpc_green;
    // The row keeps the value within 0 to 2, so the narrowing loses nothing.
    settings.cpc_render_mode = static_cast<uint8_t>(e.cpc_render_mode);
    settings.speed = e.speed;
    // Frames counted under the former skip setting do not carry over to the new one.
    frame_counters.skip_counter = 0;
    // Runs once all the plain fields are written, and before the model is compared, so a reset
    // below already finds them in effect.
    settings_take_effect();
    // Another model starts afresh; the 6128 has at least its own 128 KB. The RAM is compared
    // with the machine's: a snapshot may have installed more than the settings name.
    int ram_size = e.ram_size;
    if (e.model != settings.model) {
        // The new model has to be in settings before reset_on_chosen_model is called, so the old
        // one is kept for putting back if that fails.
        const int before = settings.model;
        settings.model = e.model;
        // Only raises the size: going from a 464 with 64 KB to a model of 128 KB turns 64 into
        // 128, while a chosen 256 stays as it is.
        if (model_ram_kb(settings.model) == 128 && ram_size < 128) ram_size = 128;
        // Without that model's ROM the machine keeps its own, and the settings say so.
        if (reset_on_chosen_model() != RESULT_OK) settings.model = before;
    }
    // Asked of the core after a possible model change, so it compares with the RAM the machine has
    // now. An equal size skips the call, and with it the reset that a new RAM size brings.
    if (ram_size != int(core_ram_size() / 1024)) {
        settings.ram_size = ram_size;
        core_set_ram_size(ram_size);
    }
    change_cpu_clock(settings.psp_cpu_clock);
}

// PASS hands every other button back to the page runner. APPLY follows a reset, and as
// reset_settings has refilled the copy, what gets applied is the defaults.
PageStep settings_reset_buttons(uint32_t word) {
    if (!(word & BUTTON_RTRIGGER)) return PageStep::PASS;
    reset_settings();
    return PageStep::APPLY;
}

void settings_menu() {
    // Waits until the button that opened the page is up, so it is not taken as a press on the
    // first row.
    wait_buttons_released();
    // Each opening starts from the live values; only the cursor is kept from the last time.
    settings_edit_fill();
    page_run(page);
}
