// SPDX-License-Identifier: GPL-2.0-or-later
// PNG to plain RGB bytes through libpng's classic interface (the console's libpng is old),
// with the image's size checked against its destination before anything is decoded.
#include "frontend/ui/png_rgb.h"

#include "frontend/ui/surface.h"
#include "media/safe_file.h"

#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>

namespace {

// libpng would print its own messages; a bad file is reported by the result alone.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void quiet_warning(png_structp, png_const_charp) {}

uint32_t big_endian(const png_byte *b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// The signature and the header chunk, which a PNG must begin with: its width and height.
bool read_header(FILE *file, uint32_t *width, uint32_t *height) {
    png_byte start[24];
    if (std::fread(start, 1, sizeof start, file) != sizeof start) return false;
    if (png_sig_cmp(start, 0, 8) != 0) return false;
    if (big_endian(start + 8) != 13 || std::memcmp(start + 12, "IHDR", 4) != 0) return false;
    *width = big_endian(start + 16);
    *height = big_endian(start + 20);
    return true;
}

bool within(uint32_t width, uint32_t height, int max_width, int max_height) {
    return width > 0 && height > 0 && max_width > 0 && max_height > 0 &&
           width <= uint32_t(max_width) && height <= uint32_t(max_height);
}

// The largest file a picture of max_width x max_height pixels may take: its pixels stored
// without compression (three bytes each and a filter byte a row, in zlib's stored blocks),
// and room for its other chunks. A larger file holds something else besides the picture (a
// chunk of gigabytes that the reader would have to go through), and is not read.
long long png_max_bytes(int max_width, int max_height) {
    const long long raw = (3LL * max_width + 1) * max_height;
    return raw + raw / 1024 + 256 * 1024;
}

// The picture file at path, opened when it is no larger than a picture of that size takes.
FILE *open_picture(const char *path, int max_width, int max_height) {
    FILE *file = open_regular(path, "rb");
    if (!file) return nullptr;
    struct stat st;
    const long long most = png_max_bytes(max_width, max_height);
    if (fstat(fileno(file), &st) != 0 || st.st_size > most) {
        std::fprintf(stderr,
                     "ERROR: %s is %lld bytes, more than a picture of %dx%d takes (%lld at most) "
                     "- it was not read.\n",
                     path, static_cast<long long>(st.st_size), max_width, max_height, most);
        std::fclose(file);
        return nullptr;
    }
    return file;
}

// What a chunk of text or a colour profile may make libpng allocate: far more than any
// interface image needs, far less than a compressed bomb in one would unpack to.
constexpr png_alloc_size_t CHUNK_MEMORY_LIMIT = 256 * 1024;

} // namespace

bool png_fits(const char *path, int max_width, int max_height, int *width, int *height) {
    if (max_width <= 0 || max_height <= 0) return false;
    FILE *file = open_picture(path, max_width, max_height);
    if (!file) return false;
    uint32_t w = 0, h = 0;
    const bool ok = read_header(file, &w, &h) && within(w, h, max_width, max_height);
    std::fclose(file);
    if (ok && width) *width = int(w);
    if (ok && height) *height = int(h);
    return ok;
}

bool png_read_rgb(const char *path, uint8_t **rgb, int *width, int *height) {
    return png_read_rgb(path, rgb, width, height, UI_SCREEN_WIDTH, UI_SCREEN_HEIGHT);
}

bool png_read_rgb(const char *path, uint8_t **rgb, int *width, int *height, int max_width,
                  int max_height) {
    *rgb = nullptr;
    if (max_width <= 0 || max_height <= 0) return false;
    FILE *file = open_picture(path, max_width, max_height);
    if (!file) return false;
    uint32_t header_width, header_height;
    if (!read_header(file, &header_width, &header_height) ||
        !within(header_width, header_height, max_width, max_height) ||
        std::fseek(file, 8, SEEK_SET) != 0) {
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
#ifdef PNG_SET_USER_LIMITS_SUPPORTED
    png_set_user_limits(png, png_uint_32(max_width), png_uint_32(max_height));
#endif
#if PNG_LIBPNG_VER >= 10400
    png_set_chunk_malloc_max(png, CHUNK_MEMORY_LIMIT);
#endif
    png_read_info(png, info);
    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    if (!within(w, h, max_width, max_height)) png_error(png, "image too large");
    png_set_strip_16(png);
    png_set_packing(png);
    png_set_expand(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != w * 3) png_error(png, "unexpected row layout");
    pixels = static_cast<uint8_t *>(malloc(size_t(w) * h * 3));
    rows = static_cast<png_bytep *>(malloc(sizeof(png_bytep) * h));
    if (!pixels || !rows) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < h; y++)
        rows[y] = pixels + size_t(y) * w * 3;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    *rgb = pixels;
    *width = int(w);
    *height = int(h);
    return true;
}
