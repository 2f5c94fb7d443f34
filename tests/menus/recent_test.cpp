// SPDX-License-Identifier: GPL-2.0-or-later
// Files from outside the menus: a file dropped on the main menu opens as one given on the
// command line and joins the Recent list; one that is no game is named and left out; the list
// keeps the last ten, newest first, whatever its file holds; the Recent page shows each by its
// name and folder and opens the one chosen.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "frontend/pages/main_menu.h"
#include "frontend/pages/recent.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

std::string joined(const RecentList &list) {
    std::string out;
    for (int i = 0; i < list.count; ++i)
        out += std::string(list.paths[i]) + ";";
    return out;
}

// The file as the list reads it: blank lines, repeats and overlong lines left out, at most
// ten paths; each case is a seed of the list's fuzz target too.
TEST(Recent, TheFileIsReadWithinItsBounds) {
    const std::string overlong(RECENT_PATH_SIZE, 'x');
    std::string eleven;
    for (int i = 0; i < 11; ++i)
        eleven += "/g/" + std::to_string(i) + ".dsk\n";
    const struct {
        std::string text, list;
    } cases[] = {
        {"/g/a.dsk\n\n/g/b.sna\r\n/g/a.dsk\n/g/c.zip", "/g/a.dsk;/g/b.sna;/g/c.zip;"},
        {overlong + "\n/g/a.dsk\n", "/g/a.dsk;"},
        {std::string("/g/a.dsk\0/g/b.dsk", 17), "/g/a.dsk;/g/b.dsk;"},
        {eleven, "/g/0.dsk;/g/1.dsk;/g/2.dsk;/g/3.dsk;/g/4.dsk;/g/5.dsk;/g/6.dsk;/g/7.dsk;/g/"
                 "8.dsk;/g/9.dsk;"},
        {"", ""},
    };
    const std::string seeds = fuzz_corpus_dir("recent");
    int n = 0;
    for (const auto &c : cases) {
        RecentList list;
        recent_parse(c.text.data(), c.text.size(), &list);
        EXPECT_EQ(joined(list), c.list) << c.text.substr(0, 40);
        write_file(seeds + "/case" + std::to_string(n++), c.text);
    }
}

// A file opened again moves to the top; an eleventh pushes out the oldest.
TEST(Recent, NewestFirstAndTenAtMost) {
    RecentList list;
    const std::string text = "/g/a\n/g/b\n/g/c\n";
    recent_parse(text.data(), text.size(), &list);
    recent_put_first(&list, "/g/c");
    EXPECT_EQ(joined(list), "/g/c;/g/a;/g/b;");
    for (int i = 0; i < 10; ++i)
        recent_put_first(&list, ("/g/" + std::to_string(i)).c_str());
    EXPECT_EQ(list.count, RECENT_FILES);
    EXPECT_STREQ(list.paths[0], "/g/9");
    EXPECT_STREQ(list.paths[9], "/g/0");
    recent_put_first(&list, std::string(RECENT_PATH_SIZE, 'x').c_str()); // too long to keep
    EXPECT_STREQ(list.paths[0], "/g/9");
}

// On the main menu: a dropped text file is named and the menu stays (Select leaves it); a
// dropped snapshot loads, leaves the menu and is first in the home's set/recent.txt.
TEST(Recent, FileDroppedOnTheMenuOpensAndIsRemembered) {
    REQUIRE_ROMS();
    CpcHome home;
    fs::create_directories(home.file("set"));
    const std::string snapshot = home.file("game.sna");
    const CliResult made =
        run_cli({"--home", home.path, "--frames", "100", "--save-snapshot", snapshot});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string notes = home.file("notes.txt");
    write_file(notes, "not a game");
    const ChildRun run = run_in_program_child(home.path, [&](FILE *out) {
        static const TimedButtonEvent leave[] = {{20000, BUTTON_SELECT, true},
                                                 {20100, BUTTON_SELECT, false}};
        headless_drop_file(notes.c_str());
        headless_set_button_script(leave, 2);
        main_menu();
        std::fprintf(out, "left the menu after the text file\n");
        headless_drop_file(snapshot.c_str());
        main_menu();
        std::fprintf(out, "left the menu after the snapshot\n");
    });
    ASSERT_TRUE(run.ok()) << run.found_or_status();
    EXPECT_NE(run.found.find("after the snapshot"), std::string::npos) << run.found;
    EXPECT_EQ(read_file(home.file("set/recent.txt")), snapshot + "\n");
}

// A path as the Recent page shows it in a line: the name cut at its end, the folder at its
// start, the home folder as "~" (only a whole folder of it).
TEST(Recent, LinesShowTheNameAndTheFolderCutToFit) {
    const struct {
        const char *path, *line;
    } cases[] = {
        {"/g/a.dsk", "a.dsk     /g"},
        {"/a.dsk", "a.dsk     /"},
        {"a.dsk", "a.dsk     "},
        {"/home/u/disk/a.dsk", "a.dsk     ~/disk"},
        {"/home/u/a.dsk", "a.dsk     ~"},
        {"/home/user/a.dsk", "a.dsk     /home/user"},
        {"/g/a_long_name.dsk", "a_long... /g"},
        {"/very/long/folder/name/x.sna", "x.sna     ...er/name"},
    };
    for (const auto &c : cases) {
        // A place smaller than the columns: the line is cut there, never beyond.
        char line[8];
        recent_line(c.path, "/home/u", 10, 20, line, sizeof line);
        EXPECT_LE(std::strlen(line), 7u) << c.path;
        char wide[64];
        recent_line(c.path, "/home/u", 10, 20, wide, sizeof wide);
        EXPECT_EQ(std::string(wide), c.line) << c.path;
    }
}

// START in the main menu opens the Recent page: a file that is gone is named and the page
// stays, the next one opens, leaves the menu and goes first in the list.
TEST(Recent, TheRecentPageOpensTheChosenFile) {
    REQUIRE_ROMS();
    CpcHome home;
    fs::create_directories(home.file("set"));
    const std::string snapshot = home.file("game.sna");
    const CliResult made =
        run_cli({"--home", home.path, "--frames", "100", "--save-snapshot", snapshot});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string gone = home.file("gone.dsk");
    write_file(home.file("set/recent.txt"), gone + "\n" + snapshot + "\n");
    const ChildRun run = run_in_program_child(home.path, [&](FILE *out) {
        static const TimedButtonEvent script[] = {
            {20000, BUTTON_START, true}, {20100, BUTTON_START, false}, {22000, BUTTON_B, true},
            {22100, BUTTON_B, false},    {26000, BUTTON_DOWN, true},   {26100, BUTTON_DOWN, false},
            {28000, BUTTON_B, true},     {28100, BUTTON_B, false}};
        headless_set_button_script(script, 8);
        main_menu();
        std::fprintf(out, "left the menu with the snapshot\n");
    });
    ASSERT_TRUE(run.ok()) << run.found_or_status();
    EXPECT_NE(run.found.find("with the snapshot"), std::string::npos) << run.found;
    EXPECT_EQ(read_file(home.file("set/recent.txt")), snapshot + "\n" + gone + "\n");
}

} // namespace
