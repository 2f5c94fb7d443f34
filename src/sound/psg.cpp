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

// One step function per shape. For the alternating shapes 10 and 14 envelope_running is
// the direction: 1 means falling for shape 10 (its first direction) and rising for 14.

// Shapes 0-3 and 9: fall once, hold 0.
void envelope_fall_hold_low() {
    if (!psg.envelope_running) return;
    if (--psg.envelope_step <= 0) {
        psg.envelope_step = 0;
        psg.envelope_running = 0;
    }
}

// Shapes 4-7 and 15: rise once, drop to 0 and hold.
void envelope_rise_hold_low() {
    if (!psg.envelope_running) return;
    if (++psg.envelope_step >= 32) {
        psg.envelope_step = 0;
        psg.envelope_running = 0;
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
    }
}

// Shape 13: rise once, hold the top.
void envelope_rise_hold_high() {
    if (!psg.envelope_running) return;
    if (++psg.envelope_step >= 32) {
        psg.envelope_step = 31;
        psg.envelope_running = 0;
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
        break;
    case 11:
    case 12:
        r[reg] = value;
        envelope_period = uint32_t(r[11] | r[12] << 8);
        return;
    case 13:
        r[13] = value & 0x0F;
        envelope_counter = 0;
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

unsigned psg_tick() {
    for (int c = 0; c < 3; ++c) {
        uint16_t n = uint16_t(tone_counter[c] + 1);
        if (n >= tone_period[c]) {
            n = 0;
            tone_output[c] ^= 1;
        }
        tone_counter[c] = n;
    }

    uint16_t n = uint16_t(noise_counter + 1);
    if (!(n & 1) && n >= noise_limit) {
        n = 0;
        uint32_t fresh = ~((noise_shift >> 16) ^ (noise_shift >> 13)) & 1;
        noise_shift = ((noise_shift << 1) | fresh) & 0x1FFFF;
    }
    noise_counter = n;

    if (envelope_counter == 0) envelope_stepper();
    if (++envelope_counter >= envelope_period) envelope_counter = 0;

    unsigned tones =
        unsigned(tone_output[0]) | unsigned(tone_output[1]) << 1 | unsigned(tone_output[2]) << 2;
    unsigned noise = ((noise_shift >> 16) & 1) ? 7u : 0u;
    // The mask keeps a step that a snapshot put out of range inside the level tables.
    uint8_t envelope = uint8_t(psg.envelope_step & 31);
    for (int c = 0; c < 3; ++c)
        tick_level[c] = fixed_level[c] ? fixed_index[c] : envelope;
    return (tones | tone_forced) & (noise | noise_forced);
}
