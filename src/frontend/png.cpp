// PNG files of the interface: thumbnails and previews read into 16-bit surfaces, and
// thumbnails and screenshots written as 8-bit RGB, both through libpng.
#include "frontend/surface.h"

#include "machine/config.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <png.h>

// Turns PNG files into 16-bit surfaces of 5 red, 6 green and 5 blue bits, and such surfaces back
// into 8-bit RGB files. In both directions a libpng error jumps to the setjmp of the function at
// work, which releases what it holds and returns false. Saving a thumbnail first shrinks the back
// buffer into the thumbnail's surface, a screenshot first picks its numbered name, and both then
// go through the same writer.
int screenshot_counter = 0;

namespace {

// libpng would print its own messages; a bad file is reported by the result alone.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) {
    // libpng requires that an error handler does not return. The jump gives up the call in
    // progress, so the setjmp must be set before the first libpng call that can fail on the file.
    png_longjmp(png, 1);
}
void quiet_warning(png_structp, png_const_charp) {}

// Bounds the line buffer in png_save_surface: 512 pixels of 3 bytes, 1536 bytes on the stack.
constexpr int MAX_LINE_PIXELS = 512;

// The pitch counts bytes, not pixels, so the row is found on a byte pointer and cast back
// afterwards.
uint16_t *surface_row(const Surface *s, int y) {
    return reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(s->pixels) +
                                        static_cast<long>(y) * s->pitch);
}

} // namespace

// An image smaller than the surface is accepted: it fills the top left corner and the other pixels
// keep what they held.
bool png_load_into_surface(Surface *surface, const char *path) {
    if (!surface || !path) return false;
    FILE *file = fopen(path, "rb");
    if (!file) return false;
    png_byte signature[8];
    if (fread(signature, 1, 8, file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        fclose(file);
        return false;
    }
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One test covers both allocations, as info is also null when png is.
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        fclose(file);
        return false;
    }
    // The image is decoded whole before the surface is touched, so that a file that turns out
    // to be damaged half-way leaves the surface as it was.
    png_bytep volatile pixels = nullptr;
    // Both pointers are set after setjmp, and without volatile their values would be indeterminate
    // after the jump. Still null, they are harmless to free.
    png_bytep *volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        free(pixels);
        free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    // The signature was already read from the file, so libpng must be told to go on after those 8
    // bytes.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (width > png_uint_32(surface->width) || height > png_uint_32(surface->height))
        png_error(png, "image larger than the surface");
    // These settings bring the samples to one byte each: 16-bit ones are cut, packed ones spread
    // out, palettes turned into colours. Alpha is kept, so a pixel has 1 to 4 channels.
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    // The channels and row size asked for below describe the converted rows only after this
    // update.
    png_read_update_info(png, info);
    int channels = png_get_channels(png, info);
    int colour_type = png_get_color_type(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    if (png_get_bit_depth(png, info) != 8 || row_bytes != size_t(width) * channels ||
        channels < 1 || channels > 4)
        png_error(png, "unexpected sample layout");
    // The extra byte and the extra row pointer keep both sizes above zero, so a null result can
    // only mean that memory ran out.
    pixels = static_cast<png_bytep>(malloc(row_bytes * height + 1));
    rows = static_cast<png_bytep *>(malloc(sizeof(png_bytep) * (height + 1)));
    if (!pixels || !rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; y++)
        rows[y] = pixels + y * row_bytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);

    bool colour = (colour_type & PNG_COLOR_MASK_COLOR) != 0;
    for (png_uint_32 y = 0; y < height; y++) {
        const png_byte *in = rows[y];
        uint16_t *out = surface_row(surface, int(y));
        for (png_uint_32 x = 0; x < width; x++, in += channels) {
            // After the BGR transform a colour pixel arrives blue first.
            int red = colour ? in[2] : in[0];
            int green = colour ? in[1] : in[0];
            int blue = in[0];
            // Red 255, green 128 and blue 8 become 31, 32 and 1, packed as 0xFC01. Alpha is
            // ignored.
            out[x] = static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
        }
    }
    free(pixels);
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return true;
}

bool png_save_surface(const Surface *surface, const char *path) {
    if (!surface || !path || surface->width > MAX_LINE_PIXELS) return false;
    FILE *file = fopen(path, "wb");
    if (!file) return false;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, quiet_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        fclose(file);
        return false;
    }
    png_byte line[MAX_LINE_PIXELS * 3];
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, surface->width, surface->height, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < surface->height; y++) {
        const uint16_t *in = surface_row(surface, y);
        for (int x = 0; x < surface->width; x++) {
            // The low bits stay zero, so white 0xFFFF is written as 248, 252, 248. Loading shifts
            // those bits off again and gets the same 16-bit pixel back.
            line[x * 3 + 0] = static_cast<png_byte>((in[x] >> 11 & 0x1F) << 3);
            line[x * 3 + 1] = static_cast<png_byte>((in[x] >> 5 & 0x3F) << 2);
            line[x * 3 + 2] = static_cast<png_byte>((in[x] & 0x1F) << 3);
        }
        png_write_row(png, line);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // A full card shows itself only when the last buffer goes out.
    return fclose(file) == 0;
}

// Takes every third pixel of every third line, without averaging: thumbnail pixel (10, 5) comes
// from (30, 15). The thumbnail in memory has changed even when writing the file fails.
bool save_thumbnail(Surface *thumbnail, const char *path) {
    if (!thumbnail || !cpc_back_buffer) return false;
    for (int j = 0; j < THUMBNAIL_HEIGHT && j < thumbnail->height; j++) {
        const uint16_t *in = surface_row(cpc_back_buffer, 3 * j);
        uint16_t *out = surface_row(thumbnail, j);
        for (int i = 0; i < THUMBNAIL_WIDTH && i < thumbnail->width; i++)
            out[i] = in[3 * i];
    }
    return png_save_surface(thumbnail, path);
}

void save_screenshot() {
    char path[PATH_SIZE];
    int length = snprintf(path, sizeof path, "%s/screenshot_%d.png", config.screenshot_dir,
                          screenshot_counter);
    screenshot_counter++;
    // The numbers run from 0 to 9 and then start over, so the eleventh screenshot replaces the
    // first. The number moves on even when no file is written.
    if (screenshot_counter >= 10) screenshot_counter = 0;
    // A cut-off name would put the file somewhere else.
    if (length < 0 || length >= int(sizeof path)) return;
    png_save_surface(ui_screen, path);
}
