// SPDX-License-Identifier: GPL-2.0-or-later
// A small machine for the video tests: own surfaces and RAM, the CRTC at its reset values,
// the headless clock at 0, and a count of frame ends.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frontend/input/input.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "platform/headless/headless.h"
#include "video/crtc.h"
#include "frontend/play/pacing.h"
#include "video/palette.h"
#include "video/renderer.h"

constexpr uint16_t SENTINEL = 0x5A5A;
constexpr uint16_t BORDER_COLOUR = 0xB0B0;
constexpr uint32_t LINE_CHARS = 64, FRAME_CHARS = 312 * 64;

inline uint16_t pen_colour(int pen) {
    return static_cast<uint16_t>(0x1000 + pen * 0x111);
}
inline uint32_t word_of(uint16_t c) {
    return c | static_cast<uint32_t>(c) << 16;
}

struct VideoTest : ::testing::Test {
    static inline int frames = 0;

    std::vector<uint16_t> screen_pixels = std::vector<uint16_t>(320 * 240, SENTINEL);
    std::vector<uint16_t> back_pixels = std::vector<uint16_t>(384 * 312, SENTINEL);
    std::vector<uint8_t> ram = std::vector<uint8_t>(128 * 1024, 0);
    Surface screen{320, 240, 640, nullptr};
    Surface back{384, 312, 768, nullptr};
    Surface *saved_screen = ui_screen, *saved_back = cpc_back_buffer;
    uint8_t *saved_ram = ram_buffer;

    void SetUp() override { reset_machine(); }

    // Also called by tests that run a table of cases, one fresh machine per case.
    void reset_machine() {
        std::fill(screen_pixels.begin(), screen_pixels.end(), SENTINEL);
        std::fill(back_pixels.begin(), back_pixels.end(), SENTINEL);
        std::fill(ram.begin(), ram.end(), 0);
        screen.pixels = screen_pixels.data();
        back.pixels = back_pixels.data();
        ui_screen = &screen;
        cpc_back_buffer = &back;
        ui_attach_render_buffers();
        ram_buffer = ram.data();

        config_set_defaults();
        settings.cpc_render_mode = RENDER_FAST;
        settings.cpc_speed_limiter = 0;
        settings.cpc_display_border = 1;
        settings.psp_skip_max_frame = 0;
        machine_config = machine_config_from_settings(settings, paths);
        frame_counters.skip_counter = 0;
        menu_on_start = false;
        headless_reset();

        z80 = Z80State{};
        gate_array = GateArrayState{};
        gate_array.requested_mode = gate_array.screen_mode = 1;
        for (int p = 0; p < 16; ++p)
            pen_colours[p] = word_of(pen_colour(p));
        pen_colours[16] = word_of(BORDER_COLOUR);
        build_pixel_tables();
        crtc_reset();
        render_position = RenderPosition{};
        set_render_mode(RENDER_FAST);
        pacing_reset();
        frames = 0;
    }

    void TearDown() override {
        ui_screen = saved_screen;
        cpc_back_buffer = saved_back;
        if (ui_screen && cpc_back_buffer)
            ui_attach_render_buffers();
        else
            renderer_set_buffers({}, {}, UI_PIXEL_FORMAT); // the buffers go with the fixture
        ram_buffer = saved_ram;
    }

    // n character times as the machine's loop runs them: a frame that ends is followed by
    // the front end's frame_end.
    void step(int n) {
        crtc_step(n);
        if (z80.stop_request) {
            z80.stop_request = 0;
            frame_end();
            ++frames;
        }
    }

    // Steps one character time at a time until k more frames have ended; returns the
    // character times taken.
    uint32_t run_frames(int k, uint32_t limit = 10 * FRAME_CHARS) {
        const int target = frames + k;
        uint32_t n = 0;
        while (frames < target && n < limit) {
            step(1);
            ++n;
        }
        EXPECT_EQ(frames, target) << "frame end missing";
        return n;
    }

    // The monitor locks on the CRTC at the first frame end after reset; the window of that
    // first, longer frame runs on into the next one, so the third is the first clean one.
    void sync() { run_frames(2); }

    uint16_t pixel(int x, int y) const { return screen_pixels[y * 320 + x]; }
    uint16_t back_pixel(int x, int y) const { return back_pixels[y * 384 + x]; }
    void fill_screen(uint16_t c) { std::fill(screen_pixels.begin(), screen_pixels.end(), c); }
};
