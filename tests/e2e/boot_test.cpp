// SPDX-License-Identifier: GPL-2.0-or-later
// The whole machine with the real ROMs, through handcpc-cli: start-up of each model, BASIC,
// screen text in every mode, colours in every render mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/ui/surface.h"
#include "support.h"

namespace {

// Each test hands a complete command line to run_cli and judges the finished run by its exit
// status, screen text, error output or screenshot. Keystrokes, stop conditions and frame limits
// all go in as arguments. Text is searched in the captured output, while colours come from the
// PNG, which pixel() decodes to one Rgb value. Homes are local to a test or loop turn, so settings
// written for one case stay out of the next.
struct ModelCase {
    const char *model;
    const char *banner;
    const char *basic;
};

TEST(Boot, EveryModelReachesReady) {
    REQUIRE_ROMS();
    const ModelCase cases[] = {
        {"0", "Amstrad 64K Microcomputer  (v1)", "BASIC 1.0"},
        {"1", "Amstrad 64K Microcomputer  (v2)", "BASIC 1.1"},
        {"2", "Amstrad 128K Microcomputer  (v3)", "BASIC 1.1"},
    };
    for (const auto &c : cases) {
        CpcHome home;
        auto r =
            run_cli({"--home", home.path, "--model", c.model, "--frames", "150", "--screen-text"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.banner), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.basic), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Ready"), std::string::npos) << r.out;
    }
}

TEST(Boot, MissingSystemRomEndsWithItsName) {
    // An empty directory is named through --rom-dir because a home that merely lacks ROMs would
    // start on the project's copies. No --model is given, so the file missed is the default
    // machine's, cpc6128.rom.
    TempDir home;
    const std::string empty = home.file("rom");
    mkdir(empty.c_str(), 0755);
    auto r = run_cli({"--home", home.path, "--rom-dir", empty, "--frames", "5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cpc6128.rom"), std::string::npos) << r.err;
}

// A home without ROMs of its own starts on the installation's copies: run from the build
// directory, the project's roms/.
TEST(Boot, AHomeWithoutRomsStartsOnTheProjectsOwn) {
    TempDir home;
    auto r =
        run_cli({"--home", home.path, "--until", "BASIC 1.1", "--frames", "200", "--screen-text"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("BASIC 1.1"), std::string::npos) << r.out;
}

TEST(Runner, ExitStatusSaysWhatWentWrong) {
    // Bad arguments give status 2 without any ROM, so these checks stand before REQUIRE_ROMS. A
    // disk file that fails to load gives 3 further down.
    EXPECT_EQ(run_cli({"--frames", "0"}).status, 2);
    EXPECT_EQ(run_cli({"--model", "6"}).status, 2);
    EXPECT_EQ(run_cli({"--autorun"}).status, 2);
    EXPECT_EQ(run_cli({"--sound-filter", "loud"}).status, 2);
    auto unknown = run_cli({"--bogus"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("usage: handcpc-cli"), std::string::npos);
    REQUIRE_ROMS();
    CpcHome home;
    auto missing = run_cli({"--home", home.path, "--disk-a", home.file("none.dsk")});
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("none.dsk: the file cannot be opened (result code 13)"),
              std::string::npos)
        << missing.err;
    // A file that is there but no disk image says so in words.
    write_file(home.file("junk.dsk"), std::string(300, 'j'));
    auto junk = run_cli({"--home", home.path, "--disk-a", home.file("junk.dsk")});
    EXPECT_EQ(junk.status, 3);
    EXPECT_NE(junk.err.find("junk.dsk: not a disk image (result code 21)"), std::string::npos)
        << junk.err;
}

TEST(Basic, PrintAnswersAndUntilStops) {
    REQUIRE_ROMS();
    CpcHome home;
    // The answer 42 does not occur in the typed PRINT 6*7, so --until cannot stop on the command's
    // own echo. The doubled backslash passes a backslash and an n, typed as the Enter key. BASIC
    // prints a blank in place of a plus sign, hence the space before 42 below.
    auto r = run_cli({"--home", home.path, "--type", "PRINT 6*7\\n", "--until", "42", "--frames",
                      "400", "--screen-text"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\n 42\n"), std::string::npos) << r.out;

    auto never = run_cli({"--home", home.path, "--until", "NEVER SHOWN", "--frames", "130"});
    EXPECT_EQ(never.status, 4);
}

// A text longer than the typing takes at once is typed whole, piece after piece.
TEST(Basic, LongTextIsTypedWhole) {
    REQUIRE_ROMS();
    CpcHome home;
    // The sum is 1 plus 99 times 1, so a lost +1 would print less than 100 and --until would not
    // match. The line has 7 + 99 * 2 = 205 characters, within the 255 that CPC BASIC accepts.
    std::string sum = "PRINT 1";
    for (int k = 0; k < 99; ++k)
        sum += "+1";
    auto r = run_cli({"--home", home.path, "--type", sum + "\\n", "--until", " 100\nReady",
                      "--frames", "6000", "--screen-text"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
}

// TIME counts 1/300 s, six interrupts per frame: the same command typed 50 frames later
// prints a value 300 higher.
int time_printed_at(const CpcHome &home, int frame) {
    auto r = run_cli({"--home", home.path, "--type-at", std::to_string(frame), "--type",
                      "PRINT TIME\\n", "--frames", std::to_string(frame + 150), "--screen-text"});
    EXPECT_EQ(r.status, 0) << r.err;
    size_t at = r.out.find("PRINT TIME\n");
    EXPECT_NE(at, std::string::npos) << r.out;
    // The 11 skipped characters are PRINT TIME and its line end; stoi then passes over the blank
    // before the number. ASSERT needs a function returning void, so a missing echo is reported by
    // EXPECT and returned as -1.
    return at == std::string::npos ? -1 : std::stoi(r.out.substr(at + 11));
}

TEST(Basic, TimeAdvancesSixTicksPerFrame) {
    REQUIRE_ROMS();
    CpcHome home;
    // Each call boots the machine afresh, so the start-up and typing delays are equal in both
    // values and cancel: (170 - 120) * 6 = 300.
    int early = time_printed_at(home, 120);
    int late = time_printed_at(home, 170);
    EXPECT_EQ(late - early, 300);
}

TEST(Basic, TextReadsBackInEveryMode) {
    REQUIRE_ROMS();
    CpcHome home;
    for (const char *mode : {"0", "1", "2"}) {
        // MODE clears the screen, so the typed command is gone when the text is read. --until
        // cannot match the echo either, where a quotation mark and no line end follows HELLO CPC.
        std::string cmd = std::string("MODE ") + mode + ":PRINT \"HELLO CPC\"\\n";
        auto r = run_cli({"--home", home.path, "--type", cmd, "--until", "HELLO CPC\\nReady",
                          "--frames", "600", "--screen-text"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("HELLO CPC"), std::string::npos) << "mode " << mode << "\n" << r.out;
    }
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb pixel(const std::string &png, int x, int y) {
    std::vector<uint16_t> pixels(320 * 240);
    Surface s{320, 240, 640, pixels.data()};
    EXPECT_TRUE(png_load_into_surface(&s, png.c_str()));
    uint16_t p = pixels[y * 320 + x];
    // Splits RGB565 and shifts each part up without filling the low bits, so full red is 31 << 3 =
    // 248, not 255. Green has six bits and steps of 4: a stored 22 gives the 88 expected for the
    // green border.
    return {(p >> 11) << 3, ((p >> 5) & 0x3F) << 2, (p & 0x1F) << 3};
}

// BORDER 6 is hardware colour 12 (bright red), INK 0,2 hardware colour 21 (bright blue).
TEST(Picture, BorderAndPaperInEveryRenderMode) {
    REQUIRE_ROMS();
    struct Case {
        const char *settings;
        Rgb border, paper;
    } cases[] = {
        {"cpc_render_mode=1\n", {248, 0, 0}, {0, 0, 248}},
        {"cpc_render_mode=0\n", {248, 0, 0}, {0, 0, 248}},
        {"cpc_render_mode=2\n", {248, 0, 0}, {0, 0, 248}},
        {"cpc_render_mode=1\ncpc_green=1\n", {0, 88, 0}, {0, 52, 0}},
    };
    for (const auto &c : cases) {
        CpcHome home;
        std::filesystem::create_directories(home.file("set"));
        write_file(home.file("set/default.set"), c.settings);
        std::string shot = home.file("shot.png");
        auto r = run_cli({"--home", home.path, "--type", "BORDER 6:INK 0,2\\n", "--frames", "400",
                          "--screenshot", shot});
        // ASSERT leaves the whole test here, as a failed run may leave no screenshot to decode.
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(pixel(shot, 160, 10), c.border) << c.settings;
        EXPECT_EQ(pixel(shot, 160, 230), c.border) << c.settings;
        EXPECT_EQ(pixel(shot, 160, 150), c.paper) << c.settings;
    }
}

} // namespace
