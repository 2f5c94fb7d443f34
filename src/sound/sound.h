// SPDX-License-Identifier: GPL-2.0-or-later
// Sound synthesis in step with the emulated CPU: level tables, sample timing, the synthesizer,
// and the samples handed out into a buffer of the caller's.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "machine/chips.h"
#include "sound/band_limited.h"

extern const int rate_table[5];       // samples per second, by the configuration's rate index
extern const int amplitude_table[16]; // the chip's amplitude steps on a 0..65535 scale

// The output levels, built by sound_levels from the fixed pans and the configuration's volume.
// They are kept beside the synthesis record, not in it: they are a function of the
// configuration, not of the emulated machine, so a machine state put back by copying plays at
// today's volume.
extern int pan_left[3], pan_right[3]; // A, B, C, 0..255
extern int32_t level_left[3][32];     // by channel and level index (2i and 2i+1: step i)
extern int32_t level_right[3][32];

// The synthesis in step with the emulated CPU: emulated values only.
struct SoundState {
    uint64_t tick_budget;      // ticks available for the next sample, 32.32
    uint32_t samples_per_tick; // 0.32: where a tick lies between two samples
    FilterState filter;        // the band-limited synthesis' steps on their way out
    HighPassState high_pass;   // the DC level taken out after them
};

// The machine's state is saved and restored by copying its records byte for byte (rewind
// too), so the synthesis holds plain values only: nothing a copy would have to duplicate.
static_assert(std::is_trivially_copyable_v<SoundState>);

extern SoundState &sound; // in the machine's record (core/machine_record.h)

// The sample timing, from the user's rate and the sound tick ratio (sound_timing): the host's,
// in the host record beside the machine's (core/machine_record.h), so a machine state put back
// plays at the rate chosen now.
struct SampleTiming {
    uint64_t sample_period;    // CPU cycles per sample, 32.32 fixed point
    uint64_t ticks_per_sample; // chip ticks per sample, 32.32
};
extern SampleTiming &sample_timing;

// Called from the synthesis when the buffer handed out is full; it may hand out the next one
// (sound_set_output) before the sample after runs.
using SoundFull = void (*)();

// Where the samples go: the caller's buffer, not the machine's, so a machine state put back
// leaves it alone and the samples go on into whatever buffer is handed out now.
struct SoundOutput {
    int16_t *frames = nullptr; // left, right, left, right, ... 16-bit signed
    uint32_t capacity = 0;     // frames the buffer holds
    uint32_t count = 0;        // frames written since it was handed out
    SoundFull full = nullptr;
};
extern SoundOutput sound_output;

// Runs the buffer's `full` when there is one.
void sound_output_full();
// Writes one frame into the buffer handed out; a full buffer (or none) drops it.
inline void sound_put_frame(int16_t left, int16_t right) {
    SoundOutput &output = sound_output;
    const uint32_t at = output.count;
    if (at >= output.capacity) return;
    int16_t *const out = output.frames + 2 * size_t(at);
    out[0] = left;
    out[1] = right;
    output.count = at + 1;
    if (at + 1 == output.capacity) sound_output_full();
}

// Hands out a buffer of `capacity` stereo frames; the samples are written from its start.
// When it is full, `full` runs; without one (or when it hands out nothing new) the samples
// that follow are dropped until the caller takes. A null buffer takes no sample.
void sound_set_output(int16_t *frames, uint32_t capacity, SoundFull full = nullptr);
// The frames written since the buffer was handed out or last taken; the next sample goes to
// the buffer's start again.
uint32_t sound_take();

// What the sample clock runs for every sample: synth_sample, or a test's own. It is the host's,
// not the machine's, so a machine state put back leaves it alone.
extern void (*sound_synth)();

// Pans, level tables, sample timing, generator reset, the band-limited synthesis settled in
// silence, synthesizer choice.
void sound_init();
// The pans and the level tables for the configuration's volume (0-100 %), which the chip's
// samples read from then on.
void sound_levels();
// sample_timing, and samples_per_tick and tick_budget, from the configuration's sound tick
// ratio and rate.
void sound_timing();
// The sample clock of the chip step: the instruction's cycles.
void sound_clock(int cycles);
// One sample frame from the ticks that fall into it, as the sound filter setting chooses: the
// averaging synthesis (SOUND_FILTER_EXACT) or the band-limited one.
void synth_sample();
// One sample frame of the averaging synthesis: the average of the ticks that fall into it.
void synth_stereo16();
