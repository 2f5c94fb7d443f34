// PNG to plain RGB bytes through libpng's classic interface (the console's libpng is old).
#include "frontend/png_rgb.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <png.h>

namespace {

// libpng would print its own messages; a bad file is reported by the result alone.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) {
    // The handler must not return to libpng; the value 1 makes setjmp take its clean-up branch.
    png_longjmp(png, 1);
}
void quiet_warning(png_structp, png_const_charp) {}
// Keeps the largest result at 4096 * 4096 * 3 = 50331648 bytes, so the size and both sides fit
// their types.
constexpr png_uint_32 MAX_SIDE = 4096;
} // namespace

// The pointer is cleared before anything can fail, so after a failure the caller finds null; width
// and height are written only on success.
bool png_read_rgb(const char *path, uint8_t **rgb, int *width, int *height) {
    *rgb = nullptr;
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
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        fclose(file);
        return false;
    }
    // Kept outside the jump's reach so that a failure mid-image can release it.
    uint8_t *volatile pixels = nullptr;
    // Volatile for the same reason as pixels: it is set after setjmp and read after the jump.
    png_bytep *volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        free(pixels);
        free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    if (w == 0 || h == 0 || w > MAX_SIDE || h > MAX_SIDE) png_error(png, "image too large");
    // Whatever the file holds ends as three bytes per pixel: palettes and small samples are
    // expanded, gray is tripled, and alpha is dropped without blending.
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The buffer below is sized for exactly this layout; a longer row would run into the next one.
    if (png_get_rowbytes(png, info) != w * 3) png_error(png, "unexpected row layout");
    pixels = static_cast<uint8_t *>(malloc(size_t(w) * h * 3));
    rows = static_cast<png_bytep *>(malloc(sizeof(png_bytep) * h));
    if (!pixels || !rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < h; y++)
        rows[y] = pixels + size_t(y) * w * 3;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    // Only the row table goes; the pixels are one block that now passes to the caller.
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    *rgb = pixels;
    *width = int(w);
    *height = int(h);
    return true;
}
