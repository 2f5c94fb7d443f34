// The AY-3-8912 sound generator: its registers as the CPU sees them through the PPI, the
// generator settings derived from them, and the generator tick that the synthesis runs at
// the chip's rate.
#pragma once
#include <cstdint>

#include "machine/chips.h"

struct PsgState {
    uint64_t cycle_accumulator; // CPU cycles since the last sample, 32.32 fixed point
    uint8_t control;            // control lines as last written through the PPI (BDIR, BC1)
    uint8_t register_select;
    uint8_t psg_registers[16];
    int32_t envelope_step;    // 0-31; -1 or 32 between a shape write and the first step
    uint8_t envelope_running; // shapes 10 and 14: the current direction (see psg.cpp)
    void (*synth)();
};

extern PsgState psg;

// Generator state beside the record. The snapshot code reads envelope_step and
// envelope_running from `psg`; everything here is rebuilt by psg_write and psg_reset, and
// is current after psg_write, psg_tick and psg_sync.
extern uint16_t tone_counter[3];
extern uint8_t tone_output[3];
extern uint16_t noise_counter;
extern uint32_t noise_shift; // 17 bits; bit 16 is the noise output
extern uint32_t envelope_counter;
extern void (*envelope_stepper)();
extern uint8_t tone_on[3];     // R7 bits 0-2 clear
extern uint8_t noise_on[3];    // R7 bits 3-5 clear
extern uint8_t fixed_level[3]; // amplitude register bit 4 clear

// What the last psg_tick decided: the level index 0-31 of each channel (meaningful only
// for the channels whose bit is set in psg_tick's result).
extern uint8_t tick_level[3];

// Stores a register with its mask and derives the generator settings; registers 14 and up
// are not stored.
void psg_write(int reg, uint8_t value);
// Generator counters and outputs to their start values; registers and derived flags stay.
void psg_reset();
// One generator tick. Returns the channels that sound (bit 0 A, bit 1 B, bit 2 C); their
// level indices are in tick_level.
unsigned psg_tick();
// `ticks` generator ticks as psg_tick runs them, adding each tick's levels of the sounding
// channels (level_left/level_right of the synthesis) to *left and *right: the synthesis
// path, which works on whole spans of ticks instead of single ones.
void psg_run_ticks(uint32_t ticks, uint32_t *left, uint32_t *right);
// One sample: the average of the levels over `ticks` ticks (integer division), as the
// synthesis stores it. False when there is no tick to average.
bool psg_sample(uint32_t ticks, uint32_t *left, uint32_t *right);
// Brings the counters and outputs above up to date: psg_run_ticks may leave them behind
// while nothing audible changes. The envelope's step and direction are always current.
void psg_sync();
