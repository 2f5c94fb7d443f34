// SPDX-License-Identifier: GPL-2.0-or-later
// The CPC's I/O port decoding, the 8255 PPI and the keyboard matrix.
//
// Decoded as the CPC's address lines select: the Gate Array (A15 low, A14 high), the CRTC
// (A14 low), the upper ROM select (A13 low), the PPI (A11 low), the disk controller and its
// motor (0xFB7F, 0xFA7E); one access may reach several. The PPI is emulated in mode 0 (ports A,
// B and C as inputs or outputs by its control word, the bit set and reset of port C), with
// port A to the sound chip, port B reading the vertical sync, the 50 Hz link, the
// manufacturer links and the cassette input (bit 7, machine/tape_deck.h), port C's keyboard
// row, the cassette motor (bit 4) and write level (bit 5) and the sound chip lines. Not
// emulated: PPI modes 1 and 2, the printer port.
#pragma once
#include <cstdint>
#include <type_traits>

struct PpiState {
    uint8_t control;
    uint8_t port_a;
    uint8_t port_b;
    uint8_t port_c;
    uint8_t keyboard_row; // the row port C selected last while its lower half was an output
};
static_assert(std::is_trivially_copyable_v<PpiState>); // saved and restored by copying

extern PpiState &ppi;                  // in the machine's record (core/machine_record.h)
extern uint8_t (&keyboard_matrix)[16]; // active low, rows 0-9 hold keys; in the record
// Whether the frame the machine ran last read a row of the keyboard matrix (through the sound
// chip's port A): the front ends hold a key pressed or let go until the program has read it,
// for the firmware does not scan the keyboard while it starts up, nor some programs while they
// load. The frame's own, cleared as each frame begins; not in the image.
extern bool keyboard_read_in_frame;

void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);
