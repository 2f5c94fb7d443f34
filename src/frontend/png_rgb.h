// Reads a PNG file as 8-bit RGB rows with libpng: the thumbnails and previews of the
// interface, and the images of backends without an image library.
#pragma once
#include <cstdint>

// On success *rgb holds width*height*3 bytes (malloc'ed, the caller frees it). Images larger
// than 4096x4096 are refused.
bool png_read_rgb(const char *path, uint8_t **rgb, int *width, int *height);
