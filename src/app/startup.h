// SPDX-License-Identifier: GPL-2.0-or-later
// Start-up of the emulator, shared by the program and the command-line runner: defaults,
// display, the default game's files, tables, audio, ROMs and reset.
#pragma once

// Steps before the machine is shaped: defaults and directories (the installation's assets in
// assets_dir when given, else the working directory), the display, the files of the game
// "default". Settings read here may still be overridden before startup_machine.
void startup_prepare(const char *assets_dir = nullptr);

// The rest: tables, colours, render target, audio, ROMs and reset. Returns 0, or the
// non-zero result of machine_init (the program then ends with exit code 1).
int startup_machine();

// Ends the process through the exit handler, which puts the console back as it was.
void startup_register_exit_handler();
