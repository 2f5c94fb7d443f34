// SPDX-License-Identifier: GPL-2.0-or-later
// Reads a PNG file as 8-bit RGB rows with libpng: the thumbnails and previews of the
// interface, and the images of backends without an image library. Every reader looks at the
// image's header first, so that a small file that claims a huge image is refused before any
// of it is decoded, and at the file's size, so that a file far larger than a picture of the
// size allowed takes (a picture with gigabytes of other chunks) is refused unread, with a line
// on stderr.
#pragma once
#include <cstdint>

// Whether path is a regular file holding a PNG whose header gives an image of at most
// max_width x max_height pixels; its size in *width and *height when they are not nullptr.
bool png_fits(const char *path, int max_width, int max_height, int *width = nullptr,
              int *height = nullptr);
// On success *rgb holds width*height*3 bytes (malloc'ed, the caller frees it). Images larger
// than max_width x max_height are refused.
bool png_read_rgb(const char *path, uint8_t **rgb, int *width, int *height, int max_width,
                  int max_height);
// The same for the interface's own images, which are never larger than the screen.
bool png_read_rgb(const char *path, uint8_t **rgb, int *width, int *height);
