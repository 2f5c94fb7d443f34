// SPDX-License-Identifier: GPL-2.0-or-later
// The renderer: byte decoding per mode, border and target rules, where lines land in the
// three render modes, and the copies between screen and back buffer.
#include "video_fixture.h"

#include <cstring>

namespace {

using Renderer = VideoTest;

// Renders one character at the top-left of the screen and returns its eight pixels.
std::vector<uint16_t> render_one(VideoTest &t, int kind, uint16_t address) {
    render_target.line = 0;
    render_position.column = 0;
    output_char(kind, address);
    return std::vector<uint16_t>(t.screen_pixels.begin(), t.screen_pixels.begin() + 8);
}

std::vector<uint16_t> pens(std::initializer_list<int> list) {
    std::vector<uint16_t> v;
    for (int p : list)
        v.push_back(pen_colour(p));
    return v;
}

TEST_F(Renderer, DecodesBytesPerMode) {
    struct Case {
        int mode;
        uint8_t b0, b1;
        std::vector<uint16_t> expected;
    } cases[] = {
        {0, 0x80, 0x00, pens({1, 1, 0, 0, 0, 0, 0, 0})},
        {0, 0x0A, 0xFF, pens({10, 10, 0, 0, 15, 15, 15, 15})}, // b3 and b1: pen 2 + 8
        {1, 0x88, 0x00, pens({3, 0, 0, 0, 0, 0, 0, 0})},
        {1, 0x12, 0xF0, pens({0, 0, 2, 1, 1, 1, 1, 1})},
        {2, 0x55, 0x00, pens({0, 0, 0, 0, 0, 0, 0, 0})},
        {2, 0xAA, 0x82, pens({1, 1, 1, 1, 1, 0, 0, 1})},
        // Mode 3: mode 0's wide pixels, pens 0-3 only.
        {3, 0x20, 0x88, pens({0, 0, 0, 0, 3, 3, 0, 0})},
    };
    for (const Case &c : cases) {
        gate_array.screen_mode = c.mode;
        ram[0x4000] = c.b0;
        ram[0x4001] = c.b1;
        EXPECT_EQ(render_one(*this, OUTPUT_DISPLAY, 0x4000), c.expected)
            << "mode " << c.mode << " bytes " << std::hex << int(c.b0) << " " << int(c.b1);
        EXPECT_EQ(render_position.column, 4u);
    }
}

TEST_F(Renderer, BorderAndTargetRules) {
    EXPECT_EQ(render_one(*this, OUTPUT_BORDER, 0), std::vector<uint16_t>(8, BORDER_COLOUR));

    fill_screen(SENTINEL);
    machine_config.border = 0;
    EXPECT_EQ(render_one(*this, OUTPUT_BORDER, 0), std::vector<uint16_t>(8, SENTINEL));
    EXPECT_EQ(render_position.column, 4u) << "an undrawn border still moves on";

    // A character that would not fit inside the target is dropped and the column stays.
    machine_config.border = 1;
    render_target.line = render_target.target_end - 3;
    render_position.column = 0;
    output_char(OUTPUT_BORDER, 0);
    output_char(OUTPUT_DISPLAY, 0);
    EXPECT_EQ(render_position.column, 0u);
    EXPECT_EQ(pixel(319, 239), SENTINEL);
}

// With RAM holding a different byte in every scan line, whole frames are drawn and the
// rows compared between render modes.
struct Frames : VideoTest {
    void mark_lines() {
        for (int row = 0; row < 25; ++row)
            for (int raster = 0; raster < 8; ++raster)
                for (int ch = 0; ch < 80; ++ch)
                    ram[0xC000 + raster * 0x800 + row * 80 + ch] =
                        static_cast<uint8_t>(row * 8 + raster + 1);
    }
    std::vector<uint16_t> row(const std::vector<uint16_t> &pixels, int y, int pitch = 320) {
        return std::vector<uint16_t>(pixels.begin() + y * pitch, pixels.begin() + y * pitch + 320);
    }
};

TEST_F(Frames, FastModeRowsBorderAndDisplay) {
    mark_lines();
    sync();
    fill_screen(SENTINEL);
    run_frames(1);
    for (int x = 0; x < 320; ++x)
        ASSERT_EQ(pixel(x, 0), SENTINEL) << "row 0 is never drawn";
    for (int y = 1; y < 240; ++y) {
        const bool display = y >= 20 && y < 220;
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(pixel(x, y) == BORDER_COLOUR, !display) << x << "," << y;
    }
    EXPECT_NE(row(screen_pixels, 20), row(screen_pixels, 21));
}

TEST_F(Frames, UltraDrawsHalvesAndRepeatsLine167) {
    mark_lines();
    sync();
    run_frames(1);
    const std::vector<uint16_t> fast = screen_pixels;

    set_render_mode(RENDER_ULTRA);
    run_frames(1); // full frame, then frame_end sets up the upper half
    fill_screen(SENTINEL);
    run_frames(1); // upper half (rows 1-120), then the lower half is set up
    for (int y = 121; y < 240; ++y)
        ASSERT_EQ(pixel(5, y), SENTINEL) << y;
    run_frames(1); // lower half (rows 121-239)
    EXPECT_EQ(row(screen_pixels, 0), std::vector<uint16_t>(320, SENTINEL));
    for (int y = 1; y <= 120; ++y)
        EXPECT_EQ(row(screen_pixels, y), row(fast, y)) << y;
    EXPECT_EQ(row(screen_pixels, 121), row(fast, 120)) << "monitor line 167 twice";
    for (int y = 122; y < 240; ++y)
        EXPECT_EQ(row(screen_pixels, y), row(fast, y - 1)) << y;
}

TEST_F(Frames, NormalModeDrawsOffScreenAndPresentsCopies) {
    mark_lines();
    set_render_mode(RENDER_NORMAL);
    sync();
    std::fill(back_pixels.begin(), back_pixels.end(), SENTINEL);
    run_frames(1);
    for (int y = 0; y < 312; ++y)
        for (int x = 0; x < 384; ++x) {
            if (x >= 320 || y >= 240 || y == 0) {
                ASSERT_EQ(back_pixel(x, y), SENTINEL) << x << "," << y;
            }
        }
    EXPECT_EQ(back_pixel(0, 1), BORDER_COLOUR);

    // frame_end presented it: the screen shows the back buffer's 320x240.
    for (int y = 0; y < 240; ++y)
        ASSERT_EQ(row(screen_pixels, y), row(back_pixels, y, 384)) << y;

    // capture_screen only copies when the picture is not drawn into the back buffer.
    fill_screen(0x1234);
    capture_screen();
    EXPECT_EQ(back_pixel(10, 10), BORDER_COLOUR);
    set_render_mode(RENDER_FAST);
    capture_screen();
    EXPECT_EQ(back_pixel(10, 10), 0x1234);
    EXPECT_EQ(back_pixel(319, 239), 0x1234);
    EXPECT_EQ(back_pixel(320, 10), SENTINEL);
    EXPECT_EQ(back_pixel(10, 240), SENTINEL);

    // present_back_buffer copies only in "normal".
    present_back_buffer();
    EXPECT_EQ(pixel(10, 10), 0x1234);
}

TEST_F(Renderer, RenderModeSetsTheTarget) {
    set_render_mode(RENDER_NORMAL);
    EXPECT_EQ(render_target.buffer, BUFFER_OFF_SCREEN);
    EXPECT_EQ(render_target.row_words, 192u);
    EXPECT_EQ(render_target.target_end, 240u * 192);
    set_render_mode(RENDER_ULTRA);
    EXPECT_EQ(render_target.buffer, BUFFER_SCREEN);
    EXPECT_EQ(render_target.row_words, 160u);
    set_lower_half();
    EXPECT_EQ(render_target.start_offset, 120u * 640);
    EXPECT_EQ(monitor.window_start_line, 166u);
    EXPECT_EQ(monitor.window_lines, 120);
    set_render_mode(5); // above 2: the back buffer, never presented
    EXPECT_EQ(render_target.buffer, BUFFER_OFF_SCREEN);
    EXPECT_EQ(machine_config.render_mode, 5);
    EXPECT_EQ(monitor.window_lines, 240);
    EXPECT_EQ(render_target.start_offset, 0u);
}

} // namespace
