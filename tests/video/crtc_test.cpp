// SPDX-License-Identifier: GPL-2.0-or-later
// CRTC and Gate Array timing: frame length, interrupts, addresses, skew, the mode latch and
// the monitor's line and frame starts.
#include "video_fixture.h"

#include <optional>

#include "machine/chips.h"
#include "machine/ports.h"

namespace {

using Crtc = VideoTest;

void write_register(uint8_t r, uint8_t v) {
    crtc_select(r);
    crtc_write(v);
}

TEST_F(Crtc, ResetValuesGive312LinesOf64AndSixInterruptsPerFrame) {
    std::vector<uint32_t> frame_times, irq_times, vsync_starts, hsync_ends;
    uint32_t t = 0;
    bool vsync = false;
    uint32_t hsyncs = monitor.hsync_total;
    int seen = frames;
    while (frame_times.size() < 4 && t < 6 * FRAME_CHARS) {
        step(1);
        ++t;
        if (frames != seen) frame_times.push_back(t), seen = frames;
        if (z80.irq_pending) irq_times.push_back(t), z80.irq_pending = 0;
        if (crtc_vsync_active() && !vsync) vsync_starts.push_back(t);
        vsync = crtc_vsync_active();
        if (monitor.hsync_total != hsyncs) hsync_ends.push_back(t), hsyncs = monitor.hsync_total;
    }
    ASSERT_EQ(frame_times.size(), 4u);
    for (size_t i = 1; i < frame_times.size(); ++i)
        EXPECT_EQ(frame_times[i] - frame_times[i - 1], FRAME_CHARS);

    // From the first interrupt that the vertical sync placed on, 52 lines apart.
    const uint32_t first_sync = vsync_starts.at(0);
    size_t k = 0;
    while (k < irq_times.size() && irq_times[k] < first_sync)
        ++k;
    ASSERT_LT(k + 1, irq_times.size());
    for (size_t i = k + 1; i < irq_times.size(); ++i)
        EXPECT_EQ(irq_times[i] - irq_times[i - 1], 52 * LINE_CHARS);
    int in_frame = 0;
    for (uint32_t at : irq_times)
        if (at > frame_times[1] && at <= frame_times[2]) ++in_frame;
    EXPECT_EQ(in_frame, 6);

    // One of them comes at the second horizontal sync end after each vertical sync start.
    for (uint32_t start : vsync_starts) {
        auto h = std::lower_bound(hsync_ends.begin(), hsync_ends.end(), start);
        if (hsync_ends.end() - h < 2) continue;
        EXPECT_TRUE(std::binary_search(irq_times.begin(), irq_times.end(), h[1]))
            << "no interrupt at the second hsync end after the vsync at " << start;
    }
}

TEST_F(Crtc, FrameLengthFollowsTheRegisters) {
    struct Case {
        std::vector<std::pair<uint8_t, uint8_t>> writes;
        uint32_t chars_per_line, lines;
    } cases[] = {
        {{}, 64, 312},
        {{{5, 4}}, 64, 316},                    // vertical adjust
        {{{0, 55}}, 56, 312},                   // shorter lines
        {{{9, 5}, {4, 51}}, 64, 52 * 6},        // six scan lines per row
        {{{4, 30}, {5, 16}, {7, 26}}, 64, 264}, // a short frame with adjust
        {{{4, 45}, {6, 40}, {7, 35}}, 64, 368}, // a long one
    };
    for (const Case &c : cases) {
        reset_machine();
        for (auto [r, v] : c.writes)
            write_register(r, v);
        std::vector<uint32_t> ends;
        uint32_t t = 0;
        int seen = 0;
        while (ends.size() < 4 && t < 8 * FRAME_CHARS) {
            step(3);
            t += 3;
            if (frames != seen) ends.push_back(t), seen = frames;
        }
        ASSERT_EQ(ends.size(), 4u) << c.lines;
        // Steps of three characters: a frame end is seen up to two characters late.
        for (size_t i = 2; i < 4; ++i) {
            EXPECT_NEAR(double(ends[i] - ends[i - 1]), double(c.chars_per_line * c.lines), 3)
                << c.chars_per_line << " x " << c.lines;
        }
    }
}

TEST_F(Crtc, NoFrameEndBefore241HsyncsAfterReset) {
    write_register(7, 0); // a vertical sync on the very first row
    uint32_t t = 0;
    bool early_vsync = false;
    while (frames == 0 && t < 2 * FRAME_CHARS) {
        step(1);
        ++t;
        if (t < 10 * LINE_CHARS && crtc_vsync_active()) early_vsync = true;
    }
    EXPECT_TRUE(early_vsync);
    ASSERT_EQ(frames, 1);
    EXPECT_GT(monitor.hsync_total, 240u);
    EXPECT_GT(t, FRAME_CHARS); // the early sync ended no frame; the next one did
}

TEST_F(Crtc, StartAddressAndRegisterReads) {
    struct Case {
        uint8_t r12, r13;
        uint32_t address;
    } cases[] = {
        {0x30, 0x00, 0xC000}, {0x0C, 0x00, 0x1800}, {0x3F, 0xFF, 0xDFFE}, {0x10, 0x80, 0x4100}};
    for (const Case &c : cases) {
        write_register(12, c.r12);
        write_register(13, c.r13);
        EXPECT_EQ(crtc.start_address, c.address) << std::hex << int(c.r12) << " " << int(c.r13);
        crtc_select(12);
        EXPECT_EQ(crtc_read(), c.r12);
        crtc_select(13);
        EXPECT_EQ(crtc_read(), c.r13);
    }
    crtc_select(1);
    EXPECT_EQ(crtc_read(), 0);
    write_register(16, 0x77); // beyond the register file
    EXPECT_EQ(crtc_read(), 0);
    crtc_select(17);
    EXPECT_EQ(crtc_read(), 0);
    write_register(3, 0x05); // vertical sync width 0 means 16
    EXPECT_EQ(crtc.vsync_width, 16);
    EXPECT_EQ(monitor.sync_delay, 3);
}

// Character 1024 of a screen whose offset starts at 0x1800 lies at offset 0x2000: the carry
// moves it into the next 16 KB page (0x4000), not back to the start of the first.
TEST_F(Crtc, OffsetCarryMovesIntoTheNextPage) {
    sync();
    write_register(12, 0x0C);
    write_register(13, 0x00);
    write_register(6, 27); // 27 displayed rows so that row 25 is shown
    ram[0x4000] = 0xFF;    // four pixels of pen 3
    run_frames(2);
    int found = 0, fx = -1, fy = -1;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (pixel(x, y) == pen_colour(3)) {
                if (!found) fx = x, fy = y;
                ++found;
            }
    EXPECT_EQ(found, 4);
    EXPECT_EQ(fx, 24 * 8); // row 25 (40 characters each), character 24
    EXPECT_EQ(fy, 20 + 25 * 8);
}

TEST_F(Crtc, SkewTurnsTheNextDisplayCharactersIntoBorder) {
    struct Case {
        uint8_t r8;
        int border_chars;
    } cases[] = {{0x10, 1}, {0x20, 2}, {0x30, 255}};
    for (const Case &c : cases) {
        reset_machine();
        std::fill(ram.begin(), ram.begin() + 65536, 0xFF);
        sync();
        write_register(8, c.r8);
        run_frames(1);
        int border = 0;
        for (int y = 20; y < 220; ++y)
            for (int ch = 0; ch < 40; ++ch) {
                const uint16_t p = pixel(ch * 8, y);
                if (p == BORDER_COLOUR) {
                    EXPECT_EQ(border, (y - 20) * 40 + ch)
                        << "border after display, r8 " << int(c.r8);
                    ++border;
                } else {
                    EXPECT_EQ(p, pen_colour(3));
                }
            }
        EXPECT_EQ(border, c.border_chars);
        run_frames(1); // used up once, not reloaded per frame
        EXPECT_EQ(pixel(0, 20), pen_colour(3));
    }
}

TEST_F(Crtc, ModeWrittenMidLineTakesEffectAtTheNextHsyncEnd) {
    sync();
    while (crtc.char_count != 10)
        step(1);
    gate_array.requested_mode = 0;
    while (crtc.char_count != 59) {
        step(1);
        ASSERT_EQ(gate_array.screen_mode, 1) << "at character " << int(crtc.char_count);
    }
    step(1); // R2 46 + width 14: the sync ends at character 60
    EXPECT_EQ(gate_array.screen_mode, 0);
}

TEST_F(Crtc, StepOfZeroProcessesOneCharacterTime) {
    step(0);
    EXPECT_EQ(crtc.char_count, 1);
    EXPECT_EQ(monitor.line_chars, 1u);
    step(5);
    EXPECT_EQ(crtc.char_count, 6);
}

TEST_F(Crtc, MonitorLineStartsByHsyncWidth) {
    struct Case {
        uint8_t width;
        std::optional<int> start_char;
    } cases[] = {{3, 46 + 3}, {6, 46 + 6}, {7, 46 + 6}, {14, 46 + 6}, {1, {}}, {2, {}}};
    for (const Case &c : cases) {
        reset_machine();
        write_register(3, static_cast<uint8_t>(0x80 | c.width));
        do
            step(1); // a line start latches the width
        while (crtc.char_count != 0);
        std::optional<int> started;
        for (int i = 0; i < 64; ++i) {
            step(1);
            if (monitor.line_chars == 0 && !started) started = crtc.char_count;
        }
        EXPECT_EQ(started, c.start_char) << "width " << int(c.width);
    }
}

TEST_F(Crtc, FrameEndIsForcedWhenTheCrtcNeverSyncs) {
    struct Case {
        uint8_t r, v;
    } cases[] = {{7, 127}, {3, 0x80}}; // no vertical sync; no horizontal sync
    for (const Case &c : cases) {
        reset_machine();
        write_register(c.r, c.v);
        uint32_t t = 0;
        std::vector<uint32_t> ends;
        int seen = 0;
        while (ends.size() < 3 && t < 4 * FORCED_FRAME_CHARS) {
            step(4);
            t += 4;
            if (frames != seen) ends.push_back(t), seen = frames;
        }
        ASSERT_EQ(ends.size(), 3u) << "register " << int(c.r);
        // Taken at the next line start at the latest.
        EXPECT_GE(ends[0], FORCED_FRAME_CHARS);
        EXPECT_LE(ends[0], FORCED_FRAME_CHARS + 256);
        EXPECT_GE(ends[2] - ends[1], FORCED_FRAME_CHARS - 256);
        EXPECT_LE(ends[2] - ends[1], FORCED_FRAME_CHARS + 256);
        EXPECT_EQ(render_position.monitor_line, 0u);
    }
}

// The processor runs until the CRTC's planned catch-up: the plan must never pass the end of a
// sync that raises the interrupt or ends the frame, whatever the registers say. Every plan is
// checked against the character times run one by one, over frames with vertical syncs,
// adjust lines, short lines and rows, syncs that cross the line end, and none at all.
TEST_F(Crtc, PlannedCatchUpsNeverPassAnInterruptOrAFrameEnd) {
    struct Case {
        const char *what;
        std::vector<std::pair<uint8_t, uint8_t>> registers;
        uint32_t chars;
    };
    const Case cases[] = {
        {"reset values", {}, 3 * FRAME_CHARS},
        {"short lines", {{0, 47}, {2, 36}}, 3 * FRAME_CHARS},
        {"rows of four lines", {{9, 3}, {4, 77}, {7, 60}, {6, 50}}, 3 * FRAME_CHARS},
        {"sync across the line end", {{2, 60}, {3, 0x88}}, 3 * FRAME_CHARS},
        {"adjust lines", {{5, 6}}, 3 * FRAME_CHARS},
        {"vertical sync in row 0", {{7, 0}}, 3 * FRAME_CHARS},
        {"no vertical sync", {{7, 127}}, FORCED_FRAME_CHARS + FRAME_CHARS},
        {"no horizontal sync", {{3, 0x80}}, FORCED_FRAME_CHARS + FRAME_CHARS},
    };
    for (const Case &c : cases) {
        reset_machine();
        for (auto [r, v] : c.registers)
            write_register(r, v);
        int events = 0;
        for (uint32_t t = 0; t < c.chars;) {
            uint32_t blocks = 0;
            const uint32_t plan = crtc_next_event(&blocks);
            ASSERT_GE(plan, 1u) << c.what;
            for (uint32_t k = 1; k <= plan; ++k, ++t) {
                const int frames_before = frames;
                step(1);
                const bool event = z80.irq_pending || frames != frames_before;
                if (!event) continue;
                ++events;
                ASSERT_EQ(k, plan) << c.what << ": event " << events << " at " << t;
                z80.irq_pending = 0;
                cpu_interrupt_acknowledged();
                ++t;
                break;
            }
        }
        EXPECT_GE(events, 1) << c.what; // the forced frame end at least
    }
}

// The blocks a plan names hold every video byte the CRTC reads until the plan's catch-up (none
// below or above the display, until the next frame begins): with the bytes of every other block
// turned over while the plan runs, and put back after, each frame's picture is the same.
TEST_F(Crtc, PlanNamesEveryBlockItsCharactersRead) {
    const std::vector<std::pair<uint8_t, uint8_t>> cases[] = {
        {},                                  // the firmware's screen
        {{5, 6}},                            // adjust lines
        {{9, 3}, {4, 77}, {7, 60}, {6, 50}}, // rows of four lines
        {{4, 20}, {6, 30}, {7, 10}},         // a display taller than the frame
        {{12, 0x0C}, {13, 0x00}, {6, 24}},   // the display in two blocks
    };
    for (const auto &registers : cases) {
        std::vector<std::vector<uint16_t>> pictures[2];
        for (int turned = 0; turned < 2; ++turned) {
            reset_machine();
            for (size_t i = 0; i < 65536; ++i)
                ram[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
            for (auto [r, v] : registers)
                write_register(r, v);
            for (uint32_t t = 0; t < 3 * FRAME_CHARS;) {
                uint32_t blocks = 0;
                const uint32_t plan = crtc_next_event(&blocks);
                if (turned)
                    for (uint32_t i = 0; i < 65536; ++i)
                        if (!(blocks >> (i >> 14) & 1)) ram[i] ^= 0xFF;
                for (uint32_t k = 1; k <= plan; ++k) {
                    const int frames_before = frames;
                    step(1);
                    ++t;
                    if (frames != frames_before) pictures[turned].push_back(screen_pixels);
                    if (z80.irq_pending || frames != frames_before) break;
                }
                if (turned)
                    for (uint32_t i = 0; i < 65536; ++i)
                        if (!(blocks >> (i >> 14) & 1)) ram[i] ^= 0xFF;
                if (z80.irq_pending) {
                    z80.irq_pending = 0;
                    cpu_interrupt_acknowledged();
                }
            }
        }
        ASSERT_GE(pictures[0].size(), 2u);
        EXPECT_TRUE(pictures[0] == pictures[1])
            << "R" << int(registers.empty() ? 0 : registers[0].first);
    }
}

// The plan is kept while only time passes; a register written through the ports in the middle
// of it can bring the next event sooner (shorter lines, an earlier vertical sync), and the
// plan asked for after the write must not pass it.
TEST_F(Crtc, PlanAfterAPortWriteInTheMiddleOfAPlanDoesNotPassTheEvent) {
    struct Case {
        const char *what;
        std::vector<std::pair<uint8_t, uint8_t>> writes;
    };
    const Case cases[] = {
        {"shorter lines", {{2, 30}, {0, 39}}},
        {"vertical sync in the current row", {{7, 0}}},
        {"earlier sync position", {{2, 20}}},
    };
    for (const Case &c : cases) {
        for (uint32_t into : {5u, 700u, 2000u}) {
            reset_machine();
            step(3000); // somewhere inside a frame, between interrupts
            z80.irq_pending = 0;
            uint32_t blocks = 0;
            const uint32_t first = crtc_next_event(&blocks);
            const uint32_t run = into < first ? into : first - 1;
            const int frames_before = frames;
            step(int(run));
            ASSERT_EQ(z80.irq_pending, 0) << c.what;
            ASSERT_EQ(frames, frames_before) << c.what;
            for (auto [r, v] : c.writes) {
                port_out(0xBC00, r);
                port_out(0xBD00, v);
            }
            const uint32_t plan = crtc_next_event(&blocks);
            ASSERT_GE(plan, 1u);
            uint32_t event_at = 0;
            for (uint32_t k = 1; !event_at && k <= plan + 2 * FRAME_CHARS; ++k) {
                const int seen = frames;
                step(1);
                if (z80.irq_pending || frames != seen) event_at = k;
            }
            ASSERT_NE(event_at, 0u) << c.what;
            EXPECT_GE(event_at, plan) << c.what << ", " << into << " into the plan";
        }
    }
}

} // namespace
