// SPDX-License-Identifier: GPL-2.0-or-later
// The screen and the other drawing surfaces, the start of the display with its splash
// screen, fills, text and the interface images. Everything is drawn straight into 16-bit
// surface memory and shown with ui_flip.
#include "frontend/ui/surface.h"

#include "core/core.h"
#include "frontend/ui/png_rgb.h"
#include "media/settings.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "video/renderer.h"

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>

// Sets up the display and draws fills, text and images into ui_screen, which ui_flip hands to the
// platform. ui_init must succeed first: it makes the surfaces, passes their pixels to the renderer
// and shows the splash. The three string printers share layout_text, which notes the string in the
// optional text log and then draws it glyph by glyph. The two background functions set
// current_background, from which ui_print and ui_restore_background later take the pixels behind
// text. Filling the screen or covering it with an image empties the text log, since the logged
// strings are no longer visible.
Surface *ui_screen = nullptr;
Surface *cpc_back_buffer = nullptr;
Surface *slot_thumbnail[5] = {};
Surface *preview_thumbnail = nullptr;
UiFont ui_font = {font_6x10, 6, 10};
// Points at one of the two background images below and does not own it. While it is nullptr,
// background_pixel yields 0, so text printed on the background gets black behind it.
Surface *current_background = nullptr;
// Stays nullptr until ui_draw_menu_background has run once, and afterwards too if the image could
// not be loaded.
Surface *empty_slot_image = nullptr;

void (*ui_before_quit)() = nullptr;

namespace {

// The text log: off unless a runner asks for it; the colour table maps a pixel value back to
// the red, green and blue it was made from.
struct TextLog {
    bool enabled;
    // Entries 0 to count - 1 are in use. Their order carries no meaning until ui_text_log sorts
    // them.
    int count;
    UiText texts[128];
    uint32_t rgb_of_pixel[65536];
};
TextLog *text_log = nullptr;

// Keeps one entry per start position, so text printed again at the same x and y replaces the older
// string. Needs text_log to be set; layout_text checks that.
void log_text(int x, int y, const char *text, uint16_t colour) {
    TextLog &log = *text_log;
    char trimmed[sizeof(UiText::text)];
    size_t n = strnlen(text, sizeof trimmed - 1);
    // Trailing spaces are padding that wipes older text, so a string of spaces alone ends up empty
    // here.
    while (n > 0 && text[n - 1] == ' ')
        --n;
    std::memcpy(trimmed, text, n);
    trimmed[n] = 0;
    int i = 0;
    while (i < log.count && !(log.texts[i].x == x && log.texts[i].y == y))
        ++i;
    if (n == 0) {
        // Blank text erases what stood at this position. The last entry moves into the gap, which
        // keeps the array dense without shifting the rest.
        if (i < log.count) log.texts[i] = log.texts[--log.count];
        return;
    }
    if (i == log.count) {
        // With all 128 entries taken, a new position is dropped, while known positions can still
        // be updated.
        if (log.count == static_cast<int>(std::size(log.texts))) return;
        ++log.count;
    }
    UiText &entry = log.texts[i];
    entry.x = x;
    entry.y = y;
    entry.rgb = log.rgb_of_pixel[colour];
    std::memcpy(entry.text, trimmed, n + 1);
}

Surface *menu_background_image = nullptr;
Surface *submenu_background_image = nullptr;
// Set before the first load attempt, so a missing image is not searched for again each time the
// menu is drawn.
bool menu_images_tried = false;
bool submenu_image_tried = false;

// The modes differ only in what happens to a glyph's clear pixels: left as they are, painted in
// the given colour, or taken from the background image.
enum TextMode { TEXT_FOREGROUND_ONLY, TEXT_OPAQUE, TEXT_ON_BACKGROUND };

// Steps in bytes because pitch counts bytes and may include padding after the last pixel. The row
// is not range-checked; callers clip first.
uint16_t *pixel_row(const Surface *s, int y) {
    return reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(s->pixels) +
                                        static_cast<long>(y) * s->pitch);
}

void fill_surface(Surface *s, uint16_t colour) {
    if (!s) return;
    if (s == ui_screen) ui_text_log_forget();
    for (int y = 0; y < s->height; y++)
        std::fill_n(pixel_row(s, y), s->width, colour);
}

// Outside the image, or without one, the answer is 0, which is black. Negative coordinates are not
// tested, so callers must clip them.
uint16_t background_pixel(int x, int y) {
    const Surface *bg = current_background;
    if (!bg || x >= bg->width || y >= bg->height) return 0;
    return pixel_row(bg, y)[x];
}

// The interface font's width, for which a glyph's lines are drawn from prepared masks.
constexpr int MASKED_WIDTH = 6;

// For each of the 64 lines a glyph of MASKED_WIDTH pixels may have, its pixels as masks: all
// ones where the line's pixel is set. A line is then drawn as a whole without a test per pixel.
struct LineMasks {
    uint16_t pixel[64][MASKED_WIDTH];
    constexpr LineMasks() : pixel{} {
        for (int bits = 0; bits < 64; ++bits)
            for (int j = 0; j < MASKED_WIDTH; ++j)
                pixel[bits][j] = (bits >> (MASKED_WIDTH - 1 - j) & 1) ? 0xFFFF : 0;
    }
};
constexpr LineMasks line_masks;

// The glyph's lines for the interface font's width: the background comes from one colour, the
// background image's line or what the screen holds already.
void draw_masked_glyph(int x, int y, const uint8_t *glyph, int height, uint16_t foreground,
                       uint16_t background, TextMode mode) {
    const Surface *bg = current_background;
    for (int r = 0; r < height; r++) {
        uint16_t *out = pixel_row(ui_screen, y + r) + x;
        // The & 63 keeps the index inside the 64-line table even if a font byte has its two upper
        // bits set.
        const uint16_t *mask = line_masks.pixel[glyph[r] & 63];
        if (mode == TEXT_OPAQUE) {
            for (int j = 0; j < MASKED_WIDTH; j++)
                out[j] = uint16_t((foreground & mask[j]) | (background & ~mask[j]));
        } else if (mode == TEXT_FOREGROUND_ONLY) {
            for (int j = 0; j < MASKED_WIDTH; j++)
                out[j] = uint16_t((foreground & mask[j]) | (out[j] & ~mask[j]));
        } else if (bg && y + r < bg->height && x + MASKED_WIDTH <= bg->width) {
            // All six pixels behind this line lie inside the image, so they can be read straight
            // from its row.
            const uint16_t *behind = pixel_row(bg, y + r) + x;
            for (int j = 0; j < MASKED_WIDTH; j++)
                out[j] = uint16_t((foreground & mask[j]) | (behind[j] & ~mask[j]));
        } else {
            // The glyph reaches past the image's edge or there is no image, so background_pixel
            // decides for each pixel.
            for (int j = 0; j < MASKED_WIDTH; j++)
                out[j] =
                    uint16_t((foreground & mask[j]) | (background_pixel(x + j, y + r) & ~mask[j]));
        }
    }
}

// Draws without clipping: the caller must make sure the whole glyph lies on the screen, or the
// writes land outside its row or the surface.
void draw_glyph(int x, int y, uint8_t code, uint16_t foreground, uint16_t background,
                TextMode mode) {
    const UiFont &font = ui_font;
    // Glyphs lie one after another with one byte per line, so at height 10 code 65 starts at byte
    // 650. One byte per line also limits a font to 8 pixels in width.
    const uint8_t *glyph = font.glyphs + code * font.height;
    if (font.width == MASKED_WIDTH) {
        draw_masked_glyph(x, y, glyph, font.height, foreground, background, mode);
        return;
    }
    for (int r = 0; r < font.height; r++) {
        uint16_t *out = pixel_row(ui_screen, y + r) + x;
        uint8_t bits = glyph[r];
        for (int j = 0; j < font.width; j++) {
            if (bits >> (font.width - 1 - j) & 1)
                out[j] = foreground;
            else if (mode == TEXT_OPAQUE)
                out[j] = background;
            else if (mode == TEXT_ON_BACKGROUND)
                out[j] = background_pixel(x + j, y + r);
        }
    }
}

void layout_text(int x, int y, const char *text, uint16_t foreground, uint16_t background,
                 TextMode mode) {
    if (!ui_screen || !text) return;
    // Logged before drawing and as passed in, so the log holds the whole string's bytes even where
    // the screen cuts the text off.
    if (text_log) log_text(x, y, text, foreground);
    const int w = ui_font.width, h = ui_font.height;
    const uint8_t *p = reinterpret_cast<const uint8_t *>(text);
    int pen_x = x, pen_y = y;
    while (*p) {
        uint8_t code = *p++;
        // Turns two-byte UTF-8 into the Latin-1 code that indexes the font: C2 A3 gives A3, and C3
        // A9 gives A9 | 40 = E9. A lead byte at the very end of the string is drawn as its own
        // code, so the terminator is not skipped.
        if ((code == 0xC2 || code == 0xC3) && *p) {
            uint8_t next = *p++;
            code = code == 0xC2 ? next : static_cast<uint8_t>(next | 0x40);
        }
        if (pen_y < 0 || pen_y + h > ui_screen->height) break;
        // A start too far right (or left) would spill into the neighbouring lines.
        if (pen_x < 0 || pen_x + w > ui_screen->width) break;
        draw_glyph(pen_x, pen_y, code, foreground, background, mode);
        pen_x += w;
        // Wraps back to the starting x, not to column 0. On the 320-pixel screen with 6-pixel
        // glyphs the limit is 314: text from x 0 places its 53rd glyph at 312, moves to 318 and
        // wraps.
        if (pen_x >= ui_screen->width - w) {
            pen_x = x;
            pen_y += h;
        }
    }
}

} // namespace

// Without the image only the version text is drawn. After the delay the buttons are read up to 50
// times, and X or START ends the wait early.
void ui_show_splash() {
    char path[PATH_SIZE];
    Surface *splash = asset_path(path, PATH_SIZE, "splash.png") ? ui_load_image(path) : nullptr;
    uint16_t grey = ui_map_rgb(160, 160, 160);
    // Once per display buffer, so that both show it.
    for (int i = 0; i < 2; i++) {
        if (splash) ui_blit_image(0, 0, splash);
        ui_print_transparent(140, 224, HANDCPC_VERSION, grey);
        ui_flip();
    }
    surface_free(splash);
    platform_delay(1000);
    for (int i = 0; i < 50; i++) {
        uint32_t buttons = 0, t = 0;
        read_buttons(&buttons, &t);
        if (buttons & (BUTTON_X | BUTTON_START)) break;
    }
}

// Returns a zeroed surface that the caller releases with surface_free, or nullptr for a size that
// is not positive or when memory runs out.
Surface *surface_create(int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    Surface *s = static_cast<Surface *>(calloc(1, sizeof(Surface)));
    if (!s) return nullptr;
    s->width = width;
    s->height = height;
    // Rounds the row up to a multiple of 4 bytes: width 75 needs 150 bytes and gets 152. Rows must
    // therefore be reached through pitch, not width * 2.
    s->pitch = (width * 2 + 3) & ~3;
    s->pixels = static_cast<uint16_t *>(calloc(static_cast<size_t>(s->pitch) * height, 1));
    if (!s->pixels) {
        free(s);
        return nullptr;
    }
    return s;
}

void surface_free(Surface *surface) {
    if (!surface) return;
    free(surface->pixels);
    free(surface);
}

// The caller owns the result. nullptr means the file was refused, could not be decoded or found no
// memory; the decoded bytes are freed in the last case too.
Surface *ui_load_image(const char *path) {
    uint8_t *rgb = nullptr;
    int w = 0, h = 0;
    // The screen is every interface image's destination: a larger one is refused by its
    // header before an image library decodes it whole.
    if (!png_fits(path, UI_SCREEN_WIDTH, UI_SCREEN_HEIGHT)) return nullptr;
    // A platform without an image library (the headless one) leaves the file to the PNG reader.
    if (!platform_load_image_rgb(path, &rgb, &w, &h) && !png_read_rgb(path, &rgb, &w, &h))
        return nullptr;
    Surface *s = surface_create(w, h);
    if (s) {
        const uint8_t *p = rgb;
        for (int y = 0; y < h; y++) {
            uint16_t *out = pixel_row(s, y);
            for (int x = 0; x < w; x++, p += 3)
                out[x] = ui_map_rgb(p[0], p[1], p[2]);
        }
    }
    free(rgb);
    return s;
}

// The order matters: ui_attach_render_buffers reads both surfaces without a test, and the splash
// draws on ui_screen. ready is set only once everything exists, so a failed start can be tried
// again.
bool ui_init() {
    // Tests and the command-line runner may ask again; the surfaces are made once.
    static bool ready = false;
    if (ready) return true;
    if (!platform_init()) return false;
    ui_font = UiFont{font_6x10, 6, 10};
    if (!platform_display_open(UI_SCREEN_WIDTH, UI_SCREEN_HEIGHT)) return false;
    // Surfaces left from an earlier failed attempt are kept, not allocated a second time.
    if (!ui_screen) ui_screen = surface_create(UI_SCREEN_WIDTH, UI_SCREEN_HEIGHT);
    if (!cpc_back_buffer) cpc_back_buffer = surface_create(384, 312);
    if (!ui_screen || !cpc_back_buffer) return false;
    ui_attach_render_buffers();
    ui_show_splash();
    for (auto &thumb : slot_thumbnail)
        if (!thumb) thumb = surface_create(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    if (!preview_thumbnail) preview_thumbnail = surface_create(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    for (auto *thumb : slot_thumbnail)
        if (!thumb) return false;
    ready = preview_thumbnail != nullptr;
    return ready;
}

void ui_quit(int code) {
    // The hook runs while the platform is still up, so it must come before platform_shutdown.
    if (ui_before_quit) ui_before_quit();
    platform_shutdown();
    exit(code);
}

// Both surfaces must exist. The renderer receives the addresses of their pixels, so it draws into
// the same memory as the functions here.
void ui_attach_render_buffers() {
    renderer_set_buffers(
        PixelBuffer{ui_screen->pixels, ui_screen->pitch, ui_screen->height},
        PixelBuffer{cpc_back_buffer->pixels, cpc_back_buffer->pitch, cpc_back_buffer->height},
        UI_PIXEL_FORMAT);
}

uint16_t ui_map_rgb(int red, int green, int blue) {
    const uint16_t pixel = core_map_rgb(UI_PIXEL_FORMAT, red, green, blue);
    // Several colours can share one 16-bit pixel value; the one mapped last is what the log
    // reports for it.
    if (text_log)
        text_log->rgb_of_pixel[pixel] = static_cast<uint32_t>(red & 255) << 16 |
                                        static_cast<uint32_t>(green & 255) << 8 |
                                        static_cast<uint32_t>(blue & 255);
    return pixel;
}

void ui_text_log_enable() {
    if (text_log) return;
    text_log = static_cast<TextLog *>(calloc(1, sizeof(TextLog)));
    if (!text_log) return;
    // Colours mapped before the log existed read back from the pixel itself.
    for (uint32_t p = 0; p < 65536; ++p)
        text_log->rgb_of_pixel[p] = (p >> 11 & 31) << 19 | (p >> 5 & 63) << 10 | (p & 31) << 3;
}

void ui_text_log_forget() {
    if (text_log) text_log->count = 0;
}

int ui_text_log(const UiText **texts) {
    if (!text_log) {
        *texts = nullptr;
        return 0;
    }
    TextLog &log = *text_log;
    // Sorts in place into reading order, top to bottom and then left to right. log_text searches
    // by position, so it does not mind. The caller gets a pointer into the log itself, whose
    // contents change with the next print.
    std::sort(log.texts, log.texts + log.count,
              [](const UiText &a, const UiText &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    *texts = log.texts;
    return log.count;
}

namespace {

// The 320x240 picture from the top left of one surface to the top left of another.
void copy_picture(const Surface *from, Surface *to) {
    // Goes row by row because the pitches differ: 640 bytes on the screen, 768 in the 384-pixel
    // back buffer. Both surfaces must be at least 320x240.
    const auto *in = reinterpret_cast<const uint8_t *>(from->pixels);
    auto *out = reinterpret_cast<uint8_t *>(to->pixels);
    for (int y = 0; y < UI_SCREEN_HEIGHT; ++y)
        std::memcpy(out + y * to->pitch, in + y * from->pitch, UI_SCREEN_WIDTH * 2);
}

} // namespace

// The counterpart of capture_screen. It does nothing in other render modes or while the renderer
// shows the whole view.
void present_back_buffer() {
    if (machine_config.render_mode == RENDER_NORMAL && !renderer_whole_view())
        copy_picture(cpc_back_buffer, ui_screen);
}

void capture_screen() {
    // When rendering already goes to the off-screen buffer, copying the screen over it would
    // destroy that picture. save_thumbnail takes its pixels from this buffer.
    if (render_target.buffer != BUFFER_OFF_SCREEN) copy_picture(ui_screen, cpc_back_buffer);
}

namespace {
uint32_t flips = 0;
} // namespace

uint32_t ui_flip_count() {
    return flips;
}

void ui_flip() {
    // Counted even when there is no screen to present.
    ++flips;
    if (ui_screen)
        platform_display_present_picture(ui_screen->pixels, ui_screen->pitch, ui_screen->width,
                                         ui_screen->height);
}

// The view borrows the back buffer's pixels and is itself static: it must not go to surface_free,
// and the next call refills the same object. nullptr means the whole view is off or there is no
// buffer.
Surface *ui_whole_picture() {
    static Surface view;
    if (!cpc_back_buffer || !renderer_whole_view()) return nullptr;
    view = Surface{WHOLE_PICTURE_WIDTH, WHOLE_PICTURE_HEIGHT, cpc_back_buffer->pitch,
                   cpc_back_buffer->pixels};
    return &view;
}

void ui_fill_screen(uint16_t colour) {
    fill_surface(ui_screen, colour);
}

void ui_fill_back_buffer(uint16_t colour) {
    fill_surface(cpc_back_buffer, colour);
}

// Fills and flips twice, once per display buffer, so that no older picture returns on a later
// flip. cpc_back_buffer is not touched.
void ui_clear_both_buffers() {
    uint16_t black = ui_map_rgb(0, 0, 0);
    ui_fill_screen(black);
    ui_flip();
    ui_fill_screen(black);
    ui_flip();
}

void ui_fill_rect(int x, int y, int w, int h, uint16_t colour) {
    if (!ui_screen) return;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    // The far edges are inclusive: x 10 and w 5 paint columns 10 to 15. Clipping to the last
    // column and row keeps the fill inside the surface.
    int x1 = std::min(x + w, ui_screen->width - 1), y1 = std::min(y + h, ui_screen->height - 1);
    for (int row = y0; row <= y1; row++)
        if (x1 >= x0) std::fill_n(pixel_row(ui_screen, row) + x0, x1 - x0 + 1, colour);
}

// Takes a raw font code without UTF-8 decoding and bypasses the text log. A glyph that does not
// fit completely on the screen is not drawn at all.
void ui_draw_char(int x, int y, uint16_t foreground, uint16_t background, uint8_t code,
                  bool draw_foreground, bool draw_background) {
    if (!ui_screen) return;
    const UiFont &font = ui_font;
    if (x < 0 || y < 0 || x + font.width > ui_screen->width || y + font.height > ui_screen->height)
        return;
    const uint8_t *glyph = font.glyphs + code * font.height;
    for (int r = 0; r < font.height; r++) {
        uint16_t *out = pixel_row(ui_screen, y + r) + x;
        for (int j = 0; j < font.width; j++) {
            bool set = glyph[r] >> (font.width - 1 - j) & 1;
            if (set && draw_foreground) out[j] = foreground;
            if (!set && draw_background) out[j] = background;
        }
    }
}

void ui_print(int x, int y, const char *text, uint16_t colour) {
    layout_text(x, y, text, colour, 0, TEXT_ON_BACKGROUND);
}

void ui_print_opaque(int x, int y, const char *text, uint16_t foreground, uint16_t background) {
    layout_text(x, y, text, foreground, background, TEXT_OPAQUE);
}

void ui_print_transparent(int x, int y, const char *text, uint16_t colour) {
    layout_text(x, y, text, colour, 0, TEXT_FOREGROUND_ONLY);
}

void ui_blit_image(int x, int y, const Surface *image) {
    if (!ui_screen || !image) return;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + image->width, ui_screen->width);
    int y1 = std::min(y + image->height, ui_screen->height);
    if (x1 <= x0) return;
    // Only an image that covers the full screen hides all earlier text; a smaller one leaves the
    // log as it is.
    if (x0 == 0 && y0 == 0 && x1 == ui_screen->width && y1 == ui_screen->height)
        ui_text_log_forget();
    // The source offset makes up for clipping: at x -10 the copy starts at the image's column 10
    // and the screen's column 0.
    for (int row = y0; row < y1; row++)
        std::copy_n(pixel_row(image, row - y) + (x0 - x), x1 - x0, pixel_row(ui_screen, row) + x0);
}

// Repaints the area from current_background, or in black where the image does not reach, with the
// same inclusive far edges as ui_fill_rect.
void ui_restore_background(int x, int y, int w, int h) {
    if (!ui_screen) return;
    int x0 = std::max(x, 0), y0 = std::max(y, 0);
    int x1 = std::min(x + w, ui_screen->width - 1), y1 = std::min(y + h, ui_screen->height - 1);
    for (int row = y0; row <= y1; row++) {
        uint16_t *out = pixel_row(ui_screen, row);
        for (int col = x0; col <= x1; col++)
            out[col] = background_pixel(col, row);
    }
}

void ui_draw_menu_background() {
    if (!menu_images_tried) {
        menu_images_tried = true;
        char path[PATH_SIZE];
        if (asset_path(path, PATH_SIZE, "background.png"))
            menu_background_image = ui_load_image(path);
        if (asset_path(path, PATH_SIZE, "thumb.png")) empty_slot_image = ui_load_image(path);
    }
    // Set even when it is nullptr, so that later text and restored areas match the black fill
    // below instead of the submenu's image.
    current_background = menu_background_image;
    if (current_background)
        ui_blit_image(0, 0, current_background);
    else
        ui_fill_screen(ui_map_rgb(0, 0, 0));
}

void ui_draw_submenu_background() {
    if (!submenu_image_tried) {
        submenu_image_tried = true;
        char path[PATH_SIZE];
        if (asset_path(path, PATH_SIZE, "help.png")) submenu_background_image = ui_load_image(path);
    }
    current_background = submenu_background_image;
    // Called explicitly because ui_blit_image empties the log only for an image that covers the
    // full screen.
    ui_text_log_forget();
    if (current_background) ui_blit_image(0, 0, current_background);
}

void ui_set_palette(const uint8_t rgb[32][4]) {
    platform_set_palette(rgb);
}
