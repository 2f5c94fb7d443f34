// SPDX-License-Identifier: GPL-2.0-or-later
// The chips that the processor and the port decoder drive, each defined in a room of its own:
// the CRTC and the monitor in video, the sound chip in sound, the disk controller in media.
// The machine knows them only by these entries, so it depends on none of them; a test
// machine around the processor (tools/z80_harness) defines its own.
#pragma once
#include <cstdint>

// The processor runs ahead of the chips and brings them up to date now and then (the
// machine's catch-up, or a test machine's): chips_catch_up hands them the cycles (4 MHz, never
// 0) run since the last call; chips_next_event then says how many cycles the processor may run
// before the next call: up to the next moment at which a chip does something the processor
// notices without a port (an interrupt request, the monitor's frame end, a disk byte overdue),
// at least 1. It also sets cpu_write_sync for the memory the CRTC may read until then.
void chips_catch_up(uint32_t cycles);
uint32_t chips_next_event();

// The chips' steps of the machine's catch-up: the CRTC counts character times (microseconds,
// cycles / 4; it runs one even for 0), the sound chip's sample clock and the disk
// controller's byte timer take the cycles.
void crtc_step(int n);
void sound_clock(int cycles);
void fdc_tick(int cycles);
// What each chip plans: the CRTC the character times to its next event and the 16 KB blocks
// of the base RAM (bit n for block n) it may read in them and a few after; the sound chip and
// the disk controller the cycles to theirs (0xFFFFFFFF for none).
uint32_t crtc_next_event(uint32_t *blocks);
uint32_t sound_next_event();
uint32_t fdc_next_event();
// Whether the CRTC reads the byte at that video memory address (0-&FFFF of the base RAM) in the
// coming `chars` character times: false only where it surely does not.
bool crtc_reads_soon(uint32_t address, uint32_t chars);
// The CRTC keeps its plan between calls while only time passes; this drops it, for anything
// else that may have changed the CRTC, the Gate Array or the monitor.
void crtc_forget_plan();
// The Plus's ASIC acts at every line's start (a Plus whose ASIC has work) or not (the CPCs, and
// a Plus whose ASIC is locked with nothing to show or run). When it takes up its lines again,
// its count of the frame's lines comes from the CRTC's counters (crtc_frame_line), its picture
// has no line pending and its analogue inputs are read.
void crtc_asic_lines(bool on);
bool crtc_asic_lines_on();
// The scan lines since the CRTC's frame start, from its row and raster counters (0 on the line
// a frame begins; exact while R9 keeps its value through the frame).
uint16_t crtc_frame_line();

// The monitor's time since its frame began, in character times (microseconds): the cassette
// deck's clock, read when the deck plays (machine/tape_deck.h). The frames the monitor ended
// (a count that wraps) and the time the last one ended at, before its time began again at 0.
// The host's, not in the machine's image.
uint32_t monitor_time();
extern uint32_t monitor_frames, monitor_frame_chars;

// The CRTC's ports, and its vertical sync as PPI port B bit 0 shows it.
void crtc_select(uint8_t value);
void crtc_write(uint8_t value);
uint8_t crtc_read();
bool crtc_vsync_active();

// The sound chip on the PPI: its control lines (BDIR, BC1 in bits 7 and 6) as port C drives
// them, with the byte on port A; a byte on port A under the lines as they are; and what the
// chip puts on port A when the PPI reads it (false when it drives nothing).
void psg_bus_control(uint8_t lines, uint8_t data);
void psg_bus_data(uint8_t data);
bool psg_bus_read(uint8_t *value);

// The Plus's ASIC on the other chips: a sound register its DMA writes (the register, the
// value), and the picture's colour word of an 8-bit red, green and blue at the monitor's
// brightness.
void psg_register_write(int reg, uint8_t value);
uint32_t colour_word_rgb(int red, int green, int blue);

// The disk controller's ports.
uint8_t fdc_read_status();
uint8_t fdc_read_data();
void fdc_write_data(uint8_t value);
void fdc_motor(uint8_t value);

// Power-on state of each chip, for the machine's reset.
void crtc_reset();
void psg_reset();
void fdc_reset();
