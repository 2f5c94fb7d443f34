// SPDX-License-Identifier: GPL-2.0-or-later
// The menus end to end: handcpc-cli starts as the program does, presses the console's buttons
// on its virtual clock and reads back what the pages drew (--ui-text) and what they did.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <random>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/ui/png_rgb.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

// A home with the directories the menus write into.
struct MenuHome : CpcHome {
    MenuHome() {
        for (const char *dir : {"save", "scr", "set", "txt"})
            fs::create_directories(fs::path(path) / dir);
    }
    bool exists(const std::string &name) const { return fs::exists(file(name)); }
};

// The interface texts after the script, at virtual time stop_ms.
CliResult menu_run(const MenuHome &home, const std::string &script, int stop_ms) {
    return run_cli({"--home", home.path, "--menu", "--buttons", script, "--stop-ms",
                    std::to_string(stop_ms), "--ui-text"});
}

bool has_line(const CliResult &r, const std::string &line) {
    return ("\n" + r.out).find("\n" + line + "\n") != std::string::npos;
}

// How many button steps a script without waits presses.
int presses(const std::string &script) {
    int count = 0;
    for (size_t at = 0; at < script.size();) {
        size_t end = script.find(' ', at);
        if (end == std::string::npos) end = script.size();
        const std::string step = script.substr(at, end - at);
        const size_t star = step.find('*');
        count += star == std::string::npos ? 1 : std::stoi(step.substr(star + 1));
        at = end + 1;
    }
    return count;
}

// The value shown beside a settings item (x = 140) at line y, whatever its colour.
std::string settings_value(const CliResult &r, int y) {
    const std::string key = "140 " + std::to_string(y) + " ";
    size_t at = ("\n" + r.out).find("\n" + key);
    if (at == std::string::npos) return "";
    size_t start = at + key.size() + 7; // "RRGGBB "
    return r.out.substr(start, r.out.find('\n', start) - start);
}

TEST(MainMenu, OpensAtStartUpOnLoadSnapshot) {
    REQUIRE_ROMS();
    MenuHome home;
    auto splash = menu_run(home, "", 500);
    EXPECT_EQ(splash.status, 0) << splash.err;
    EXPECT_TRUE(has_line(splash, std::string("140 224 a0a0a0 ") + HANDCPC_VERSION)) << splash.out;

    auto r = menu_run(home, "", 1500);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *line :
         {"10 85 00ffff Load Snapshot", "10 5 8080ff Save Screenshot :", "120 15 8080ff 50",
          "10 55 00ff00 Help", "10 75 8080ff Command : RUN\"", "10 145 8080ff New comment",
          "10 225 ff0000 Exit", "105 25 ff0080 - empty", "222 5 ffffff Game: default"})
        EXPECT_TRUE(has_line(r, line)) << line << "\n" << r.out;
}

TEST(MainMenu, ALongGameNameIsCutToFitTheTitle) {
    REQUIRE_ROMS();
    MenuHome home;
    const std::string snapshot = home.file("abcdefghijklmnopqrstuvwxyz0123.sna");
    ASSERT_EQ(run_cli({"--home", home.path, "--frames", "5", "--save-snapshot", snapshot}).status,
              0);
    auto r = run_cli(
        {"--home", home.path, "--menu", "--snapshot", snapshot, "--stop-ms", "1500", "--ui-text"});
    EXPECT_TRUE(has_line(r, "126 5 ffffff Game: abcdefghijklmnopqrstuvw")) << r.out;
}

// Steps from the start item 7 and the line that must then be on the page.
TEST(MainMenu, NavigationAndValues) {
    REQUIRE_ROMS();
    MenuHome home;
    struct Case {
        const char *script;
        const char *line;
    };
    const Case cases[] = {
        {"UP*7", "10 5 00ffff Save Screenshot :"},
        {"UP*8", "10 225 00ffff Exit"},               // up from item 0 wraps to Exit
        {"DOWN*15", "10 5 00ffff Save Screenshot :"}, // down from Exit wraps to item 0
        {"DOWN*13", "10 215 00ffff Undo : nothing"},
        {"DOWN*4", "10 125 00ffff Load Tape"},
        {"DOWN*5", "10 135 00ffff Load Cartridge"},
        {"UP*5 RIGHT*4", "105 65 ff0080 - empty"},
        {"UP*5 RIGHT*5", "105 25 ff0080 - empty"}, // slot 4 steps on to slot 0
        {"UP*5 LEFT", "105 65 ff0080 - empty"},
        {"UP*5 B+RIGHT", "105 25 ff0080 - empty"}, // neither exactly B nor exactly RIGHT
        {"UP*6 RIGHT*2", "120 15 00ffff 54"},
        {"UP*6 LEFT", "120 15 00ffff 48"},
        {"UP RIGHT", "10 75 00ffff Command : |CPM"},
        {"UP LEFT", "10 75 00ffff Command : CAT"},
        {"UP*2 B", "0 0 00ffff no help file found !"},
        {"UP*5 B", "140 110 ffff00 Slot is empty !"},
        {"UP*3 B", "140 110 ffff00 Slot is empty !"},
        {"UP*8 B", "140 110 ff0000 press B to confirm !"},
        {"UP*8 B A", "10 225 00ffff Exit"}, // another button than B or X goes back
    };
    for (const auto &c : cases) {
        // Stopped while the last step's message is still shown.
        auto r = menu_run(home, std::string("@1500 ") + c.script, 1700 + 350 * presses(c.script));
        EXPECT_EQ(r.status, 0) << c.script << "\n" << r.err;
        EXPECT_TRUE(has_line(r, c.line)) << c.script << ": " << c.line << "\n" << r.out;
        if (std::string(c.script) == "UP*8 B A") {
            EXPECT_EQ(r.out.find("press B to confirm"), std::string::npos) << r.out;
        }
    }
}

TEST(MainMenu, HeldDownRepeatsAboutEveryTenthAndAHalf) {
    REQUIRE_ROMS();
    MenuHome home;
    // Held for one second from item 7: one step at once, then one per 0.15 s.
    auto r = menu_run(home, "@1500 DOWN~1000", 3000);
    int selected = -1;
    const int item_y[] = {95, 105, 115, 125, 135, 145, 155, 165, 175, 185, 195};
    for (int k = 0; k < 11; ++k)
        if (has_line(r, "10 " + std::to_string(item_y[k]) + " 00ffff " +
                            (k == 0   ? "Load Disk A"
                             : k == 1 ? "Explore Disk A"
                             : k == 2 ? "Load Disk B"
                             : k == 3 ? "Load Tape"
                             : k == 4 ? "Load Cartridge"
                             : k == 5 ? "New comment"
                             : k == 6 ? "Cheats"
                             : k == 7 ? "Keyboard"
                             : k == 8 ? "Joystick"
                             : k == 9 ? "Settings"
                                      : "Reset CPC")))
            selected = k + 1;
    EXPECT_GE(selected, 6) << r.out;
    EXPECT_LE(selected, 8) << r.out;
}

// "press B to confirm !": B, as the prompt says, or X.
TEST(MainMenu, ExitConfirmedWithBOrXEndsTheRunWithZero) {
    REQUIRE_ROMS();
    MenuHome home;
    for (const char *answer : {"B", "X"}) {
        auto r = menu_run(home, std::string("@1500 UP*8 B ") + answer, 60000);
        EXPECT_EQ(r.status, 0) << answer << "\n" << r.err;
        // The screen was cleared before the end: no page is left on it.
        EXPECT_EQ(r.out, "") << answer;
    }
}

// A program typed in BASIC, saved to slot 0 from the menu, comes back from the slot in a
// new run; deleting the slot empties it.
TEST(MainMenu, SlotSaveLoadDelete) {
    REQUIRE_ROMS();
    MenuHome home;
    auto saved = run_cli({"--home", home.path, "--type", "10 PRINT \"SLOT TEST\"\\n", "--buttons",
                          "@9000 SELECT @10000 UP*4 B", "--stop-ms", "12000", "--ui-text"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(has_line(saved, "105 25 ff0080 - used")) << saved.out;
    EXPECT_TRUE(home.exists("save/sav_default_0.snz"));
    EXPECT_TRUE(home.exists("save/sav_default_0.png"));

    auto menu = menu_run(home, "", 1500);
    EXPECT_TRUE(has_line(menu, "105 25 ff0080 - used")) << menu.out;

    auto loaded =
        run_cli({"--home", home.path, "--menu", "--buttons", "@1500 UP*5 B", "--type-at", "200",
                 "--type", "LIST\\n", "--until", "10 PRINT \"SLOT TEST\"", "--screen-text"});
    EXPECT_EQ(loaded.status, 0) << loaded.err << loaded.out;

    // A used slot goes only when X answers the question.
    auto deleted = menu_run(home, "@1500 UP*3 B X", 3500);
    EXPECT_TRUE(has_line(deleted, "140 110 ffff00 Slot 1 deleted !")) << deleted.out;
    EXPECT_TRUE(has_line(deleted, "105 25 ff0080 - empty")) << deleted.out;
    EXPECT_FALSE(home.exists("save/sav_default_0.snz"));
}

TEST(MainMenu, ScreenshotIsTakenAfterTheMenuHasClosed) {
    REQUIRE_ROMS();
    MenuHome home;
    auto r = run_cli({"--home", home.path, "--menu", "--buttons",
                      "@1500 A @5000 SELECT @6000 UP*7 B", "--stop-ms", "10000"});
    EXPECT_EQ(r.status, 0) << r.err;
    uint8_t *rgb = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(png_read_rgb(home.file("scr/screenshot_0.png").c_str(), &rgb, &w, &h));
    ASSERT_EQ(w, 320);
    // The BASIC screen: blue paper, no menu text in cyan.
    int blue = 0, cyan = 0;
    for (int i = 0; i < w * h; ++i) {
        const uint8_t *p = rgb + 3 * i;
        if (p[0] < 16 && p[1] < 16 && p[2] > 96) ++blue;
        if (p[0] < 16 && p[1] > 240 && p[2] > 240) ++cyan;
    }
    std::free(rgb);
    EXPECT_GT(blue, w * h / 2);
    EXPECT_EQ(cyan, 0);
}

TEST(SettingsMenu, RangesAndWraps) {
    REQUIRE_ROMS();
    MenuHome home;
    struct Case {
        const char *steps; // after opening the settings with LTRIGGER
        int y;
        const char *value;
    };
    const Case cases[] = {
        {"DOWN*2 LEFT", 25, "60 fps"}, // the runner starts without a limiter: "no" wraps to 60
        {"DOWN*2 LEFT RIGHT", 25, "no"},
        {"DOWN*3 RIGHT*30", 35, "25"},
        {"DOWN*3 RIGHT*3 B", 35, "2"}, // activation steps down
        {"DOWN*4 LEFT", 45, "128"},
        {"DOWN*4 RIGHT", 45, "256"},
        {"DOWN*4 RIGHT*3", 45, "576"},
        {"DOWN*5 LEFT", 55, "ultra"},
        {"DOWN*5 RIGHT*2", 55, "ultra"},
        {"DOWN*8 RIGHT*24", 85, "430"},
        {"DOWN*8 LEFT*5", 85, "160"},
        {"DOWN*9 LEFT*3", 95, "2"},
        {"DOWN*10 RIGHT", 105, "manual"},
        {"DOWN*10 LEFT", 105, "auto"},
        {"DOWN*14", 145, "off"}, // the runner starts without rewind and run-ahead
        {"DOWN*14 RIGHT*2", 145, "20"},
        {"DOWN*14 LEFT", 145, "off"},
        {"DOWN*15 LEFT", 155, "2"},
        {"UP*11 B", 115, "no"},        // UP from item 0 wraps to the last item; 10 more lead to 11
        {"DOWN*12 RIGHT", 125, "464"}, // the model wraps from the 6128 to the 464
        {"DOWN*12 LEFT", 125, "664"},
        {"DOWN*13 B", 135, "yes"},   // the runner's 320x240 view to the whole screen
        {"DOWN*16 B", 165, "exact"}, // the sound filter wraps from "band-limited"
        {"DOWN*16 B B", 165, "band-limited"},
        {"DOWN*17 B", 175, "no"}, // disk write-back off
    };
    for (const auto &c : cases) {
        auto r = menu_run(home, std::string("@1500 LTRIGGER ") + c.steps, 1800 + 350 * 32);
        EXPECT_EQ(r.status, 0) << c.steps << "\n" << r.err;
        EXPECT_EQ(settings_value(r, c.y), c.value) << c.steps << "\n" << r.out;
    }
}

// Render mode to "normal" and the green monitor on: A throws the edits away, SELECT applies
// them (the picture turns green), RTRIGGER puts the defaults back and leaves.
TEST(SettingsMenu, LeaveWithAOrSelectAndReset) {
    REQUIRE_ROMS();
    MenuHome home;
    const std::string edits = "@1500 LTRIGGER DOWN*5 RIGHT DOWN RIGHT ";
    auto discarded = menu_run(home, edits + "A LTRIGGER", 7000);
    EXPECT_EQ(settings_value(discarded, 55), "fast") << discarded.out;
    EXPECT_EQ(settings_value(discarded, 65), "no") << discarded.out;

    auto applied = menu_run(home, edits + "SELECT LTRIGGER", 7000);
    EXPECT_EQ(settings_value(applied, 55), "normal") << applied.out;
    EXPECT_EQ(settings_value(applied, 65), "yes") << applied.out;

    auto picture = run_cli({"--home", home.path, "--menu", "--buttons", edits + "SELECT A",
                            "--stop-ms", "12000", "--screenshot", home.file("green.png")});
    EXPECT_EQ(picture.status, 0) << picture.err;
    uint8_t *rgb = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(png_read_rgb(home.file("green.png").c_str(), &rgb, &w, &h));
    const uint8_t *centre = rgb + 3 * (120 * w + 160);
    EXPECT_GT(centre[1], centre[2])
        << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
    std::free(rgb);

    // RTRIGGER: defaults (the limiter at 50), applied, back in the main menu.
    auto reset = menu_run(home, "@1500 LTRIGGER DOWN*2 RIGHT*3 RTRIGGER LTRIGGER", 9000);
    EXPECT_EQ(settings_value(reset, 25), "50 fps") << reset.out;
}

TEST(HelpPage, ScrollsByLineAndByPage) {
    REQUIRE_ROMS();
    MenuHome home;
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "line " + std::to_string(i) + "\n";
    write_file(home.file("help.txt"), text);
    struct Case {
        const char *steps;
        const char *top; // the first line shown
    };
    const Case cases[] = {
        {"RIGHT", "line 24"},     {"RIGHT RIGHT", "line 24"}, // 24 + 25 is not below 30
        {"DOWN*40", "line 29"},   {"DOWN*3 UP", "line 2"},
        {"RIGHT LEFT", "line 0"}, {"A DOWN", "line 1"}, // A does not leave the help page
    };
    for (const auto &c : cases) {
        auto r = menu_run(home, std::string("@1500 UP*2 B ") + c.steps, 2600 + 350 * 42);
        EXPECT_TRUE(has_line(r, std::string("0 0 00ffff ") + c.top)) << c.steps << "\n" << r.out;
    }
    auto back = menu_run(home, "@1500 UP*2 B SELECT", 4000);
    EXPECT_TRUE(has_line(back, "10 55 00ffff Help")) << back.out;
}

TEST(ButtonScript, BadStepsAreRefusedByName) {
    for (const char *step : {"FOO", "UP~x", "@soon", "UP*0", "wait:", "UP+"}) {
        auto r = run_cli({"--buttons", std::string("UP ") + step, "--frames", "1"});
        EXPECT_EQ(r.status, 2) << step;
        EXPECT_NE(r.err.find(step), std::string::npos) << step << ": " << r.err;
    }
}

TEST(ButtonScript, APageLeftWaitingEndsTheRunWithAMessage) {
    REQUIRE_ROMS();
    MenuHome home;
    auto r = run_cli({"--home", home.path, "--menu", "--buttons", "@1500 DOWN"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("waits for a button"), std::string::npos) << r.err;
}

// Runs handcpc-cli under a wall-clock limit: -2 when it had to be stopped (it hung).
int run_cli_limited(int seconds, const std::vector<std::string> &args, std::string *err,
                    std::string *out = nullptr) {
    const char *cli = std::getenv("HANDCPC_CLI");
    std::string cmd = "timeout -s KILL " + std::to_string(seconds) + " '" +
                      (cli ? cli : HANDCPC_BINARY_DIR "/handcpc-cli") + "'";
    for (const std::string &a : args)
        cmd += " '" + a + "'";
    TempDir io;
    cmd += " >'" + io.file("out") + "' 2>'" + io.file("err") + "' </dev/null";
    const int raw = std::system(cmd.c_str());
    if (err) *err = read_file(io.file("err")).substr(0, 2000);
    if (out) *out = read_file(io.file("out"));
    if (!WIFEXITED(raw)) return -1;
    return WEXITSTATUS(raw) == 137 ? -2 : WEXITSTATUS(raw);
}

// "Explore Disk A" with no disk returns at once; with B still held the menu must wait for the
// release instead of running it again and again with no time passing.
TEST(MainMenu, ExploringWithoutADiskEndsAtItsStopTime) {
    REQUIRE_ROMS();
    MenuHome home;
    std::string err;
    const int status = run_cli_limited(
        60,
        {"--home", home.path, "--menu", "--buttons",
         "@2000 B+RIGHT UP*3 DOWN~600 B SELECT DOWN LEFT*2 B+RIGHT RIGHT B+RIGHT RIGHT*3 LEFT",
         "--stop-ms", "12000"},
        &err);
    EXPECT_EQ(status, 0) << err;
}

TEST(MainMenu, SaveSlotWorksWithoutTheFoldersAndTheSplashWritesNoSnapshot) {
    REQUIRE_ROMS();
    CpcHome home; // rom/ only
    auto saved = run_cli({"--home", home.path, "--buttons", "@9000 SELECT @10000 UP*4 B",
                          "--stop-ms", "12000", "--ui-text"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(fs::exists(home.file("save/sav_default_0.snz"))) << saved.out;
    EXPECT_TRUE(fs::exists(home.file("save/sav_default_0.png")));

    // Ended during the splash screen, before there is a machine: no file, and not success.
    auto early = run_cli({"--home", home.path, "--menu", "--stop-ms", "100", "--save-snapshot",
                          home.file("early.sna")});
    EXPECT_NE(early.status, 0);
    EXPECT_NE(early.err.find("early.sna"), std::string::npos) << early.err;
}

// Random button scripts through every page, with a disk and snapshot files in the home: the
// program must neither hang nor crash, and write nothing outside its home. A few thousand
// frames here; HANDCPC_SOAK_RUNS asks for more by hand.
TEST(Soak, RandomButtonsThroughEveryPage) {
    REQUIRE_ROMS();
    TempDir outer;
    const std::string home = outer.file("home");
    fs::create_directories(home);
    fs::copy(CpcHome().file("rom"), home + "/rom");
    fs::create_directories(home + "/disk/sub");
    fs::create_directories(home + "/snap");
    // Media the loaders take (a formatted disk when the disk tools are there, a snapshot of a
    // running machine) and junk they refuse.
    std::system(("dskform -type edsk -format cpcdata '" + home + "/disk/game.dsk' >/dev/null 2>&1")
                    .c_str());
    ASSERT_EQ(
        run_cli({"--home", home, "--frames", "100", "--save-snapshot", home + "/snap/game.sna"})
            .status,
        0);
    write_file(home + "/disk/junk.dsk", "not a disk");
    write_file(home + "/snap/junk.sna", "MV - SNA junk");
    const char *names[] = {"UP", "DOWN", "LEFT",   "RIGHT", "B",        "X",
                           "Y",  "A",    "SELECT", "START", "LTRIGGER", "RTRIGGER"};
    const char *soak_runs = std::getenv("HANDCPC_SOAK_RUNS");
    const int runs = soak_runs ? std::atoi(soak_runs) : 4;
    std::mt19937 random(2027);
    int frames = 0;
    for (int run = 0; run < runs; ++run) {
        std::string script = "@1500";
        for (int step = 0; step < 120; ++step) {
            std::string press = names[random() % std::size(names)];
            if (random() % 4 == 0) press += std::string("+") + names[random() % std::size(names)];
            if (random() % 5 == 0) press += "~" + std::to_string(50 + random() % 900);
            if (random() % 6 == 0) press += "*" + std::to_string(2 + random() % 5);
            script += " " + press;
        }
        std::string err, out;
        const int status = run_cli_limited(
            120, {"--home", home, "--menu", "--buttons", script, "--stop-ms", "40000", "--bench"},
            &err, &out);
        const size_t at = out.rfind("frames=");
        if (at != std::string::npos) frames += std::atoi(out.c_str() + at + 7);
        EXPECT_EQ(status, 0) << "run " << run << "\n" << script << "\n" << err;
        if (HasFailure()) break;
    }
    std::printf("soak: %d runs, %d frames of the machine\n", runs, frames);
    // Nothing beside the home.
    for (const auto &entry : fs::directory_iterator(outer.path))
        EXPECT_EQ(entry.path().filename(), "home");
}

} // namespace
