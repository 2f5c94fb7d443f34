// The AY-3-8912 sound generator.
#pragma once
#include <cstdint>

struct PsgState {
    uint64_t cycle_accumulator; // CPU cycles since the last sample, 32.32 fixed point
    uint8_t control;            // control lines as last written through the PPI (BDIR, BC1)
    uint8_t register_select;
    uint8_t psg_registers[16];
    int32_t envelope_step;
    uint8_t envelope_running;
    void (*synth)();
};

extern PsgState psg;

void psg_write(int reg, uint8_t value);
void psg_reset();
