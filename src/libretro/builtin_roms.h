// SPDX-License-Identifier: GPL-2.0-or-later
// The CPC's ROMs built into the core, copies of the project's roms/: a RetroArch whose system
// directory has none of them still starts the CPC.
#pragma once
#include "machine/machine_config.h"

// The four ROMs by their file names (cpc464.rom, cpc664.rom, cpc6128.rom, amsdos.rom).
extern const BuiltinRom builtin_roms[];
extern const int builtin_rom_count;

// Whether the core holds a ROM of that file name.
bool is_builtin_rom(const char *name);
