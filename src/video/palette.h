// The CPC's 32 hardware colours as display colour words, in colour or as the shades of the
// green monitor, and the brightness they are built with.
#pragma once
#include <cstdint>

// Red, green and blue of each hardware colour as fractions (0, 0.5 or 1).
extern const double colour_table[32][3];
// Brightness of each hardware colour on the green monitor.
extern const double green_table[32];
// The 8-bit red, green, blue (and 0) of each hardware colour as last built.
extern uint8_t colour_rgb[32][4];
// The RGB565 pixel of each hardware colour in both 16-bit halves.
extern uint32_t colour_words[32];

// Builds colour_rgb and colour_words for the current cpc_green and intensity, hands the
// colours to the display palette and recolours the Gate Array's 17 pens.
void build_colours();
// Switches the green monitor on or off; rebuilds the colours only when that changes it.
void set_green_monitor(int on);
