// 6845 CRTC, the Gate Array's timing and the monitor model.
#pragma once
#include <cstdint>

// Advances the CRTC by n character times (microseconds); runs one even for n = 0.
void crtc_step(int n);
void crtc_select(uint8_t value);
void crtc_write(uint8_t value);
uint8_t crtc_read();
// Registers, counters and the renderer's monitor state to their power-on values.
void crtc_reset();
// True while the vertical sync runs (PPI port B bit 0).
bool crtc_vsync_active();
