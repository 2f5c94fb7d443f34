// The uPD765 floppy disk controller.
#pragma once
#include <cstdint>

// The controller's byte timer, advanced by the instruction's cycles.
void fdc_tick(int cycles);
// Cleared state: command phase, ready changes of both drives pending.
void fdc_reset();
uint8_t fdc_read_status();
uint8_t fdc_read_data();
void fdc_write_data(uint8_t value);
void fdc_motor(uint8_t value);
