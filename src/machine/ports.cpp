// I/O port decoding: the CPC selects its devices by single address lines, so one access can
// reach several of them. Also the 8255 PPI, through which the CPU talks to the sound chip
// and reads the keyboard.
#include "machine/ports.h"

#include "machine/config.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "media/fdc.h"
#include "sound/psg.h"
#include "video/crtc.h"
#include "video/palette.h"

PpiState ppi;
uint8_t keyboard_matrix[16];

namespace {

enum : uint8_t {
    PSG_INACTIVE = 0x00,
    PSG_READ = 0x40,
    PSG_WRITE = 0x80,
    PSG_LATCH = 0xC0,
};

// The sound chip function selected by its control lines (BDIR, BC1), with data from port A.
void psg_function(uint8_t data) {
    switch (psg.control & 0xC0) {
    case PSG_LATCH: psg.register_select = data; break;
    case PSG_WRITE:
        if (psg.register_select < 16) psg_write(psg.register_select, data);
        break;
    default: break;
    }
}

// What a port C value drives: the keyboard row (lower half) and the PSG lines (upper half).
void port_c_outputs() {
    if (!(ppi.control & 0x01)) config.keyboard_row = ppi.port_c;
    if (!(ppi.control & 0x08)) {
        psg.control = ppi.port_c;
        psg_function(ppi.port_a);
    }
}

uint8_t psg_read() {
    uint8_t reg = psg.register_select;
    const uint8_t *r = psg.psg_registers;
    if (reg == 14) {
        uint8_t row = keyboard_matrix[config.keyboard_row & 0x0F];
        return (r[7] & 0x40) ? row & r[14] : row;
    }
    if (reg == 15) return (r[7] & 0x80) ? r[15] : ppi.port_a;
    return r[reg];
}

void gate_array_write(uint8_t value) {
    switch (value >> 6) {
    case 0: gate_array.pen = (value & 0x10) ? 16 : (value & 0x0F); break;
    case 1:
        gate_array.inks[gate_array.pen] = value & 0x1F;
        gate_array.palette[gate_array.pen] = colour_words[value & 0x1F];
        break;
    case 2:
        gate_array.requested_mode = value & 3;
        gate_array.rom_config = value;
        update_memory_map();
        if (value & 0x10) {
            gate_array.line_counter = 0;
            z80.irq_pending = 0;
        }
        break;
    case 3:
        gate_array.ram_config = value;
        update_memory_map();
        break;
    }
}

} // namespace

void port_out(uint16_t port, uint8_t value) {
    const uint8_t h = port >> 8;
    const uint8_t l = port & 0xFF;
    if ((h & 0xC0) == 0x40) gate_array_write(value);
    if (!(h & 0x40)) {
        switch (h & 3) {
        case 0: crtc_select(value); break;
        case 1: crtc_write(value); break;
        default: break;
        }
    }
    if (!(h & 0x20)) {
        gate_array.upper_rom_number = value;
        upper_rom = rom_slots[value] ? rom_slots[value] : basic_rom;
        if (!(gate_array.rom_config & 0x08)) read_page[3] = upper_rom;
    }
    if (!(h & 0x08)) {
        switch (h & 3) {
        case 0:
            ppi.port_a = value;
            if (!(ppi.control & 0x10)) psg_function(value);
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
        case 0:
            if ((ppi.control & 0x10) && (psg.control & 0xC0) == PSG_READ &&
                psg.register_select < 16)
                return psg_read();
            return ppi.port_a;
        case 1:
            if (ppi.control & 0x02) return 0x5E | (crtc_vsync_active() ? 1 : 0);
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
