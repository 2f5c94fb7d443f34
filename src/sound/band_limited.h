// SPDX-License-Identifier: GPL-2.0-or-later
// Band-limited synthesis: every change of the mixed output level enters the sample stream as a
// step whose spectrum ends below the output's Nyquist frequency, so the square waves' harmonics
// above it are left out instead of folding back into the audible band as tones that are not in
// the music. The step is a windowed sinc (Kaiser window) integrated into a step table, one row
// per position of the step inside a sample; adding a row per level change makes the cost follow
// the number of changes, not the chip's tick rate. Between the changes the output is the same
// level as the averaging synthesis gives, to the bit, and silence is exact silence.
//
// After the steps a high pass takes the DC level out, as the capacitor at the CPC's sound
// output does: the chip's levels are all positive, so a tone that starts or stops would
// otherwise move the output's mean by thousands of units at once, a click. Its corner lies
// at the sample rate / (2 pi 512), 13.7 Hz at 44.1 kHz, far below what is heard and below the
// lowest note the chip plays in earnest. A steady level falls back to exact 0 (a quarter of a
// second after the loudest step), and silence stays exact silence.
#pragma once
#include <cstdint>
#include <type_traits>

constexpr int FILTER_TAPS = 32;       // samples over which one step is spread (a power of 2)
constexpr int FILTER_PHASES = 256;    // positions of a step inside a sample
constexpr int FILTER_SCALE_BITS = 14; // the step table's unit: a whole step is 1 << this

// What the band-limited synthesis carries from one sample to the next. A sample is `level`
// (the level after the last step, left and right) plus what the steps still on their way add
// to it, their ripple: in `pending`, one slot per coming sample, slot `position` the next
// sample's, scaled by 1 << FILTER_SCALE_BITS. A slot holds both sides as one integer,
// left + right * 2^32 (modulo 2^64), so that one multiplication enters a step on both; the
// ripple of a side stays far within 31 bits, so the halves come apart again exactly. A step's
// ripple ends at 0, so once `busy` has counted down every slot is 0 and a sample is `level`.
struct FilterState {
    uint64_t pending[FILTER_TAPS];
    int32_t level[2];
    uint8_t position; // taken modulo FILTER_TAPS
    uint8_t busy;     // samples until every pending slot is heard; 0: none is
};
static_assert(std::is_trivially_copyable_v<FilterState>);

// The high pass after the steps: the level it was last given (left, right) and its output,
// scaled by 1 << HIGH_PASS_SCALE_BITS. `busy` is 0 once the output has settled at 0 with the
// input unchanged since: then a sample is 0 without any arithmetic.
constexpr int HIGH_PASS_SHIFT = 9;       // the pole at 1 - 2^-9
constexpr int HIGH_PASS_SCALE_BITS = 16; // the output's fraction bits
struct HighPassState {
    int64_t output[2];
    int32_t input[2];
    uint8_t busy;
    uint8_t unused[7];
};
static_assert(std::is_trivially_copyable_v<HighPassState>);
static_assert(std::has_unique_object_representations_v<HighPassState>);

// One sample frame of the band-limited synthesis from the ticks that fall into it.
void synth_band_limited();
// Up to `samples` sample frames as synth_band_limited makes them, while the output has settled
// at silence (no step on its way, the high pass at 0) and the chip stays quiet at the level it
// settled at: the count made, 0 when it has not settled.
uint32_t synth_band_limited_silence(uint32_t samples);
// The step table; built once, on the first call.
void filter_build_table();
