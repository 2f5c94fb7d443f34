// SPDX-License-Identifier: GPL-2.0-or-later
// Rewind, undo and run-ahead on the whole machine with the CPC's ROMs: the frames gone back to
// are those of a straight run, undo brings back what a reset or a slot load replaced, running
// ahead shows a button's effect sooner without touching the sound or the machine, and the
// history's memory stays within its bound.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/core.h"
#include "core/machine_image.h"
#include "core/machine_record.h"
#include "frontend/input/input.h"
#include "frontend/play/pacing.h"
#include "frontend/play/rewind.h"
#include "media/settings.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "sound/psg.h"
#include "support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

// Start-up changes the whole program's state, so each run is a child of its own, started as
// the program starts (no menu, no speed limit) with the rewind length and run-ahead given. It
// writes what it found as lines of text, which come back here.
std::string run_machine(int rewind_seconds, int run_ahead,
                        const std::function<void(FILE *)> &body) {
    CpcHome home;
    return run_in_program_child(
               home.path,
               [&](FILE *out) {
                   rewind_start();
                   body(out);
               },
               [&] {
                   settings.rewind_seconds = rewind_seconds;
                   settings.run_ahead = run_ahead;
               })
        .found_or_status();
}

// The machine's first frames, until BASIC takes keys, then `text` typed.
void type_after_start(const char *text) {
    for (int frame = 1; frame <= 120; ++frame)
        frame_step();
    start_typing(text, 1);
}

std::vector<uint16_t> picture() {
    int pitch = 0;
    const uint16_t *pixels = headless_last_frame(&pitch);
    std::vector<uint16_t> copy;
    if (!pixels) return copy;
    for (int y = 0; y < 240; ++y)
        copy.insert(copy.end(), pixels + y * (pitch / 2), pixels + y * (pitch / 2) + 320);
    return copy;
}

std::vector<uint8_t> image() {
    std::vector<uint8_t> bytes(machine_image_size());
    machine_image_save(bytes.data(), bytes.size());
    return bytes;
}

struct Frame {
    std::vector<uint8_t> image;
    std::vector<uint16_t> picture;
};

Frame frame_now() {
    return Frame{image(), picture()};
}

// "same" or what differs.
std::string compare(const Frame &want, const Frame &got) {
    std::string differs;
    if (const char *what = machine_image_difference(want.image.data(), want.image.size(),
                                                    got.image.data(), got.image.size()))
        differs += std::string(" ") + what;
    if (want.picture != got.picture) differs += " picture";
    return differs.empty() ? "same" : "differs:" + differs;
}

// A program whose screen and border change at every frame.
constexpr const char *BUSY = "MODE 1:FOR i=1 TO 9999:PRINT i;:BORDER i MOD 27:NEXT\n";

TEST(Rewind, GoingBackKFramesFromNGivesFrameNMinusKOfAStraightRun) {
    REQUIRE_ROMS();
    constexpr int N = 800, FARTHEST = 150;
    const std::vector<int> backs = {1, 2, 25, FARTHEST};
    const std::string found = run_machine(60, 0, [&](FILE *out) {
        type_after_start(BUSY);
        std::map<int, Frame> straight;
        for (int frame = 1; frame <= N; ++frame) {
            frame_step();
            for (int k : backs)
                if (frame == N - k) straight[k] = frame_now();
        }
        const Frame at_n = frame_now();
        rewind_hold(true);
        for (int k = 1; k <= FARTHEST; ++k) {
            frame_step();
            if (straight.count(k))
                std::fprintf(out, "back %d: %s\n", k, compare(straight[k], frame_now()).c_str());
        }
        rewind_hold(false);
        // Released, the machine runs on from there as it ran the first time.
        for (int k = 1; k <= FARTHEST; ++k)
            frame_step();
        std::fprintf(out, "forward again: %s\n", compare(at_n, frame_now()).c_str());
        std::fprintf(out, "undo: %s\n", undo_name(undo_kind()) ? undo_name(undo_kind()) : "-");
    });
    EXPECT_EQ(found, "back 1: same\nback 2: same\nback 25: same\nback 150: same\n"
                     "forward again: same\nundo: Rewind\n");
}

// A machine-code loop that fills the 16 KB of the screen with PUSH, a pattern that moves on
// at every word and every pass: about 6 KB of the screen change at every frame, through the
// processor's writes alone. Typed in three lines (each within the typing's length).
constexpr const char *FILLS_THE_SCREEN[] = {
    "10 DATA 243,237,115,64,144,49,0,0,42,66,144,17,55,19,14,8,6,0,229,25,229\n",
    "20 DATA 25,229,25,229,25,16,246,13,32,241,35,34,66,144,237,123,64,144,251,24,214\n",
    "30 FOR i=0 TO 41:READ a:POKE &9000+i,a:NEXT:CALL &9000\nRUN\n",
};

// The machine gone back to is exact on a screen rewritten at every frame, with and without
// frames run ahead (whose frames write the RAM in between); the default history holds at
// least 30 seconds of it. (The picture is left out: a frame run again from an image does not
// always draw the racing writes where the straight run drew them.)
TEST(Rewind, ExactOnAScreenRewrittenAtEveryFrame) {
    REQUIRE_ROMS();
    constexpr int FARTHEST = 100;
    for (int ahead : {0, 1}) {
        const std::string found = run_machine(60, ahead, [&](FILE *out) {
            for (int frame = 1; frame <= 120; ++frame)
                frame_step();
            for (const char *line : FILLS_THE_SCREEN) {
                start_typing(line, 1);
                while (typing_active())
                    frame_step();
            }
            for (int frame = 1; frame <= 200; ++frame)
                frame_step();
            std::map<int, Frame> straight;
            const uint32_t first = rewind_frames();
            const size_t first_bytes = rewind_change_bytes();
            for (int frame = 1; frame <= 2 * FARTHEST; ++frame) {
                frame_step();
                for (int k : {1, 7, FARTHEST})
                    if (frame == 2 * FARTHEST - k) straight[k] = Frame{image(), {}};
            }
            const size_t per_frame =
                (rewind_change_bytes() - first_bytes) / (rewind_frames() - first);
            rewind_hold(true);
            for (int k = 1; k <= FARTHEST; ++k) {
                frame_step();
                if (straight.count(k))
                    std::fprintf(out, "back %d: %s\n", k,
                                 compare(straight[k], Frame{image(), {}}).c_str());
            }
            rewind_hold(false);
            std::fprintf(out, "%zu\n", per_frame);
        });
        const size_t at = found.rfind("back 100: same\n");
        ASSERT_EQ(found.substr(0, at), "back 1: same\nback 7: same\n") << "ahead " << ahead;
        const size_t per_frame = std::strtoul(found.c_str() + at + 15, nullptr, 10);
        std::printf("run-ahead %d: %zu bytes of changes a frame, %.1f s in the default history\n",
                    ahead, per_frame, 7.0 * 1024 * 1024 / 60 / 50 * 60 / per_frame);
        EXPECT_GT(per_frame, 1000u); // the screen does change
        // 60 s take 7 MB of changes: 30 s at least hold in them.
        EXPECT_LE(per_frame, size_t(7) * 1024 * 1024 / 30 / 50);
    }
}

// At the oldest frame held the machine waits; with rewind off the key does nothing.
TEST(Rewind, StopsAtTheOldestFrameAndDoesNothingWhenOff) {
    REQUIRE_ROMS();
    for (int seconds : {1, 0}) {
        const std::string found = run_machine(seconds, 0, [&](FILE *out) {
            type_after_start(BUSY);
            for (int frame = 1; frame <= 700; ++frame)
                frame_step();
            std::fprintf(out, "held %u\n", rewind_frames());
            rewind_hold(true);
            Frame last;
            for (int k = 1; k <= 60; ++k) {
                frame_step();
                if (k == 50) last = frame_now();
            }
            std::fprintf(out, "after 60: %s\n", compare(last, frame_now()).c_str());
        });
        if (seconds == 1)
            EXPECT_EQ(found, "held 51\nafter 60: same\n");
        else
            EXPECT_EQ(found.rfind("held 0\nafter 60: differs", 0), 0u) << found;
    }
}

// The desktop's rewind key and the console's two triggers hold it while they are held; one
// trigger alone is its layer key and holds nothing.
TEST(Rewind, HeldByTheDesktopKeyOrBothTriggers) {
    REQUIRE_ROMS();
    const std::string found = run_machine(10, 0, [&](FILE *out) {
        for (int frame = 1; frame <= 100; ++frame)
            frame_step();
        auto frames = [](int n) {
            for (int k = 0; k < n; ++k)
                frame_step();
            return rewind_held() ? "held" : "free";
        };
        PcKeyEvent f5{};
        f5.key = PC_KEY_REWIND;
        f5.code = 63;
        f5.down = true;
        headless_push_pc_key(f5);
        std::fprintf(out, "F5 %s", frames(10));
        f5.down = false;
        headless_push_pc_key(f5);
        std::fprintf(out, " %s;", frames(10));
        headless_push_button(BUTTON_LTRIGGER, true);
        std::fprintf(out, " left %s", frames(5));
        headless_push_button(BUTTON_RTRIGGER, true);
        std::fprintf(out, " both %s", frames(5));
        headless_push_button(BUTTON_LTRIGGER, false);
        std::fprintf(out, " right %s", frames(5));
        headless_push_button(BUTTON_RTRIGGER, false);
        std::fprintf(out, " none %s\n", frames(5));
    });
    EXPECT_EQ(found, "F5 held free; left free both held right free none free\n");
}

// A BASIC loop sets the border while the joystick's fire is held: frames from the press to
// the first picture with the new border, without running ahead and with 1 and 2 frames.
TEST(RunAhead, CutsTheLagByItsFrames) {
    REQUIRE_ROMS();
    int lag[3] = {0, 0, 0};
    for (int ahead = 0; ahead <= 2; ++ahead) {
        const std::string found = run_machine(0, ahead, [&](FILE *out) {
            type_after_start("10 BORDER 1-(JOY(0)>0)*5:GOTO 10\nRUN\n");
            while (typing_active())
                frame_step();
            for (int frame = 1; frame <= 100; ++frame)
                frame_step();
            // A pixel of the top border, in the middle.
            const size_t border = 5 * 320 + 160;
            const uint16_t before = picture().at(border);
            headless_push_button(BUTTON_X, true); // the first joystick's fire
            int frames = 0;
            for (int frame = 1; frame <= 25 && frames == 0; ++frame) {
                frame_step();
                if (picture().at(border) != before) frames = frame;
            }
            std::fprintf(out, "%d\n", frames);
        });
        lag[ahead] = std::atoi(found.c_str());
        EXPECT_NE(lag[ahead], 0) << found;
        std::printf("run-ahead %d: %d frames from the press to the border\n", ahead, lag[ahead]);
    }
    ASSERT_GT(lag[0], 2);
    EXPECT_EQ(lag[1], lag[0] - 1);
    EXPECT_EQ(lag[2], lag[0] - 2);
}

// Frames run without their picture (run-ahead's thrown away) draw nothing and end with the
// machine's image byte for byte as the same frames drawn, on a screen that scrolls and a
// border that changes at every frame.
TEST(RunAhead, FramesWithoutPictureLeaveTheSameMachine) {
    REQUIRE_ROMS();
    const std::string found = run_machine(0, 0, [&](FILE *out) {
        type_after_start(BUSY);
        while (typing_active())
            frame_step();
        for (int frame = 1; frame <= 50; ++frame)
            frame_step();
        const std::vector<uint8_t> start = image();
        const PixelBuffer &buffer = render_buffers[render_target.buffer];
        const size_t bytes = size_t(buffer.pitch) * size_t(buffer.height);
        std::vector<uint8_t> end[2];
        for (int drawn = 0; drawn < 2; ++drawn) {
            if (machine_image_load_over(start.data(), start.size()) != IMAGE_OK) {
                std::fprintf(out, "not loaded\n");
                return;
            }
            std::memset(buffer.pixels, 0xA5, bytes);
            core_draw_picture(drawn != 0);
            for (int frame = 1; frame <= 5; ++frame)
                core_run_machine_frame();
            core_draw_picture(true);
            end[drawn] = image();
            const auto *p = reinterpret_cast<const uint8_t *>(buffer.pixels);
            const bool untouched = std::all_of(p, p + bytes, [](uint8_t b) { return b == 0xA5; });
            std::fprintf(out, "%s %s\n", drawn ? "drawn" : "undrawn",
                         untouched ? "untouched" : "drawn over");
        }
        std::fprintf(out, "%s\n", end[0] == end[1] ? "same" : "differs");
    });
    EXPECT_EQ(found, "undrawn untouched\ndrawn drawn over\nsame\n");
}

// The sound and the machine's end state do not depend on the frames run ahead or on the
// history kept: the WAV of a SOUND loop and the final snapshot are the same bytes.
TEST(RunAhead, KeepsTheSoundAndTheMachineExactly) {
    REQUIRE_ROMS();
    struct Case {
        const char *name;
        std::vector<std::string> options;
    } cases[] = {
        {"plain", {"--run-ahead", "0", "--rewind-len", "0"}},
        {"run-ahead 1", {"--run-ahead", "1", "--rewind-len", "0"}},
        {"run-ahead 2", {"--run-ahead", "2", "--rewind-len", "0"}},
        {"rewind on", {"--run-ahead", "0", "--rewind-len", "60"}},
        {"both", {"--run-ahead", "2", "--rewind-len", "30"}},
    };
    std::string first_wav, first_state;
    for (const Case &c : cases) {
        CpcHome home;
        const CliResult r =
            run_cli({"--home", home.path, "--type", "FOR i=1 TO 40:SOUND 1,50+i*9,8,15:NEXT\\n",
                     "--frames", "500", "--wav", home.file("s.wav"), "--save-snapshot",
                     home.file("s.sna"), c.options[0], c.options[1], c.options[2], c.options[3]});
        ASSERT_EQ(r.status, 0) << c.name << r.err;
        const std::string wav = read_file(home.file("s.wav")),
                          state = read_file(home.file("s.sna"));
        ASSERT_GT(wav.size(), 44u + 400 * 880 * 4);
        if (first_wav.empty()) {
            first_wav = wav;
            first_state = state;
            continue;
        }
        EXPECT_TRUE(wav == first_wav) << c.name;
        EXPECT_TRUE(state == first_state) << c.name;
    }
}

// The machine after frames run ahead is the straight run's, byte for byte, whatever the
// settings do on the way: the history switched on and off again (its frames forget the RAM's
// writes that the frames ahead copy back), run-ahead off for a while (the writes of frames not
// run ahead are still copied), and both at once.
TEST(RunAhead, LeavesTheMachineOfAStraightRunWhateverTheSettingsDo) {
    REQUIRE_ROMS();
    struct Case {
        const char *name;
        int rewind, ahead;       // from the start
        int rewind_40, ahead_40; // from frame 40 to frame 70 of the loop
    } cases[] = {
        {"plain", 0, 0, 0, 0},
        {"run-ahead 1", 0, 1, 0, 1},
        {"run-ahead 2", 0, 2, 0, 2},
        {"both", 30, 2, 30, 2},
        {"history for a while", 0, 1, 30, 1},
        {"history gone for a while", 30, 2, 0, 2},
        {"run-ahead off for a while", 0, 2, 0, 0},
    };
    std::string first;
    for (const Case &c : cases) {
        const std::string found = run_machine(c.rewind, c.ahead, [&](FILE *out) {
            type_after_start(BUSY);
            for (int frame = 1; frame <= 100; ++frame) {
                if (frame == 40) {
                    settings.rewind_seconds = c.rewind_40;
                    settings.run_ahead = c.ahead_40;
                } else if (frame == 70) {
                    settings.rewind_seconds = c.rewind;
                    settings.run_ahead = c.ahead;
                }
                frame_step();
                if (frame % 10 == 0) {
                    uint64_t hash = 1469598103934665603ull;
                    for (uint8_t b : image())
                        hash = (hash ^ b) * 1099511628211ull;
                    std::fprintf(out, "%d %016llx\n", frame, (unsigned long long)hash);
                }
            }
        });
        if (first.empty()) {
            first = found;
            ASSERT_EQ(std::count(first.begin(), first.end(), '\n'), 10) << first;
            continue;
        }
        EXPECT_EQ(found, first) << c.name;
    }
}

// A long run of a busy screen: the history's memory is all taken at the start and stays
// within 8 MB, 60 seconds of it are held, and the process grows no further than that.
TEST(Rewind, LongRunKeepsTheMemoryWithinTheBound) {
    REQUIRE_ROMS();
    const int frames = SANITIZED ? 3300 : 12000;
    const std::string found = run_machine(60, 0, [&](FILE *out) {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long start_kb = usage.ru_maxrss;
        type_after_start("MODE 2:FOR i=1 TO 1E6:PRINT i;\"hello world\";:NEXT\n");
        size_t most = 0;
        for (int frame = 1; frame <= frames; ++frame) {
            frame_step();
            if (rewind_memory_bytes() > most) most = rewind_memory_bytes();
        }
        getrusage(RUSAGE_SELF, &usage);
        std::fprintf(out, "%zu %u %ld %zu\n", most, rewind_frames(), usage.ru_maxrss - start_kb,
                     rewind_change_bytes());
    });
    size_t most = 0, changes = 0;
    unsigned held = 0;
    long grown_kb = 0;
    ASSERT_EQ(std::sscanf(found.c_str(), "%zu %u %ld %zu", &most, &held, &grown_kb, &changes), 4)
        << found;
    std::printf("history: %zu bytes in all, %u frames held, %zu bytes of changes (%zu per "
                "second), the process grew %ld KB\n",
                most, held, changes, changes * 50 / (held - 1), grown_kb);
    EXPECT_LE(most, size_t(8) << 20);
    EXPECT_EQ(held, 3001u);
    EXPECT_LE(grown_kb, 8 * 1024 + 1024);
}

} // namespace
