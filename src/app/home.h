// SPDX-License-Identifier: GPL-2.0-or-later
// Where the program finds its installation's assets and keeps the user's files: the search,
// the home's folders made on first start, and the directory of the CPC ROMs.
#pragma once
#include <string>
#include <vector>

// The folders a home holds: the ROMs, the folders of the content kinds (disks, snapshots,
// settings, key maps, joysticks, cheats: core/content.h's table) and the program's own (save
// slots, comments, screenshots).
std::vector<std::string> home_folders();

// What the search was given: the program's own directory, the working directory and the
// environment's XDG_DATA_HOME and HOME (empty where unset).
struct HomeSearchPlaces {
    std::string program_dir;
    std::string working_dir;
    std::string xdg_data_home;
    std::string user_home;
    // The source tree's assets, for a program run from its build directory.
    std::string built_assets;
};

// What it found: the assets (a directory with the keyboard skins in graphics/) and the home,
// both absolute, and every place it looked at in order, for the messages.
struct HomeSearch {
    std::string assets;
    std::string home;
    bool home_is_new = false; // the home was not there yet: it is to be made
    std::vector<std::string> tried_assets;
    std::vector<std::string> tried_homes;
};

// The assets: the working directory when it has them (a prepared home, the console's
// bundle), the program's directory, ../share/handcpc beside it, the source tree's. The home:
// the working directory when it holds the home's folders (rom/, save/ and set/), else
// $XDG_DATA_HOME/handcpc, else $HOME/.local/share/handcpc. False when no assets or no place
// for a home were found (search->assets or ->home is then empty).
bool find_home(const HomeSearchPlaces &places, HomeSearch *search);

// Makes the home and any of its folders that are missing; false with *error when it cannot.
bool make_home(const std::string &home, std::string *error);

// Whether the directory holds a CPC ROM file (a name ending in .rom).
bool holds_roms(const std::string &dir);

// The directory of the running program (empty when it cannot be told).
std::string program_directory();

// Where the CPC ROMs may come from, in the order they are tried: the home's rom/, the
// directory HANDCPC_ROMS names (empty when unset), the installation's own copies.
struct RomPlaces {
    std::string home_rom;
    std::string named;
    std::vector<std::string> installed;
};

// The ROM directory: the home's rom/ when it holds ROMs; else the directory HANDCPC_ROMS names,
// as named (the user chose it: when it lacks a ROM, the start says so); else the first of the
// installation's copies that holds ROMs; else the home's rom/, whose missing ROM the start
// then names. *tried gets every place looked at, in order, for that message.
std::string choose_rom_dir(const RomPlaces &places, std::vector<std::string> *tried);

// The installation's own ROM folders for a program in program_dir: rom/ in its assets
// (../share/handcpc/rom beside it, or rom/ beside the program), and, for a program run from
// its build directory (and only then), the source tree's roms/.
std::vector<std::string> installed_rom_dirs(const std::string &program_dir);
