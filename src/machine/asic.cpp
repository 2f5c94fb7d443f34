// SPDX-License-Identifier: GPL-2.0-or-later
// The CPC Plus's ASIC: its unlock sequence, the register page's writes, the 12-bit palette,
// the raster interrupt and the DMA channels that feed the sound chip.
#include "machine/asic.h"

#include <cstring>

#include "machine/chips.h"
#include "machine/gate_array.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/z80.h"

AsicColours asic_colours;
bool asic_present;

namespace {

constexpr uint8_t unlock_sequence[17] = {0xFF, 0x00, 0xFF, 0x77, 0xB3, 0x51, 0xA8, 0xD4, 0x62,
                                         0x39, 0x9C, 0x46, 0x2B, 0x15, 0x8A, 0xCD, 0xEE};

// Register page offsets (from &4000).
constexpr uint32_t PALETTE = 0x2400;
constexpr uint32_t PRI = 0x2800;
constexpr uint32_t IVR = 0x2805;
constexpr uint32_t DMA = 0x2C00;
constexpr uint32_t DCSR = 0x2C0F;
constexpr uint32_t ANALOGUE = 0x2808;
constexpr uint32_t SPRITES = 0x2000;
// The DMA status as the register page shows it: bit 3, never written by programs, marks it as
// the ASIC's own, so that any byte a program writes there differs from it and is taken.
constexpr uint8_t STATUS_MARK = 0x08;

// The 12-bit colour of a palette entry: the register page holds it as &GRB over two bytes,
// red and blue in the first (red in bits 7-4, blue in bits 3-0), green in the second's low
// nibble.
uint32_t entry_word(int entry) {
    const uint8_t rb = asic.ram[PALETTE + 2 * entry];
    const uint8_t g = asic.ram[PALETTE + 2 * entry + 1] & 0x0F;
    return colour_word_rgb((rb >> 4) * 17, g * 17, (rb & 0x0F) * 17);
}

} // namespace

// The 12-bit value nearest each of the 6128's 27 colours (levels 0, 7 and 15 of four bits),
// as the Gate Array's ink port writes them into the palette: &GRB.
uint16_t asic_ink_grb(int ink) {
    // The hardware colours as red, green, blue in thirds (0, 1, 2).
    static constexpr uint8_t thirds[32][3] = {
        {1, 1, 1}, {1, 1, 1}, {0, 2, 1}, {2, 2, 1}, {0, 0, 1}, {2, 0, 1}, {0, 1, 1}, {2, 1, 1},
        {2, 0, 1}, {2, 2, 1}, {2, 2, 0}, {2, 2, 2}, {2, 0, 0}, {2, 0, 2}, {2, 1, 0}, {2, 1, 2},
        {0, 0, 1}, {0, 2, 1}, {0, 2, 0}, {0, 2, 2}, {0, 0, 0}, {0, 0, 2}, {0, 1, 0}, {0, 1, 2},
        {1, 0, 1}, {1, 2, 1}, {1, 2, 0}, {1, 2, 2}, {1, 0, 0}, {1, 0, 2}, {1, 1, 0}, {1, 1, 2},
    };
    static constexpr uint8_t level[3] = {0, 7, 15};
    const uint8_t *t = thirds[ink & 31];
    return uint16_t(level[t[1]] << 8 | level[t[0]] << 4 | level[t[2]]);
}

namespace {

void raise_interrupt() {
    z80.irq_pending = 1;
    cpu_interrupt_bus = asic_interrupt_vector();
}

// The Gate Array's counter or the programmed line: the raster interrupt.
void raise_raster_interrupt() {
    asic.raster_irq = 1;
    raise_interrupt();
}

void show_status() {
    asic.ram[DCSR] = asic.taken_dma[15] = uint8_t(asic.dma_status | STATUS_MARK);
}

// One DMA channel's step at the end of a scan line: a pause counts down, else the channel
// runs one instruction (a word of the base RAM): LOAD, PAUSE, REPEAT, or the control word
// whose bits LOOP, INT and STOP (NOP: none of them) act together.
void dma_step(int n) {
    AsicDmaChannel &ch = asic.dma[n];
    if (ch.pause_lines) {
        --ch.pause_lines;
        return;
    }
    const uint32_t at = ch.address & 0xFFFEu;
    const uint16_t word = uint16_t(ram_buffer[at] | ram_buffer[at + 1] << 8);
    ch.address = uint16_t(at + 2);
    const uint16_t op = word >> 12;
    if ((op & 7) == 0) { // LOAD R,D
        psg_register_write((word >> 8) & 0x0F, uint8_t(word));
    } else if (op & 1) { // PAUSE n: the next instruction n times (prescaler + 1) lines on
        const uint32_t lines = uint32_t(word & 0x0FFF) * (asic.ram[DMA + 4 * n + 2] + 1u);
        ch.pause_lines = lines ? lines - 1 : 0;
    } else if (op & 2) { // REPEAT n
        ch.loop_count = word & 0x0FFF;
        ch.loop_start = ch.address;
    } else {
        if ((word & 0x0001) && ch.loop_count) { // LOOP
            --ch.loop_count;
            ch.address = ch.loop_start;
        }
        if (word & 0x0010) { // INT
            asic.dma_status = uint8_t(asic.dma_status | 0x40 >> n);
            raise_interrupt();
            show_status();
        }
        if (word & 0x0020) { // STOP
            asic.dma_status = uint8_t(asic.dma_status & ~(1u << n));
            show_status();
        }
    }
}

} // namespace

void asic_reset() {
    // The host's analogue sticks are input, not the chip's: they stay as given.
    const uint8_t given = asic.analogue_given;
    uint8_t values[8];
    std::memcpy(values, asic.analogue_values, sizeof values);
    std::memset(&asic, 0, sizeof asic);
    asic.analogue_given = given;
    std::memcpy(asic.analogue_values, values, sizeof values);
    asic_analogue_inputs();
    asic.ram[IVR] = asic.taken_control[5] = 1; // the 6128's interrupt: the bus reads &FF
    asic.ram[DCSR] = asic.taken_dma[15] = STATUS_MARK;
    asic_colours.active = asic_present ? 1 : 0;
    for (int e = 0; e < 32; ++e)
        asic_colours.words[e] = colour_word_rgb(0, 0, 0);
}

void asic_crtc_select(uint8_t value) {
    AsicState &a = asic;
    const uint8_t was = a.unlocked;
    if (a.unlock_step == 17) a.unlock_step = 0;
    if (value == unlock_sequence[a.unlock_step]) {
        if (++a.unlock_step == 17) a.unlocked = 1;
    } else {
        // A byte out of the sequence after its &FF &00 locks the ASIC; an &FF begins the
        // sequence again.
        if (a.unlock_step >= 2) a.unlocked = 0;
        a.unlock_step = value == 0xFF ? 1 : 0;
    }
    // Locked, the register page is gone (RMR2's lower ROM stays); unlocked, it comes back.
    if (a.unlocked != was) {
        update_memory_map();
        crtc_asic_lines(asic_lines_wanted());
    }
}

bool asic_lines_wanted() {
    const AsicState &a = asic;
    if (!asic_present) return false;
    if (a.unlocked || a.page_seen || (a.dma_status & 7)) return true;
    // The raster interrupt's line, the split's line, the soft scroll.
    if (a.ram[PRI] || a.ram[PRI + 1] || a.ram[PRI + 4]) return true;
    for (int s = 0; s < 16; ++s) {
        const uint8_t magnification = a.ram[SPRITES + 8 * s + 4];
        if ((magnification & 0x0C) && (magnification & 0x03)) return true;
    }
    return false;
}

void asic_take_writes() {
    AsicState &a = asic;
    for (uint32_t i = 0; i < 64; ++i)
        if (a.ram[PALETTE + i] != a.taken_palette[i])
            asic_register_write(uint16_t(0x4000 + PALETTE + i), a.ram[PALETTE + i]);
    for (uint32_t i = 0; i < 6; ++i)
        if (a.ram[PRI + i] != a.taken_control[i])
            asic_register_write(uint16_t(0x4000 + PRI + i), a.ram[PRI + i]);
    for (uint32_t i = 0; i < 16; ++i)
        if (a.ram[DMA + i] != a.taken_dma[i])
            asic_register_write(uint16_t(0x4000 + DMA + i), a.ram[DMA + i]);
}

void asic_register_write(uint16_t address, uint8_t value) {
    const uint32_t at = address & 0x3FFF;
    asic.ram[at] = value;
    if (at >= PALETTE && at < PALETTE + 64) asic.taken_palette[at - PALETTE] = value;
    if (at >= PRI && at < PRI + 6) asic.taken_control[at - PRI] = value;
    if (at >= DMA && at < DMA + 16) asic.taken_dma[at - DMA] = value;
    if (at >= PALETTE && at < PALETTE + 64) {
        const int entry = int(at - PALETTE) / 2;
        asic.pens_12bit |= 1u << entry;
        asic_colours.words[entry] = entry_word(entry);
        if (entry <= 16) pen_colours[entry] = asic_colours.words[entry];
    } else if (at == DCSR) {
        // Bits 0-2 start and stop the channels; a 1 written to an interrupt bit clears it.
        const uint8_t was = asic.dma_status;
        asic.dma_status = uint8_t((was & 0x70 & ~value) | (value & 0x07));
        asic.ram[DCSR] = asic.taken_dma[15] = uint8_t(asic.dma_status | STATUS_MARK);
        for (int n = 0; n < 3; ++n)
            if ((value >> n & 1) && !(was >> n & 1)) {
                AsicDmaChannel &ch = asic.dma[n];
                ch.address =
                    uint16_t((asic.ram[DMA + 4 * n] | asic.ram[DMA + 4 * n + 1] << 8) & 0xFFFE);
                ch.loop_count = 0;
                ch.pause_lines = 0;
            }
    } else if (at >= DMA && at < DMA + 12 && (at & 3) < 2) {
        // A new address takes effect at once on a running channel too.
        const int n = int(at - DMA) / 4;
        asic.dma[n].address =
            uint16_t((asic.ram[DMA + 4 * n] | asic.ram[DMA + 4 * n + 1] << 8) & 0xFFFE);
    }
    cpu_interrupt_bus = asic_interrupt_vector();
}

void asic_ink_written(int pen, int ink) {
    const uint16_t grb = asic_ink_grb(ink);
    asic.ram[PALETTE + 2 * pen] = uint8_t(grb & 0xFF);
    asic.ram[PALETTE + 2 * pen + 1] = uint8_t(grb >> 8);
    asic.pens_12bit &= ~(1u << pen);
    asic_colours.words[pen] = colour_words[ink & 31];
}

// A line begins: with the raster interrupt's line set, the interrupt comes there in place of
// the Gate Array's counter (kept at 0, its vertical sync's resynchronisation dropped); then
// the DMA channels take their step.
void asic_line_start() {
    // Only a mapped register page takes writes.
    if (asic.page_seen) {
        asic_take_writes();
        asic.page_seen = asic_register_page_on();
        // Locked with nothing left to do, the ASIC leaves the lines to the CRTC.
        if (!asic.unlocked && !asic_lines_wanted()) crtc_asic_lines(false);
    }
    if (asic.frame_line == 0) asic_analogue_inputs();
    const uint8_t pri = asic.ram[PRI];
    if (pri) {
        gate_array.line_counter = 0;
        gate_array.irq_delay = 0;
        if (asic.frame_line == pri) raise_raster_interrupt();
    }
    if (asic.dma_status & 7)
        for (int n = 0; n < 3; ++n)
            if (asic.dma_status >> n & 1) dma_step(n);
}

void asic_interrupt_acknowledged() {
    // The response reads the vector of what it takes, then that source is served.
    cpu_interrupt_bus = asic_interrupt_vector();
    asic.raster_irq = 0;
    // A DMA interrupt is cleared by the program through the status register.
    if (asic.dma_status & 0x70) z80.irq_pending = 1;
}

// The raster interrupt first, then the DMA channels 2, 1, 0 (vector bits 2-1: 0 channel 2,
// 1 channel 1, 2 channel 0, 3 raster).
uint8_t asic_interrupt_vector() {
    if (asic.ram[IVR] & 1) return 0xFF;
    const uint8_t base = asic.ram[IVR] & 0xF8;
    if (asic.raster_irq) return uint8_t(base | 6);
    for (int n = 2; n >= 0; --n)
        if (asic.dma_status & (0x40 >> n)) return uint8_t(base | (2 - n) * 2);
    return uint8_t(base | 6);
}

void asic_recolour() {
    for (int e = 0; e < 32; ++e) {
        const bool own = e > 16 || (asic.pens_12bit >> e & 1);
        asic_colours.words[e] = own ? entry_word(e) : pen_colours[e];
        if (own && e <= 16) pen_colours[e] = asic_colours.words[e];
    }
    asic_colours.active = asic_present ? 1 : 0;
}

void asic_state_written() {
    AsicState &a = asic;
    std::memcpy(a.taken_palette, a.ram + PALETTE, sizeof a.taken_palette);
    std::memcpy(a.taken_control, a.ram + PRI, sizeof a.taken_control);
    a.dma_status &= 0x77;
    show_status();
    std::memcpy(a.taken_dma, a.ram + DMA, sizeof a.taken_dma);
    if (a.unlock_step > 17) a.unlock_step = 0;
    a.unlocked = a.unlocked ? 1 : 0;
    for (AsicDmaChannel &ch : a.dma) {
        ch.address &= 0xFFFE;
        ch.loop_start &= 0xFFFE;
        ch.loop_count &= 0x0FFF;
    }
    update_memory_map();
    a.page_seen = asic_register_page_on() ? 1 : 0;
    gate_array_recolour();
    cpu_interrupt_bus = asic_interrupt_vector();
    // The lines as the state wants them; the frame's line count stays as it was written.
    const uint16_t frame_line = a.frame_line;
    crtc_asic_lines(asic_lines_wanted());
    a.frame_line = frame_line;
}

void asic_set_analogue(int channel, int value) {
    if (channel < 0 || channel > 7) return;
    const uint8_t bit = uint8_t(1u << channel);
    if (value < 0) {
        asic.analogue_given &= uint8_t(~bit);
        return;
    }
    asic.analogue_given |= bit;
    asic.analogue_values[channel] = uint8_t(value > 63 ? 63 : value);
}

// An axis the host does not give follows its digital joystick's row: the direction towards 0
// (left, up), the one towards 63 (right, down), or neither (or both) at the centre.
void asic_analogue_inputs() {
    for (int channel = 0; channel < 8; ++channel) {
        uint8_t value = 63;
        if (asic.analogue_given >> channel & 1) {
            value = asic.analogue_values[channel] & 63;
        } else if (channel < 4) {
            const uint8_t pressed = uint8_t(~keyboard_matrix[channel < 2 ? 9 : 6]);
            const bool y = channel & 1;
            const bool low = pressed & (y ? 0x01 : 0x04), high = pressed & (y ? 0x02 : 0x08);
            value = low == high ? 32 : low ? 0 : 63;
        }
        asic.ram[ANALOGUE + channel] = value;
    }
}
