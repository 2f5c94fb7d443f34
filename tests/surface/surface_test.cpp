// SPDX-License-Identifier: GPL-2.0-or-later
// Drawing surfaces: fills, text layout, background images, PNG files, thumbnails and
// screenshots, on the headless display.
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "frontend/play/save_slots.h"
#include "frontend/ui/png_rgb.h"
#include "media/game_name.h"
#include "support/support.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The pitch counts bytes, so the row is reached through a byte pointer before x indexes 16-bit
// pixels. With a pitch of 640, pixel (3, 2) starts at byte 2 * 640 + 6 = 1286. Nothing is
// range-checked: x and y must lie inside the surface.
uint16_t &pixel(Surface *s, int x, int y) {
    return reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(s->pixels) + y * s->pitch)[x];
}

int count_pixels(Surface *s, uint16_t colour) {
    int n = 0;
    for (int y = 0; y < s->height; y++)
        for (int x = 0; x < s->width; x++)
            n += pixel(s, x, y) == colour;
    return n;
}

// Each code has ten entries, one per row, and the leftmost column is bit 5. Row 3 of 'A' (65) is
// entry 653, and column 0 there is read by shifting right by 5.
bool glyph_bit(uint8_t code, int row, int col) {
    return font_6x10[code * 10 + row] >> (5 - col) & 1;
}

// True when the 6x10 cell at (x, y) shows glyph code in fg on bg.
bool cell_shows(int x, int y, uint8_t code, uint16_t fg, uint16_t bg) {
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 6; c++)
            if (pixel(ui_screen, x + c, y + r) != (glyph_bit(code, r, c) ? fg : bg)) return false;
    return true;
}

// Writes a PNG with libpng directly, for layouts the program itself never writes.
void write_png(const std::string &path, int w, int h, int colour_type, int channels,
               const std::vector<uint8_t> &data, int depth = 8,
               const std::vector<png_color> &palette = {}) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, depth, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The palette has to be set before png_write_info, which writes the chunks that come ahead of
    // the pixel data.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    png_write_info(png, info);
    // Rows are packed and rounded up to whole bytes: three 2-bit palette pixels take (3 * 1 * 2 +
    // 7) / 8 = 1 byte, one 16-bit RGB pixel (1 * 3 * 16 + 7) / 8 = 6. The data passed in must hold
    // h rows of this size.
    const size_t row_bytes = (size_t(w) * channels * depth + 7) / 8;
    for (int y = 0; y < h; y++)
        png_write_row(png, data.data() + y * row_bytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

class Surfaces : public testing::Test {
  protected:
    // The screen and the background pointer are globals shared by the tests of this process, so
    // each test starts from default settings, no background image and a black screen. The pixel
    // counts below rely on that black.
    void SetUp() override {
        config_set_defaults();
        ASSERT_TRUE(ui_init());
        current_background = nullptr;
        ui_fill_screen(0);
        white = ui_map_rgb(255, 255, 255);
    }
    uint16_t white = 0;
};

TEST_F(Surfaces, Geometry) {
    EXPECT_EQ(ui_screen->width, 320);
    EXPECT_EQ(ui_screen->height, 240);
    // Two bytes per pixel: 320 * 2 = 640.
    EXPECT_EQ(ui_screen->pitch, 640);
    EXPECT_EQ(cpc_back_buffer->width, 384);
    EXPECT_EQ(cpc_back_buffer->height, 312);
    for (Surface *t : slot_thumbnail) {
        ASSERT_NE(t, nullptr);
        // A third of the 320x240 screen, rounded down: 320 / 3 = 106 and 240 / 3 = 80.
        EXPECT_EQ(t->width, 106);
        EXPECT_EQ(t->height, 80);
    }
    ASSERT_NE(preview_thumbnail, nullptr);
    EXPECT_EQ(preview_thumbnail->width, 106);
    EXPECT_EQ(ui_map_rgb(255, 255, 255), 0xFFFF);
    EXPECT_EQ(ui_map_rgb(248, 0, 0), 0xF800);
    // Colours are packed as 5, 6 and 5 bits. Green 252 keeps its top six bits, 63, and 63 << 5 is
    // 0x07E0; red 248 gives 31 << 11 = 0xF800.
    EXPECT_EQ(ui_map_rgb(0, 252, 0), 0x07E0);
    EXPECT_EQ(ui_map_rgb(0, 0, 255), 0x001F);
}

TEST_F(Surfaces, SplashWaitsASecondAndStopsOnXOrStart) {
    headless_clear_buttons();
    // More idle states are queued than the splash can use. It takes 50 of the 60 during its 1000
    // ticks, which is one per 20 ticks, and the ten left over show that the wait was not cut short
    // by an empty queue.
    for (int i = 0; i < 60; i++)
        headless_push_button(0, true);
    uint32_t ticks = platform_ticks(), frames = headless_presented_frames();
    ui_show_splash();
    EXPECT_EQ(platform_ticks(), ticks + 1000);
    EXPECT_EQ(headless_presented_frames(), frames + 2);
    EXPECT_EQ(headless_queued_buttons(), 10);
    // The version text, grey, in the bottom line area.
    EXPECT_GT(count_pixels(ui_screen, ui_map_rgb(160, 160, 160)), 0);

    headless_clear_buttons();
    headless_push_button(BUTTON_A, true);
    headless_push_button(BUTTON_START, true);
    for (int i = 0; i < 10; i++)
        headless_push_button(0, true);
    ui_show_splash();
    // Twelve states went in and ten are left: the A press and the START press were both taken, and
    // none of the idle states behind them.
    EXPECT_EQ(headless_queued_buttons(), 10);
    headless_clear_buttons();
    // The releases are queued and then read, one read for each, so that no button still counts as
    // held when the next test polls. The values read are not needed.
    headless_push_button(BUTTON_A, false);
    headless_push_button(BUTTON_START, false);
    uint32_t b, t;
    read_buttons(&b, &t);
    read_buttons(&b, &t);
}

TEST_F(Surfaces, FillRectIncludesBothEnds) {
    // Width and height are distances to the last pixel, so a call paints (w + 1) * (h + 1) pixels:
    // 0 by 0 paints one, 2 by 1 paints 3 * 2 = 6, and 319 by 239 covers the whole screen.
    const struct {
        int x, y, w, h, pixels;
    } cases[] = {
        {10, 10, 0, 0, 1}, {0, 0, 319, 239, 320 * 240}, {5, 7, 0, 10, 11}, {3, 4, 2, 1, 6}};
    for (const auto &c : cases) {
        ui_fill_screen(0);
        ui_fill_rect(c.x, c.y, c.w, c.h, white);
        EXPECT_EQ(count_pixels(ui_screen, white), c.pixels) << c.x << "," << c.y;
        EXPECT_EQ(pixel(ui_screen, c.x, c.y), white);
        EXPECT_EQ(pixel(ui_screen, c.x + c.w, c.y + c.h), white);
    }
}

TEST_F(Surfaces, ClearBothBuffersPresentsTwice) {
    ui_fill_screen(white);
    // The frame counter runs on from test to test, so the difference is checked and not the value.
    uint32_t before = headless_presented_frames();
    ui_clear_both_buffers();
    EXPECT_EQ(headless_presented_frames(), before + 2);
    EXPECT_EQ(count_pixels(ui_screen, 0), 320 * 240);
}

TEST_F(Surfaces, TwoByteSequencesSelectLatin1Glyphs) {
    // The low two bits of the lead byte become the top bits of the glyph code: C3 A9 gives 0xC0 |
    // 0x29 = 0xE9, and C2 B0 gives 0x80 | 0x30 = 0xB0. A lead byte at the end of the text has no
    // partner and is drawn as its own glyph, as are the single bytes 01, 7F and E9.
    const struct {
        const char *text;
        uint8_t glyphs[3];
        int count;
    } cases[] = {
        {"\xC3\xA9", {0xE9}, 1},       {"\xC2\xB0", {0xB0}, 1},
        {"A\xC3", {'A', 0xC3}, 2},     {"\xC2", {0xC2}, 1},
        {"\xC3\x89x", {0xC9, 'x'}, 2}, {"\x01\x7F\xE9", {0x01, 0x7F, 0xE9}, 3},
    };
    for (const auto &c : cases) {
        ui_fill_screen(0);
        ui_print_opaque(0, 0, c.text, white, 0);
        for (int i = 0; i < c.count; i++)
            EXPECT_TRUE(cell_shows(6 * i, 0, c.glyphs[i], white, 0)) << c.text << " glyph " << i;
        // A glyph without set pixels would match a blank cell, so some white is required as well.
        EXPECT_EQ(count_pixels(ui_screen, white) > 0, true);
        // Nothing beyond the last glyph.
        for (int r = 0; r < 10; r++)
            EXPECT_EQ(pixel(ui_screen, 6 * c.count, r), 0);
    }
}

// The number of pixels a text should light. Comparing it with the whole screen's count catches
// glyphs drawn where no cell is checked. It takes one glyph per byte, so it suits texts without
// two-byte sequences.
int set_bits(const char *glyphs) {
    int n = 0;
    for (const char *c = glyphs; *c; c++)
        for (int r = 0; r < 10; r++)
            for (int j = 0; j < 6; j++)
                n += glyph_bit(uint8_t(*c), r, j);
    return n;
}

TEST_F(Surfaces, TextWrapsOneGlyphBeforeTheRightEdge) {
    // After the glyph at 312 the pen stands at 318, not below 314: back to x = 300.
    ui_print_opaque(300, 0, "ABCD", white, 0);
    EXPECT_TRUE(cell_shows(300, 0, 'A', white, 0));
    EXPECT_TRUE(cell_shows(306, 0, 'B', white, 0));
    EXPECT_TRUE(cell_shows(312, 0, 'C', white, 0));
    EXPECT_TRUE(cell_shows(300, 10, 'D', white, 0));
    EXPECT_EQ(count_pixels(ui_screen, white), set_bits("ABCD"));

    // From x = 0 a line holds 53 glyphs (the 53rd ends at x = 317).
    ui_fill_screen(0);
    std::string line(53, 'H');
    ui_print_opaque(0, 0, (line + "I").c_str(), white, 0);
    EXPECT_TRUE(cell_shows(312, 0, 'H', white, 0));
    EXPECT_TRUE(cell_shows(0, 10, 'I', white, 0));
}

TEST_F(Surfaces, NoGlyphLeavesTheScreen) {
    // A glyph is ten rows high: from 231 it would need row 240, one past the last, while from 230
    // it ends exactly on row 239.
    ui_print_opaque(0, 231, "A", white, 0);
    EXPECT_EQ(count_pixels(ui_screen, white), 0);
    ui_print_opaque(0, 230, "A", white, 0);
    EXPECT_TRUE(cell_shows(0, 230, 'A', white, 0));

    // Wrapping into the bottom: the third line would start at y = 240 and is not drawn.
    ui_fill_screen(0);
    // Three glyphs fit on each line from x = 300, so ABC stands at y = 220 and DEF at 230. GHI is
    // dropped, which the total pixel count confirms.
    ui_print_opaque(300, 220, "ABCDEFGHI", white, 0);
    EXPECT_TRUE(cell_shows(300, 220, 'A', white, 0));
    EXPECT_TRUE(cell_shows(312, 230, 'F', white, 0));
    EXPECT_EQ(count_pixels(ui_screen, white), set_bits("ABCDEF"));

    // A start too close to the right edge draws nothing rather than spilling into the next line.
    ui_fill_screen(0);
    // A cell is six pixels wide, so from 316 it would reach column 321 while the last one is 319.
    // The second call tries the same on the last text line.
    ui_print_opaque(316, 0, "A", white, 0);
    ui_print_opaque(317, 239 - 9, "A", white, 0);
    EXPECT_EQ(count_pixels(ui_screen, white), 0);
}

TEST_F(Surfaces, TextBackgrounds) {
    const uint16_t grey = ui_map_rgb(100, 100, 100), red = ui_map_rgb(255, 0, 0);
    // Menu text without a background image has black behind its glyphs.
    ui_fill_screen(grey);
    ui_print(0, 0, "M", white);
    EXPECT_TRUE(cell_shows(0, 0, 'M', white, 0));

    // With one it samples the image at the same screen position.
    Surface *image = surface_create(320, 240);
    ASSERT_NE(image, nullptr);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            pixel(image, x, y) = uint16_t(x * 7 + y * 13);
    current_background = image;
    ui_fill_screen(grey);
    ui_print(20, 30, "M", white);
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 6; c++)
            EXPECT_EQ(pixel(ui_screen, 20 + c, 30 + r),
                      glyph_bit('M', r, c) ? white : pixel(image, 20 + c, 30 + r));
    // Both ends count here too: x runs from 100 to 103 and y from 100 to 102. The two checks after
    // the first look just outside that rectangle.
    ui_restore_background(100, 100, 3, 2);
    EXPECT_EQ(pixel(ui_screen, 103, 102), pixel(image, 103, 102));
    EXPECT_EQ(pixel(ui_screen, 104, 102), grey);
    EXPECT_EQ(pixel(ui_screen, 103, 103), grey);
    // The global has to be cleared before the image is freed, since the drawing calls below still
    // consult it.
    current_background = nullptr;
    surface_free(image);

    // Without an image the restored rectangle is black, both ends included.
    ui_fill_screen(grey);
    ui_restore_background(10, 10, 4, 4);
    EXPECT_EQ(count_pixels(ui_screen, 0), 25);

    // The transparent form and ui_draw_char leave clear pixels alone.
    ui_fill_screen(grey);
    ui_print_transparent(0, 0, "M", red);
    EXPECT_TRUE(cell_shows(0, 0, 'M', red, grey));
    // With these flags the set pixels of the glyph keep the grey and red fills the rest of the
    // cell; white appears nowhere.
    ui_draw_char(6, 0, white, red, 'M', false, true);
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 6; c++)
            EXPECT_EQ(pixel(ui_screen, 6 + c, r), glyph_bit('M', r, c) ? grey : red);
}

TEST_F(Surfaces, BlitIsClippedByTheScreen) {
    Surface *image = surface_create(20, 20);
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++)
            pixel(image, x, y) = white;
    // Of the 20x20 image, 10x10 pixels fit in the bottom right corner. At -15 the last five
    // columns and rows remain, 5 * 5 = 25.
    ui_blit_image(310, 230, image);
    ui_blit_image(-15, -15, image);
    EXPECT_EQ(count_pixels(ui_screen, white), 100 + 25);
    surface_free(image);
}

TEST_F(Surfaces, PngRoundTripKeepsTheHighBits) {
    TempDir dir;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            pixel(ui_screen, x, y) = uint16_t(x * 211 + y * 17);
    pixel(ui_screen, 0, 0) = ui_map_rgb(255, 255, 255);
    ASSERT_TRUE(png_save_surface(ui_screen, dir.file("s.png").c_str()));

    uint8_t *rgb = nullptr;
    int w = 0, h = 0;
    // The reader allocates the buffer and the caller releases it with free.
    ASSERT_TRUE(png_read_rgb(dir.file("s.png").c_str(), &rgb, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    // A component is shifted back up with its low bits left at zero: 31 << 3 = 248 and 63 << 2 =
    // 252, so full white does not come back as 255.
    EXPECT_EQ(rgb[0], 248); // 5-bit 31
    EXPECT_EQ(rgb[1], 252); // 6-bit 63
    EXPECT_EQ(rgb[2], 248);
    free(rgb);

    Surface *copy = surface_create(320, 240);
    ASSERT_TRUE(png_load_into_surface(copy, dir.file("s.png").c_str()));
    // Loading drops the same low bits that saving filled with zeros, so the round trip is exact
    // for every 16-bit pixel.
    EXPECT_EQ(std::memcmp(copy->pixels, ui_screen->pixels, 640 * 240), 0);

    // A smaller surface refuses it and keeps its pixels; a larger one takes it top-left.
    Surface *small = surface_create(319, 240);
    pixel(small, 5, 5) = 0x1234;
    EXPECT_FALSE(png_load_into_surface(small, dir.file("s.png").c_str()));
    EXPECT_EQ(pixel(small, 5, 5), 0x1234);
    Surface *big = surface_create(384, 312);
    // Column 320 is the first one to the right of the picture, so this marker must survive the
    // load.
    pixel(big, 320, 0) = 0x4321;
    ASSERT_TRUE(png_load_into_surface(big, dir.file("s.png").c_str()));
    EXPECT_EQ(pixel(big, 319, 239), pixel(ui_screen, 319, 239));
    EXPECT_EQ(pixel(big, 320, 0), 0x4321);
    surface_free(copy);
    surface_free(small);
    surface_free(big);
}

TEST_F(Surfaces, TooWideImagesAndNonPngFilesAreRefused) {
    TempDir dir;
    // One column wider than the screen: saving accepts it, but loading it into the screen must
    // fail without changing a single white pixel.
    Surface *wide = surface_create(321, 240);
    ASSERT_TRUE(png_save_surface(wide, dir.file("wide.png").c_str()));
    ui_fill_screen(white);
    EXPECT_FALSE(png_load_into_surface(ui_screen, dir.file("wide.png").c_str()));
    EXPECT_EQ(count_pixels(ui_screen, white), 320 * 240);
    surface_free(wide);

    // 513 columns are more than png_save_surface accepts, though the surface itself can be
    // created.
    Surface *huge = surface_create(513, 2);
    EXPECT_FALSE(png_save_surface(huge, dir.file("huge.png").c_str()));
    surface_free(huge);

    // These are the first six bytes of the eight-byte PNG signature, so the file ends before it
    // can be recognised.
    write_file(dir.file("short.png"), "\x89PNG\r\n");
    write_file(dir.file("text.png"), "not a picture at all");
    std::string truncated = read_file(dir.file("wide.png")).substr(0, 200);
    write_file(dir.file("cut.png"), truncated);
    for (const char *name : {"short.png", "text.png", "cut.png", "missing.png"})
        EXPECT_FALSE(png_load_into_surface(ui_screen, dir.file(name).c_str())) << name;
    EXPECT_EQ(count_pixels(ui_screen, white), 320 * 240);
    EXPECT_FALSE(png_save_surface(ui_screen, dir.file("no/such/dir.png").c_str()));
}

TEST_F(Surfaces, PngColourLayouts) {
    TempDir dir;
    // RGB with alpha: the alpha sample is skipped, the colours keep their places.
    write_png(dir.file("rgba.png"), 2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 4,
              {255, 0, 0, 128, 0, 0, 255, 0});
    // Grey: one sample for all three components.
    write_png(dir.file("grey.png"), 1, 1, PNG_COLOR_TYPE_GRAY, 1, {0x80});
    write_png(dir.file("greya.png"), 1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 2, {0xFF, 0});
    // 16-bit samples keep their high byte; a 2-bit palette image is expanded to its colours.
    write_png(dir.file("deep.png"), 1, 1, PNG_COLOR_TYPE_RGB, 3, {0x12, 0x34, 0xFF, 0xFF, 0, 0},
              16);
    // Pixels are packed from the high bits down: 0x1A is 00 01 10 10. The image is three pixels
    // wide, so the last pair is padding.
    write_png(dir.file("palette.png"), 3, 1, PNG_COLOR_TYPE_PALETTE, 1, {0x1A /* 0,1,2,2 */}, 2,
              {{0, 0, 0}, {0, 255, 0}, {255, 0, 255}});
    // One surface serves all five files. Each file's expected value at (0, 0) differs from the one
    // before, so a load that reported success without writing would be noticed.
    Surface *s = surface_create(4, 4);
    ASSERT_TRUE(png_load_into_surface(s, dir.file("rgba.png").c_str()));
    EXPECT_EQ(pixel(s, 0, 0), 0xF800);
    // This pixel has alpha 0 and still arrives as full blue: alpha is dropped, not blended.
    EXPECT_EQ(pixel(s, 1, 0), 0x001F);
    ASSERT_TRUE(png_load_into_surface(s, dir.file("grey.png").c_str()));
    // 0x80 is 128, which becomes 128 >> 3 = 16 for red and blue and 128 >> 2 = 32 for green.
    EXPECT_EQ(pixel(s, 0, 0), uint16_t(16 << 11 | 32 << 5 | 16));
    ASSERT_TRUE(png_load_into_surface(s, dir.file("greya.png").c_str()));
    EXPECT_EQ(pixel(s, 0, 0), 0xFFFF);
    ASSERT_TRUE(png_load_into_surface(s, dir.file("deep.png").c_str()));
    // Samples are stored high byte first: 12 34, FF FF and 00 00 become 0x12, 0xFF and 0.
    EXPECT_EQ(pixel(s, 0, 0), ui_map_rgb(0x12, 0xFF, 0));
    ASSERT_TRUE(png_load_into_surface(s, dir.file("palette.png").c_str()));
    EXPECT_EQ(pixel(s, 0, 0), 0);
    EXPECT_EQ(pixel(s, 1, 0), 0x07E0);
    EXPECT_EQ(pixel(s, 2, 0), 0xF81F);
    surface_free(s);
}

TEST_F(Surfaces, ThumbnailSamplesEveryThirdPixel) {
    TempDir dir;
    for (int y = 0; y < 312; y++)
        for (int x = 0; x < 384; x++)
            pixel(cpc_back_buffer, x, y) = uint16_t(x + y * 384);
    Surface *thumb = slot_thumbnail[2];
    ASSERT_TRUE(save_thumbnail(thumb, dir.file("t.png").c_str()));
    EXPECT_EQ(pixel(thumb, 0, 0), pixel(cpc_back_buffer, 0, 0));
    // The last thumbnail pixel comes from three times its position: 105 * 3 = 315 and 79 * 3 =
    // 237. The columns and rows of the back buffer beyond that are not sampled.
    EXPECT_EQ(pixel(thumb, 105, 79), pixel(cpc_back_buffer, 315, 237));
    EXPECT_EQ(pixel(thumb, 7, 11), pixel(cpc_back_buffer, 21, 33));
    ASSERT_TRUE(png_load_into_surface(preview_thumbnail, dir.file("t.png").c_str()));
    // The file must hold the same picture as the surface that save_thumbnail filled.
    EXPECT_EQ(std::memcmp(preview_thumbnail->pixels, thumb->pixels, thumb->pitch * 80), 0);
}

TEST_F(Surfaces, EleventhScreenshotIsNumberZeroAgain) {
    TempDir dir;
    std::strcpy(paths.screenshot_dir, dir.path.c_str());
    // The counter is a global that names the next file, so it is set to make the numbers
    // predictable.
    screenshot_counter = 0;
    for (int i = 0; i < 10; i++)
        save_screenshot();
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(access(dir.file("screenshot_" + std::to_string(i) + ".png").c_str(), F_OK), 0);
    EXPECT_EQ(screenshot_counter, 0);
    // The first ten pictures were black. A white one tells whether number 0 was really replaced.
    ui_fill_screen(white);
    save_screenshot();
    EXPECT_EQ(screenshot_counter, 1);
    EXPECT_NE(access(dir.file("screenshot_10.png").c_str(), F_OK), 0);
    Surface *copy = surface_create(320, 240);
    ASSERT_TRUE(png_load_into_surface(copy, dir.file("screenshot_0.png").c_str()));
    EXPECT_EQ(count_pixels(copy, white), 320 * 240);
    surface_free(copy);
}

// A card that fills up while the picture is written (the file size limit stands in for it):
// the screenshot there before stays whole. After a restart the ring goes on after the newest
// picture.
TEST_F(Surfaces, ScreenshotsKeepTheOldFileAndContinueAfterTheNewest) {
    TempDir dir;
    std::strcpy(paths.screenshot_dir, dir.path.c_str());
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            pixel(ui_screen, x, y) = uint16_t(x * 7919u + y * 104729u);
    screenshot_counter = 0;
    ASSERT_TRUE(save_screenshot());
    const std::string old_file = read_file(dir.file("screenshot_0.png"));
    // A smaller file would fit under the limit, and the second save would then not fail at all.
    ASSERT_GT(old_file.size(), 4096u);

    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard one stays as it was, so the process may raise the
    // soft limit again afterwards.
    small.rlim_cur = 4096;
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit return an
    // error that save_screenshot can report.
    void (*old_handler)(int) = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    // Number 0 is aimed at again, so the failing save would replace the existing picture.
    screenshot_counter = 0;
    const bool written = save_screenshot();
    // The limit and the handler are put back before the result is checked, so that a failed check
    // cannot leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(read_file(dir.file("screenshot_0.png")), old_file);
    // A single entry in the folder means that the failed save left no partial file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path),
                            std::filesystem::directory_iterator{}),
              1);

    screenshot_resume();
    EXPECT_EQ(screenshot_counter, 1);
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(save_screenshot()); // 1 to 4
    screenshot_resume();
    EXPECT_EQ(screenshot_counter, 5);
    // Numbers 5 to 8 do not exist at this point. Going on at 0 shows that the ring follows the
    // newest picture and does not look for the first free number.
    screenshot_counter = 9;
    ASSERT_TRUE(save_screenshot());
    screenshot_resume();
    EXPECT_EQ(screenshot_counter, 0); // the ring wraps after number 9
}

// A slot's picture is written before its snapshot: one newer than its snapshot is what a
// save cut off between the two left, and is not shown with the older snapshot.
TEST_F(Surfaces, ASlotShowsOnlyThePictureOfItsSnapshot) {
    TempDir dir;
    std::strcpy(paths.save_dir, dir.path.c_str());
    std::strcpy(game_name, "paired");
    const std::string snapshot = dir.file("sav_paired_0.snz");
    const std::string picture = dir.file("sav_paired_0.png");
    write_file(snapshot, "snapshot");
    ASSERT_TRUE(png_save_surface(slot_thumbnail[0], picture.c_str()));
    // Sets access and modification time to a whole second in the past, so the test controls the
    // order of the two files without waiting.
    const auto set_age = [](const std::string &path, int seconds_ago) {
        const timespec times[2] = {{time(nullptr) - seconds_ago, 0},
                                   {time(nullptr) - seconds_ago, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    // Ages are seconds before now, so the larger number is the older file. A picture one second
    // newer than its snapshot still counts as its own; one 90 seconds newer does not.
    const struct {
        int snapshot_age, picture_age;
        bool shown;
    } cases[] = {
        {100, 100, true}, // saved together
        {100, 101, true}, // the picture first, as a save writes them
        {101, 100, true}, // a picture written just after its snapshot
        {100, 10, false}, // a later save cut off after its picture
    };
    for (const auto &c : cases) {
        set_age(snapshot, c.snapshot_age);
        set_age(picture, c.picture_age);
        // The scan is repeated for each case, since it is what compares the file times. The slot
        // stays in use even when its picture is withheld.
        slot_scan();
        EXPECT_TRUE(save_slots[0].used);
        EXPECT_EQ(bool(save_slots[0].has_thumbnail), c.shown)
            << c.snapshot_age << " " << c.picture_age;
    }
}

TEST_F(Surfaces, InterfaceImagesFromTheWorkingDirectory) {
    // Menu backgrounds are loaded once per run, so this is the only test that draws them.
    TempDir dir;
    // The images are looked up relative to the working directory, so the test moves into its own
    // folder and keeps the old path to return to.
    char old_dir[4096];
    ASSERT_NE(getcwd(old_dir, sizeof old_dir), nullptr);
    Surface *image = surface_create(320, 240);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            pixel(image, x, y) = uint16_t(x * 5 + y * 1000);
    ASSERT_TRUE(png_save_surface(image, dir.file("background.png").c_str()));
    ASSERT_TRUE(png_save_surface(slot_thumbnail[0], dir.file("thumb.png").c_str()));
    ASSERT_EQ(chdir(dir.path.c_str()), 0);

    ui_draw_menu_background();
    ASSERT_NE(current_background, nullptr);
    EXPECT_EQ(std::memcmp(ui_screen->pixels, image->pixels, 640 * 240), 0);
    ASSERT_NE(empty_slot_image, nullptr);
    // The width matches the thumb.png saved above, which is the picture taken for empty slots.
    EXPECT_EQ(empty_slot_image->width, 106);

    // No help.png: the submenu leaves the screen as it is and text gets black behind it.
    ui_fill_screen(white);
    ui_draw_submenu_background();
    // The menu's image must not stay current here, or text on the submenu would sample a picture
    // that is not on the screen.
    EXPECT_EQ(current_background, nullptr);
    EXPECT_EQ(count_pixels(ui_screen, white), 320 * 240);

    // Going back comes before dir is destroyed, as later tests would otherwise run in a removed
    // directory.
    ASSERT_EQ(chdir(old_dir), 0);
    surface_free(image);
}

} // namespace
