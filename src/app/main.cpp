// SPDX-License-Identifier: GPL-2.0-or-later
// The program entry: the command line, the home and the assets, the console's registers, the
// machine, the file given, and then frame after frame for ever. Every ending goes through the
// process exit and its handler.
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/home.h"
#include "app/program_args.h"
#include "app/startup.h"
#include "frontend/input/input.h"
#include "frontend/pages/frame_loop.h"
#include "frontend/pages/main_menu.h"
#include "frontend/pages/recent.h"
#include "frontend/play/game_files.h"
#include "frontend/play/pacing.h"
#include "frontend/play/rewind.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "core/content.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "video/renderer.h"

namespace {

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string working_directory() {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? cwd : "";
}

std::string absolute(const std::string &path, const std::string &cwd) {
    return path.empty() || path[0] == '/' ? path : cwd + "/" + path;
}

void list(const char *what, const std::vector<std::string> &places) {
    std::fprintf(stderr, "handcpc: %s looked for in:\n", what);
    for (const std::string &place : places)
        std::fprintf(stderr, "  %s\n", place.c_str());
}

// The assets found and the home entered (made first when new); exits with 1 saying where it
// looked when either is missing.
std::string enter_home() {
#ifdef HANDCPC_CONSOLE
    // The handheld's launcher starts the program in its bundle, which is the home and holds
    // the assets.
    return ".";
#endif
    HomeSearchPlaces places;
    places.program_dir = program_directory();
    places.working_dir = working_directory();
    places.xdg_data_home = environment("XDG_DATA_HOME");
    places.user_home = environment("HOME");
#ifdef HANDCPC_BUILT_ASSETS
    if (places.program_dir == HANDCPC_BUILT_PROGRAM_DIR) places.built_assets = HANDCPC_BUILT_ASSETS;
#endif
    HomeSearch search;
    if (!find_home(places, &search)) {
        if (search.assets.empty()) {
            std::fprintf(stderr, "handcpc: the installation's assets (graphics/ with the keyboard "
                                 "skins, the interface images, help.txt) were not found.\n");
            list("They were", search.tried_assets);
        }
        if (search.home.empty()) {
            std::fprintf(stderr, "handcpc: no home directory for the user's files: neither "
                                 "XDG_DATA_HOME nor HOME is set.\n");
            list("The home's folders (rom/, save/, set/) were", search.tried_homes);
        }
        std::exit(1);
    }
    std::string error;
    if (search.home_is_new || search.home != places.working_dir) {
        if (!make_home(search.home, &error)) {
            std::fprintf(stderr, "handcpc: cannot make the home directory %s: %s\n",
                         search.home.c_str(), error.c_str());
            std::exit(1);
        }
        if (search.home_is_new)
            std::fprintf(stderr,
                         "handcpc: made the home directory %s; your own CPC ROMs go into "
                         "its rom/ or the directory HANDCPC_ROMS names\n",
                         search.home.c_str());
    }
    if (chdir(search.home.c_str()) != 0) {
        std::fprintf(stderr, "handcpc: cannot enter the home directory %s\n", search.home.c_str());
        std::exit(1);
    }
    // Assets in the home itself keep today's relative paths.
    return search.assets == search.home ? "." : search.assets;
}

#ifndef HANDCPC_CONSOLE
// The home's rom/ when it holds ROMs, else the directory HANDCPC_ROMS names, else the
// installation's own copies (rom/ beside its assets first); *tried gets the places looked at.
void choose_rom_dir(const std::string &assets, std::vector<std::string> *tried) {
    RomPlaces places;
    places.home_rom = working_directory() + "/rom";
    places.named = environment("HANDCPC_ROMS");
    if (assets != "." && !assets.empty()) places.installed.push_back(assets + "/rom");
    for (const std::string &dir : installed_rom_dirs(program_directory()))
        places.installed.push_back(dir);
    const std::string dir = choose_rom_dir(places, tried);
    // The home's own keep the relative path the messages have always named.
    if (dir != places.home_rom)
        std::snprintf(paths.rom_dir, sizeof paths.rom_dir, "%s", dir.c_str());
}
#endif

// A file given on the command line, opened as the menu would open it; the menu opens instead
// when it cannot be.
void open_file(const std::string &path) {
    char message[80];
    open_outside_file(path.c_str(), message, sizeof message);
}

// The window's first size: the picture of the view, times the scale.
void shape_window() {
    const bool whole = settings.cpc_screen_view == SCREEN_VIEW_WHOLE;
    platform_set_window_picture(whole ? WHOLE_PICTURE_WIDTH : UI_SCREEN_WIDTH,
                                whole ? WHOLE_PICTURE_HEIGHT : UI_SCREEN_HEIGHT);
    platform_set_display_scale(settings.window_scale);
}

} // namespace

int main(int argc, char **argv) {
    const ProgramArgs args = parse_program_args(argc - 1, argv + 1);
    switch (args.action) {
    case ProgramArgs::HELP: std::fputs(program_usage, stdout); return 0;
    case ProgramArgs::VERSION: std::printf("handcpc %s\n", HANDCPC_VERSION); return 0;
    case ProgramArgs::FAILED:
        std::fprintf(stderr, "handcpc: %s\n%s", args.error.c_str(), program_usage);
        return 2;
    case ProgramArgs::RUN: break;
    }
    const std::string file = absolute(args.file, working_directory());
    if (!file.empty() && access(file.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "handcpc: cannot read %s\n", file.c_str());
        return 2;
    }
#ifndef HANDCPC_CONSOLE
    screen_view_default = SCREEN_VIEW_WHOLE;
#endif
    const std::string assets = enter_home();

    hw_open();
    startup_register_exit_handler();
    // The window opens with the defaults and the options, and is shaped again should the
    // settings file ask for another size.
    config_set_defaults();
    if (args.view >= 0) settings.cpc_screen_view = args.view;
    if (args.scale > 0) settings.window_scale = args.scale;
    shape_window();
    const StoredSettings opened = settings;
    platform_set_fullscreen(args.fullscreen);
    platform_set_picture_filter(args.smooth, args.integer);
    startup_prepare(assets.c_str());
    // After the display's start-up, which may put handlers of its own in their place. A
    // signal ends the program as the window's close does, with 0.
    platform_catch_quit_signals([](int) { ui_quit(0); });
    if (args.model >= 0) settings.model = args.model;
    if (args.view >= 0) settings.cpc_screen_view = args.view;
    if (args.scale > 0) settings.window_scale = args.scale;
    if (settings.cpc_screen_view != opened.cpc_screen_view ||
        settings.window_scale != opened.window_scale) {
        shape_window();
        if (!platform_display_open(UI_SCREEN_WIDTH, UI_SCREEN_HEIGHT)) {
            std::fprintf(stderr, "handcpc: the window could not be opened again: %s\n",
                         platform_error());
            return 1;
        }
    }
#ifdef HANDCPC_CONSOLE
    // The handheld's ROMs are in its bundle's rom/, and the machine's message says so.
    if (startup_machine() != 0) return 1;
#else
    std::vector<std::string> rom_places;
    choose_rom_dir(assets, &rom_places);
    if (startup_machine() != 0) {
        list("The CPC ROMs were", rom_places);
        if (environment("HANDCPC_ROMS").empty())
            std::fprintf(stderr, "handcpc: HANDCPC_ROMS may name their directory\n");
        return 1;
    }
#endif
    rewind_start();
    if (!file.empty()) open_file(file);
    run_frames();
}
