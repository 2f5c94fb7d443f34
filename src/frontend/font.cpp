// The 6x10 interface font: 256 glyphs of 10 lines, bit 5 the leftmost pixel.
#include "frontend/surface.h"

const uint8_t font_6x10[256 * 10] = {};
