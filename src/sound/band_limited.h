// Band-limited synthesis: every change of the mixed output level enters the sample stream as a
// step whose spectrum ends below the output's Nyquist frequency, so the square waves' harmonics
// above it are left out instead of folding back into the audible band as tones that are not in
// the music. The step is a windowed sinc (Kaiser window) integrated into a step table, one row
// per position of the step inside a sample; adding a row per level change makes the cost follow
// the number of changes, not the chip's tick rate. Between the changes the output is the same
// level as the averaging synthesis gives, to the bit, and silence is exact silence. There is no
// high pass: the output keeps its DC level as the averaging synthesis does.
#pragma once
#include <cstdint>
#include <type_traits>

constexpr int FILTER_TAPS = 32;       // samples over which one step is spread
constexpr int FILTER_PHASES = 256;    // positions of a step inside a sample
constexpr int FILTER_SCALE_BITS = 14; // each row of the step table adds up to 1 << this

// What the band-limited synthesis carries from one sample to the next, left and right. The
// steps entered so far add up to `level`: what the samples have already heard is in `heard`,
// the rest is still pending, so heard + the pending taps = level << FILTER_SCALE_BITS (modulo
// 2^32: the sums wrap as unsigned values, which keeps that true whatever a loaded record holds).
struct FilterState {
    uint32_t heard[2];
    uint32_t pending[2][FILTER_TAPS]; // by slot; slot `position` is the next sample's
    int32_t level[2];                 // the level after the last step
    uint8_t position;                 // taken modulo FILTER_TAPS
    uint8_t busy;                     // samples until every pending tap is heard; 0: none is
};
static_assert(std::is_trivially_copyable_v<FilterState>);

// One sample frame of the band-limited synthesis from the ticks that fall into it.
void synth_band_limited();
// The step table; built once, on the first call.
void filter_build_table();
