// SPDX-License-Identifier: GPL-2.0-or-later
// Loading games from the menu end to end: handcpc-cli opens the main menu, the file requester
// lists disk/ or snap/, the picked file is loaded and the disk start-up mode does the rest.
// The 42-track disk is written by libdsk and cpmtools, independent writers of the format.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "frontend/ui/png_rgb.h"
#include "frontend/ui/surface.h"
#include "frontend/pages/file_requester.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

struct Home : CpcHome {
    Home() {
        for (const char *dir : {"disk", "snap", "save", "set", "txt"})
            fs::create_directories(fs::path(path) / dir);
    }
};

// The interface texts after the script, at virtual time stop_ms.
CliResult menu_run(const Home &home, const std::string &script, int stop_ms) {
    return run_cli({"--home", home.path, "--menu", "--buttons", script, "--stop-ms",
                    std::to_string(stop_ms), "--ui-text"});
}

bool has_line(const CliResult &r, const std::string &line) {
    return ("\n" + r.out).find("\n" + line + "\n") != std::string::npos;
}

bool has_text(const CliResult &r, const std::string &text) {
    return r.out.find(text) != std::string::npos;
}

// "Disk startup" for the game "default" at start-up and for the disk's game.
void disk_startup(const Home &home, int mode) {
    const std::string line = "psp_explore_disk=" + std::to_string(mode) + "\n";
    write_file(home.file("set/default.set"), line);
    write_file(home.file("set/game.set"), line);
}

bool have_disk_tools() {
    return std::system("command -v dskform >/dev/null && command -v cpmcp >/dev/null") == 0;
}

// disk/game.dsk: 42 tracks in the data format, holding HELLO.BAS (prints "HELLO 42") and
// SECOND.BAS (prints "SECOND RAN"), both ASCII BASIC.
void make_42_track_disk(const Home &home) {
    TempDir work;
    write_file(work.file(".libdskrc"), "[cpcdata42]\n"
                                       "description = CPC data, 42 tracks\n"
                                       "sidedness = alt\ncylinders = 42\nheads = 1\n"
                                       "secsize = 512\nsectors = 9\nsecbase = 193\n"
                                       "datarate = SD\nrwgap = 42\nfmtgap = 82\nfiller = 0xe5\n");
    write_file(work.file("hello.bas"), "10 PRINT \"HELLO 42\"\r\n");
    write_file(work.file("second.bas"), "10 PRINT \"SECOND RAN\"\r\n");
    const std::string dsk = home.file("disk/game.dsk");
    const std::string cmd = "cd '" + work.path + "' && HOME='" + work.path +
                            "' dskform -type edsk -format cpcdata42 '" + dsk +
                            "' >/dev/null 2>&1 && cpmcp -f cpcdata -T edsk '" + dsk +
                            "' hello.bas second.bas 0: 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string bytes = read_file(dsk);
    ASSERT_GT(bytes.size(), 0x31u);
    ASSERT_EQ(uint8_t(bytes[0x30]), 42); // the tracks in the header
}

#define REQUIRE_DISK_TOOLS()                                                                       \
    do {                                                                                           \
        if (!have_disk_tools())                                                                    \
            GTEST_SKIP() << "libdsk-utils (dskform) and cpmtools (cpmcp) are not installed";       \
    } while (0)

// From the start item "Load Snapshot": DOWN to "Load Disk A", B opens the requester.
const std::string open_disk_a = "@1500 DOWN B ";

TEST(MenuRoad, RequesterListsTheDiskDirectoryAndWalksIntoAndOutOfIt) {
    REQUIRE_ROMS();
    Home home;
    for (const char *name : {"game.dsk", "game.dsz", "notes.txt", "pack.zip", ".hidden.dsk"})
        write_file(home.file(std::string("disk/") + name), "x");
    fs::create_directories(home.file("disk/old"));
    write_file(home.file("disk/old/inside.dsk"), "x");
    for (const char *dir : {"a1", "a2", "a3", "a4"})
        fs::create_directories(home.file(dir));

    auto r = menu_run(home, open_disk_a, 2600);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char *line : {"0 15 00ffff ../", "0 25 8080ff old/", "0 35 8080ff game.dsk",
                             "0 45 8080ff game.dsz", "0 55 8080ff pack.zip"})
        EXPECT_TRUE(has_line(r, line)) << line << "\n" << r.out;
    EXPECT_FALSE(has_text(r, "notes.txt")) << r.out;
    EXPECT_FALSE(has_text(r, "hidden")) << r.out;

    // Into old/ (the first entry selected), then Y back out with old/ selected.
    auto in = menu_run(home, open_disk_a + "DOWN B", 3300);
    EXPECT_TRUE(has_line(in, "0 15 00ffff ../")) << in.out;
    EXPECT_TRUE(has_line(in, "0 25 8080ff inside.dsk")) << in.out;
    auto out = menu_run(home, open_disk_a + "DOWN B Y", 3700);
    EXPECT_TRUE(has_line(out, "0 25 00ffff old/")) << out.out;
    // X on ".." goes up as Y does.
    auto dotdot = menu_run(home, open_disk_a + "DOWN B X", 3700);
    EXPECT_TRUE(has_line(dotdot, "0 25 00ffff old/")) << dotdot.out;

    // Up to the top (with the folders the program made): disk/ selected, 3 lines below the
    // first line shown; Y there does nothing.
    for (const char *script : {"Y", "Y Y"}) {
        auto top = menu_run(home, open_disk_a + script, 4000);
        EXPECT_TRUE(has_line(top, "0 15 8080ff a3/")) << script << "\n" << top.out;
        EXPECT_TRUE(has_line(top, "0 45 00ffff disk/")) << script << "\n" << top.out;
        EXPECT_FALSE(has_text(top, "../")) << script << "\n" << top.out;
    }
}

TEST(MenuRoad, MovesByOneAndByTenWithinTheList) {
    REQUIRE_ROMS();
    Home home;
    for (int i = 0; i < 30; ++i)
        write_file(home.file("disk/f" + std::to_string(10 + i) + ".dsk"), "x");
    struct Case {
        const char *steps;
        const char *line;
    } cases[] = {
        {"DOWN*3", "0 45 00ffff f12.dsk"},
        {"UP", "0 15 00ffff ../"},
        {"RIGHT", "0 115 00ffff f19.dsk"},
        {"RIGHT*2 LEFT DOWN", "0 115 00ffff f20.dsk"}, // the list stays scrolled by one,
        {"RIGHT*2", "0 205 00ffff f29.dsk"},           // scrolled: the selection on the last line
        {"RIGHT*5", "0 205 00ffff f39.dsk"},           // kept within the list
        {"RIGHT*5 UP*20", "0 15 00ffff f19.dsk"},      // scrolled back up with it
    };
    for (const Case &c : cases) {
        auto r = menu_run(home, open_disk_a + c.steps, 2600 + 350 * 30);
        EXPECT_TRUE(has_line(r, c.line)) << c.steps << "\n" << r.out;
    }
}

// START opens the virtual keyboard for a jump to the first entry with the typed letter; the
// same letter again goes on to the next such entry, START closes the keyboard.
TEST(MenuRoad, LetterJumpThroughTheVirtualKeyboard) {
    REQUIRE_ROMS();
    Home home;
    for (const char *name : {"apple", "banana", "bravo", "cherry"})
        write_file(home.file(std::string("disk/") + name + ".dsk"), "x");
    // The top-left cell of the letter page holds ",", "a", "b", "c" on Y, A, X, B.
    struct Case {
        const char *steps;
        const char *line;
    } cases[] = {
        {"UP+LEFT+A~400", "0 25 00ffff apple.dsk"},
        {"UP+LEFT+X~400", "0 35 00ffff banana.dsk"},
        {"UP+LEFT+X~400 UP+LEFT+X~400", "0 45 00ffff bravo.dsk"},
        {"UP+LEFT+B~400", "0 55 00ffff cherry.dsk"},
        {"UP+LEFT+Y~400", "0 15 00ffff ../"}, // no entry begins with ","
        {"UP+LEFT+X~400 START~400 DOWN", "0 45 00ffff bravo.dsk"},
    };
    for (const Case &c : cases) {
        auto r = menu_run(home, open_disk_a + "START wait:300 " + c.steps, 2600 + 450 * 8);
        EXPECT_TRUE(has_line(r, c.line)) << c.steps << "\n" << r.out;
    }
}

// The selected file's game has a slot picture and a comment: both are shown beside the list.
TEST(MenuRoad, PreviewPictureAndCommentOfTheSelectedGame) {
    REQUIRE_ROMS();
    Home home;
    write_file(home.file("snap/sav_mygame_1.sna"), "x");
    write_file(home.file("snap/other.sna"), "x");
    write_file(home.file("txt/mygame.txt"), "The first line of my game\nmore\n");
    Surface *picture = surface_create(THUMBNAIL_WIDTH, THUMBNAIL_HEIGHT);
    ASSERT_NE(picture, nullptr);
    for (int i = 0; i < THUMBNAIL_WIDTH * THUMBNAIL_HEIGHT; ++i)
        picture->pixels[i] = 0xF800; // red
    ASSERT_TRUE(png_save_surface(picture, home.file("save/sav_mygame_3.png").c_str()));
    surface_free(picture);

    // Load Snapshot is the start item: B opens snap/ with "../", other.sna, sav_mygame_1.sna.
    auto r = menu_run(home, "@1500 B DOWN*2", 2900);
    EXPECT_TRUE(has_line(r, "0 35 00ffff sav_mygame_1.sna")) << r.out;
    EXPECT_TRUE(has_line(r, "10 230 ffff00  The first line of my game")) << r.out;
    const std::string shot = home.file("shot.png");
    auto pic = run_cli({"--home", home.path, "--menu", "--buttons", "@1500 B DOWN*2", "--stop-ms",
                        "2900", "--screenshot", shot});
    EXPECT_EQ(pic.status, 0) << pic.err;
    uint8_t *rgb = nullptr;
    int w = 0, h = 0;
    ASSERT_TRUE(png_read_rgb(shot.c_str(), &rgb, &w, &h));
    const uint8_t *centre = rgb + 3 * ((135 + 40) * w + 180 + 53);
    EXPECT_EQ(int(centre[0]), 0xF8);
    EXPECT_EQ(int(centre[1]), 0);
    std::free(rgb);

    // Another game: neither picture nor comment.
    auto other = menu_run(home, "@1500 B DOWN", 2600);
    EXPECT_TRUE(has_line(other, "0 25 00ffff other.sna")) << other.out;
    EXPECT_FALSE(has_text(other, "first line")) << other.out;
}

TEST(MenuRoad, DeleteWithXAndKeepWithAnotherButton) {
    REQUIRE_ROMS();
    Home home;
    write_file(home.file("disk/a.dsk"), "x");
    write_file(home.file("disk/b.dsk"), "x");
    auto asked = menu_run(home, open_disk_a + "DOWN RTRIGGER", 3000);
    EXPECT_TRUE(has_line(asked, "190 70 ff0000 Delete a file")) << asked.out;
    // The prompt names the button that deletes: X (B keeps the file, as below).
    EXPECT_TRUE(has_line(asked, "170 80 ff0000 press X to confirm !")) << asked.out;

    auto kept = menu_run(home, open_disk_a + "DOWN RTRIGGER B", 3500);
    EXPECT_TRUE(fs::exists(home.file("disk/a.dsk")));
    EXPECT_TRUE(has_line(kept, "0 25 00ffff a.dsk")) << kept.out;
    EXPECT_FALSE(has_text(kept, "Delete a file")) << kept.out;

    auto gone = menu_run(home, open_disk_a + "DOWN RTRIGGER X", 3500);
    EXPECT_FALSE(fs::exists(home.file("disk/a.dsk")));
    EXPECT_TRUE(fs::exists(home.file("disk/b.dsk")));
    EXPECT_TRUE(has_line(gone, "0 25 00ffff b.dsk")) << gone.out;
    EXPECT_FALSE(has_text(gone, "a.dsk")) << gone.out;
}

TEST(MenuRoad, AFileThatFailsToLoadChangesNothing) {
    REQUIRE_ROMS();
    Home home;
    const std::string junk = "this is no disk image";
    write_file(home.file("disk/broken.dsk"), junk);
    auto r = menu_run(home, open_disk_a + "DOWN B", 3300);
    EXPECT_TRUE(has_line(r, "140 110 ff0000 Can't load file !")) << r.out;
    EXPECT_EQ(read_file(home.file("disk/broken.dsk")), junk);
    // The menu stays, on the same item.
    auto after = menu_run(home, open_disk_a + "DOWN B", 4500);
    EXPECT_TRUE(has_line(after, "10 95 00ffff Load Disk A")) << after.out;
    EXPECT_FALSE(has_text(after, "Can't load")) << after.out;

    // An unreadable start directory lists only the way up; A leaves without loading.
    fs::remove_all(home.file("snap"));
    auto empty = menu_run(home, "@1500 B", 2300);
    EXPECT_TRUE(has_line(empty, "0 15 00ffff ../")) << empty.out;
    auto left = menu_run(home, "@1500 B A", 2700);
    EXPECT_TRUE(has_line(left, "10 85 00ffff Load Snapshot")) << left.out;
}

// A name as long as the file system allows is chosen and loaded like any other; a cut list
// says so below it.
TEST(MenuRoad, ALongNameLoadsAndACutListSaysSo) {
    REQUIRE_ROMS();
    REQUIRE_DISK_TOOLS();
    Home home;
    make_42_track_disk(home);
    const std::string name = std::string(246, 'L') + ".dsk";
    fs::rename(home.file("disk/game.dsk"), home.file("disk/" + name));
    auto r = menu_run(home, open_disk_a + "DOWN B", 3300);
    EXPECT_TRUE(has_line(r, "140 110 ffff00 Disk A loaded !")) << r.out;
    // A file the user may not write is a write-protected disk, and the message says so.
    fs::permissions(home.file("disk/" + name), fs::perms::owner_read | fs::perms::group_read);
    auto locked = menu_run(home, open_disk_a + "DOWN B", 3300);
    EXPECT_TRUE(has_text(locked, "Disk A loaded, write-protected !")) << locked.out;
    EXPECT_NE(locked.err.find("is read-only"), std::string::npos) << locked.err;

    for (int i = 0; i < REQUESTER_MAX_ENTRIES + 5; ++i)
        write_file(home.file("disk/f" + std::to_string(10000 + i) + ".dsk"), "");
    auto cut = menu_run(home, open_disk_a, 2600);
    EXPECT_TRUE(has_text(cut, "First 2048 of 2054 names")) << cut.out;
    EXPECT_TRUE(has_text(cut, "f10000.dsk")) << cut.out;
}

// "full": the run command with ENTER, the BASIC program's output on the CPC's screen.
TEST(MenuRoad, FullStartRunsTheProgramOfA42TrackDisk) {
    REQUIRE_ROMS();
    REQUIRE_DISK_TOOLS();
    Home home;
    make_42_track_disk(home);
    disk_startup(home, 3);
    auto r = run_cli({"--home", home.path, "--menu", "--buttons", open_disk_a + "DOWN B", "--until",
                      "HELLO 42", "--frames", "1500", "--screen-text"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_TRUE(has_text(r, "RUN\"HELLO.BAS")) << r.out;
}

// "load": the explorer lists the disk's files; X types the selected one's run command.
TEST(MenuRoad, LoadModeOpensTheExplorer) {
    REQUIRE_ROMS();
    REQUIRE_DISK_TOOLS();
    Home home;
    make_42_track_disk(home);
    disk_startup(home, 1);
    auto list = menu_run(home, open_disk_a + "DOWN B", 4200);
    EXPECT_TRUE(has_line(list, "10 5 00ffff HELLO.BAS")) << list.out;
    EXPECT_TRUE(has_line(list, "10 15 8080ff SECOND.BAS")) << list.out;

    auto r =
        run_cli({"--home", home.path, "--menu", "--buttons", open_disk_a + "DOWN B @4500 DOWN X",
                 "--until", "RUN\"SECOND.BAS", "--frames", "1500", "--screen-text"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_FALSE(has_text(r, "SECOND RAN")) << r.out; // typed without ENTER
}

// "manual": the disk is in, nothing is typed; drive B is read by CAT after |B.
TEST(MenuRoad, ManualTypesNothingAndDriveBIsReadByCat) {
    REQUIRE_ROMS();
    REQUIRE_DISK_TOOLS();
    Home home;
    make_42_track_disk(home);
    disk_startup(home, 0);
    auto manual = run_cli({"--home", home.path, "--menu", "--buttons",
                           open_disk_a + "DOWN B @5000 A", "--stop-ms", "9000", "--screen-text"});
    EXPECT_EQ(manual.status, 0) << manual.err;
    EXPECT_TRUE(has_text(manual, "Ready")) << manual.out;
    EXPECT_FALSE(has_text(manual, "RUN")) << manual.out;

    // From "Load Snapshot", DOWN*3 is "Load Disk B".
    auto b = run_cli({"--home", home.path, "--menu", "--buttons", "@1500 DOWN*3 B DOWN B @5000 A",
                      "--type-at", "100", "--type", "|B\\nCAT\\n", "--until", "SECOND", "--frames",
                      "1500", "--screen-text"});
    EXPECT_EQ(b.status, 0) << b.err << b.out;
    EXPECT_TRUE(has_text(b, "Drive B: user  0")) << b.out;
    EXPECT_TRUE(has_text(b, "HELLO   .BAS")) << b.out;
}

// --autorun that finds nothing to type says why on stderr: no directory, or no runnable file.
TEST(MenuRoad, AutorunSaysWhyItTypedNothing) {
    REQUIRE_ROMS();
    REQUIRE_DISK_TOOLS();
    Home home;
    write_file(home.file("readme.txt"), "text\r\n");
    const std::string pcw = home.file("disk/pcw.dsk"), text = home.file("disk/text.dsk");
    const std::string cmd = "cd '" + home.path + "' && dskform -type edsk -format pcw180 '" + pcw +
                            "' >/dev/null 2>&1 && dskform -type edsk -format cpcdata '" + text +
                            "' >/dev/null 2>&1 && cpmcp -f cpcdata -T edsk '" + text +
                            "' readme.txt 0:";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    auto none = run_cli({"--home", home.path, "--disk-a", pcw, "--autorun", "--frames", "10"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.err.find("no directory the reader knows: track 0 holds 9 sectors and none"),
              std::string::npos)
        << none.err;
    auto list = run_cli({"--home", home.path, "--disk-a", text, "--autorun", "--frames", "10"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.err.find("the disk holds: README.TXT"), std::string::npos) << list.err;
}

// A snapshot picked in snap/ loads and runs where it was saved.
TEST(MenuRoad, SnapshotFromSnapLoadsAndRuns) {
    REQUIRE_ROMS();
    Home home;
    const std::string sna = home.file("snap/prog.sna");
    auto saved = run_cli({"--home", home.path, "--type", "10 PRINT \"FROM SNAP\"\\n", "--frames",
                          "400", "--save-snapshot", sna});
    ASSERT_EQ(saved.status, 0) << saved.err;
    auto r = run_cli({"--home", home.path, "--menu", "--buttons", "@1500 B DOWN B", "--type-at",
                      "50", "--type", "RUN\\n", "--until", "FROM SNAP\nReady", "--frames", "1000",
                      "--screen-text"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
}

} // namespace
