// SPDX-License-Identifier: GPL-2.0-or-later
// The Plus's tests: cartridges made here (each page a list of bytes), test programs assembled
// with pasmo, and a 6128 Plus started in this process on such a cartridge with its picture in
// an RGB565 buffer of the whole view.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support.h"

// A .cpr holding the pages given (page n at index n; an empty page is left out).
std::string cpr_image(const std::vector<std::string> &pages);
// A RIFF chunk: its id, its length and its bytes (padded to an even length).
std::string riff_chunk(const std::string &id, const std::string &bytes);

// The bytes pasmo makes of the source (assembled at &0000 unless it says ORG); empty when
// pasmo is not installed or the source does not assemble (the message in *why).
std::string assemble(const std::string &source, std::string *why);

#define REQUIRE_PASMO(bytes, why)                                                                  \
    do {                                                                                           \
        if ((bytes).empty()) GTEST_SKIP() << "pasmo: " << (why);                                   \
    } while (0)

// The 17 bytes that unlock the ASIC, as pasmo's DEFB, and the code that writes them to the
// CRTC's select port (it uses BC, HL and A).
extern const char *const unlock_source;

struct PlusMachine : ::testing::Test {
    TempDir dir;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(384 * 312, 0);
    std::vector<int16_t> samples = std::vector<int16_t>(2 * 4096, 0);

    void TearDown() override;
    // Starts the model on a cartridge of those pages in the render mode and view given: the
    // core's result.
    int start(const std::vector<std::string> &pages, int model = 4, int render_mode = 1,
              int view = 0);
    void run_frames(int n);
    // The picture's pixel (RGB565) at x, y.
    uint16_t pixel(int x, int y) const;
    // The first row whose pixel at column x is colour, or -1.
    int first_row(int x, uint16_t colour) const;
    int width = 320;
};

// RGB565 of a 12-bit &GRB value as the ASIC shows it at full brightness.
uint16_t rgb565_of_grb(int grb);
