// SPDX-License-Identifier: GPL-2.0-or-later
// Going from one game to the next through the menus: nothing of a game's own files stays for a
// game without files, a snapshot's model lasts only while the snapshot runs, and a used save
// slot is overwritten or deleted only after a question.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support.h"

namespace fs = std::filesystem;

namespace {

struct GameHome : CpcHome {
    GameHome() {
        for (const char *dir : {"snap", "disk", "save", "scr", "set", "kbd", "joy", "cht", "txt"})
            fs::create_directories(fs::path(path) / dir);
    }
};

bool has_line(const CliResult &r, const std::string &line) {
    return ("\n" + r.out).find("\n" + line + "\n") != std::string::npos;
}

// The text drawn at (x, y), whatever its colour; empty when there is none.
std::string text_at(const CliResult &r, int x, int y) {
    const std::string key = std::to_string(x) + " " + std::to_string(y) + " ";
    const size_t at = ("\n" + r.out).find("\n" + key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 7; // "RRGGBB "
    return r.out.substr(start, r.out.find('\n', start) - start);
}

// A snapshot of the machine after start-up on the model (0 464, 2 6128).
void make_snapshot(const GameHome &home, const std::string &name, int model) {
    auto r = run_cli({"--home", home.path, "--model", std::to_string(model), "--frames", "150",
                      "--save-snapshot", home.file("snap/" + name)});
    ASSERT_EQ(r.status, 0) << r.err;
}

// A formatted data disk with an empty directory: 40 tracks of sectors C1 to C9, 0xE5 filled.
void make_blank_disk(const GameHome &home, const std::string &name) {
    constexpr int TRACKS = 40, SECTORS = 9, TRACK_BYTES = 256 + SECTORS * 512;
    std::string image(256, '\0');
    const std::string magic = "MV - CPCEMU Disk-File\r\nDisk-Info\r\n";
    image.replace(0, magic.size(), magic);
    image[0x30] = char(TRACKS);
    image[0x31] = 1;
    image[0x32] = char(TRACK_BYTES & 0xFF);
    image[0x33] = char(TRACK_BYTES >> 8);
    for (int t = 0; t < TRACKS; ++t) {
        std::string info(256, '\0');
        info.replace(0, 12, "Track-Info\r\n");
        info[0x10] = char(t);
        info[0x14] = 2; // 512-byte sectors
        info[0x15] = char(SECTORS);
        info[0x16] = 0x4E;
        info[0x17] = char(0xE5);
        for (int s = 0; s < SECTORS; ++s) {
            info[0x18 + 8 * s] = char(t);
            info[0x18 + 8 * s + 2] = char(0xC1 + s);
            info[0x18 + 8 * s + 3] = 2;
        }
        image += info + std::string(SECTORS * 512, char(0xE5));
    }
    write_file(home.file("disk/" + name), image);
}

// cpcrogue has a keyboard mapping (Up types "c"), a joystick file (auto-fire period 4 on the
// page) and settings (green monitor); other has no files at all, and the game "default" has
// only a keyboard mapping (Up types "a"). Loading other after cpcrogue gives it the default
// game's mapping and the defaults of the rest.
TEST(GameChange, AGameWithoutFilesGetsTheDefaultGamesFiles) {
    REQUIRE_ROMS();
    GameHome home;
    make_snapshot(home, "cpcrogue.sna", 2);
    fs::copy_file(home.file("snap/cpcrogue.sna"), home.file("snap/other.sna"));
    write_file(home.file("kbd/cpcrogue.kbd"), "UP=38\n");
    write_file(home.file("joy/cpcrogue.joy"), "cpc_auto_fire_period=3\n");
    write_file(home.file("set/cpcrogue.set"), "cpc_green=1\n");
    write_file(home.file("kbd/default.kbd"), "UP=36\n");

    // The requester lists ../, cpcrogue.sna, other.sna; the menu opens again with SELECT.
    const std::string load_other = "B DOWN*2 B wait:1500 SELECT ";
    struct Case {
        const char *page; // from the main menu on "Load Snapshot"
        int x, y;
        const char *own, *other;
    };
    const Case cases[] = {
        {"DOWN*8 B", 80, 25, "c", "a"},     // keyboard: Up
        {"DOWN*9 B", 140, 25, "4", "11"},   // joystick: auto-fire period
        {"LTRIGGER", 140, 65, "yes", "no"}, // settings: green monitor
    };
    for (const Case &c : cases) {
        for (const bool other : {false, true}) {
            const std::string script = std::string("@1500 ") + (other ? load_other : "") + c.page;
            auto r = run_cli({"--home", home.path, "--menu", "--snapshot",
                              home.file("snap/cpcrogue.sna"), "--buttons", script, "--stop-ms",
                              "9000", "--ui-text"});
            ASSERT_EQ(r.status, 0) << script << "\n" << r.err;
            EXPECT_EQ(text_at(r, c.x, c.y), other ? c.other : c.own) << script << "\n" << r.out;
        }
    }

    // Saving names the game the file belongs to.
    auto saved =
        run_cli({"--home", home.path, "--menu", "--snapshot", home.file("snap/cpcrogue.sna"),
                 "--buttons", "@1500 LTRIGGER UP*3 B", "--stop-ms", "3800", "--ui-text"});
    EXPECT_TRUE(has_line(saved, "140 110 ffff00 Settings saved for cpcrogue !")) << saved.out;
}

// A 464 snapshot runs on the 464; a reset, a disk in drive A or the settings' Model item
// decide the model from then on.
TEST(GameChange, ASnapshotKeepsItsModelOnlyWhileItRuns) {
    REQUIRE_ROMS();
    GameHome home;
    make_snapshot(home, "over1.sna", 0);
    make_blank_disk(home, "blank.dsk");
    struct Case {
        const char *what;
        bool snapshot;
        const char *script;
        const char *banner;
    };
    const Case cases[] = {
        {"the snapshot", true, "@1500 A", "64K Microcomputer  (v1)"},
        {"Reset CPC", true, "@1500 DOWN*11 B", "128K Microcomputer  (v3)"},
        {"the right trigger", true, "@1500 RTRIGGER", "128K Microcomputer  (v3)"},
        {"Load Disk A", true, "@1500 DOWN B DOWN B wait:1500 A", "128K Microcomputer  (v3)"},
        {"Model 464", false, "@1500 LTRIGGER UP*10 LEFT LEFT SELECT A", "64K Microcomputer  (v1)"},
        {"Model 664", false, "@1500 LTRIGGER UP*10 LEFT SELECT A", "64K Microcomputer  (v2)"},
    };
    for (const Case &c : cases) {
        auto r =
            c.snapshot
                ? run_cli({"--home", home.path, "--menu", "--snapshot", home.file("snap/over1.sna"),
                           "--buttons", c.script, "--until", c.banner, "--frames", "900"})
                : run_cli({"--home", home.path, "--menu", "--buttons", c.script, "--until",
                           c.banner, "--frames", "900"});
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
    }

    // The default game's settings choose the 464; the settings reset brings the 6128 back.
    GameHome chosen;
    write_file(chosen.file("set/default.set"), "model=0\n");
    for (const auto &[script, banner] :
         {std::pair{"@1500 A", "64K Microcomputer  (v1)"},
          std::pair{"@1500 LTRIGGER RTRIGGER A", "128K Microcomputer  (v3)"}}) {
        auto r = run_cli({"--home", chosen.path, "--menu", "--buttons", script, "--until", banner,
                          "--frames", "900"});
        EXPECT_EQ(r.status, 0) << script << "\n" << r.err;
    }
}

// Without the chosen model's ROM the machine and the settings keep the model they had.
TEST(GameChange, AModelWithoutItsRomIsNotChosen) {
    REQUIRE_ROMS();
    GameHome home;
    fs::remove(home.file("rom/cpc464.rom"));
    auto r = run_cli({"--home", home.path, "--menu", "--buttons",
                      "@1500 LTRIGGER UP*10 LEFT LEFT SELECT LTRIGGER", "--stop-ms", "7000",
                      "--ui-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text_at(r, 140, 125), "6128") << r.out;
    auto runs = run_cli({"--home", home.path, "--menu", "--buttons",
                         "@1500 LTRIGGER UP*10 LEFT LEFT SELECT A", "--until",
                         "128K Microcomputer  (v3)", "--frames", "900"});
    EXPECT_EQ(runs.status, 0) << runs.err;
}

// Save Slot and Delete Slot on a used slot ask first: X goes on, another button keeps the slot.
TEST(GameChange, AUsedSlotIsOverwrittenOrDeletedOnlyAfterX) {
    REQUIRE_ROMS();
    GameHome home;
    const std::string slot = home.file("save/sav_default_0.snz");
    const std::string old_save = "an older save";
    auto first = run_cli({"--home", home.path, "--menu", "--buttons", "@1500 UP*4 B", "--stop-ms",
                          "3300", "--ui-text"});
    EXPECT_TRUE(has_line(first, "140 110 ffff00 Slot 1 saved !")) << first.out;
    ASSERT_TRUE(fs::exists(slot));

    struct Case {
        const char *script;
        const char *question;
        bool kept; // the older save is still there
        bool gone; // the slot is empty
    };
    const Case cases[] = {
        {"@1500 UP*4 B", "116 110 ff0000 Slot used: press X to overwrite !", true, false},
        {"@1500 UP*4 B A", nullptr, true, false},
        {"@1500 UP*4 B X", nullptr, false, false},
        {"@1500 UP*3 B", "134 110 ff0000 Slot used: press X to delete !", true, false},
        {"@1500 UP*3 B B", nullptr, true, false},
        {"@1500 UP*3 B X", nullptr, false, true},
    };
    for (const Case &c : cases) {
        write_file(slot, old_save);
        auto r = run_cli({"--home", home.path, "--menu", "--buttons", c.script, "--stop-ms",
                          c.question ? "3300" : "4000", "--ui-text"});
        ASSERT_EQ(r.status, 0) << c.script << "\n" << r.err;
        if (c.question) {
            EXPECT_TRUE(has_line(r, c.question)) << c.script << "\n" << r.out;
        }
        EXPECT_EQ(fs::exists(slot) && read_file(slot) == old_save, c.kept) << c.script;
        EXPECT_EQ(!fs::exists(slot), c.gone) << c.script;
        EXPECT_TRUE(has_line(r, std::string("105 25 ff0080 - ") + (c.gone ? "empty" : "used")))
            << c.script << "\n"
            << r.out;
    }
}

} // namespace
