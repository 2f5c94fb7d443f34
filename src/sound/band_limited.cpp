// SPDX-License-Identifier: GPL-2.0-or-later
// Band-limited synthesis: the step table, and the samples made of the chip's level changes.
#include "sound/band_limited.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "sound/psg.h"
#include "sound/sound.h"

namespace {

// The step: a sinc cut off at 0.45 of the sample rate (19.8 kHz at 44.1 kHz) under a Kaiser
// window that reaches over FILTER_TAPS - 1 samples. The window's beta trades the width of the
// transition band for the depth of the stop band: with 5.6 the response is down by 55 dB at
// the Nyquist frequency and further beyond it, and flat to within 0.1 dB up to 16 kHz.
constexpr double CUTOFF = 0.45;
constexpr double KAISER_BETA = 5.6;
constexpr double HALF_WIDTH = (FILTER_TAPS - 1) / 2.0;

// Row p is a step that comes p / FILTER_PHASES of a sample before the sample it is entered at:
// the first tap is what that sample hears of it less the whole step, each next tap the same
// for the next sample. The last tap of every row is 0: by then the step is heard in full.
int16_t step_table[FILTER_PHASES + 1][FILTER_TAPS];
bool table_built = false;

double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

// The windowed sinc at t samples from its centre.
double impulse(double t) {
    if (std::fabs(t) >= HALF_WIDTH) return 0;
    const double u = t / HALF_WIDTH;
    const double window = bessel_i0(KAISER_BETA * std::sqrt(1 - u * u)) / bessel_i0(KAISER_BETA);
    const double pi = 3.14159265358979323846;
    const double sinc = t == 0 ? 2 * CUTOFF : std::sin(2 * pi * CUTOFF * t) / (pi * t);
    return sinc * window;
}

} // namespace

void filter_build_table() {
    if (table_built) return;
    // The step response at every 1 / FILTER_PHASES of a sample from one sample before the
    // impulse's start to its end, by Simpson's rule on each interval. The impulse is taken
    // once at every half interval, and is symmetric: half of it is computed.
    constexpr int POINTS = (FILTER_TAPS + 1) * FILTER_PHASES + 1;
    constexpr int HALVES = 2 * (POINTS - 1) + 1;
    static double step[POINTS], at_half[HALVES];
    const double start = -HALF_WIDTH - 1, dx = 1.0 / FILTER_PHASES;
    for (int k = 0; k <= HALVES / 2; ++k)
        at_half[k] = at_half[HALVES - 1 - k] = impulse(start + k * dx / 2);
    step[0] = 0;
    for (int i = 1; i < POINTS; ++i)
        step[i] =
            step[i - 1] + dx / 6 * (at_half[2 * i - 2] + 4 * at_half[2 * i - 1] + at_half[2 * i]);
    const double total = step[POINTS - 1];

    // Each row's taps rounded so that they add up to exactly 1 << FILTER_SCALE_BITS: the
    // remainders go to the taps that rounding down cut the most.
    const double scale = double(1 << FILTER_SCALE_BITS);
    for (int p = 0; p <= FILTER_PHASES; ++p) {
        double exact[FILTER_TAPS];
        int sum = 0;
        for (int m = 0; m < FILTER_TAPS; ++m) {
            const int from = m * FILTER_PHASES + p;
            exact[m] = (step[from + FILTER_PHASES] - step[from]) / total * scale;
            step_table[p][m] = int16_t(std::floor(exact[m]));
            sum += step_table[p][m];
        }
        for (int left = (1 << FILTER_SCALE_BITS) - sum; left != 0; left += left > 0 ? -1 : 1) {
            int best = 0;
            double most = -2;
            for (int m = 0; m < FILTER_TAPS; ++m) {
                const double cut = exact[m] - step_table[p][m];
                if ((left > 0 ? cut : -cut) > most) {
                    most = left > 0 ? cut : -cut;
                    best = m;
                }
            }
            step_table[p][best] = int16_t(step_table[p][best] + (left > 0 ? 1 : -1));
        }
        // From what each sample hears more to what it hears less than the whole step.
        int heard = 0;
        for (int16_t &tap : step_table[p]) {
            heard += tap;
            tap = int16_t(heard - (1 << FILTER_SCALE_BITS));
        }
    }
    table_built = true;
}

namespace {

// Enters a change of the level to (left, right) that comes `ticks` whole ticks and `fraction`
// of a tick (0.32) before the sample being made.
[[gnu::noinline]] void add_step(uint32_t ticks, uint32_t fraction, uint32_t left, uint32_t right) {
    FilterState &f = sound.filter;
    const uint64_t per_tick = sound.samples_per_tick;
    const uint64_t before = (uint64_t(fraction) * per_tick >> 32) + uint64_t(ticks) * per_tick;
    constexpr int PHASE_SHIFT = 32 - std::countr_zero(unsigned(FILTER_PHASES));
    uint64_t phase = (before + (uint64_t(1) << (PHASE_SHIFT - 1))) >> PHASE_SHIFT;
    if (phase > uint64_t(FILTER_PHASES)) phase = FILTER_PHASES;
    const int16_t *const row = step_table[phase];
    // Levels and so their differences lie within 16 bits.
    const int64_t l = int16_t(left - uint32_t(f.level[0]));
    const int64_t r = int16_t(right - uint32_t(f.level[1]));
    const uint64_t both = uint64_t(l) + (uint64_t(r) << 32);
    const uint32_t at = f.position;
    for (uint32_t m = 0; m < uint32_t(FILTER_TAPS); ++m)
        f.pending[(at + m) & (FILTER_TAPS - 1)] += both * uint64_t(int64_t(row[m]));
    f.level[0] = int32_t(left);
    f.level[1] = int32_t(right);
    f.busy = FILTER_TAPS;
    sound.high_pass.busy = 1;
}

// A sample in which the chip's output changes, or that takes more ticks than a quiet stretch
// has left: out of line, so that the quiet path stays small.
[[gnu::noinline]] void changing_sample(uint32_t n, uint32_t fraction) {
    const FilterState &f = sound.filter;
    uint32_t left[PSG_LEVELS_MAX], right[PSG_LEVELS_MAX];
    // The ticks in spans that psg_levels takes; `n` counts the ticks after the span.
    while (n) {
        const uint32_t span = n < PSG_LEVELS_MAX ? n : PSG_LEVELS_MAX;
        n -= span;
        if (psg_levels(span, left, right)) {
            // A level set by a register write since the last sample is heard from the first tick.
            if (int32_t(left[0]) != f.level[0] || int32_t(right[0]) != f.level[1])
                add_step(n + span - 1, fraction, left[0], right[0]);
            continue;
        }
        for (uint32_t j = 0; j < span; ++j) {
            if (int32_t(left[j]) != f.level[0] || int32_t(right[j]) != f.level[1])
                add_step(n + span - 1 - j, fraction, left[j], right[j]);
        }
    }
}

static_assert(offsetof(PsgState, quiet_right) == offsetof(PsgState, quiet_left) + 4);
static_assert(offsetof(FilterState, level[1]) == offsetof(FilterState, level[0]) + 4);

// Whether two pairs of 32-bit values (left, right; each pair adjacent) are the same: one
// comparison for both.
inline bool same_pair(const void *a, const void *b) {
    uint64_t x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y;
}

// A side's level and ripple (scaled) as the sample hears them, rounded, modulo 2^32.
inline uint32_t heard_sample(int32_t level, uint32_t ripple) {
    const int32_t rounded = int32_t(ripple + (1u << (FILTER_SCALE_BITS - 1))) >> FILTER_SCALE_BITS;
    return uint32_t(level) + uint32_t(rounded);
}

// A side that passes the 16 bits of a sample (three channels' overshoot at a volume near 100,
// or a loaded record's levels) is held at the end of the range.
[[gnu::noinline, gnu::cold]] void put_clamped(uint32_t left, uint32_t right) {
    sound_put_frame(int16_t(std::clamp(int32_t(left), -32768, 32767)),
                    int16_t(std::clamp(int32_t(right), -32768, 32767)));
}

// One side of the high pass: y = x - x' + y' (1 - 2^-HIGH_PASS_SHIFT), in fixed point. The
// decay moves the output by at least one unit of the fraction towards 0, so that it reaches
// 0 exactly.
inline int64_t high_pass_side(int64_t &output, int32_t &input, int32_t level) {
    int64_t y = output;
    int64_t decay = y >> HIGH_PASS_SHIFT;
    if (decay == 0 && y > 0) decay = 1;
    y += (int64_t(level) - input) * (int64_t(1) << HIGH_PASS_SCALE_BITS) - decay;
    output = y;
    input = level;
    return (y + (int64_t(1) << (HIGH_PASS_SCALE_BITS - 1))) >> HIGH_PASS_SCALE_BITS;
}

} // namespace

namespace {

// Frames of silence (0, 0) into the buffer handed out, as that many sound_put_frame calls
// would write them: whole spans at a time, the buffer's `full` run as each fills; a full
// buffer (or none) drops the rest.
void put_silence(uint32_t frames) {
    SoundOutput &output = sound_output;
    while (frames) {
        const uint32_t at = output.count;
        if (at >= output.capacity) return;
        const uint32_t span = std::min(frames, output.capacity - at);
        std::memset(output.frames + 2 * size_t(at), 0, 4 * size_t(span));
        output.count = at + span;
        frames -= span;
        if (at + span == output.capacity) sound_output_full();
    }
}

} // namespace

uint32_t synth_band_limited_silence(uint32_t samples) {
    const FilterState &f = sound.filter;
    if ((f.busy | sound.high_pass.busy) != 0 || !same_pair(&psg.quiet_left, f.level)) return 0;
    constexpr uint64_t ONE_TICK = uint64_t(1) << 32;
    const uint64_t step = sample_timing.ticks_per_sample;
    const uint64_t budget = sound.tick_budget;
    const uint32_t quiet = psg.quiet_ticks;
    if (step >= ONE_TICK && budget >= ONE_TICK && quiet < 0xFFFFFFFFu && samples != 0) {
        // Every sample takes a tick or more and makes a frame. After k samples the ticks
        // taken are (budget + (k - 1) * step) >> 32: they stay within the quiet stretch for
        // the first `fit` samples.
        const uint64_t limit = (uint64_t(quiet) + 1) << 32;
        if (budget >= limit) return 0;
        const uint64_t fit = (limit - 1 - budget) / step + 1;
        const uint32_t made = fit < samples ? uint32_t(fit) : samples;
        const uint64_t reached = budget + uint64_t(made - 1) * step;
        const uint32_t ticks = uint32_t(reached >> 32);
        sound.tick_budget = uint32_t(reached) + step;
        psg.quiet_ticks = quiet - ticks;
        psg.pending_ticks += ticks;
        put_silence(made);
        return made;
    }
    uint32_t made = 0;
    for (; made < samples; ++made) {
        const uint64_t budget_now = sound.tick_budget;
        const uint32_t n = uint32_t(budget_now >> 32);
        // A sample whose ticks leave the quiet stretch is made by synth_band_limited.
        if (n > psg.quiet_ticks) break;
        sound.tick_budget = uint32_t(budget_now) + sample_timing.ticks_per_sample;
        if (n == 0) continue; // no tick, no sample
        psg.quiet_ticks -= n;
        psg.pending_ticks += n;
        sound_put_frame(0, 0);
    }
    return made;
}

void synth_band_limited() {
    const uint32_t n = uint32_t(sound.tick_budget >> 32);
    const uint32_t fraction = uint32_t(sound.tick_budget);
    sound.tick_budget = fraction + sample_timing.ticks_per_sample;
    if (n == 0) return; // as the averaging synthesis: no tick, no sample
    FilterState &f = sound.filter;
    if (psg_take_quiet(n)) {
        // Every tick at the quiet stretch's level: a step only where a register write set it.
        if (!same_pair(&psg.quiet_left, f.level))
            add_step(n - 1, fraction, psg.quiet_left, psg.quiet_right);
    } else {
        changing_sample(n, fraction);
    }

    // Everything settled at a steady level: the high pass gives exact 0.
    HighPassState &h = sound.high_pass;
    if ((f.busy | h.busy) == 0) {
        sound_put_frame(0, 0);
        return;
    }
    uint32_t left = uint32_t(f.level[0]), right = uint32_t(f.level[1]);
    if (f.busy) {
        const uint32_t at = f.position & (FILTER_TAPS - 1);
        const uint64_t both = f.pending[at];
        f.pending[at] = 0;
        f.position = uint8_t(at + 1);
        --f.busy;
        const uint32_t ripple_left = uint32_t(both);
        const uint32_t ripple_right =
            uint32_t((both - uint64_t(int64_t(int32_t(ripple_left)))) >> 32);
        left = heard_sample(f.level[0], ripple_left);
        right = heard_sample(f.level[1], ripple_right);
    }
    left = uint32_t(high_pass_side(h.output[0], h.input[0], int32_t(left)));
    right = uint32_t(high_pass_side(h.output[1], h.input[1], int32_t(right)));
    if (f.busy == 0 && (h.output[0] | h.output[1]) == 0) h.busy = 0;
    // Both sides within 16 bits: one test for the two.
    if (((left + 0x8000u) | (right + 0x8000u)) > 0xFFFFu) {
        put_clamped(left, right);
        return;
    }
    sound_put_frame(int16_t(left), int16_t(right));
}
