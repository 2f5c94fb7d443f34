// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the PNG readers: the bytes as a slot picture read into a thumbnail, as a picture for
// the whole screen, and as an interface image, so that a damaged or oversized file shows up as
// a refusal and never as a read or write outside its surface.
#include <cstdint>
#include <cstdio>

#include "frontend/ui/png_rgb.h"
#include "frontend/ui/surface.h"
#include "fuzz_home.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        fuzz_home::start(FUZZ_TARGET_NAME);
        ready = true;
    }
    const char *path = "input.png";
    if (!fuzz_home::write_input(path, data, size)) return 0;
    png_load_into_surface(slot_thumbnail[0], path);
    png_load_into_surface(ui_screen, path);
    surface_free(ui_load_image(path));
    uint8_t *rgb = nullptr;
    int width = 0, height = 0;
    if (png_read_rgb(path, &rgb, &width, &height, THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT) &&
        (width > THUMBNAIL_WIDTH || height > THUMBNAIL_HEIGHT))
        __builtin_trap();
    std::free(rgb);
    return 0;
}
