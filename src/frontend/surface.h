// The drawing surfaces: the 320x240 screen, the off-screen CPC picture and the thumbnails,
// with fills, text and images.
#pragma once
#include <cstdint>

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

bool ui_init();
[[noreturn]] void ui_quit(int code);
uint16_t ui_map_rgb(int red, int green, int blue);
void ui_flip();
void ui_fill_screen(uint16_t colour);
void ui_fill_back_buffer(uint16_t colour);
void ui_clear_both_buffers();
void ui_fill_rect(int x, int y, int w, int h, uint16_t colour);
void ui_print(int x, int y, const char *text, uint16_t colour);
void ui_print_opaque(int x, int y, const char *text, uint16_t foreground, uint16_t background);
void ui_set_palette(const uint8_t rgb[32][4]);
bool png_load_into_surface(Surface *surface, const char *path);
bool png_save_surface(const Surface *surface, const char *path);
bool save_thumbnail(Surface *thumbnail, const char *path);
void save_screenshot();
