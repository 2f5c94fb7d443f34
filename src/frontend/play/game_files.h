// SPDX-License-Identifier: GPL-2.0-or-later
// Loading a game and the files that belong to it: a snapshot or a disk image picked by the
// user, renaming the current game after it and bringing in the game's own keyboard, joystick,
// cheat and settings files; and loading any picked file by its kind.
#pragma once

#include <cstddef>

#include "core/content.h"

// The machine's configuration built again from the settings and the paths, and what of it can
// change while the machine runs applied (machine_configure_live): after the settings changed.
void settings_take_effect();

// A settings file read, with the machine following it (settings_take_effect) and the
// handheld's CPU clock it names programmed: the reader leaves the clock in the record.
// settings_load's result.
int load_settings_file(const char *path);

// The files of the current game, one of each kind, named after game_name: the keyboard
// mapping "<kbd_dir>/<game>.kbd", the joystick "<home>/joy/<game>.joy", the cheats
// "<home>/cht/<game>.cht" and the settings "<home>/set/<game>.set".
enum GameFileKind {
    GAME_FILE_KEYBOARD,
    GAME_FILE_JOYSTICK,
    GAME_FILE_CHEATS,
    GAME_FILE_SETTINGS,
    GAME_FILE_KIND_COUNT
};

// The current game's file of the kind; false when the path does not fit (out is then empty).
bool game_file_path(int kind, char *out, size_t size);
// The same for the game named game.
bool game_file_path_of(int kind, const char *game, char *out, size_t size);
// Writes the current game's file of the kind: 0, or 1 when it cannot be written.
int game_file_save(int kind);
// Reads the current game's file of the kind when it exists. A missing cheat file empties the
// cheat table; the other kinds then keep what they have.
void game_file_load(int kind);

// The per-game files of game_name after a game was loaded, in their order: keyboard mapping,
// joystick, cheats, settings. Nothing of the game before stays: each kind starts from its
// defaults and reads the game's own file, or, where it has none, the file of the game
// "default". The settings' defaults are those the run started with (remember_start_settings).
void load_game_files();
// Keeps the settings as start-up left them (the defaults, the default game's file, the command
// line) as the settings' defaults of a game without files.
void remember_start_settings();

// Resets the CPC on the model the settings choose: the system ROM of that model is read first
// when the machine runs another one (a snapshot's), and kept when that ROM cannot be read.
// RESULT_OK, or the ROM's result code.
int reset_on_chosen_model();
// The reset of the menu and the hot key: with no disk in drive A the game is "default" again,
// with its files, and the CPC is reset on the model of the game's settings.
int game_reset();

// A snapshot file (plain, .snz, or inside a zip archive) as the new game: the snapshot
// loader's result code, or 1 when a zip archive holds no snapshot. On success the per-game
// files of the new game are loaded.
int load_snapshot_file(const char *path, bool from_zip);

// A disk image into drive 'A' or 'B' (plain, .dsz, or inside a zip archive): the result of
// the image loader, or 1 when a zip holds no disk image. After a disk in drive A is in, the
// per-game files of the new game are loaded, and when the load reset the CPC (the settings'
// "Reset on startup") it runs on the model of the new game's settings.
int load_disk_file(const char *path, char drive_letter, bool from_zip);

// A game's media opened through the core (core_open: a disk image into drive 'A' or 'B', a
// snapshot, what a zip holds of the purpose's kinds, a playlist) with what the front end does
// after it, as load_snapshot_file and load_disk_file do. The core's result; *opened, when
// given, tells what it was opened as.
int load_game_content(const char *path, char drive, int purpose, ContentLoader *opened = nullptr);

// Loads path as picked in the file requester for the purpose (a RequesterPurpose), by its
// kind: 1 loaded (or nothing to load), -1 failed, 0 for nullptr (nothing picked). drive ('A'
// or 'B') matters only for disk images.
int load_picked_file(int purpose, char drive, const char *path);
