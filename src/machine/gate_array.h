// SPDX-License-Identifier: GPL-2.0-or-later
// The Gate Array: the pen, ink, mode and memory registers the processor writes through its
// port, the display colour word of each pen, and its timing: the screen mode taking effect
// at the end of a horizontal sync and the line counter that paces the processor's interrupt.
//
// Emulated: the four port functions (pen and border select, ink, mode with the ROM enables
// and the interrupt reset, the 6128's RAM configurations and banks up to 512 KB of expansion),
// the 52-line interrupt counter with its resynchronisation two lines into each vertical sync
// and the acknowledge clearing its top bit, modes 0-3 (3 as the Gate Array decodes it). Not
// emulated here: the CPC Plus's additions (machine/asic.h), and the exact moment within a
// character at which an ink change shows (it shows from the next character on).
#pragma once
#include <cstdint>
#include <type_traits>

struct GateArrayState {
    uint8_t rom_config;       // last function-2 value: mode, ROM disables, interrupt reset
    uint8_t ram_bank;         // expansion bank whose blocks RAM configurations 2 and 4-7 show
    uint8_t ram_config;       // last function-3 value
    uint8_t upper_rom_number; // last value written to the ROM select port
    int32_t requested_mode;
    int32_t screen_mode;
    uint8_t pen;
    uint8_t inks[17];
    uint32_t pens_inked; // bit p: pen p's ink was written since the reset (else it shows 0)
    uint8_t line_counter;
    uint8_t irq_delay;
};
// The machine's state is saved and restored by copying its records.
static_assert(std::is_trivially_copyable_v<GateArrayState>);

extern GateArrayState &gate_array; // in the machine's record (core/machine_record.h)

// The display colour word of each pen (its pixel in both halves): derived from the pen's ink
// and colour_words, so not part of the machine's record but of the host record beside it
// (core/machine_record.h); gate_array_recolour rebuilds it after the colours or the inks were
// replaced.
using PenColours = uint32_t[17];
extern PenColours &pen_colours;
void gate_array_recolour();

// The display colour word of each hardware colour, built by the video palette for the pixel
// format of the render target; a pen's colour word is taken from here when its ink is set.
extern uint32_t colour_words[32];

// A write to the Gate Array's port (functions 0-3: pen, ink, mode and ROMs, RAM).
void gate_array_write(uint8_t value);
// The end of a horizontal sync: a requested mode takes effect, and the line counter moves on
// and may raise the interrupt.
void gate_array_hsync_end();
// A vertical sync begins: the interrupt comes two horizontal syncs later.
void gate_array_vsync_start();
