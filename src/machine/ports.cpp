// SPDX-License-Identifier: GPL-2.0-or-later
// I/O port decoding: the CPC selects its devices by single address lines, so one access can
// reach several of them. Also the 8255 PPI, through which the CPU talks to the sound chip
// and reads the keyboard.
#include "machine/ports.h"

#include "machine/asic.h"
#include "machine/chips.h"
#include "machine/gate_array.h"
#include "machine/machine.h"
#include "machine/tape_deck.h"

namespace {

// What a port C value drives: the keyboard row (lower half) and the PSG lines (upper half).
// Inlined into both writes: out of line it costs the port write more than its body.
__attribute__((always_inline)) inline void port_c_outputs() {
    if (!(ppi.control & 0x01)) ppi.keyboard_row = ppi.port_c;
    if (!(ppi.control & 0x08)) psg_bus_control(ppi.port_c, ppi.port_a);
    // The cassette's motor and write level, out of line only when they may have changed.
    if ((ppi.port_c & 0x30) != tape_deck.port_c) tape_port_c(ppi.port_c, !(ppi.control & 0x08));
}

} // namespace

bool keyboard_read_in_frame = false;

void port_out(uint16_t port, uint8_t value) {
    crtc_forget_plan(); // a write may reach the CRTC or the Gate Array
    const uint8_t h = port >> 8;
    const uint8_t l = port & 0xFF;
    if ((h & 0xC0) == 0x40) gate_array_write(value);
    if (!(h & 0x40)) {
        switch (h & 3) {
        case 0:
            crtc_select(value);
            if (asic_present) asic_crtc_select(value); // the ASIC's unlock sequence
            break;
        case 1: crtc_write(value); break;
        default: break;
        }
    }
    if (!(h & 0x20)) select_upper_rom(value);
    if (!(h & 0x08)) {
        switch (h & 3) {
        case 0:
            ppi.port_a = value;
            if (!(ppi.control & 0x10)) psg_bus_data(value);
            break;
        case 1: ppi.port_b = value; break;
        case 2:
            ppi.port_c = value;
            port_c_outputs();
            break;
        case 3:
            if (value & 0x80) {
                ppi.control = value;
                ppi.port_a = ppi.port_b = ppi.port_c = 0;
                if (tape_deck.port_c) tape_port_c(0, !(value & 0x08));
            } else {
                uint8_t bit = 1u << ((value >> 1) & 7);
                ppi.port_c = (value & 1) ? (ppi.port_c | bit) : (ppi.port_c & ~bit);
                port_c_outputs();
            }
            break;
        }
    }
    if (h == 0xFA && !(l & 0x80)) {
        fdc_motor(value);
    } else if (h == 0xFB && !(l & 0x80)) {
        fdc_write_data(value);
    }
}

uint8_t port_in(uint16_t port) {
    const uint8_t h = port >> 8;
    const uint8_t l = port & 0xFF;
    if (!(h & 0x40)) return (h & 3) == 3 ? crtc_read() : 0xFF;
    if (!(h & 0x08)) {
        switch (h & 3) {
        case 0: {
            uint8_t value;
            if ((ppi.control & 0x10) && psg_bus_read(&value)) return value;
            return ppi.port_a;
        }
        case 1:
            if (ppi.control & 0x02)
                return uint8_t(0x5E | tape_read_bit() | (crtc_vsync_active() ? 1 : 0));
            return ppi.port_b;
        case 2: {
            if (!(ppi.control & 0x09)) return ppi.port_c;
            uint8_t value = ppi.port_c;
            if (ppi.control & 0x08) {
                uint8_t lines = value & 0xC0;
                if (lines == 0xC0) lines = 0x80;
                value = static_cast<uint8_t>((value & 0x0F) | 0x20 | lines);
            }
            if (!(ppi.control & 0x01)) value |= 0x0F;
            return value;
        }
        default: return 0xFF;
        }
    }
    if (h == 0xFB && !(l & 0x80)) return (l & 1) ? fdc_read_data() : fdc_read_status();
    return 0xFF;
}
