// The screen renderer: CPC video memory bytes to pixels of the render target, the choice of
// that target and the three render modes ("ultra", "fast", "normal").
#pragma once
#include <cstdint>

#include "frontend/surface.h"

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
