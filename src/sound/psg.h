// SPDX-License-Identifier: GPL-2.0-or-later
// The AY-3-8912 sound generator: its registers as the CPU sees them through the PPI, the
// generator settings derived from them, and the generator tick that the synthesis runs at the
// chip's rate.
//
// On the CPC the chip hangs off the PPI: port A of the PPI is its data bus, two lines of port C
// its BDIR and BC1 (BC2 is tied high), so a byte is latched as the register number, written, or
// read back, and nothing else happens. Its own I/O port A is wired to the keyboard: reading
// register 14 gives the row of the keyboard matrix (joysticks included) that the lower half of
// the PPI's port C selects.
//
// Emulated: the fourteen sound registers with their masks; three square-wave tones of 12-bit
// period, the 17-bit noise generator with its 5-bit period (a period of 0 counts as 1, as for
// the envelope), the mixer of R7, fixed amplitudes and the envelope with all sixteen shapes,
// continuing or holding, the envelope restarted by every write of R13; the chip's sixteen
// logarithmic output steps. The generators tick at one eighth of the 1 MHz chip clock (125 kHz,
// in step with the emulated CPU); the synthesis makes samples of the levels of the ticks (their
// average, or band-limited steps), mixed to stereo as the CPC's socket has it (A left, B in the
// middle, C right).
//
// Not emulated: the I/O ports as outputs. R7's direction bits are not stored and registers 14
// and 15 are not written, so port A always reads the keyboard; the 8912 has no port B pins, and
// a read of R15 gives back what the PPI's port A holds. A tone too high to hear (period below 5)
// at a fixed amplitude is taken as a steady level instead of its average. The analogue side is
// left out too: the output filtering and the way the three channels load one another where they
// are tied together, the internal speaker's mono mix and its amplifier, and the chip's reset
// line (a machine reset restarts the generators and keeps the registers).
#pragma once
#include <cstdint>
#include <type_traits>

#include "machine/chips.h"

// The whole chip. The start values are those of all-zero registers after a reset, so a
// chip that has never been written is consistent.
struct PsgState {
    uint64_t cycle_accumulator; // CPU cycles since the last sample, 32.32 fixed point
    uint8_t control;            // control lines as last written through the PPI (BDIR, BC1)
    uint8_t register_select;
    uint8_t psg_registers[16];
    int32_t envelope_step;    // 0-31; -1 or 32 between a shape write and the first step
    uint8_t envelope_running; // shapes 10 and 14: the current direction (see psg.cpp)

    // Quiet stretches (see psg.cpp), next to the fields every sample reads.
    uint32_t pending_ticks; // ticks run in a quiet stretch, not yet applied to the counters
    uint32_t quiet_ticks;   // ticks that may still pass before anything the output hears changes
    uint32_t quiet_left, quiet_right; // the levels summed over the channels during the stretch
                                      // (side by side: they are compared as one pair)

    // The generators. The counters and outputs are current after psg_write, psg_tick and
    // psg_sync; psg_run_ticks may leave them behind while nothing audible changes.
    uint16_t tone_counter[3];
    uint8_t tone_output[3];
    uint16_t noise_counter;
    uint32_t noise_shift = 0xFFFF; // 17 bits; bit 16 is the noise output
    uint32_t envelope_counter;
    // A shape that has come to its held end: its step would change nothing until the next
    // shape write, so the tick does not run it. The step function of the current shape is
    // not kept: it is envelope_shapes[R13], taken at the step.
    bool envelope_held;

    // Settings derived at register-write time so that a tick only counts and compares.
    uint8_t tone_on[3] = {1, 1, 1};     // R7 bits 0-2 clear
    uint8_t noise_on[3] = {1, 1, 1};    // R7 bits 3-5 clear
    uint8_t fixed_level[3] = {1, 1, 1}; // amplitude register bit 4 clear
    uint8_t fixed_index[3] = {1, 1, 1}; // level index of a fixed amplitude
    uint16_t tone_period[3];
    uint16_t noise_limit; // twice R6: the noise shifts when its counter reaches it
    uint32_t envelope_period;
    // Channels that count as high whatever their square wave does: tone disabled, or a
    // fixed level with a tone too high to hear. Bit 0 A, bit 1 B, bit 2 C.
    uint8_t tone_forced = 7;
    uint8_t noise_forced; // channels whose noise is disabled

    // What the last psg_tick decided: the level index 0-31 of each channel (meaningful
    // only for the channels whose bit is set in psg_tick's result).
    uint8_t tick_level[3];
};

// The machine's state is saved and restored by copying its records byte for byte (rewind
// too), so the chip holds plain values only: nothing a copy would have to duplicate or fix.
static_assert(std::is_trivially_copyable_v<PsgState>);

extern PsgState &psg; // in the machine's record (core/machine_record.h)

// Stores a register with its mask and derives the generator settings; registers 14 and up
// are not stored.
void psg_write(int reg, uint8_t value);
// Generator counters and outputs to their start values; registers and derived flags stay.
void psg_reset();
// Whether a loaded record holds what the chip could: its held flag 0 or 1, the envelope's
// step within its 32 levels (or just outside them, between a shape write and the first
// step), the fixed levels within the level tables, and a quiet stretch no longer than the
// chip plans one.
bool psg_record_valid(const PsgState &state);
// One generator tick. Returns the channels that sound (bit 0 A, bit 1 B, bit 2 C); their
// level indices are in psg.tick_level.
unsigned psg_tick();
// `ticks` generator ticks as psg_tick runs them, adding each tick's levels of the sounding
// channels (level_left/level_right of the synthesis) to *left and *right: the synthesis
// path, which works on whole spans of ticks instead of single ones.
void psg_run_ticks(uint32_t ticks, uint32_t *left, uint32_t *right);
// One sample: the average of the levels over `ticks` ticks (integer division), as the
// synthesis stores it. False when there is no tick to average.
bool psg_sample(uint32_t ticks, uint32_t *left, uint32_t *right);
// The most ticks psg_levels takes at once.
constexpr uint32_t PSG_LEVELS_MAX = 16;
// The output level at each of `ticks` ticks (1..PSG_LEVELS_MAX), the sum of the sounding
// channels' levels as psg_run_ticks adds them: the band-limited synthesis, which needs to know
// at which tick the level changes. True when it is the same at every tick, and then in left[0]
// and right[0] only; otherwise left[j] and right[j] hold it for tick j + 1.
bool psg_levels(uint32_t ticks, uint32_t *left, uint32_t *right);
// Takes `ticks` ticks when they all fall into the quiet stretch: true, and each of them is at
// the levels psg.quiet_left and psg.quiet_right. False (nothing taken) when something audible
// changes among them: psg_levels then runs them.
inline bool psg_take_quiet(uint32_t ticks) {
    if (ticks > psg.quiet_ticks) return false;
    psg.quiet_ticks -= ticks;
    psg.pending_ticks += ticks;
    return true;
}
// Brings the counters and outputs up to date: psg_run_ticks may leave them behind while
// nothing audible changes. The envelope's step and direction are always current.
void psg_sync();
