// SPDX-License-Identifier: GPL-2.0-or-later
// What the machine is made of and how it shows and sounds: the configuration a front end builds
// from its own settings (the program's settings file, the runner's options, the libretro core's
// options) and hands to the core, which configures the machine with it. The chips read it; no
// chip reads a front end's settings.
#pragma once
#include <climits>
#include <cstdint>

// The models: the three CPCs, then the Plus range (the 464 Plus, the 6128 Plus and the GX4000
// console), whose ROMs come from a cartridge and whose ASIC adds sprites, the 4096-colour
// palette, raster interrupts and DMA sound.
enum : int {
    MODEL_464 = 0,
    MODEL_664 = 1,
    MODEL_6128 = 2,
    MODEL_464_PLUS = 3,
    MODEL_6128_PLUS = 4,
    MODEL_GX4000 = 5,
};
constexpr int MODEL_LAST = MODEL_GX4000;
inline bool model_is_plus(int model) {
    return model >= MODEL_464_PLUS && model <= MODEL_GX4000;
}
// The RAM each model comes with, in KB: 128 on the 6128 and the 6128 Plus, 64 on the others.
inline int model_ram_kb(int model) {
    return model == MODEL_6128 || model == MODEL_6128_PLUS ? 128 : 64;
}

// How the sound chip's levels become samples: each sample the average of the chip's ticks in
// it, or band-limited steps.
enum : int { SOUND_FILTER_EXACT = 0, SOUND_FILTER_BAND_LIMITED = 1 };

// What of the CPC's picture is shown: the handheld's 320x240 (the middle of a standard
// screen with a little of its border), or the whole screen a monitor shows, 384x272.
enum : int { SCREEN_VIEW_320X240 = 0, SCREEN_VIEW_WHOLE = 1 };

// Room for any path the system takes, so that a long name in a deep folder can still be used.
constexpr int PATH_SIZE = PATH_MAX;

// A ROM held in the program itself: the machine uses it when the ROM directory has no file
// of its name.
struct BuiltinRom {
    const char *name;
    const uint8_t *bytes;
    long size;
};

struct MachineConfig {
    // The hardware: the model whose system ROM runs, the RAM installed, where the ROMs are and
    // which expansion ROM each slot holds (a file name in rom_dir; empty where none).
    int model = MODEL_6128;
    int ram_kb = 128;
    char rom_dir[PATH_SIZE] = "./rom";
    char rom_files[16][PATH_SIZE] = {};
    // ROMs built into the program (the libretro core's own copies), looked up by file name
    // where rom_dir has none; none in the other front ends.
    const BuiltinRom *builtin_roms = nullptr;
    int builtin_rom_count = 0;
    // The cartridge a Plus model starts with (a .cpr file); empty for the system cartridge,
    // built from the 6128's ROMs in rom_dir. The plain CPCs ignore it.
    char cartridge[PATH_SIZE] = "";

    // The picture: the green monitor, the colours' brightness in tenths, whether the border
    // is drawn, which view, and the render mode (0 ultra, 1 fast, 2 normal).
    bool green = false;
    int intensity = 10;
    bool border = true;
    int screen_view = SCREEN_VIEW_320X240;
    int render_mode = 1;

    // The sound: made at all, the output rate's index, the chip's tick ratio (4: its own
    // pitch), the volume in percent and the filter.
    bool sound_enabled = true;
    int sound_rate_index = 2;
    int sound_tick_ratio = 4;
    int volume = 80;
    int sound_filter = SOUND_FILTER_BAND_LIMITED;

    // The disks: what the CPC writes goes back to the image's file; loading a disk into drive
    // A resets the machine first; what the automatic start does with a disk (0 manual, 1 the
    // explorer, 2 types the command, 3 types it and ENTER).
    bool disk_write_back = true;
    bool reset_on_disk_load = true;
    int disk_startup = 3;
    // The cassette deck: it plays by itself when the motor turns on; while it plays, the
    // front end runs the machine as fast as it can, silent ("Fast tape").
    bool tape_auto_play = true;
    bool tape_fast = false;
};

// The configuration the machine runs with: what src/core/configure.h last applied (or a
// test set directly). The chips read it; the snapshot load and set_ram_size keep its RAM size
// in step with the RAM they install.
extern MachineConfig machine_config;
