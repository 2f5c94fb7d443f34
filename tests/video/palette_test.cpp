// SPDX-License-Identifier: GPL-2.0-or-later
// Colour words of the 32 hardware colours, in colour and on the green monitor.
#include "video_fixture.h"

namespace {

using Palette = VideoTest;

// R, G, B in colour and the green level on the green monitor, at intensity 10.
constexpr uint8_t expected[32][4] = {
    {127, 127, 127, 143}, {127, 127, 127, 143}, {0, 255, 127, 191}, {255, 255, 127, 240},
    {0, 0, 127, 47},      {255, 0, 127, 96},    {0, 127, 127, 120}, {255, 127, 127, 167},
    {255, 0, 127, 96},    {255, 255, 127, 240}, {255, 255, 0, 231}, {255, 255, 255, 247},
    {255, 0, 0, 88},      {255, 0, 255, 103},   {255, 127, 0, 160}, {255, 127, 255, 176},
    {0, 0, 127, 47},      {0, 255, 127, 191},   {0, 255, 0, 184},   {0, 255, 255, 199},
    {0, 0, 0, 40},        {0, 0, 255, 55},      {0, 127, 0, 111},   {0, 127, 255, 128},
    {127, 0, 127, 72},    {127, 255, 127, 216}, {127, 255, 0, 208}, {127, 255, 255, 223},
    {127, 0, 0, 64},      {127, 0, 255, 79},    {127, 127, 0, 135}, {127, 127, 255, 152},
};

// Colour 11 is full white and colour 20 black, so their words check both ends of the range.
TEST_F(Palette, ColourAndGreenLevels) {
    build_colours();
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(colour_rgb[i][0], expected[i][0]) << i;
        EXPECT_EQ(colour_rgb[i][1], expected[i][1]) << i;
        EXPECT_EQ(colour_rgb[i][2], expected[i][2]) << i;
        // Both halves of a word hold the same 16-bit pixel, so one 32-bit word covers two
        // neighbouring pixels.
        EXPECT_EQ(colour_words[i] >> 16, colour_words[i] & 0xFFFF) << i;
    }
    EXPECT_EQ(colour_words[11], 0xFFFFFFFFu);
    EXPECT_EQ(colour_words[20], 0u);
    // 127,127,127 in RGB565 is 15, 31, 15: 0x7800 + 0x03E0 + 0x000F = 0x7BEF.
    EXPECT_EQ(colour_words[0] & 0xFFFF, 0x7BEFu);
    // The 32 hardware numbers give only 27 different colours; these five pairs share one.
    const int pairs[][2] = {{0, 1}, {4, 16}, {2, 17}, {3, 9}, {5, 8}};
    for (const auto &p : pairs)
        EXPECT_EQ(colour_words[p[0]], colour_words[p[1]]);

    // No build_colours call follows: the switch has to rebuild the tables itself.
    set_green_monitor(1);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(colour_rgb[i][0], 0) << i;
        EXPECT_EQ(colour_rgb[i][1], expected[i][3]) << i;
        EXPECT_EQ(colour_rgb[i][2], 0) << i;
    }
    // Black still glows on the green monitor: level 40 loses two bits to give 10, and 10 << 5 =
    // 0x0140.
    EXPECT_EQ(colour_words[20], 0x01400140u);
    EXPECT_EQ(colour_words[11], 0x07A007A0u);
}

// Pens keep their ink number, so a rebuild must refresh pen_colours without the inks being set
// again. Entry 16 is the border.
TEST_F(Palette, RebuildRecoloursPensAlreadySet) {
    machine_config.green = false;
    gate_array.inks[3] = 11;
    gate_array.inks[16] = 20;
    build_colours();
    EXPECT_EQ(pen_colours[3], 0xFFFFFFFFu);
    EXPECT_EQ(pen_colours[16], 0u);
    set_green_monitor(1);
    EXPECT_EQ(pen_colours[3], 0x07A007A0u);
    EXPECT_EQ(pen_colours[16], 0x01400140u);
    set_green_monitor(0);
    EXPECT_EQ(pen_colours[3], 0xFFFFFFFFu);
}

TEST_F(Palette, IntensityScalesAndClamps) {
    machine_config.intensity = 15;
    build_colours();
    EXPECT_EQ(colour_rgb[11][0], 255) << "382 is clamped";
    // Truncation comes last: 127.5 * 1.5 = 191.25 gives 191, while scaling an already truncated
    // 127 would give 190.
    EXPECT_EQ(colour_rgb[0][0], 191);
    machine_config.intensity = 5;
    build_colours();
    EXPECT_EQ(colour_rgb[11][0], 127);
    EXPECT_EQ(colour_rgb[0][0], 63);
}

} // namespace
