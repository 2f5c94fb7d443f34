// SPDX-License-Identifier: GPL-2.0-or-later
// Sound synthesis in step with the emulated CPU, and the samples written into the buffer the
// caller handed out.
#include "sound/sound.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "machine/machine_config.h"
#include "sound/psg.h"

const int rate_table[5] = {11025, 22050, 44100, 48000, 96000};
const int amplitude_table[16] = {0,     836,   1212,  1773,  2619,  3875,  5397,  8823,
                                 10392, 16706, 23339, 29292, 36969, 46421, 55195, 65535};
namespace {
constexpr int default_pan_left[3] = {255, 170, 13};
constexpr int default_pan_right[3] = {13, 170, 255};
} // namespace

int pan_left[3], pan_right[3];
int32_t level_left[3][32];
int32_t level_right[3][32];

SoundOutput sound_output;
void (*sound_synth)() = synth_sample;

namespace {

// The whole-cycle half of a 32.32 fixed-point value, in memory.
constexpr size_t WHOLE_HALF = std::endian::native == std::endian::little ? 4 : 0;
inline uint32_t whole_cycles(const uint64_t &value) {
    uint32_t whole;
    std::memcpy(&whole, reinterpret_cast<const char *>(&value) + WHOLE_HALF, 4);
    return whole;
}

} // namespace

void sound_set_output(int16_t *frames, uint32_t capacity, SoundFull full) {
    sound_output.frames = frames;
    sound_output.capacity = frames ? capacity : 0;
    sound_output.count = 0;
    sound_output.full = full;
}

uint32_t sound_take() {
    const uint32_t frames = sound_output.count;
    sound_output.count = 0;
    return frames;
}

void sound_levels() {
    for (int c = 0; c < 3; ++c) {
        pan_left[c] = default_pan_left[c];
        pan_right[c] = default_pan_right[c];
    }
    int total_left = pan_left[0] + pan_left[1] + pan_left[2];
    int total_right = pan_right[0] + pan_right[1] + pan_right[2];
    int total = total_left > total_right ? total_left : total_right;
    if (total == 0) total = 1;
    const int l = 8355585 / total;

    // Above 100 the three channels together would pass 32767 and wrap; below 0 the levels
    // would turn negative.
    int volume = machine_config.volume;
    if (volume > 100) volume = 100;
    if (volume < 0) volume = 0;
    const double k = std::exp(volume * std::log(2.0) / 100) - 1;

    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int pans[2] = {pan_left[c], pan_right[c]};
            int32_t *tables[2] = {level_left[c], level_right[c]};
            for (int side = 0; side < 2; ++side) {
                double e1 = std::rint((pans[side] * (1.0 / 255)) * amplitude_table[i]);
                double e2 = std::rint((int(e1) * (1.0 / 65535)) * l);
                int32_t level = int32_t(std::rint(int(e2) * k));
                tables[side][2 * i] = tables[side][2 * i + 1] = level;
            }
        }
    }
}

void sound_init() {
    sound_levels();
    sound_timing();
    psg_reset(); // also takes the new levels
    filter_build_table();
    sound.filter = FilterState{}; // silence, as the generators' reset starts
    sound.high_pass = HighPassState{};
    sound_synth = synth_sample;
}

void sound_timing() {
    int index = machine_config.sound_rate_index;
    if (index < 0 || index > 4) index = 2; // the settings loader already folds bad values
    const int rate = rate_table[index];
    int s = machine_config.sound_tick_ratio;
    if (s < 1) s = 1; // a ratio of 0 would make the period and tick count meaningless
    sample_timing.sample_period = uint64_t(std::rint(((s * 25) * 40000.0 / rate) * 4294967296.0));
    sample_timing.ticks_per_sample =
        uint64_t(std::rint((3.125 / (s * 25)) * double(sample_timing.sample_period)));
    sound.tick_budget = sample_timing.ticks_per_sample;
    sound.samples_per_tick = uint32_t(std::rint(rate / 125000.0 * 4294967296.0));
}

namespace {

// The longest stretch of cycles one instruction or interrupt response hands to the sound clock.
constexpr int32_t LONGEST_STEP = 32;

// The whole cycles in the accumulator, short of a sample period: negative just after a
// sample whose fraction borrowed.
inline int32_t cycles_before_sample() {
    return int32_t(whole_cycles(sample_timing.sample_period) - whole_cycles(psg.cycle_accumulator));
}

// The clock takes the cycles of one instruction at a time: it adds them to the whole cycles and
// produces one sample when they reach the sample period. When the period is longer than any
// instruction and no sample is overdue, that is the same as adding any number of
// instructions' cycles at once and producing a sample for every period they reach, so the
// processor may run until the next port access. Otherwise it has to stop at every sample.
inline bool samples_in_bulk() {
    return whole_cycles(sample_timing.sample_period) > uint32_t(2 * LONGEST_STEP) &&
           cycles_before_sample() > 0;
}

} // namespace

void sound_clock(int cycles) {
    if (!machine_config.sound_enabled) return;
    const bool bulk = samples_in_bulk();
    // Only the whole cycles take part until a sample is due: they are added and compared
    // in place.
    const uint32_t whole = whole_cycles(psg.cycle_accumulator) + uint32_t(cycles);
    std::memcpy(reinterpret_cast<char *>(&psg.cycle_accumulator) + WHOLE_HALF, &whole, 4);
    if (whole < whole_cycles(sample_timing.sample_period)) return;
    // The samples due, then each made (the synthesis does not read the cycles): those of a
    // settled silence in one go. In bulk, a period of P whole cycles (and a fraction) goes
    // at least (whole - P) / (P + 1) more times into the cycles: those are taken at once, the
    // rest (a period or so) one by one, compared as cycles_before_sample does (a loaded
    // accumulator 2^31 or more past the period makes one sample, as it always has).
    const uint64_t period = sample_timing.sample_period;
    const uint32_t period_whole = whole_cycles(period);
    uint32_t due = 1;
    const int32_t over = int32_t(whole - period_whole);
    if (bulk && over > 0) due += uint32_t(over) / (period_whole + 1);
    psg.cycle_accumulator -= due * period;
    while (bulk && cycles_before_sample() <= 0) {
        psg.cycle_accumulator -= period;
        ++due;
    }
    if (sound_synth == synth_sample && machine_config.sound_filter != SOUND_FILTER_EXACT)
        due -= synth_band_limited_silence(due);
    if (!sound_synth) return;
    while (due--)
        sound_synth();
}

uint32_t sound_next_event() {
    if (!machine_config.sound_enabled || samples_in_bulk()) return 0xFFFFFFFFu;
    const int32_t left = cycles_before_sample();
    return left > 0 ? uint32_t(left) : 1;
}

// Out of line: it runs once per buffer, and keeps the per-sample path small.
[[gnu::noinline]] void sound_output_full() {
    if (sound_output.full) sound_output.full();
}

void synth_sample() {
    if (machine_config.sound_filter == SOUND_FILTER_EXACT)
        synth_stereo16();
    else
        synth_band_limited();
}

void synth_stereo16() {
    const uint32_t n = uint32_t(sound.tick_budget >> 32);
    sound.tick_budget = (sound.tick_budget & 0xFFFFFFFFu) + sample_timing.ticks_per_sample;
    uint32_t left, right;
    // With no tick there is nothing to average; a full buffer (or none) drops the sample, but
    // the chip has run all the same.
    if (!psg_sample(n, &left, &right)) return;
    sound_put_frame(int16_t(uint16_t(left)), int16_t(uint16_t(right)));
}
