// SPDX-License-Identifier: GPL-2.0-or-later
// The CPC's 32 hardware colours as display colour words, in colour or as the shades of the
// green monitor, and the brightness they are built with.
#pragma once
#include <cstdint>

#include "video/renderer.h"

// Red, green and blue of each hardware colour as fractions (0, 0.5 or 1).
extern const double colour_table[32][3];
// Brightness of each hardware colour on the green monitor.
extern const double green_table[32];
// The 8-bit red, green, blue (and 0) of each hardware colour as last built.
extern uint8_t colour_rgb[32][4];

// A 16-bit pixel of the colour in the format, as the display maps 8-bit red, green and blue.
uint16_t map_rgb(const PixelFormat &format, int red, int green, int blue);

// Builds colour_rgb and the Gate Array's colour_words (in the render buffers' pixel format)
// for the configuration's green monitor and intensity, hands the colours to the display palette and
// recolours the Gate Array's 17 pens.
void build_colours();
// Sets the configuration's green monitor and intensity; rebuilds the colours only when that
// changes them.
void set_monitor_colours(bool green, int intensity);
// Switches the green monitor on or off; rebuilds the colours only when that changes it.
void set_green_monitor(int on);
