// SPDX-License-Identifier: GPL-2.0-or-later
// One character at the render position, as output_char draws it: inline here so that the
// CRTC's character step draws it without a call.
#pragma once
#include <cstdint>

#include "machine/machine_config.h"
#include "machine/gate_array.h"
#include "machine/machine.h"
#include "video/renderer.h"

// One character by the rules as they stand. A word holds two pixels, the left one in the low
// half (the lower address on the little-endian hosts this runs on). The caller has checked
// that the four words at p lie inside the target.
inline void render_display_at(uint32_t *p, uint32_t address, int mode) {
    const uint8_t b0 = ram_buffer[address];
    const uint8_t b1 = ram_buffer[address + 1];
    const uint32_t *pal = pen_colours;
    uint32_t w0, w1, w2, w3;
    switch (mode) {
    case 0: {
        const uint8_t *q = mode0_pens[b0], *s = mode0_pens[b1];
        w0 = pal[q[0]];
        w1 = pal[q[1]];
        w2 = pal[s[0]];
        w3 = pal[s[1]];
        break;
    }
    case 1: {
        const uint8_t *q = mode1_pens[b0], *s = mode1_pens[b1];
        w0 = (pal[q[0]] & 0xFFFF) | pal[q[1]] << 16;
        w1 = (pal[q[2]] & 0xFFFF) | pal[q[3]] << 16;
        w2 = (pal[s[0]] & 0xFFFF) | pal[s[1]] << 16;
        w3 = (pal[s[2]] & 0xFFFF) | pal[s[3]] << 16;
        break;
    }
    case 2: {
        // Half resolution: bits 7, 5, 3, 1 of each byte are shown, bits 6, 4, 2, 0 dropped.
        const uint32_t c0 = pal[0] & 0xFFFF, c1 = pal[1] & 0xFFFF;
        const uint32_t pair[4] = {c0 | c0 << 16, c1 | c0 << 16, c0 | c1 << 16, c1 | c1 << 16};
        w0 = pair[(b0 >> 7 & 1) | (b0 >> 4 & 2)];
        w1 = pair[(b0 >> 3 & 1) | (b0 & 2)];
        w2 = pair[(b1 >> 7 & 1) | (b1 >> 4 & 2)];
        w3 = pair[(b1 >> 3 & 1) | (b1 & 2)];
        break;
    }
    default: {
        // Mode 3 is mode 0's wide pixels with only the two low pen bits (pens 0-3), as the
        // Gate Array itself decodes it.
        const uint8_t *q = mode0_pens[b0], *s = mode0_pens[b1];
        w0 = pal[q[0] & 3];
        w1 = pal[q[1] & 3];
        w2 = pal[s[0] & 3];
        w3 = pal[s[1] & 3];
        break;
    }
    }
    p[0] = w0;
    p[1] = w1;
    p[2] = w2;
    p[3] = w3;
}

inline void render_border_at(uint32_t *p) {
    const uint32_t w = pen_colours[16];
    p[0] = w;
    p[1] = w;
    p[2] = w;
    p[3] = w;
}

inline void put_char(int kind, uint16_t address) {
    RenderPosition &r = render_position;
    const RenderTarget &t = render_target;
    const uint32_t at = t.line + r.column;
    if (kind == OUTPUT_BORDER && !machine_config.border) {
        r.column += 4;
        return;
    }
    if (at + 4 > t.target_end) return;
    r.column += 4;
    if (!render_picture_drawn) return;
    uint32_t *p = render_words() + at;
    if (kind == OUTPUT_BORDER)
        render_border_at(p);
    else
        render_display_at(p, address & 0xFFFE, gate_array.screen_mode);
}
