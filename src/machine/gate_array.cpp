// SPDX-License-Identifier: GPL-2.0-or-later
// The Gate Array's port functions and its timing: the mode latch and the interrupt every 52
// scan lines, resynchronised two lines into each vertical sync.
#include "machine/gate_array.h"

#include "machine/asic.h"
#include "machine/chips.h"
#include "machine/machine.h"
#include "machine/z80.h"

uint32_t colour_words[32];

void gate_array_write(uint8_t value) {
    GateArrayState &ga = gate_array;
    switch (value >> 6) {
    case 0: ga.pen = (value & 0x10) ? 16 : (value & 0x0F); break;
    case 1:
        ga.inks[ga.pen] = value & 0x1F;
        ga.pens_inked |= 1u << ga.pen;
        pen_colours[ga.pen] = colour_words[value & 0x1F];
        if (asic_present) asic_ink_written(ga.pen, value & 0x1F);
        break;
    case 2:
        // The Plus's second ROM mapping register, while the ASIC is unlocked.
        if ((value & 0x20) && asic.unlocked) {
            asic.rmr2 = value;
            update_memory_map();
            break;
        }
        ga.requested_mode = value & 3;
        ga.rom_config = value;
        update_memory_map();
        if (value & 0x10) {
            ga.line_counter = 0;
            z80.irq_pending = 0;
        }
        break;
    case 3:
        ga.ram_config = value;
        update_memory_map();
        break;
    }
}

void gate_array_hsync_end() {
    GateArrayState &ga = gate_array;
    ga.screen_mode = ga.requested_mode;
    ++ga.line_counter;
    if (ga.irq_delay != 0 && --ga.irq_delay == 0) {
        if (ga.line_counter >= 32) z80.irq_pending = 1;
        ga.line_counter = 0;
    } else if (ga.line_counter == 52) {
        z80.irq_pending = 1;
        ga.line_counter = 0;
    }
}

void gate_array_vsync_start() {
    gate_array.irq_delay = 2;
}

// The processor takes the interrupt: the counter forgets the lines it counted beyond 31, so
// that the next interrupt comes no sooner than 32 lines later.
void cpu_interrupt_acknowledged() {
    gate_array.line_counter &= uint8_t(~0x20);
    if (asic_present) asic_interrupt_acknowledged();
    crtc_forget_plan();
}

void gate_array_recolour() {
    // Ink numbers are 0-31 as the port writes them; the mask keeps any other value in the table.
    for (int p = 0; p < 17; ++p)
        pen_colours[p] =
            gate_array.pens_inked >> p & 1 ? colour_words[gate_array.inks[p] & 0x1F] : 0;
    if (asic_present) asic_recolour();
}
