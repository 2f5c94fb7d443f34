// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up: the defaults, the display, the default game's files, the lookup tables, the
// colours, the audio device, the ROMs and the reset, in the order the machine needs them.
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "app/home.h"
#include "core/core.h"
#include "frontend/play/audio_out.h"
#include "core/disk_writeback.h"
#include "frontend/pages/explorer_screen.h"
#include "frontend/input/input.h"
#include "frontend/input/pad_map.h"
#include "frontend/play/game_files.h"
#include "frontend/play/joy_file.h"
#include "frontend/play/kbd_file.h"
#include "frontend/play/save_slots.h"
#include "frontend/ui/surface.h"
#include "frontend/input/vkbd.h"
#include "core/configure.h"
#include "media/cheat.h"
#include "media/disk.h"
#include "media/explorer.h"
#include "media/safe_file.h"
#include "media/settings.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "video/renderer.h"

namespace {

// The recovery folder for the disks' changes that cannot go back at exit: recover/ of the
// home, as a whole path so that the message says where.
void recover_folder(char *out, size_t size) {
    char cwd[PATH_SIZE];
    if (paths.home_dir[0] != '/' && getcwd(cwd, sizeof cwd) &&
        path_format(out, size, "%s/%s/recover", cwd, paths.home_dir))
        return;
    path_format(out, size, "%s/recover", paths.home_dir);
}

void exit_handler() {
    // What the CPC wrote to its disks, before the console lets go of the card. Changes that
    // cannot be written go to the recovery folder, and the process ends with a status that
    // says so: the handler can only give one by ending the process here, after the streams
    // are written out (handlers registered before this one do not run then).
    char recover[PATH_SIZE];
    recover_folder(recover, sizeof recover);
    const bool written = disk_writeback_at_exit(recover);
    hw_close();
    if (!written) {
        std::fflush(nullptr);
        _exit(EXIT_WRITEBACK_FAILED);
    }
}

// The leftovers of saves a kill or a power cut stopped: a slot's picture that its finished
// snapshot waits for is put in place, every other temporary of the program in the folders it
// writes is removed.
void clean_leftovers() {
    safe_note_start();
    slot_finish_interrupted_saves();
    safe_clean_leftovers(paths.home_dir);
    for (const std::string &folder : home_folders()) {
        char path[PATH_SIZE];
        if (path_format(path, sizeof path, "%s/%s", paths.home_dir, folder.c_str()))
            safe_clean_leftovers(path);
    }
    for (const char *dir : {paths.save_dir, paths.kbd_dir, paths.screenshot_dir})
        if (dir[0]) safe_clean_leftovers(dir);
}

// The folders the program writes into, made when the home lacks them: a save into a missing
// folder would fail. One that cannot be made (a read-only card) is reported by the save.
void create_home_folders() {
    for (const std::string &folder : home_folders()) {
        if (folder == "rom") continue; // the ROMs are the user's to bring
        char path[PATH_SIZE];
        if (path_format(path, sizeof path, "%s/%s", paths.home_dir, folder.c_str()))
            mkdir(path, 0755);
    }
}

} // namespace

void startup_register_exit_handler() {
    std::atexit(exit_handler);
}

void startup_prepare(const char *assets_dir) {
    config_set_defaults();
    if (assets_dir) std::snprintf(paths.assets_dir, sizeof paths.assets_dir, "%s", assets_dir);
    create_home_folders();
    clean_leftovers();
    screenshot_resume();
    set_cpu_clock(200);
    if (!ui_init()) {
        const char *why = platform_error();
        std::fprintf(stderr, "ui_init() failed: the display could not be opened%s%s. Aborting.\n",
                     why[0] ? ": " : "", why);
        std::exit(1);
    }
    vkbd_init();

    // The automatic start types its commands through the run-time input; a disk whose changes
    // cannot be written back stays in its drive (replace_unsaved_disk unset).
    CoreCallbacks callbacks;
    callbacks.type = [](void *, const char *text, int delay) { start_typing(text, delay); };
    callbacks.choose_file = [](void *) { return disk_explorer_screen(); };
    core_set_callbacks(callbacks);
    set_game_name("");
    run_table_load("./run.txt");
    settings_reset();
    change_cpu_clock(settings.psp_cpu_clock);
    joystick_reset();
    reset_key_maps();
    char path[PATH_SIZE];
    if (path_format(path, sizeof path, "./set/%s.set", game_name)) load_settings_file(path);
    // The settings may name another keyboard skin than the one the display started with.
    vkbd_load_skin();
    game_file_load(GAME_FILE_KEYBOARD);
    game_file_load(GAME_FILE_JOYSTICK);
    game_file_load(GAME_FILE_CHEATS);
    pad_map_load();
}

int startup_machine() {
    // The settings as start-up and the command line left them: a game without files gets them.
    remember_start_settings();
    core_build_tables();
    if (input_init() != 0) {
        std::fprintf(stderr, "input_init() failed. Aborting.\n");
        std::exit(1);
    }
    renderer_init_geometry();
    core_start_screen_mode();
    // The audio device's start builds the sound's levels from the configuration.
    machine_config = machine_config_from_settings(settings, paths);
    if (audio_init() != 0) {
        std::fprintf(stderr, "audio_init() failed. Disabling sound.\n");
        settings.sound_enabled = false;
    }
    int result = core_configure(core_config_from_settings());
    if (result != RESULT_OK) return result;
    dsk_release(drive_a);
    if (settings.sound_enabled) audio_resume();
    ui_clear_both_buffers();
    return RESULT_OK;
}
