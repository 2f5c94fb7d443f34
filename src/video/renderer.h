// The screen renderer: CPC video memory bytes to pixels of the render target, the choice of
// that target and the three render modes ("ultra", "fast", "normal").
#pragma once
#include <cstdint>

#include "frontend/surface.h"
#include "machine/config.h"
#include "machine/machine.h"

enum : int { OUTPUT_DISPLAY = 0, OUTPUT_BORDER = 1 };
enum : int { RENDER_ULTRA = 0, RENDER_FAST = 1, RENDER_NORMAL = 2 };

// The surface the CPC picture is drawn into now: ui_screen or cpc_back_buffer.
extern Surface *render_surface;
extern uint8_t mode0_pens[256][2];
extern uint8_t mode1_pens[256][4];

void build_pixel_tables();
// One character (eight screen pixels) at the current render position.
void output_char(int kind, uint16_t address);
// Display characters whose video bytes follow each other from src on, in the current screen
// mode, to p on; p has room for them.
void render_display_run(uint32_t *p, const uint8_t *src, uint32_t chars);
void set_render_mode(int mode);
// Points the render position at cpc_back_buffer (start-up does this before choosing the
// render mode).
void renderer_init_geometry();
void set_upper_half();
void set_lower_half();
void present_back_buffer();
void capture_screen();

// The character output, written out in place for crtc_step. A word holds two pixels, the left
// one in the low half (the lower address on the little-endian hosts this runs on). The caller
// has checked that the four words at p lie inside the target.
[[gnu::always_inline]] inline void render_display_at(uint32_t *p, uint32_t address, int mode) {
    const uint8_t b0 = ram_buffer[address];
    const uint8_t b1 = ram_buffer[address + 1];
    const uint32_t *pal = gate_array.palette;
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

[[gnu::always_inline]] inline void render_border_at(uint32_t *p) {
    const uint32_t w = gate_array.palette[16];
    p[0] = w;
    p[1] = w;
    p[2] = w;
    p[3] = w;
}

inline bool render_target_ok(const uint32_t *p, const uint32_t *begin, const uint32_t *end) {
    return p >= begin && p + 4 <= end;
}
