// SPDX-License-Identifier: GPL-2.0-or-later
// Typing with the buttons, end to end through handcpc-cli: the on-screen keyboard types a
// line of BASIC, the keyboard menu edits, types and keeps the mappings, the joystick menu its
// settings, and the skins load, or fail the way they must.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "frontend/ui/png_rgb.h"
#include "frontend/input/vkbd.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

const fs::path skins_dir = fs::path(HANDCPC_SOURCE_DIR) / "assets" / "graphics";

// A home with the directories the menus write into and the installed skins.
struct KeyboardHome : CpcHome {
    explicit KeyboardHome(bool with_skins = true) {
        for (const char *dir : {"save", "scr", "set", "txt", "kbd", "joy"})
            fs::create_directories(fs::path(path) / dir);
        if (with_skins)
            fs::copy(skins_dir, fs::path(path) / "graphics", fs::copy_options::recursive);
    }
};

bool has_line(const CliResult &r, const std::string &line) {
    return ("\n" + r.out).find("\n" + line + "\n") != std::string::npos;
}

// The value column of a page at line y (whatever its colour); empty when there is none.
std::string value_at(const CliResult &r, int x, int y) {
    const std::string key = std::to_string(x) + " " + std::to_string(y) + " ";
    const size_t at = ("\n" + r.out).find("\n" + key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 7; // "RRGGBB "
    return r.out.substr(start, r.out.find('\n', start) - start);
}

CliResult menu_run(const KeyboardHome &home, const std::string &script, int stop_ms) {
    return run_cli({"--home", home.path, "--menu", "--buttons", script, "--stop-ms",
                    std::to_string(stop_ms), "--ui-text"});
}

// From the main menu's start item: the keyboard menu, and the joystick menu.
const std::string open_keyboard = "@1500 DOWN*8 B ";
const std::string open_joystick = "@1500 DOWN*9 B ";

TEST(VirtualKeyboard, TypesALineOfBasicWithTheButtons) {
    REQUIRE_ROMS();
    KeyboardHome home;
    // Each character: the cell's direction and its face button held together, long enough
    // for the keyboard's 0.15 s step to see them.
    const std::string keys = "START~300 "
                             "RIGHT+X~400 "               // p
                             "DOWN+LEFT+A~400 "           // r
                             "UP+RIGHT+B~400 "            // i
                             "B~400 "                     // n
                             "DOWN+LEFT+B~400 "           // t
                             "X~400 "                     // space
                             "LTRIGGER~300 "              // the number page
                             "DOWN+LEFT+B~400 "           // 7
                             "RTRIGGER+DOWN+RIGHT+Y~400 " // * from the shifted set
                             "RIGHT+B~400 "               // 6
                             "RIGHT+X~400 "               // ENTER
                             "START~300";
    const CliResult r = run_cli(
        {"--home", home.path, "--buttons", "@3000 " + keys, "--stop-ms", "13000", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nprint 7*6\n 42\n"), std::string::npos) << r.out;
}

// Presses shorter than the keyboard's step still count: 50 ms taps on B type "n" from the
// centre cell, four on LTRIGGER leave the letter page, one more shows the numbers ("5" on B),
// and an 80 ms START closes the keyboard (B then types nothing).
TEST(VirtualKeyboard, ShortTapsAreNotLost) {
    REQUIRE_ROMS();
    KeyboardHome home;
    const std::string taps = "START~80 B~50*3 LTRIGGER~50*4 B~50 LTRIGGER~50 B~50 START~80 B~50";
    const CliResult r = run_cli(
        {"--home", home.path, "--buttons", "@3000 " + taps, "--stop-ms", "9000", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nnnnn5\n"), std::string::npos) << r.out;
}

TEST(KeyboardMenu, ValuesLayersAndLeaving) {
    REQUIRE_ROMS();
    struct Case {
        const char *what;
        const char *file; // kbd/default.kbd before the run, or nothing
        const char *steps;
        int y;
        const char *value;
    };
    const Case cases[] = {
        {"the defaults", nullptr, "", 25, "CUR_UP"},
        // Row 9 bit 4 (X) is the CPC's fire 2, bit 5 (B) its fire 1.
        {"X is fire 2", nullptr, "", 65, "J0_FIRE2"},
        {"B is fire 1", nullptr, "", 95, "J0_FIRE1"},
        {"below R MAPPING comes C_UNDO", "UP=-3\n", "DOWN*2 LEFT", 25, "C_UNDO"},
        {"above C_UNDO comes R MAPPING", "UP=160\n", "DOWN*2 RIGHT", 25, "R MAPPING"},
        {"above C_SCREEN comes C_REWIND", "UP=158\n", "DOWN*2 RIGHT", 25, "C_REWIND"},
        {"a value without a name", "UP=600\n", "", 25, "KEY 600"},
        {"B changes nothing", nullptr, "DOWN*2 B", 25, "CUR_UP"},
        {"RIGHT on Mapping shows the left layer", nullptr, "DOWN RIGHT", 15, "left"},
        {"LEFT on Mapping shows the right layer", nullptr, "DOWN LEFT", 15, "right"},
        {"LTRIGGER shows the right layer", nullptr, "LTRIGGER", 15, "right"},
        {"RTRIGGER shows the left layer", nullptr, "RTRIGGER", 15, "left"},
        {"the left layer's Up", nullptr, "RTRIGGER", 25, "J0_UP"},
        {"a layer button stays one in the other layers", nullptr, "DOWN*10 LEFT RTRIGGER", 105,
         "R MAPPING"},
        {"A leaves without the edits", nullptr, "DOWN*2 RIGHT A B", 25, "CUR_UP"},
        {"SELECT keeps them", nullptr, "DOWN*2 RIGHT SELECT B", 25, "CUR_ENDBL"},
        {"Reset Keyboard", "UP=5\n", "UP*2 B", 25, "CUR_UP"},
        {"Set Hotkeys brings a hotkey back", "L_Y=5\n", "RTRIGGER UP*3 B", 85, "C_LOAD"},
    };
    for (const Case &c : cases) {
        KeyboardHome home;
        if (c.file) write_file(home.file("kbd/default.kbd"), c.file);
        const CliResult r = menu_run(home, open_keyboard + c.steps, 12000);
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(value_at(r, 80, c.y), c.value) << c.what << "\n" << r.out;
    }
}

// START on "Save Keyboard" moves to "Up" and opens the virtual keyboard; q assigns key id 52,
// which "Save Keyboard" keeps for the next start.
TEST(KeyboardMenu, TypedKeyIsSavedAndReadBack) {
    REQUIRE_ROMS();
    KeyboardHome home;
    const std::string typing = "UP*4 START~300 RIGHT+B~400 START~300 ";
    auto typed = menu_run(home, open_keyboard + typing, 9000);
    ASSERT_EQ(typed.status, 0) << typed.err;
    EXPECT_TRUE(has_line(typed, "80 25 00ffff q")) << typed.out;

    auto saved = menu_run(home, open_keyboard + typing + "DOWN*16 B", 13500);
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_TRUE(has_line(saved, "146 80 ffff00 Keyboard saved for default !")) << saved.out;
    EXPECT_EQ(read_file(home.file("kbd/default.kbd")).rfind("UP=52\n", 0), 0u)
        << read_file(home.file("kbd/default.kbd"));

    auto again = menu_run(home, open_keyboard, 5000);
    EXPECT_EQ(value_at(again, 80, 25), "q") << again.out;
}

TEST(KeyboardMenu, SkinsStepAndABrokenOneIsKeptOut) {
    REQUIRE_ROMS();
    KeyboardHome home;
    fs::create_directories(home.file("graphics/zbroken"));
    auto next = menu_run(home, open_keyboard + "RIGHT", 5500);
    EXPECT_EQ(value_at(next, 80, 5), "green") << next.out;
    // Before the first skin comes the last, which does not load: the program goes on with the
    // skin it had.
    auto broken = menu_run(home, open_keyboard + "LEFT", 4800);
    ASSERT_EQ(broken.status, 0) << broken.err;
    EXPECT_TRUE(has_line(broken, "180 80 ff0000 Can't load skin !")) << broken.out;
    EXPECT_EQ(value_at(broken, 80, 5), "default") << broken.out;
    EXPECT_NE(broken.err.find("can't load image ./graphics/zbroken/keys.png"), std::string::npos)
        << broken.err;
    // The skin chosen is a setting: saved with the settings, it is the skin of the next start.
    write_file(home.file("set/default.set"), "psp_kbd_skin=1\n");
    auto chosen = menu_run(home, open_keyboard, 5000);
    EXPECT_EQ(value_at(chosen, 80, 5), "green") << chosen.out;
}

TEST(JoystickMenu, ValuesAndLeaving) {
    REQUIRE_ROMS();
    struct Case {
        const char *what;
        const char *file; // joy/default.joy before the run, or nothing
        const char *steps;
        int y;
        const char *value;
    };
    const Case cases[] = {
        {"the defaults", nullptr, "", 25, "11"},
        {"player 2", nullptr, "B", 5, "player 2"},
        {"swap", nullptr, "DOWN RIGHT", 15, "yes"},
        {"at 20 RIGHT changes nothing", "cpc_auto_fire_period=19\n", "DOWN*2 RIGHT", 25, "20"},
        {"at 1 LEFT changes nothing", "cpc_auto_fire_period=0\n", "DOWN*2 LEFT", 25, "1"},
        {"B lowers the period", nullptr, "DOWN*2 B", 25, "10"},
        {"auto fire on", nullptr, "DOWN*3 X", 35, "yes"},
        {"A leaves the joystick as it was", nullptr, "B A B", 5, "player 1"},
        {"SELECT keeps it", nullptr, "B SELECT B", 5, "player 2"},
        {"Reset joystick", "psp_reverse_analog=1\n", "UP*3 B", 15, "no"},
    };
    for (const Case &c : cases) {
        KeyboardHome home;
        if (c.file) write_file(home.file("joy/default.joy"), c.file);
        // The main menu's cursor stays on Joystick, so B opens the page again.
        const CliResult r = menu_run(home, open_joystick + c.steps, 9500);
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        EXPECT_EQ(value_at(r, 140, c.y), c.value) << c.what << "\n" << r.out;
    }
}

TEST(JoystickMenu, SavedFileIsReadAtTheNextStart) {
    REQUIRE_ROMS();
    KeyboardHome home;
    auto saved = menu_run(home, open_joystick + "DOWN B DOWN RIGHT DOWN*3 B", 7600);
    EXPECT_TRUE(has_line(saved, "146 80 ffff00 Joystick saved for default !")) << saved.out;
    EXPECT_EQ(read_file(home.file("joy/default.joy")),
              "psp_reverse_analog=1\ncpc_auto_fire_period=11\n");
    auto again = menu_run(home, open_joystick, 5000);
    EXPECT_EQ(value_at(again, 140, 15), "yes") << again.out;
    EXPECT_EQ(value_at(again, 140, 25), "12") << again.out;
}

// Reset joystick shows its values with its message, not at the next opening.
TEST(JoystickMenu, ResetShowsTheDefaultsAtOnce) {
    REQUIRE_ROMS();
    KeyboardHome home;
    write_file(home.file("joy/default.joy"), "psp_reverse_analog=1\ncpc_auto_fire_period=3\n");
    auto r = menu_run(home, open_joystick + "DOWN*6 B", 7400);
    EXPECT_TRUE(has_line(r, "180 80 ff0000 Reset joystick !")) << r.out;
    EXPECT_EQ(value_at(r, 140, 15), "no") << r.out;
    EXPECT_EQ(value_at(r, 140, 25), "11") << r.out;
}

TEST(JoystickMenu, RightTriggerResetsTheGeneralSettings) {
    REQUIRE_ROMS();
    KeyboardHome home;
    write_file(home.file("set/default.set"), "cpc_speed_limiter=25\n");
    auto r = menu_run(home, open_joystick + "RTRIGGER LTRIGGER", 8000);
    ASSERT_EQ(r.status, 0) << r.err;
    // Back in the main menu, LTRIGGER opens the settings: the limiter has its default again.
    EXPECT_EQ(value_at(r, 140, 25), "50 fps") << r.out;
}

TEST(Skins, EveryImageLoadsWithItsSize) {
    int skins = 0;
    for (const auto &dir : fs::directory_iterator(skins_dir)) {
        ++skins;
        for (int slot = 0; slot < VKBD_IMAGE_COUNT; ++slot) {
            const std::string path = (dir.path() / vkbd_image_files[slot]).string();
            uint8_t *rgb = nullptr;
            int w = 0, h = 0;
            ASSERT_TRUE(png_read_rgb(path.c_str(), &rgb, &w, &h)) << path;
            const int size = slot % 3 == 2 ? VKBD_SHEET_SIZE : VKBD_SIZE;
            EXPECT_EQ(w, size) << path;
            EXPECT_EQ(h, size) << path;
            if (slot % 3 == 2) {
                // Every selected cell is a picture of its own.
                for (int a = 0; a < 9; ++a)
                    for (int b = a + 1; b < 9; ++b) {
                        bool differ = false;
                        for (int y = 0; y < VKBD_CELL_SIZE && !differ; ++y)
                            for (int x = 0; x < VKBD_CELL_SIZE && !differ; ++x) {
                                auto at = [&](int cell) {
                                    const int px = VKBD_CELL_SIZE * (cell % 3) + x;
                                    const int py = VKBD_CELL_SIZE * (cell / 3) + y;
                                    const uint8_t *p = rgb + 3 * (py * w + px);
                                    return p[0] << 16 | p[1] << 8 | p[2];
                                };
                                differ = at(a) != at(b);
                            }
                        EXPECT_TRUE(differ) << path << " cells " << a << " and " << b;
                    }
            }
            std::free(rgb);
        }
    }
    EXPECT_GE(skins, 2);
}

TEST(Skins, StartUpEndsWithoutASkin) {
    REQUIRE_ROMS();
    KeyboardHome empty(false);
    fs::create_directories(empty.file("graphics"));
    auto none = run_cli({"--home", empty.path, "--frames", "5"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "no keyboard skin in ./graphics/ directory !\n");

    KeyboardHome broken;
    fs::remove(broken.file("graphics/default/nums_s.png"));
    auto missing = run_cli({"--home", broken.path, "--frames", "5"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "can't load image ./graphics/default/nums_s.png\n");

    // Without graphics/ at all the runner goes on: nobody looks at its keyboard.
    KeyboardHome headless(false);
    auto runs = run_cli({"--home", headless.path, "--frames", "5"});
    EXPECT_EQ(runs.status, 0) << runs.err;
}

} // namespace
