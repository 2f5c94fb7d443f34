// SPDX-License-Identifier: GPL-2.0-or-later
// The drawing surfaces: the 320x240 screen, the off-screen CPC picture and the thumbnails,
// with fills, text and images.
#pragma once
#include <cstdint>

#include "video/renderer.h"

struct Surface {
    int width;
    int height;
    int pitch; // bytes per row
    uint16_t *pixels;
};

extern Surface *ui_screen;       // 320x240 RGB565, pitch 640
extern Surface *cpc_back_buffer; // 384x312
extern Surface *slot_thumbnail[5];
extern Surface *preview_thumbnail;

constexpr int UI_SCREEN_WIDTH = 320;
constexpr int UI_SCREEN_HEIGHT = 240;
constexpr int THUMBNAIL_WIDTH = 106;
constexpr int THUMBNAIL_HEIGHT = 80;
// Every surface holds RGB565 pixels, as the console's framebuffer does.
constexpr PixelFormat UI_PIXEL_FORMAT = {5, 11, 6, 5, 5, 0};

// A glyph is `height` bytes, one per line from the top; bit (width-1) is the leftmost pixel.
struct UiFont {
    const uint8_t *glyphs; // 256 glyphs, glyph c at byte c*height
    int width;
    int height;
};
extern UiFont ui_font;
extern const uint8_t font_6x10[256 * 10];

// The image the text routines show behind glyphs; null when none is loaded.
extern Surface *current_background;
// The picture for an empty save slot ("./thumb.png"), loaded with the menu background;
// null when missing.
extern Surface *empty_slot_image;
// Number of the next screenshot file, 0 to 9.
extern int screenshot_counter;
constexpr int SCREENSHOT_RING = 10;
// Sets the number after the newest screenshot in paths.screenshot_dir (0 when there is none).
void screenshot_resume();

// A zeroed surface in the screen's pixel format; null when out of memory.
Surface *surface_create(int width, int height);
void surface_free(Surface *surface);
// An interface image converted to the screen's format; null when it cannot be loaded.
Surface *ui_load_image(const char *path);

bool ui_init();
// Hands ui_screen and cpc_back_buffer to the renderer as its two buffers (ui_init does; a
// caller that replaced them does it again).
void ui_attach_render_buffers();
// In "normal", copies the CPC picture from cpc_back_buffer to ui_screen before presentation.
void present_back_buffer();
// Copies the picture on ui_screen into cpc_back_buffer, where the thumbnails are taken from,
// unless the renderer draws there already.
void capture_screen();
// "./splash.png" with the version in both display buffers, one second, then up to 50 button
// reads that end early on X or START. Part of ui_init.
void ui_show_splash();
// Shuts the display down and ends the process with the code; ui_before_quit, when set, runs
// first (the command-line runner writes its outputs there).
[[noreturn]] void ui_quit(int code);
extern void (*ui_before_quit)();
uint16_t ui_map_rgb(int red, int green, int blue);
// Shows ui_screen (whatever its size: the display scales it).
void ui_flip();
// How many times ui_flip has shown a picture: a page that drew one can tell whether anything
// else was shown since.
uint32_t ui_flip_count();
// The CPC's picture in the whole view: the off-screen buffer's 384x272 top left as a surface
// of its own, which the frame's overlays and presentation use instead of ui_screen; null in
// the 320x240 view.
Surface *ui_whole_picture();
void ui_fill_screen(uint16_t colour);
void ui_fill_back_buffer(uint16_t colour);
void ui_clear_both_buffers();
// Columns x..x+w and lines y..y+h, both ends included.
void ui_fill_rect(int x, int y, int w, int h, uint16_t colour);
void ui_draw_char(int x, int y, uint16_t foreground, uint16_t background, uint8_t code,
                  bool draw_foreground, bool draw_background);
// Text: 0xC2 b is glyph b, 0xC3 b is glyph b | 0x40; wraps one glyph before the right edge
// back to x; stops before a glyph that would leave the screen.
void ui_print(int x, int y, const char *text, uint16_t colour);
void ui_print_opaque(int x, int y, const char *text, uint16_t foreground, uint16_t background);
// Only the set pixels of the glyphs are drawn.
void ui_print_transparent(int x, int y, const char *text, uint16_t colour);
void ui_blit_image(int x, int y, const Surface *image);
// Columns x..x+w and lines y..y+h, both ends included.
void ui_restore_background(int x, int y, int w, int h);
void ui_draw_menu_background();
void ui_draw_submenu_background();
void ui_set_palette(const uint8_t rgb[32][4]);
bool png_load_into_surface(Surface *surface, const char *path);
bool png_save_surface(const Surface *surface, const char *path);
bool save_thumbnail(Surface *thumbnail, const char *path);
// Writes the screen as the next screenshot of the ring; false, said on stderr, when it could
// not be written (the file there before stays as it was).
bool save_screenshot();

// What the interface drew, for the command-line runner: once enabled, every text drawn is
// noted with its position and the 8-bit colour its page gave ui_map_rgb. A text drawn at the
// same place replaces the one before (an empty one removes it); a redraw of the whole screen
// (a background, a fill, a clear) forgets everything before it.
struct UiText {
    int x, y;
    uint32_t rgb; // 0xRRGGBB
    char text[64 * 4];
};
void ui_text_log_enable();
void ui_text_log_forget();
// The texts now on screen ordered by y, then x; count of them.
int ui_text_log(const UiText **texts);
