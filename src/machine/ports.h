// The CPC's I/O port decoding, the 8255 PPI and the keyboard matrix.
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

void port_out(uint16_t port, uint8_t value);
uint8_t port_in(uint16_t port);
