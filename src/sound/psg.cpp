// SPDX-License-Identifier: GPL-2.0-or-later
// The AY-3-8912: register writes with their masks, the settings they derive, the sixteen
// envelope shapes and the generator tick (tones, noise, envelope, mixer). psg_tick is the
// chip's tick as such; the synthesis runs the same ticks by the span and skips through the
// stretches in which nothing audible changes. Everything the chip holds is in `psg`; this
// file keeps constant tables only.
#include "sound/psg.h"

#include <bit>
#include <cstring>

#include "machine/ports.h"
#include "sound/sound.h"

namespace {

void catch_up();
void plan_quiet();

// One step function per shape. For the alternating shapes 10 and 14 envelope_running is
// the direction: 1 means falling for shape 10 (its first direction) and rising for 14.

// The envelope stops at step and stays there.
void envelope_hold(int32_t step) {
    psg.envelope_step = step;
    psg.envelope_running = 0;
    psg.envelope_held = true;
}

// Shapes 0-3 and 9: fall once, hold 0.
void envelope_fall_hold_low() {
    if (!psg.envelope_running) return;
    if (--psg.envelope_step <= 0) envelope_hold(0);
}

// Shapes 4-7 and 15: rise once, drop to 0 and hold.
void envelope_rise_hold_low() {
    if (!psg.envelope_running) return;
    if (++psg.envelope_step >= 32) envelope_hold(0);
}

// Shape 8: falling saw tooth.
void envelope_saw_down() {
    psg.envelope_step = (psg.envelope_step - 1) & 31;
}

// Shape 12: rising saw tooth.
void envelope_saw_up() {
    psg.envelope_step = (psg.envelope_step + 1) & 31;
}

// Shape 11: fall once, jump to the top and hold.
void envelope_fall_hold_high() {
    if (!psg.envelope_running) return;
    if (--psg.envelope_step <= -1) envelope_hold(31);
}

// Shape 13: rise once, hold the top.
void envelope_rise_hold_high() {
    if (!psg.envelope_running) return;
    if (++psg.envelope_step >= 32) envelope_hold(31);
}

// The triangles turn by repeating the end value, so each end is heard for two steps.

// Shape 10: triangle starting downwards (running = falling).
void envelope_triangle_down() {
    if (psg.envelope_running) {
        if (--psg.envelope_step <= -1) {
            psg.envelope_step = 0;
            psg.envelope_running = 0;
        }
    } else if (++psg.envelope_step >= 32) {
        psg.envelope_step = 31;
        psg.envelope_running = 1;
    }
}

// Shape 14: triangle starting upwards (running = rising).
void envelope_triangle_up() {
    if (psg.envelope_running) {
        if (++psg.envelope_step >= 32) {
            psg.envelope_step = 31;
            psg.envelope_running = 0;
        }
    } else if (--psg.envelope_step <= -1) {
        psg.envelope_step = 0;
        psg.envelope_running = 1;
    }
}

using EnvelopeStepper = void (*)();

constexpr EnvelopeStepper envelope_shapes[16] = {
    envelope_fall_hold_low, envelope_fall_hold_low,  envelope_fall_hold_low,
    envelope_fall_hold_low, envelope_rise_hold_low,  envelope_rise_hold_low,
    envelope_rise_hold_low, envelope_rise_hold_low,  envelope_saw_down,
    envelope_fall_hold_low, envelope_triangle_down,  envelope_fall_hold_high,
    envelope_saw_up,        envelope_rise_hold_high, envelope_triangle_up,
    envelope_rise_hold_low,
};

// The step function of the current shape. It is chosen from R13 where it runs rather than
// kept beside it, so that the record holds nothing that could disagree with its registers;
// the mask keeps a register that was not stored through psg_write inside the table.
inline EnvelopeStepper envelope_stepper() {
    return envelope_shapes[psg.psg_registers[13] & 15];
}

// Whether the envelope stands still: held at its end, or a shape that moves only while it
// runs (all but the saw teeth and triangles) stopped without being marked held, as a
// snapshot or the power-on state leaves it. Its steps then change nothing.
inline bool envelope_still() {
    constexpr unsigned STOPS_WHEN_NOT_RUNNING = 0xAAFF; // shapes 0-7, 9, 11, 13, 15
    return psg.envelope_held || (!psg.envelope_running &&
                                 ((STOPS_WHEN_NOT_RUNNING >> (psg.psg_registers[13] & 15)) & 1));
}

void derive_mixer() {
    unsigned forced = 0, no_noise = 0;
    for (int c = 0; c < 3; ++c) {
        if (!psg.tone_on[c] || (psg.fixed_level[c] && psg.tone_period[c] < 5)) forced |= 1u << c;
        if (!psg.noise_on[c]) no_noise |= 1u << c;
    }
    psg.tone_forced = uint8_t(forced);
    psg.noise_forced = uint8_t(no_noise);
}

void store_register(int reg, uint8_t value) {
    uint8_t *r = psg.psg_registers;
    switch (reg) {
    case 0:
    case 2:
    case 4:
        r[reg] = value;
        psg.tone_period[reg >> 1] = uint16_t(r[reg] | r[reg + 1] << 8);
        break;
    case 1:
    case 3:
    case 5:
        r[reg] = value & 0x0F;
        psg.tone_period[reg >> 1] = uint16_t(r[reg - 1] | r[reg] << 8);
        break;
    case 6:
        r[6] = value & 0x1F;
        psg.noise_limit = uint16_t(r[6] * 2);
        return;
    case 7:
        r[7] = value & 0x3F;
        for (int c = 0; c < 3; ++c) {
            psg.tone_on[c] = !(r[7] & (1 << c));
            psg.noise_on[c] = !(r[7] & (8 << c));
        }
        break;
    case 8:
    case 9:
    case 10:
        r[reg] = value & 0x1F;
        psg.fixed_level[reg - 8] = !(r[reg] & 0x10);
        psg.fixed_index[reg - 8] = uint8_t((r[reg] & 0x0F) * 2 + 1);
        break;
    case 11:
    case 12:
        r[reg] = value;
        psg.envelope_period = uint32_t(r[11] | r[12] << 8);
        return;
    case 13:
        r[13] = value & 0x0F;
        psg.envelope_counter = 0;
        psg.envelope_held = false;
        psg.envelope_running = 1;
        psg.envelope_step = (r[13] & 4) ? -1 : 32;
        return;
    default: return;
    }
    derive_mixer();
}

} // namespace

void psg_write(int reg, uint8_t value) {
    catch_up(); // the ticks so far ran under the old settings
    store_register(reg, value);
    plan_quiet();
}

void psg_reset() {
    // Ticks of a quiet stretch not yet applied belong to the counters that are dropped,
    // and the stretch was planned from them.
    psg.pending_ticks = 0;
    psg.noise_shift = 0xFFFF;
    for (int c = 0; c < 3; ++c) {
        psg.tone_counter[c] = 0;
        psg.tone_output[c] = 0;
    }
    psg.noise_counter = 0;
    psg.envelope_counter = 0;
    plan_quiet();
}

namespace {

uint8_t envelope_index() {
    // The mask keeps a step that a snapshot put out of range inside the level tables.
    return uint8_t(psg.envelope_step & 31);
}

} // namespace

unsigned psg_tick() {
    catch_up();
    for (int c = 0; c < 3; ++c) {
        uint16_t n = uint16_t(psg.tone_counter[c] + 1);
        if (n >= psg.tone_period[c]) {
            n = 0;
            psg.tone_output[c] ^= 1;
        }
        psg.tone_counter[c] = n;
    }

    uint16_t n = uint16_t(psg.noise_counter + 1);
    if (!(n & 1) && n >= psg.noise_limit) {
        n = 0;
        uint32_t fresh = ~((psg.noise_shift >> 16) ^ (psg.noise_shift >> 13)) & 1;
        psg.noise_shift = ((psg.noise_shift << 1) | fresh) & 0x1FFFF;
    }
    psg.noise_counter = n;

    if (psg.envelope_counter == 0 && !psg.envelope_held) envelope_stepper()();
    if (++psg.envelope_counter >= psg.envelope_period) psg.envelope_counter = 0;

    unsigned tones = unsigned(psg.tone_output[0]) | unsigned(psg.tone_output[1]) << 1 |
                     unsigned(psg.tone_output[2]) << 2;
    unsigned noise = ((psg.noise_shift >> 16) & 1) ? 7u : 0u;
    const uint8_t envelope = envelope_index();
    for (int c = 0; c < 3; ++c)
        psg.tick_level[c] = psg.fixed_level[c] ? psg.fixed_index[c] : envelope;
    plan_quiet();
    return (tones | psg.tone_forced) & (noise | psg.noise_forced);
}

// The synthesis path. A sample spans a few ticks (2.8 at 44100 Hz); instead of stepping
// them one by one, each counter works out at which of the span's ticks it falls back to 0,
// as a bit set (bit j - 1 for tick j), and the channels' levels are summed over the ticks
// at which they sound. Between envelope steps the levels are constant, so a span is cut
// only at those.
namespace {

constexpr uint32_t SPAN_MAX = PSG_LEVELS_MAX;

// Bits from..to-1.
inline uint32_t tick_range(uint32_t from, uint32_t to) {
    return ((1u << to) - 1) & ~((1u << from) - 1);
}

constexpr struct PopTable {
    uint8_t count[256];
    constexpr PopTable() : count() {
        for (int i = 1; i < 256; ++i)
            count[i] = uint8_t(count[i >> 1] + (i & 1));
    }
} pop_table;

inline uint32_t ticks_in(uint32_t set) {
    return pop_table.count[set & 0xFF] + pop_table.count[set >> 8];
}

// The ticks (bit k-1 for tick k of 1..n) at which a counter falls back to 0: first after
// `first` ticks, then every `every`; the counter is left at the ticks since its last fall.
inline uint32_t falls_every(uint16_t &counter, uint32_t first, uint32_t every, uint32_t n) {
    if (first > n) {
        counter = uint16_t(counter + n);
        return 0;
    }
    uint32_t falls = 0, last;
    do {
        falls |= 1u << (first - 1);
        last = first;
        first += every;
    } while (first <= n);
    counter = uint16_t(n - last);
    return falls;
}

// A tone counter: counts up and falls back to 0 (inverting the output) on reaching its
// period.
inline uint32_t tone_falls(uint16_t &counter, uint32_t period, uint32_t n) {
    if (period <= 1) { // at every tick (the usual state of an unused channel)
        counter = 0;
        return (1u << n) - 1;
    }
    const uint32_t c = counter;
    return falls_every(counter, period > c ? period - c : 1, period, n);
}

// The noise counter: falls back to 0 (shifting the register) at an even count of at
// least twice R6.
inline uint32_t noise_falls(uint16_t &counter, uint32_t limit, uint32_t n) {
    const uint32_t c = counter;
    uint32_t target = c + 1 > limit ? c + 1 : limit;
    target += target & 1;
    uint32_t every = limit + (limit & 1);
    if (every < 2) every = 2;
    return falls_every(counter, target - c, every, n);
}

// The envelope counter: the envelope steps at a tick that starts with the counter at 0,
// and the counter falls back to 0 at the end of a tick that reaches the period.
inline uint32_t envelope_steps(uint32_t &counter, uint32_t period, uint32_t n) {
    const uint32_t e = counter;
    uint32_t steps = e == 0 ? 1u : 0u;
    if (period <= 1) { // every tick ends at 0
        counter = 0;
        return steps | (((1u << n) - 1) & ~1u);
    }
    uint32_t w = period > e ? period - e : 1; // the tick that ends with the fall
    if (w > n) {
        counter = e + n;
        return steps;
    }
    const uint32_t every = period > 1 ? period : 1;
    uint32_t last;
    do {
        steps |= 1u << w; // the next tick starts at 0
        last = w;
        w += every;
    } while (w <= n);
    counter = n - last;
    return steps & ((1u << n) - 1);
}

// Adds the levels of the ticks in `span` at which each channel sounds.
inline void add_levels(const uint32_t sounding[3], uint32_t span, uint32_t &left, uint32_t &right) {
    const uint8_t envelope = envelope_index();
    for (int c = 0; c < 3; ++c) {
        const uint32_t ticks = ticks_in(sounding[c] & span);
        const uint8_t x = psg.fixed_level[c] ? psg.fixed_index[c] : envelope;
        left += uint32_t(level_left[c][x]) * ticks;
        right += uint32_t(level_right[c][x]) * ticks;
    }
}

// Runs the counters over a span of n ticks: the ticks at which each channel sounds go to
// `sounding`, and the ticks that start with an envelope step that changes anything come back.
inline uint32_t span_ticks(uint32_t n, uint32_t sounding[3]) {
    const uint32_t all = (1u << n) - 1;

    uint32_t high[3];
    for (int c = 0; c < 3; ++c) {
        const uint32_t falls = tone_falls(psg.tone_counter[c], psg.tone_period[c], n);
        uint32_t out = psg.tone_output[c] ? all : 0;
        if (falls) {
            uint32_t flips; // bit j: the output has inverted an odd number of times
            if (falls == all) {
                flips = 0x5555;
            } else {
                flips = falls;
                flips ^= flips << 1;
                flips ^= flips << 2;
                flips ^= flips << 4;
                flips ^= flips << 8;
            }
            out = (out ^ flips) & all;
            psg.tone_output[c] = uint8_t((out >> (n - 1)) & 1);
        }
        high[c] = out;
    }

    uint32_t shifts = noise_falls(psg.noise_counter, psg.noise_limit, n);
    uint32_t bit = (psg.noise_shift >> 16) & 1;
    uint32_t noise_high;
    if (!shifts) {
        noise_high = bit ? all : 0;
    } else if (psg.noise_forced == 7) { // no channel listens: only the register moves on
        noise_high = all;
        for (; shifts; shifts &= shifts - 1) {
            const uint32_t fresh = ~((psg.noise_shift >> 16) ^ (psg.noise_shift >> 13)) & 1;
            psg.noise_shift = ((psg.noise_shift << 1) | fresh) & 0x1FFFF;
        }
    } else {
        noise_high = 0;
        uint32_t from = 0;
        while (shifts) {
            const uint32_t at = uint32_t(std::countr_zero(shifts));
            shifts &= shifts - 1;
            if (bit) noise_high |= tick_range(from, at);
            const uint32_t fresh = ~((psg.noise_shift >> 16) ^ (psg.noise_shift >> 13)) & 1;
            psg.noise_shift = ((psg.noise_shift << 1) | fresh) & 0x1FFFF;
            bit = (psg.noise_shift >> 16) & 1;
            from = at;
        }
        if (bit) noise_high |= tick_range(from, n);
    }

    for (int c = 0; c < 3; ++c) {
        const uint32_t tone_free = (psg.tone_forced >> c) & 1 ? all : 0;
        const uint32_t noise_free = (psg.noise_forced >> c) & 1 ? all : 0;
        sounding[c] = (high[c] | tone_free) & (noise_high | noise_free) & all;
    }

    const uint32_t steps = envelope_steps(psg.envelope_counter, psg.envelope_period, n);
    return envelope_still() ? 0 : steps;
}

// Walks a span of n ticks in the stretches between its envelope steps: `between(sounding,
// from, to)` for each stretch of ticks from..to-1 that holds any, the envelope stepped at
// each step.
template <typename Between> inline void each_stretch(uint32_t n, Between between) {
    uint32_t sounding[3];
    uint32_t steps = span_ticks(n, sounding);
    uint32_t from = 0;
    while (steps) {
        const uint32_t at = uint32_t(std::countr_zero(steps));
        steps &= steps - 1;
        if (at > from) between(sounding, from, at);
        envelope_stepper()(); // a held end makes the remaining steps do nothing
        from = at;
    }
    between(sounding, from, n);
}

void run_span(uint32_t n, uint32_t &left, uint32_t &right) {
    each_stretch(n, [&](const uint32_t sounding[3], uint32_t from, uint32_t to) {
        add_levels(sounding, tick_range(from, to), left, right);
    });
}

// The level of each tick from..to-1 of a span (bit j of `sounding`: tick j + 1), between two
// envelope steps.
inline void tick_levels(const uint32_t sounding[3], uint32_t from, uint32_t to, uint32_t *left,
                        uint32_t *right) {
    const uint8_t envelope = envelope_index();
    uint32_t l[3], r[3];
    for (int c = 0; c < 3; ++c) {
        const uint8_t x = psg.fixed_level[c] ? psg.fixed_index[c] : envelope;
        l[c] = uint32_t(level_left[c][x]);
        r[c] = uint32_t(level_right[c][x]);
    }
    for (uint32_t j = from; j < to; ++j) {
        uint32_t sum_left = 0, sum_right = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t on = 0u - ((sounding[c] >> j) & 1);
            sum_left += l[c] & on;
            sum_right += r[c] & on;
        }
        left[j] = sum_left;
        right[j] = sum_right;
    }
}

void levels_span(uint32_t n, uint32_t *left, uint32_t *right) {
    each_stretch(n, [&](const uint32_t sounding[3], uint32_t from, uint32_t to) {
        tick_levels(sounding, from, to, left, right);
    });
}

} // namespace

namespace {

// Quiet stretches. Most of the time nothing the output hears changes from one tick to the
// next: a channel's square wave inverts only every `period` ticks, unheard noise and tones
// (disabled, or fixed tones too high to hear) make no difference, and a held envelope
// stands still. Until the next such change every tick adds the same levels, so a sample is
// just those levels; the counters are then brought up to date in one go (catch_up) when
// something looks at them or the stretch ends.
constexpr uint32_t QUIET_MAX = 1u << 20; // keeps pending_ticks far from wrapping

// The tick (1..) at which a counter that falls back on reaching `limit` falls next, and
// its state after `ticks` ticks; returns the number of falls.
inline uint32_t count_falls(uint32_t &counter, uint32_t first, uint32_t every, uint32_t ticks) {
    if (first > ticks) {
        counter += ticks;
        return 0;
    }
    const uint32_t after = ticks - first;
    counter = after % every;
    return 1 + after / every;
}

inline uint32_t first_tone_fall(uint32_t counter, uint32_t period) {
    return period > counter ? period - counter : 1;
}

inline uint32_t first_noise_shift(uint32_t counter, uint32_t limit) {
    uint32_t target = counter + 1 > limit ? counter + 1 : limit;
    target += target & 1;
    return target - counter;
}

inline uint32_t noise_every(uint32_t limit) {
    uint32_t every = limit + (limit & 1);
    return every < 2 ? 2 : every;
}

} // namespace

bool psg_record_valid(const PsgState &state) {
    for (const uint8_t level : state.fixed_index)
        if (level >= 32) return false;
    // A flag is a byte of 0 or 1: any other is no value of its type.
    uint8_t held;
    std::memcpy(&held, &state.envelope_held, 1);
    if (held > 1) return false;
    // The clock's whole cycles since the last sample stay below a period and the longest
    // stretch handed to it (a frame at most), just below 0 after a sample whose fraction
    // borrowed; a quarter of a second's worth either way would be made into samples all in
    // one call.
    constexpr int32_t ACCUMULATOR_WHOLE_MAX = 1 << 20;
    const int32_t whole = int32_t(uint32_t(state.cycle_accumulator >> 32));
    return state.envelope_step >= -1 && state.envelope_step <= 32 &&
           state.quiet_ticks <= QUIET_MAX && state.pending_ticks <= QUIET_MAX * 2 &&
           whole > -ACCUMULATOR_WHOLE_MAX && whole < ACCUMULATOR_WHOLE_MAX;
}

namespace {

void catch_up() {
    if (!psg.pending_ticks) return;
    const uint32_t ticks = psg.pending_ticks;
    psg.pending_ticks = 0;
    for (int c = 0; c < 3; ++c) {
        uint32_t counter = psg.tone_counter[c];
        const uint32_t period = psg.tone_period[c];
        const uint32_t falls =
            count_falls(counter, first_tone_fall(counter, period), period > 1 ? period : 1, ticks);
        psg.tone_counter[c] = uint16_t(counter);
        psg.tone_output[c] ^= uint8_t(falls & 1);
    }
    uint32_t counter = psg.noise_counter;
    uint32_t shifts = count_falls(counter, first_noise_shift(counter, psg.noise_limit),
                                  noise_every(psg.noise_limit), ticks);
    psg.noise_counter = uint16_t(counter);
    // The register runs through all 2^17 - 1 states of its cycle before repeating.
    for (shifts %= 131071; shifts; --shifts) {
        const uint32_t fresh = ~((psg.noise_shift >> 16) ^ (psg.noise_shift >> 13)) & 1;
        psg.noise_shift = ((psg.noise_shift << 1) | fresh) & 0x1FFFF;
    }
    // No step that changes anything falls into a stretch, so only the counter moves.
    count_falls(psg.envelope_counter, first_tone_fall(psg.envelope_counter, psg.envelope_period),
                psg.envelope_period > 1 ? psg.envelope_period : 1, ticks);
}

void plan_quiet() {
    uint32_t quiet = QUIET_MAX;
    for (int c = 0; c < 3; ++c) {
        if ((psg.tone_forced >> c) & 1) continue;
        const uint32_t fall = first_tone_fall(psg.tone_counter[c], psg.tone_period[c]);
        if (fall - 1 < quiet) quiet = fall - 1;
    }
    if (psg.noise_forced != 7) {
        // After k shifts the output is what is now bit 16 - k of the register, so it keeps
        // its value through the shifts that bring up copies of it; the 17th brings a bit
        // that does not exist yet.
        const uint32_t output = (psg.noise_shift >> 16) & 1;
        const uint32_t differ = (psg.noise_shift ^ (output ? 0xFFFFu : 0u)) & 0xFFFF;
        const uint32_t change = differ ? 16 - uint32_t(std::bit_width(differ) - 1) : 17;
        const uint32_t at = first_noise_shift(psg.noise_counter, psg.noise_limit) +
                            (change - 1) * noise_every(psg.noise_limit);
        if (at - 1 < quiet) quiet = at - 1;
    }
    if (!envelope_still()) {
        // The step comes at the tick after the counter falls back, or at once from 0.
        const uint32_t e = psg.envelope_counter;
        const uint32_t step = e == 0 ? 1 : first_tone_fall(e, psg.envelope_period) + 1;
        if (step - 1 < quiet) quiet = step - 1;
    }
    psg.quiet_ticks = quiet;

    const unsigned tones = unsigned(psg.tone_output[0]) | unsigned(psg.tone_output[1]) << 1 |
                           unsigned(psg.tone_output[2]) << 2;
    const unsigned noise = ((psg.noise_shift >> 16) & 1) ? 7u : 0u;
    const unsigned sounding = (tones | psg.tone_forced) & (noise | psg.noise_forced);
    const uint8_t envelope = envelope_index();
    uint32_t l = 0, r = 0;
    for (int c = 0; c < 3; ++c) {
        if (!((sounding >> c) & 1)) continue;
        const uint8_t x = psg.fixed_level[c] ? psg.fixed_index[c] : envelope;
        l += uint32_t(level_left[c][x]);
        r += uint32_t(level_right[c][x]);
    }
    psg.quiet_left = l;
    psg.quiet_right = r;
}

} // namespace

void psg_run_ticks(uint32_t ticks, uint32_t *left, uint32_t *right) {
    if (ticks <= psg.quiet_ticks) {
        psg.quiet_ticks -= ticks;
        psg.pending_ticks += ticks;
        *left += psg.quiet_left * ticks;
        *right += psg.quiet_right * ticks;
        return;
    }
    catch_up();
    uint32_t l = *left, r = *right;
    while (ticks) {
        const uint32_t n = ticks < SPAN_MAX ? ticks : SPAN_MAX;
        run_span(n, l, r);
        ticks -= n;
    }
    *left = l;
    *right = r;
    plan_quiet();
}

namespace {

// A sample in which something audible changes: kept out of line so that the quiet path
// stays small. The two averages come back in one value (left in the low half) rather than
// through the caller's pointers, so that the caller can keep its own in registers.
[[gnu::noinline]] uint64_t changing_sample(uint32_t ticks) {
    uint32_t l = 0, r = 0;
    psg_run_ticks(ticks, &l, &r);
    return uint64_t(l / ticks) | uint64_t(r / ticks) << 32;
}

} // namespace

bool psg_sample(uint32_t ticks, uint32_t *left, uint32_t *right) {
    if (ticks == 0) return false;
    if (ticks <= psg.quiet_ticks) {
        // Every tick adds the same levels: their average is those levels.
        psg.quiet_ticks -= ticks;
        psg.pending_ticks += ticks;
        *left = psg.quiet_left;
        *right = psg.quiet_right;
        return true;
    }
    const uint64_t both = changing_sample(ticks);
    *left = uint32_t(both);
    *right = uint32_t(both >> 32);
    return true;
}

bool psg_levels(uint32_t ticks, uint32_t *left, uint32_t *right) {
    if (ticks <= psg.quiet_ticks) {
        psg.quiet_ticks -= ticks;
        psg.pending_ticks += ticks;
        left[0] = psg.quiet_left;
        right[0] = psg.quiet_right;
        return true;
    }
    catch_up();
    levels_span(ticks < SPAN_MAX ? ticks : SPAN_MAX, left, right);
    plan_quiet();
    return false;
}

void psg_sync() {
    catch_up();
    plan_quiet();
}

// The chip on the PPI: BDIR and BC1 select what the byte on port A does.
namespace {

enum : uint8_t {
    PSG_INACTIVE = 0x00,
    PSG_READ = 0x40,
    PSG_WRITE = 0x80,
    PSG_LATCH = 0xC0,
};

} // namespace

void psg_bus_data(uint8_t data) {
    switch (psg.control & 0xC0) {
    case PSG_LATCH: psg.register_select = data; break;
    case PSG_WRITE:
        if (psg.register_select < 16) psg_write(psg.register_select, data);
        break;
    default: break;
    }
}

void psg_register_write(int reg, uint8_t value) {
    if (reg >= 0 && reg < 16) psg_write(reg, value);
}

void psg_bus_control(uint8_t lines, uint8_t data) {
    psg.control = lines;
    psg_bus_data(data);
}

// Register 14 is the chip's port A, wired to the keyboard: the row the PPI selects, ANDed
// with the register when the port is an output.
bool psg_bus_read(uint8_t *value) {
    if ((psg.control & 0xC0) != PSG_READ || psg.register_select >= 16) return false;
    const uint8_t *r = psg.psg_registers;
    switch (psg.register_select) {
    case 14: {
        const uint8_t row = keyboard_matrix[ppi.keyboard_row & 0x0F];
        keyboard_read_in_frame = true;
        *value = (r[7] & 0x40) ? row & r[14] : row;
        break;
    }
    case 15: *value = (r[7] & 0x80) ? r[15] : ppi.port_a; break;
    default: *value = r[psg.register_select]; break;
    }
    return true;
}
