// The menus end to end: handcpc-cli starts as the program does, presses the console's buttons
// on its virtual clock and reads back what the pages drew (--ui-text) and what they did.
#include <gtest/gtest.h>

#include <cstdlib>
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
         {"10 95 00ffff Load Snapshot", "10 5 8080ff Save Screenshot :", "120 15 8080ff 50",
          "10 65 00ff00 Help", "10 85 8080ff Command : RUN\"", "10 145 8080ff New comment",
          "10 225 ff0000 Exit", "105 35 ff0080 - empty", "222 5 ffffff Game: default"})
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
        {"DOWN*12", "10 5 00ffff Save Screenshot :"}, // down from Exit wraps to item 0
        {"UP*5 RIGHT*4", "105 75 ff0080 - empty"},
        {"UP*5 RIGHT*5", "105 35 ff0080 - empty"}, // slot 4 steps on to slot 0
        {"UP*5 LEFT", "105 75 ff0080 - empty"},
        {"UP*5 B+RIGHT", "105 35 ff0080 - empty"}, // neither exactly B nor exactly RIGHT
        {"UP*6 RIGHT*2", "120 15 00ffff 54"},
        {"UP*6 LEFT", "120 15 00ffff 48"},
        {"UP RIGHT", "10 85 00ffff Command : |CPM"},
        {"UP LEFT", "10 85 00ffff Command : CAT"},
        {"UP*2 B", "0 0 00ffff no help file found !"},
        {"UP*5 B", "140 110 ffff00 Slot is empty !"},
        {"UP*3 B", "140 110 ffff00 Slot is empty !"},
        {"UP*8 B", "140 110 ff0000 press B to confirm !"},
        {"UP*8 B A", "10 225 00ffff Exit"}, // another button than X goes back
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
    const int item_y[] = {105, 115, 125, 145, 155, 165, 175, 185, 195};
    for (int k = 0; k < 9; ++k)
        if (has_line(r, "10 " + std::to_string(item_y[k]) + " 00ffff " +
                            (k == 0   ? "Load Disk A"
                             : k == 1 ? "Explore Disk A"
                             : k == 2 ? "Load Disk B"
                             : k == 3 ? "New comment"
                             : k == 4 ? "Cheats"
                             : k == 5 ? "Keyboard"
                             : k == 6 ? "Joystick"
                             : k == 7 ? "Settings"
                                      : "Reset CPC")))
            selected = k + 1;
    EXPECT_GE(selected, 6) << r.out;
    EXPECT_LE(selected, 8) << r.out;
}

TEST(MainMenu, ExitConfirmedWithXEndsTheRunWithZero) {
    REQUIRE_ROMS();
    MenuHome home;
    auto r = menu_run(home, "@1500 UP*8 B X", 60000);
    EXPECT_EQ(r.status, 0) << r.err;
    // The screen was cleared before the end: no page is left on it.
    EXPECT_EQ(r.out, "");
}

// A program typed in BASIC, saved to slot 0 from the menu, comes back from the slot in a
// new run; deleting the slot empties it.
TEST(MainMenu, SlotSaveLoadDelete) {
    REQUIRE_ROMS();
    MenuHome home;
    auto saved = run_cli({"--home", home.path, "--type", "10 PRINT \"SLOT TEST\"\\n", "--buttons",
                          "@9000 SELECT @10000 UP*4 B", "--stop-ms", "12000", "--ui-text"});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(has_line(saved, "105 35 ff0080 - used")) << saved.out;
    EXPECT_TRUE(home.exists("save/sav_default_0.snz"));
    EXPECT_TRUE(home.exists("save/sav_default_0.png"));

    auto menu = menu_run(home, "", 1500);
    EXPECT_TRUE(has_line(menu, "105 35 ff0080 - used")) << menu.out;

    auto loaded =
        run_cli({"--home", home.path, "--menu", "--buttons", "@1500 UP*5 B", "--type-at", "200",
                 "--type", "LIST\\n", "--until", "10 PRINT \"SLOT TEST\"", "--screen-text"});
    EXPECT_EQ(loaded.status, 0) << loaded.err << loaded.out;

    auto deleted = menu_run(home, "@1500 UP*3 B", 3500);
    EXPECT_TRUE(has_line(deleted, "140 110 ffff00 File deleted !")) << deleted.out;
    EXPECT_TRUE(has_line(deleted, "105 35 ff0080 - empty")) << deleted.out;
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
        {"UP*6 B", 115, "no"},    // UP from item 0 wraps to the last item; 6 more lead to 11
        {"UP*5 B", 125, "exact"}, // the sound filter wraps from "band-limited"
        {"UP*5 B B", 125, "band-limited"},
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
    EXPECT_TRUE(has_line(back, "10 65 00ffff Help")) << back.out;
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

} // namespace
