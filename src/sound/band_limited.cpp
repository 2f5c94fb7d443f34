// Band-limited synthesis: the step table, and the samples made of the chip's level changes.
#include "sound/band_limited.h"

#include <algorithm>
#include <bit>
#include <cmath>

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
// the first tap is what that sample hears of it, each next tap what the next sample hears more.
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
    // impulse's start to its end, by Simpson's rule on each interval.
    constexpr int POINTS = (FILTER_TAPS + 1) * FILTER_PHASES + 1;
    static double step[POINTS];
    const double start = -HALF_WIDTH - 1, dx = 1.0 / FILTER_PHASES;
    step[0] = 0;
    for (int i = 1; i < POINTS; ++i) {
        const double x = start + (i - 1) * dx;
        step[i] = step[i - 1] + dx / 6 * (impulse(x) + 4 * impulse(x + dx / 2) + impulse(x + dx));
    }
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
    // Levels and so their differences lie within 16 bits, the products with the taps within 31.
    const int16_t l = int16_t(left - uint32_t(f.level[0]));
    const int16_t r = int16_t(right - uint32_t(f.level[1]));
    const uint32_t at = f.position % FILTER_TAPS;
    uint32_t *const pending_left = f.pending[0], *const pending_right = f.pending[1];
    const uint32_t first = FILTER_TAPS - at;
    for (uint32_t m = 0; m < first; ++m) {
        pending_left[at + m] += uint32_t(int32_t(row[m]) * l);
        pending_right[at + m] += uint32_t(int32_t(row[m]) * r);
    }
    for (uint32_t m = first; m < FILTER_TAPS; ++m) {
        pending_left[m - first] += uint32_t(int32_t(row[m]) * l);
        pending_right[m - first] += uint32_t(int32_t(row[m]) * r);
    }
    f.level[0] = int32_t(left);
    f.level[1] = int32_t(right);
    f.busy = FILTER_TAPS;
}

inline int16_t heard_sample(uint32_t heard) {
    const int32_t value = int32_t(heard + (1u << (FILTER_SCALE_BITS - 1))) >> FILTER_SCALE_BITS;
    return int16_t(std::clamp(value, -32768, 32767));
}

} // namespace

void synth_band_limited() {
    uint32_t n = uint32_t(sound.tick_budget >> 32);
    const uint32_t fraction = uint32_t(sound.tick_budget);
    sound.tick_budget = fraction + sound.ticks_per_sample;
    if (n == 0) return; // as the averaging synthesis: no tick, no sample
    FilterState &f = sound.filter;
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

    int16_t out_left, out_right;
    if (f.busy) {
        const uint32_t at = f.position % FILTER_TAPS;
        f.heard[0] += f.pending[0][at];
        f.heard[1] += f.pending[1][at];
        f.pending[0][at] = 0;
        f.pending[1][at] = 0;
        f.position = uint8_t((at + 1) % FILTER_TAPS);
        --f.busy;
        out_left = heard_sample(f.heard[0]);
        out_right = heard_sample(f.heard[1]);
    } else {
        // Every step heard in full: the level itself.
        out_left = int16_t(std::clamp(f.level[0], -32768, 32767));
        out_right = int16_t(std::clamp(f.level[1], -32768, 32767));
    }
    sound_put_frame(out_left, out_right);
}
