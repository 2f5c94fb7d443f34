// SPDX-License-Identifier: GPL-2.0-or-later
// Reading xwd's window dumps and writing and reading PNG files for the window tests.
#include "xwd_image.h"

#include <png.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

namespace {

// The header's fields in file order; every one is a big-endian 32-bit number.
enum XwdField {
    // Each value is the field's index in the header, so its byte offset is four times that:
    // XWD_NCOLORS is 19 and lies at byte 76. Inserting or reordering names would shift every field
    // after them.
    XWD_HEADER_SIZE,
    XWD_FILE_VERSION,
    XWD_PIXMAP_FORMAT,
    XWD_PIXMAP_DEPTH,
    XWD_PIXMAP_WIDTH,
    XWD_PIXMAP_HEIGHT,
    XWD_XOFFSET,
    XWD_BYTE_ORDER,
    XWD_BITMAP_UNIT,
    XWD_BITMAP_BIT_ORDER,
    XWD_BITMAP_PAD,
    XWD_BITS_PER_PIXEL,
    XWD_BYTES_PER_LINE,
    XWD_VISUAL_CLASS,
    XWD_RED_MASK,
    XWD_GREEN_MASK,
    XWD_BLUE_MASK,
    XWD_BITS_PER_RGB,
    XWD_COLORMAP_ENTRIES,
    XWD_NCOLORS,
    // Set by hand because the last five header fields have no names here; the fixed part is 25 * 4
    // = 100 bytes.
    XWD_FIELD_COUNT = 25
};

constexpr uint32_t ZPIXMAP = 2;
// Visual classes as the X protocol numbers them; xwd_read looks up whole pixel values for the
// rest.
constexpr uint32_t TRUE_COLOR = 4;
constexpr uint32_t DIRECT_COLOR = 5;
constexpr size_t COLOUR_ENTRY_BYTES = 12; // pixel, red, green, blue, flags, pad

uint32_t big32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t big16(const uint8_t *p) {
    return uint16_t(p[0] << 8 | p[1]);
}

// Position of the mask's lowest set bit, 5 for 0x07E0. An empty mask gives 0 instead of looping
// forever.
int lowest_bit(uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        shift++;
    }
    return shift;
}

// A channel of a TrueColor pixel widened or narrowed to 8 bits.
uint8_t channel(uint32_t pixel, uint32_t mask) {
    // An empty mask would make top zero and the division below impossible.
    if (!mask) return 0;
    const int shift = lowest_bit(mask);
    const uint32_t top = mask >> shift;
    // Scaling by the channel's own maximum maps full to full: with mask 0xF800, 31 becomes 255 and
    // 16 becomes 131.
    return uint8_t(((pixel & mask) >> shift) * 255 / top);
}

} // namespace

// Every check comes before the first write to *image, so a failed read leaves the caller's image
// as it was.
bool xwd_read(const std::string &path, XwdImage *image, std::string *error) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives no bytes and fails the size check below.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    auto fail = [&](const std::string &why) {
        *error = path + ": " + why;
        return false;
    };
    if (bytes.size() < XWD_FIELD_COUNT * 4) return fail("too short for an XWD header");
    uint32_t h[XWD_FIELD_COUNT];
    for (int i = 0; i < XWD_FIELD_COUNT; i++)
        h[i] = big32(&bytes[size_t(i) * 4]);
    if (h[XWD_FILE_VERSION] != 7) return fail("not an XWD version 7 file");
    if (h[XWD_PIXMAP_FORMAT] != ZPIXMAP) return fail("not a ZPixmap dump");
    const uint32_t bpp = h[XWD_BITS_PER_PIXEL];
    if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return fail("unsupported " + std::to_string(bpp) + " bits per pixel");
    // 64-bit values keep the offset and size products below from wrapping.
    const uint64_t width = h[XWD_PIXMAP_WIDTH], height = h[XWD_PIXMAP_HEIGHT];
    const uint64_t line = h[XWD_BYTES_PER_LINE];
    // A line may be longer than its pixels because of padding, but not shorter.
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || line < width * bpp / 8)
        return fail("implausible size");
    // The header size also covers the window name after the fixed fields, so the colour map starts
    // here and not always at byte 100.
    const uint64_t colours_at = h[XWD_HEADER_SIZE];
    const uint64_t pixels_at = colours_at + uint64_t(h[XWD_NCOLORS]) * COLOUR_ENTRY_BYTES;
    // The loops below index bytes without checks of their own and rely on this one.
    if (colours_at < XWD_FIELD_COUNT * 4 || pixels_at + line * height > bytes.size())
        return fail("truncated");

    // The dump's colour map: which pixel value shows which colour.
    std::map<uint32_t, Rgb> mapped;
    // One table per channel for DirectColor; indexes the map does not list stay black.
    std::vector<Rgb> by_index[3];
    const uint32_t masks[3] = {h[XWD_RED_MASK], h[XWD_GREEN_MASK], h[XWD_BLUE_MASK]};
    for (auto &table : by_index)
        table.assign(65536, Rgb{});
    for (uint32_t i = 0; i < h[XWD_NCOLORS]; i++) {
        const uint8_t *e = &bytes[colours_at + size_t(i) * COLOUR_ENTRY_BYTES];
        const uint32_t pixel = big32(e);
        // Map intensities are 16-bit; the high byte is kept.
        const Rgb colour{uint8_t(big16(e + 4) >> 8), uint8_t(big16(e + 6) >> 8),
                         uint8_t(big16(e + 8) >> 8)};
        mapped[pixel] = colour;
        for (int c = 0; c < 3; c++) {
            // One entry serves all three channels: with 8-bit masks, pixel 0x050505 fills index 5
            // of each table.
            const uint32_t index = (pixel & masks[c]) >> lowest_bit(masks[c]);
            if (index < 65536) by_index[c][index] = colour;
        }
    }

    const bool msb_first = h[XWD_BYTE_ORDER] != 0;
    const size_t step = bpp / 8;
    image->width = int(width);
    image->height = int(height);
    image->pixels.assign(size_t(width * height), Rgb{});
    for (uint64_t y = 0; y < height; y++) {
        const uint8_t *row = &bytes[pixels_at + y * line];
        for (uint64_t x = 0; x < width; x++) {
            const uint8_t *p = row + x * step;
            uint32_t v = 0;
            // With three bytes per pixel the shifts run 16, 8, 0 for most significant first and 0,
            // 8, 16 otherwise.
            for (size_t k = 0; k < step; k++)
                v |= uint32_t(p[k]) << (8 * (msb_first ? step - 1 - k : k));
            Rgb &out = image->pixels[y * width + x];
            if (h[XWD_VISUAL_CLASS] == TRUE_COLOR) {
                out = Rgb{channel(v, masks[0]), channel(v, masks[1]), channel(v, masks[2])};
            } else if (h[XWD_VISUAL_CLASS] == DIRECT_COLOR) {
                // Each channel's bits index the map on their own.
                out.r = by_index[0][(v & masks[0]) >> lowest_bit(masks[0]) & 0xFFFF].r;
                // The shift binds tighter than the &, so 0xFFFF limits the shifted index to the
                // table's size.
                out.g = by_index[1][(v & masks[1]) >> lowest_bit(masks[1]) & 0xFFFF].g;
                out.b = by_index[2][(v & masks[2]) >> lowest_bit(masks[2]) & 0xFFFF].b;
            } else {
                // A value missing from the map leaves the pixel black.
                const auto found = mapped.find(v);
                if (found != mapped.end()) out = found->second;
            }
        }
    }
    return true;
}

bool png_write_rgb(const std::string &path, const XwdImage &image) {
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // A libpng error in the calls below jumps back here with a nonzero value, which skips the
    // block with ok still false and goes on to the cleanup.
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int y = 0; y < image.height; y++)
            png_write_row(
                png, reinterpret_cast<png_const_bytep>(&image.pixels[size_t(y) * image.width]));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // The file is closed first whatever ok says, and a failed final flush counts as a failed
    // write.
    return std::fclose(file) == 0 && ok;
}

bool png_read_rgb(const std::string &path, XwdImage *image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Set between begin and finish, this makes libpng convert whatever the file holds to three
    // bytes per pixel.
    png.format = PNG_FORMAT_RGB;
    image->width = int(png.width);
    image->height = int(png.height);
    // With no background colour given, libpng blends transparent pixels onto what the buffer
    // holds, so this clearing makes them black.
    image->pixels.assign(size_t(png.width) * png.height, Rgb{});
    // The 0 stride means rows without padding, as pixels stores them. On failure here the image
    // already has its new size.
    const bool ok = png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr) != 0;
    png_image_free(&png);
    return ok;
}
