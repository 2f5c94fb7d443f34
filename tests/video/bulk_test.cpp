// SPDX-License-Identifier: GPL-2.0-or-later
// Character times run in bulk must give exactly what the full rules give one at a time:
// random CRTC programs, video memory, inks and mid-frame writes, run both ways.
#include "video_fixture.h"

#include <cstring>
#include <random>

namespace {

struct Outcome {
    std::vector<uint16_t> screen, back;
    CrtcState crtc;
    MonitorState monitor;
    GateArrayState gate_array;
    uint32_t column, monitor_line, line;
    std::vector<uint32_t> irq_times;
    int frames;
};

struct Bulk : VideoTest {
    int view = SCREEN_VIEW_320X240; // the monitor's window that run_program draws
    void capture(Outcome &out) {
        out.screen = screen_pixels;
        out.back = back_pixels;
        out.crtc = crtc;
        out.monitor = monitor;
        // How far ahead the bulk path has planned is its own business.
        out.monitor.plain_chars = out.monitor.run_kind = 0;
        out.monitor.run_src = 0;
        out.gate_array = gate_array;
        out.column = render_position.column;
        out.monitor_line = render_position.monitor_line;
        out.line = render_target.line;
        out.frames = frames;
    }

    static void expect_same(const Outcome &bulk, const Outcome &full, uint32_t seed) {
        EXPECT_EQ(bulk.screen, full.screen) << "seed " << seed;
        EXPECT_EQ(bulk.back, full.back) << "seed " << seed;
        EXPECT_EQ(std::memcmp(&bulk.crtc, &full.crtc, sizeof(CrtcState)), 0) << "seed " << seed;
        EXPECT_EQ(std::memcmp(&bulk.monitor, &full.monitor, sizeof(MonitorState)), 0)
            << "seed " << seed;
        EXPECT_EQ(std::memcmp(&bulk.gate_array, &full.gate_array, sizeof(GateArrayState)), 0)
            << "seed " << seed;
        EXPECT_EQ(bulk.column, full.column) << "seed " << seed;
        EXPECT_EQ(bulk.monitor_line, full.monitor_line) << "seed " << seed;
        EXPECT_EQ(bulk.line, full.line) << "seed " << seed;
        EXPECT_EQ(bulk.irq_times, full.irq_times) << "seed " << seed;
        EXPECT_EQ(bulk.frames, full.frames) << "seed " << seed;
    }

    // Steps of up to max_step character times: short ones as instructions bring, long ones as
    // the catch-ups bring while nothing watches the CRTC, which take whole lines at once.
    // firmware_like: the usual shapes are the firmware's screen moved a little (its sync
    // widths, no skew), the one that programs mostly keep.
    Outcome run_program(uint32_t seed, bool plain_runs, uint32_t max_step = 8,
                        bool firmware_like = false) {
        reset_machine();
        machine_config.screen_view = view;
        crtc_plain_runs = plain_runs;
        std::mt19937 rng(seed);
        auto pick = [&](uint32_t lo, uint32_t hi) {
            return static_cast<uint8_t>(lo + rng() % (hi - lo + 1));
        };
        for (size_t i = 0; i < 65536; ++i)
            ram[i] = static_cast<uint8_t>(rng());
        for (int p = 0; p < 17; ++p)
            pen_colours[p] = word_of(static_cast<uint16_t>(rng()));
        gate_array.requested_mode = gate_array.screen_mode = static_cast<int>(rng() % 4);
        machine_config.border = static_cast<int>(rng() % 4 != 0);
        set_render_mode(static_cast<int>(rng() % 3));
        auto write = [](uint8_t r, uint8_t v) {
            crtc_select(r);
            crtc_write(v);
        };
        // Mostly the usual shape of a CPC screen, sometimes far off it, sometimes lines so
        // short that the syncs and the window follow each other closely.
        const uint32_t shape = rng() % 4;
        const bool wild = shape == 0, short_lines = shape == 1;
        const bool firmware = firmware_like && !wild && !short_lines;
        const uint8_t r0 = wild ? pick(0, 255) : short_lines ? pick(6, 24) : pick(40, 70);
        write(0, r0);
        const uint8_t r1 = firmware      ? pick(20, r0 - 16)
                           : wild        ? pick(0, 255)
                           : short_lines ? pick(0, r0)
                                         : pick(20, r0);
        write(1, r1);
        write(2, firmware      ? pick(r1 + 1, r0 - 2)
                 : wild        ? pick(0, 255)
                 : short_lines ? pick(0, r0)
                               : pick(30, r0));
        write(3, firmware ? static_cast<uint8_t>(0x80 | pick(2, 15)) : pick(0, 255));
        write(4, wild ? pick(0, 130) : pick(20, 40));
        write(5, pick(0, 31));
        write(6, wild ? pick(0, 130) : pick(10, 30));
        write(7, wild ? pick(0, 130) : pick(15, 35));
        write(8, firmware ? 0 : pick(0, 255));
        write(9, wild ? pick(0, 31) : pick(5, 8));
        write(12, pick(0, 255));
        write(13, pick(0, 255));

        Outcome out;
        uint32_t t = 0;
        while (t < 60000) {
            const uint32_t n = rng() % max_step; // 0 counts as one character time
            step(static_cast<int>(n));
            t += n ? n : 1;
            if (z80.irq_pending) out.irq_times.push_back(t), z80.irq_pending = 0;
            const uint32_t event = rng() % 4096;
            if (event < 16)
                gate_array.requested_mode = static_cast<int>(rng() % 4);
            else if (event < 80)
                pen_colours[rng() % 17] = word_of(static_cast<uint16_t>(rng()));
            else if (event < 200)
                ram[rng() % 65536] = static_cast<uint8_t>(rng());
            else if (event < 202) // now and then a register: R0, R1, R2, R3, R8, R12, R13 above all
                write(static_cast<uint8_t>(rng() % 2 ? "\0\1\2\3\10\14\15"[rng() % 7] : rng() % 16),
                      static_cast<uint8_t>(rng()));
        }
        capture(out);
        crtc_plain_runs = true;
        return out;
    }
};

TEST_F(Bulk, SameResultAsOneCharacterAtATime) {
    int frames_seen = 0;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        const Outcome full = run_program(seed, false);
        const Outcome bulk = run_program(seed, true);
        frames_seen += full.frames;
        expect_same(bulk, full, seed);
    }
    EXPECT_GT(frames_seen, 50) << "the programs should mostly produce frames";
}

// Long steps run lines of the usual shape at once (the whole view's window starts inside the
// sync, the handheld's at the line's end); lines of other shapes fall back to the character
// rules within the same step.
TEST_F(Bulk, LongStepsSameResultAsOneCharacterAtATime) {
    int frames_seen = 0;
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        view = seed % 2 ? SCREEN_VIEW_WHOLE : SCREEN_VIEW_320X240;
        const Outcome full = run_program(seed, false, 700, true);
        const Outcome bulk = run_program(seed, true, 700, true);
        frames_seen += full.frames;
        expect_same(bulk, full, seed);
    }
    EXPECT_GT(frames_seen, 50) << "the programs should mostly produce frames";
}

// char_count runs past 255 to 0 without a line start when R0 is written below it: the
// window then shows characters from both ends of the count.
TEST_F(Bulk, CharacterCountWrapInsideTheWindow) {
    auto program = [this](bool plain_runs) {
        reset_machine();
        crtc_plain_runs = plain_runs;
        for (size_t i = 0; i < 65536; ++i)
            ram[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
        sync();
        while (!(crtc.flags & V_DISPLAY) || crtc.char_count != 31)
            step(1);
        crtc_select(0), crtc_write(10);  // matched again only after the wrap
        crtc_select(1), crtc_write(30);  // display stays on until then
        crtc_select(2), crtc_write(220); // the monitor's window opens near 237
        for (int i = 0; i < 3000; ++i)
            step(1 + i % 5);
        Outcome out;
        capture(out);
        crtc_plain_runs = true;
        return out;
    };
    const Outcome full = program(false);
    const Outcome bulk = program(true);
    expect_same(bulk, full, 0);
}

// A long step from the middle of a line runs its rest at once only while the display's state
// is what R1 says: R1 written below the count while the display runs leaves it running to the
// count's wrap, and R1 written above it after the display ended leaves it ended.
TEST_F(Bulk, LongStepAfterR1WrittenMidLine) {
    const struct { uint8_t at, r1; } cases[] = {{20, 10}, {20, 0}, {30, 45}, {5, 39}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << int(c.at) << " R1 " << int(c.r1));
        auto program = [this, &c](bool plain_runs) {
            reset_machine();
            crtc_plain_runs = plain_runs;
            for (size_t i = 0; i < 65536; ++i)
                ram[i] = static_cast<uint8_t>(i * 29 + (i >> 7));
            sync();
            for (int line = 0; line < 3; ++line) {
                while (!(crtc.flags & V_DISPLAY) || crtc.char_count != c.at)
                    step(1);
                crtc_select(1), crtc_write(c.r1);
                step(700);
                crtc_select(1), crtc_write(40);
                step(300);
            }
            Outcome out;
            capture(out);
            crtc_plain_runs = true;
            return out;
        };
        const Outcome full = program(false);
        const Outcome bulk = program(true);
        expect_same(bulk, full, 0);
    }
}

} // namespace
