// SPDX-License-Identifier: GPL-2.0-or-later
// A window grabbed by xwd, read back as 8-bit RGB: the dump's header, its colour map for the
// visuals that look colours up, and its pixels in either byte order.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

static_assert(sizeof(Rgb) == 3, "rows of Rgb are read and written as bytes");

struct XwdImage {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels; // row after row

    const Rgb &at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// Reads an XWD file (ZPixmap, 8 to 32 bits per pixel, TrueColor, DirectColor or a mapped
// visual). Returns false with a reason in *error when the file is not one it can read.
bool xwd_read(const std::string &path, XwdImage *image, std::string *error);

// Writes the image as an RGB PNG, for a person to look at when a check fails.
bool png_write_rgb(const std::string &path, const XwdImage &image);

// Reads a PNG as 8-bit RGB (palette, grey and alpha folded in).
bool png_read_rgb(const std::string &path, XwdImage *image);

// True when every channel of a is within tolerance of b.
inline bool rgb_near(const Rgb &a, const Rgb &b, int tolerance) {
    auto near = [&](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return near(a.r, b.r) && near(a.g, b.g) && near(a.b, b.b);
}

// The colour a 24-bit colour becomes on the 16-bit (5-6-5) screen and back, as the window
// shows it.
inline Rgb through_rgb565(Rgb c) {
    return Rgb{uint8_t(c.r & 0xF8), uint8_t(c.g & 0xFC), uint8_t(c.b & 0xF8)};
}
