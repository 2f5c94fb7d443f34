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
void set_render_mode(int mode);
// Points the render position at cpc_back_buffer (start-up does this before choosing the
// render mode).
void renderer_init_geometry();
void set_upper_half();
void set_lower_half();
void present_back_buffer();
void capture_screen();

// The character output written out for crtc_step. A word holds two pixels, the left one in
// the low half (the lower address on the little-endian hosts this runs on).
inline bool render_target_ok(const uint32_t *p) {
    return p >= config.target_begin && p + 4 <= config.target_end;
}

inline void render_border() {
    if (config.cpc_display_border) {
        uint32_t *p = config.line_ptr + config.column;
        if (!render_target_ok(p)) return;
        const uint32_t w = gate_array.palette[16];
        p[0] = w;
        p[1] = w;
        p[2] = w;
        p[3] = w;
    }
    config.column += 4;
}

inline void render_display(uint32_t address) {
    uint32_t *p = config.line_ptr + config.column;
    if (!render_target_ok(p)) return;
    const uint8_t b0 = ram_buffer[address];
    const uint8_t b1 = ram_buffer[address + 1];
    const uint32_t *pal = gate_array.palette;
    switch (gate_array.screen_mode) {
    case 0: {
        const uint8_t *q = mode0_pens[b0];
        p[0] = pal[q[0]];
        p[1] = pal[q[1]];
        q = mode0_pens[b1];
        p[2] = pal[q[0]];
        p[3] = pal[q[1]];
        break;
    }
    case 1: {
        const uint8_t *q = mode1_pens[b0];
        p[0] = (pal[q[0]] & 0xFFFF) | (pal[q[1]] << 16);
        p[1] = (pal[q[2]] & 0xFFFF) | (pal[q[3]] << 16);
        q = mode1_pens[b1];
        p[2] = (pal[q[0]] & 0xFFFF) | (pal[q[1]] << 16);
        p[3] = (pal[q[2]] & 0xFFFF) | (pal[q[3]] << 16);
        break;
    }
    case 2: {
        // Half resolution: bits 7, 5, 3, 1 of each byte are shown, bits 6, 4, 2, 0 dropped.
        const uint32_t c0 = pal[0] & 0xFFFF, c1 = pal[1] & 0xFFFF;
        const uint32_t pair[4] = {c0 | c0 << 16, c1 | c0 << 16, c0 | c1 << 16, c1 | c1 << 16};
        p[0] = pair[(b0 >> 7 & 1) | (b0 >> 4 & 2)];
        p[1] = pair[(b0 >> 3 & 1) | (b0 & 2)];
        p[2] = pair[(b1 >> 7 & 1) | (b1 >> 4 & 2)];
        p[3] = pair[(b1 >> 3 & 1) | (b1 & 2)];
        break;
    }
    default: {
        // Mode 3 is mode 0's wide pixels with only the two low pen bits (pens 0-3), as
        // the Gate Array itself decodes it.
        const uint8_t *q = mode0_pens[b0];
        p[0] = pal[q[0] & 3];
        p[1] = pal[q[1] & 3];
        q = mode0_pens[b1];
        p[2] = pal[q[0] & 3];
        p[3] = pal[q[1] & 3];
        break;
    }
    }
    config.column += 4;
}
