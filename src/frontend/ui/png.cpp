// SPDX-License-Identifier: GPL-2.0-or-later
// PNG files of the interface: thumbnails and previews read into 16-bit surfaces, and
// thumbnails and screenshots written as 8-bit RGB, both through libpng.
#include "frontend/ui/surface.h"

#include "media/settings.h"
#include "frontend/ui/png_rgb.h"
#include "media/safe_file.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <sys/stat.h>

int screenshot_counter = 0;

namespace {

// libpng would print its own messages; a bad file is reported by the result alone.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void quiet_warning(png_structp, png_const_charp) {}

constexpr int MAX_LINE_PIXELS = 512;

uint16_t *surface_row(const Surface *s, int y) {
    return reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(s->pixels) +
                                        static_cast<long>(y) * s->pitch);
}

} // namespace

bool png_load_into_surface(Surface *surface, const char *path) {
    if (!surface || !path) return false;
    // The image is decoded whole before the surface is touched, so that a file that turns out
    // to be damaged half-way leaves the surface as it was; one larger than the surface is
    // refused by its header, before any of it is decoded.
    uint8_t *rgb;
    int width, height;
    if (!png_read_rgb(path, &rgb, &width, &height, surface->width, surface->height)) return false;
    const bool fits = width <= surface->width && height <= surface->height;
    if (fits) {
        const uint8_t *in = rgb;
        for (int y = 0; y < height; y++) {
            uint16_t *out = surface_row(surface, y);
            for (int x = 0; x < width; x++, in += 3)
                out[x] = static_cast<uint16_t>((in[0] >> 3) << 11 | (in[1] >> 2) << 5 | in[2] >> 3);
        }
    }
    free(rgb);
    return fits;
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

namespace {

bool screenshot_path(char *out, size_t size, int number) {
    return path_format(out, size, "%s/screenshot_%d.png", paths.screenshot_dir, number);
}

} // namespace

void screenshot_resume() {
    // The ring goes on after the newest picture of an earlier run, so that a restart does not
    // write over the latest one first.
    screenshot_counter = 0;
    timespec newest{};
    bool any = false;
    for (int i = 0; i < SCREENSHOT_RING; i++) {
        char path[PATH_SIZE];
        struct stat st;
        if (!screenshot_path(path, sizeof path, i) || stat(path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const timespec &t = st.st_mtim;
        // Of pictures with the same time (the clock of the card is coarse) the later number.
        if (!any || t.tv_sec > newest.tv_sec ||
            (t.tv_sec == newest.tv_sec && t.tv_nsec >= newest.tv_nsec)) {
            newest = t;
            screenshot_counter = (i + 1) % SCREENSHOT_RING;
            any = true;
        }
    }
}

bool save_screenshot() {
    char path[PATH_SIZE];
    const bool fits = screenshot_path(path, sizeof path, screenshot_counter);
    screenshot_counter = (screenshot_counter + 1) % SCREENSHOT_RING;
    // A cut-off name would put the file somewhere else.
    if (!fits) {
        std::fprintf(stderr, "ERROR: the screenshot's path in %s is too long; nothing written.\n",
                     paths.screenshot_dir);
        return false;
    }
    // Written beside the old picture and renamed over it only once complete: a full card
    // keeps the previous screenshot whole.
    char temp[SAFE_TEMP_SIZE];
    const bool ok =
        safe_begin(path, temp) && safe_finish(temp, path, png_save_surface(ui_screen, temp));
    if (!ok) std::fprintf(stderr, "ERROR: cannot write the screenshot %s.\n", path);
    return ok;
}
