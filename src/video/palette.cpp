// SPDX-License-Identifier: GPL-2.0-or-later
// The hardware colour tables and the display colour words built from them.
#include "video/palette.h"

#include "machine/machine_config.h"
#include "machine/gate_array.h"
#include "platform/platform.h"

// Turns the 32 hardware colours into pixels of the display's format, scaled by the configured
// intensity and, for a green monitor, reduced to shades of green. build_colours fills colour_rgb
// and colour_words from the two tables, which share one index, so its results go stale when the
// intensity, monitor type or render_pixel_format changes. colour_word_rgb converts single colours
// from the same settings at each call.
const double colour_table[32][3] = {
    {0.5, 0.5, 0.5}, {0.5, 0.5, 0.5}, {0, 1, 0.5}, {1, 1, 0.5}, {0, 0, 0.5}, {1, 0, 0.5},
    {0, 0.5, 0.5},   {1, 0.5, 0.5},   {1, 0, 0.5}, {1, 1, 0.5}, {1, 1, 0},   {1, 1, 1},
    {1, 0, 0},       {1, 0, 1},       {1, 0.5, 0}, {1, 0.5, 1}, {0, 0, 0.5}, {0, 1, 0.5},
    {0, 1, 0},       {0, 1, 1},       {0, 0, 0},   {0, 0, 1},   {0, 0.5, 0}, {0, 0.5, 1},
    {0.5, 0, 0.5},   {0.5, 1, 0.5},   {0.5, 1, 0}, {0.5, 1, 1}, {0.5, 0, 0}, {0.5, 0, 1},
    {0.5, 0.5, 0},   {0.5, 0.5, 1},
};

const double green_table[32] = {
    0.5647, 0.5647, 0.7529, 0.9412, 0.1882, 0.3765, 0.4706, 0.6588, 0.3765, 0.9412, 0.9098,
    0.9725, 0.3451, 0.4078, 0.6275, 0.6902, 0.1882, 0.7529, 0.7216, 0.7843, 0.1569, 0.2196,
    0.4392, 0.502,  0.2824, 0.8471, 0.8157, 0.8784, 0.251,  0.3137, 0.5333, 0.5961,
};

uint8_t colour_rgb[32][4];

namespace {

// Intensity 10 gives the full range: 0.5 becomes 127.5, cut to 127, and 1 becomes 255. Higher
// intensities saturate: 1 at 12 gives 306, held at 255.
int level(double fraction, double factor) {
    const auto x = static_cast<unsigned>((fraction * 25.5) * factor);
    return x >= 256 ? 255 : static_cast<int>(x);
}

} // namespace

// Keeps the top bits of each level: 127 in a 5-bit field becomes 15. A level above 255 would wrap
// in the mask, so callers clamp first.
uint16_t map_rgb(const PixelFormat &f, int red, int green, int blue) {
    auto field = [](int value, uint8_t bits, uint8_t shift) {
        return static_cast<uint32_t>((value & 0xFF) >> (8 - bits)) << shift;
    };
    return static_cast<uint16_t>(field(red, f.red_bits, f.red_shift) |
                                 field(green, f.green_bits, f.green_shift) |
                                 field(blue, f.blue_bits, f.blue_shift));
}

uint32_t colour_word_rgb(int red, int green, int blue) {
    // The Plus's levels (0-255 from 4 bits) at the monitor's brightness, as the 6128's
    // colours are built; the green monitor shows their luminance.
    const double f = static_cast<double>(machine_config.intensity) / 10.0;
    auto scaled = [f](int v) {
        const auto x = static_cast<int>(v * f);
        return x > 255 ? 255 : x;
    };
    int r = scaled(red), g = scaled(green), b = scaled(blue);
    if (machine_config.green) {
        // The weights add up to 100, so the shade stays within 255; full red alone gives 7650 /
        // 100 = 76. Red and blue are cleared only after the sum has used them.
        g = (r * 30 + g * 59 + b * 11) / 100;
        r = b = 0;
    }
    const uint32_t value = map_rgb(render_pixel_format, r, g, b);
    return value | value << 16;
}

void build_colours() {
    const auto f = static_cast<double>(machine_config.intensity);
    for (int i = 0; i < 32; ++i) {
        int red = 0, green, blue = 0;
        if (machine_config.green) {
            green = level(green_table[i], f);
        } else {
            red = level(colour_table[i][0], f);
            green = level(colour_table[i][1], f);
            blue = level(colour_table[i][2], f);
        }
        colour_rgb[i][0] = static_cast<uint8_t>(red);
        colour_rgb[i][1] = static_cast<uint8_t>(green);
        colour_rgb[i][2] = static_cast<uint8_t>(blue);
        colour_rgb[i][3] = 0;
        const uint32_t value = map_rgb(render_pixel_format, red, green, blue);
        colour_words[i] = value | value << 16;
    }
    platform_set_palette(colour_rgb);
    // Every pen takes its ink's colour now, written or not.
    gate_array.pens_inked = (1u << 17) - 1;
    // Comes last, when all colour_words are built and bits 0-16 mark the 16 pens and the border.
    gate_array_recolour();
}

void set_monitor_colours(bool green, int intensity) {
    // A new pixel format alone does not pass this test; build_colours must then be called
    // directly.
    if (green == machine_config.green && intensity == machine_config.intensity) return;
    machine_config.green = green;
    machine_config.intensity = intensity;
    build_colours();
}

void set_green_monitor(int on) {
    set_monitor_colours(on != 0, machine_config.intensity);
}
