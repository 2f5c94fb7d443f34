// The AY-3-8912: register writes with their masks, the settings they derive, the sixteen
// envelope shapes and the generator tick (tones, noise, envelope, mixer).
#include "sound/psg.h"

#include "sound/sound.h"

PsgState psg;

uint16_t tone_counter[3];
uint8_t tone_output[3];
uint16_t noise_counter;
uint32_t noise_shift = 0xFFFF;
uint32_t envelope_counter;
uint8_t tone_on[3] = {1, 1, 1};
uint8_t noise_on[3] = {1, 1, 1};
uint8_t fixed_level[3] = {1, 1, 1};
uint8_t tick_level[3];

namespace {

// Settings derived at register-write time so that a tick only counts and compares. The
// start values match all-zero registers.
uint16_t tone_period[3];
uint32_t envelope_period;
uint16_t noise_limit; // twice R6: the noise shifts when its counter reaches it
uint8_t fixed_index[3] = {1, 1, 1};
// Channels that count as high whatever their square wave does: tone disabled, or a fixed
// level with a tone too high to hear. Bit 0 A, bit 1 B, bit 2 C.
unsigned tone_forced = 7;
// Channels whose noise is disabled.
unsigned noise_forced = 0;

// Sums of the sounding channels' levels for each set of sounding channels, rebuilt when
// an amplitude, the level tables or the envelope's level change.
uint32_t mix_left[8], mix_right[8];
bool mix_stale = true;
uint8_t mix_envelope; // the envelope index the table was built with

// A shape that has come to its held end: its step function would change nothing until the
// next shape write, so the tick does not call it.
bool envelope_held = false;

// One step function per shape. For the alternating shapes 10 and 14 envelope_running is
// the direction: 1 means falling for shape 10 (its first direction) and rising for 14.

// Shapes 0-3 and 9: fall once, hold 0.
void envelope_fall_hold_low() {
    if (!psg.envelope_running) return;
    if (--psg.envelope_step <= 0) {
        psg.envelope_step = 0;
        psg.envelope_running = 0;
        envelope_held = true;
    }
}

// Shapes 4-7 and 15: rise once, drop to 0 and hold.
void envelope_rise_hold_low() {
    if (!psg.envelope_running) return;
    if (++psg.envelope_step >= 32) {
        psg.envelope_step = 0;
        psg.envelope_running = 0;
        envelope_held = true;
    }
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
    if (--psg.envelope_step <= -1) {
        psg.envelope_step = 31;
        psg.envelope_running = 0;
        envelope_held = true;
    }
}

// Shape 13: rise once, hold the top.
void envelope_rise_hold_high() {
    if (!psg.envelope_running) return;
    if (++psg.envelope_step >= 32) {
        psg.envelope_step = 31;
        psg.envelope_running = 0;
        envelope_held = true;
    }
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

void (*const envelope_shapes[16])() = {
    envelope_fall_hold_low, envelope_fall_hold_low,  envelope_fall_hold_low,
    envelope_fall_hold_low, envelope_rise_hold_low,  envelope_rise_hold_low,
    envelope_rise_hold_low, envelope_rise_hold_low,  envelope_saw_down,
    envelope_fall_hold_low, envelope_triangle_down,  envelope_fall_hold_high,
    envelope_saw_up,        envelope_rise_hold_high, envelope_triangle_up,
    envelope_rise_hold_low,
};

void derive_mixer() {
    unsigned forced = 0, no_noise = 0;
    for (int c = 0; c < 3; ++c) {
        if (!tone_on[c] || (fixed_level[c] && tone_period[c] < 5)) forced |= 1u << c;
        if (!noise_on[c]) no_noise |= 1u << c;
    }
    tone_forced = forced;
    noise_forced = no_noise;
}

} // namespace

void (*envelope_stepper)() = envelope_fall_hold_low;

void psg_write(int reg, uint8_t value) {
    uint8_t *r = psg.psg_registers;
    switch (reg) {
    case 0:
    case 2:
    case 4:
        r[reg] = value;
        tone_period[reg >> 1] = uint16_t(r[reg] | r[reg + 1] << 8);
        break;
    case 1:
    case 3:
    case 5:
        r[reg] = value & 0x0F;
        tone_period[reg >> 1] = uint16_t(r[reg - 1] | r[reg] << 8);
        break;
    case 6:
        r[6] = value & 0x1F;
        noise_limit = uint16_t(r[6] * 2);
        return;
    case 7:
        r[7] = value & 0x3F;
        for (int c = 0; c < 3; ++c) {
            tone_on[c] = !(r[7] & (1 << c));
            noise_on[c] = !(r[7] & (8 << c));
        }
        break;
    case 8:
    case 9:
    case 10:
        r[reg] = value & 0x1F;
        fixed_level[reg - 8] = !(r[reg] & 0x10);
        fixed_index[reg - 8] = uint8_t((r[reg] & 0x0F) * 2 + 1);
        mix_stale = true;
        break;
    case 11:
    case 12:
        r[reg] = value;
        envelope_period = uint32_t(r[11] | r[12] << 8);
        return;
    case 13:
        r[13] = value & 0x0F;
        envelope_counter = 0;
        envelope_held = false;
        psg.envelope_running = 1;
        psg.envelope_step = (r[13] & 4) ? -1 : 32;
        envelope_stepper = envelope_shapes[r[13]];
        return;
    default: return;
    }
    derive_mixer();
}

void psg_reset() {
    noise_shift = 0xFFFF;
    for (int c = 0; c < 3; ++c) {
        tone_counter[c] = 0;
        tone_output[c] = 0;
    }
    noise_counter = 0;
    envelope_counter = 0;
    sum_left = sum_right = 0;
}

namespace {

// The generator's counters in locals for the length of a run of ticks, so that the
// compiler keeps them in registers; only the envelope steppers touch globals meanwhile.
struct Generator {
    uint16_t tone[3];
    unsigned outputs; // tone_output as bits: 0 A, 1 B, 2 C
    uint16_t noise;
    uint32_t shift;
    uint32_t envelope;

    Generator() {
        for (int c = 0; c < 3; ++c)
            tone[c] = tone_counter[c];
        outputs = unsigned(tone_output[0]) | unsigned(tone_output[1]) << 1 |
                  unsigned(tone_output[2]) << 2;
        noise = noise_counter;
        shift = noise_shift;
        envelope = envelope_counter;
    }

    void store() const {
        for (int c = 0; c < 3; ++c) {
            tone_counter[c] = tone[c];
            tone_output[c] = uint8_t((outputs >> c) & 1);
        }
        noise_counter = noise;
        noise_shift = shift;
        envelope_counter = envelope;
    }

    // One tick of tones, noise and envelope; true when the envelope stepped. Returns the
    // channels that sound through *sounding.
    inline bool advance(unsigned *sounding) {
        for (int c = 0; c < 3; ++c) {
            uint16_t n = uint16_t(tone[c] + 1);
            if (n >= tone_period[c]) {
                n = 0;
                outputs ^= 1u << c;
            }
            tone[c] = n;
        }

        uint16_t n = uint16_t(noise + 1);
        if (!(n & 1) && n >= noise_limit) {
            n = 0;
            uint32_t fresh = ~((shift >> 16) ^ (shift >> 13)) & 1;
            shift = ((shift << 1) | fresh) & 0x1FFFF;
        }
        noise = n;

        bool stepped = envelope == 0 && !envelope_held;
        if (stepped) envelope_stepper();
        if (++envelope >= envelope_period) envelope = 0;

        unsigned noise_bits = 0u - ((shift >> 16) & 1); // all channels when the output is 1
        *sounding = (outputs | tone_forced) & (noise_bits | noise_forced) & 7;
        return stepped;
    }
};

uint8_t envelope_index() {
    // The mask keeps a step that a snapshot put out of range inside the level tables.
    return uint8_t(psg.envelope_step & 31);
}

// Rebuilds the sums from the current amplitudes, levels and envelope.
void build_mix() {
    uint32_t l[3], r[3];
    const uint8_t envelope = envelope_index();
    for (int c = 0; c < 3; ++c) {
        const uint8_t x = fixed_level[c] ? fixed_index[c] : envelope;
        l[c] = uint32_t(level_left[c][x]);
        r[c] = uint32_t(level_right[c][x]);
    }
    mix_left[0] = 0;
    mix_left[1] = l[0];
    mix_left[2] = l[1];
    mix_left[3] = l[0] + l[1];
    mix_left[4] = l[2];
    mix_left[5] = l[0] + l[2];
    mix_left[6] = l[1] + l[2];
    mix_left[7] = l[0] + l[1] + l[2];
    mix_right[0] = 0;
    mix_right[1] = r[0];
    mix_right[2] = r[1];
    mix_right[3] = r[0] + r[1];
    mix_right[4] = r[2];
    mix_right[5] = r[0] + r[2];
    mix_right[6] = r[1] + r[2];
    mix_right[7] = r[0] + r[1] + r[2];
    mix_envelope = envelope;
    mix_stale = false;
}

} // namespace

unsigned psg_tick() {
    Generator g;
    unsigned sounding;
    g.advance(&sounding);
    g.store();
    const uint8_t envelope = envelope_index();
    for (int c = 0; c < 3; ++c)
        tick_level[c] = fixed_level[c] ? fixed_index[c] : envelope;
    return sounding;
}

void psg_run_ticks(uint32_t ticks, uint32_t *left, uint32_t *right) {
    Generator g;
    const bool enveloped = !(fixed_level[0] & fixed_level[1] & fixed_level[2]);
    if (mix_stale || (enveloped && mix_envelope != envelope_index())) build_mix();
    uint32_t l = *left, r = *right;
    for (uint32_t t = 0; t < ticks; ++t) {
        unsigned sounding;
        if (g.advance(&sounding) && enveloped && mix_envelope != envelope_index()) build_mix();
        l += mix_left[sounding];
        r += mix_right[sounding];
    }
    g.store();
    *left = l;
    *right = r;
}

void psg_levels_changed() {
    mix_stale = true;
}
