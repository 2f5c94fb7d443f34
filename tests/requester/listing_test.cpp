// SPDX-License-Identifier: GPL-2.0-or-later
// The file requester in this process on the headless platform: what a directory lists for
// each kind of file, the sort, the 2048-name cap, the letter jump and a deletion that fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "frontend/files/directory.h"
#include "frontend/pages/comments.h"
#include "frontend/pages/file_requester.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "core/content.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// Copies the names in list order, "../" included, so a result stays valid when list_directory
// fills the list again.
Names listed() {
    Names names;
    for (int i = 0; i < requester_count(); ++i)
        names.push_back(requester_entry(i)->name);
    return names;
}

// A home directory made the current one, as the program runs in its own.
struct RequesterTest : ::testing::Test {
    TempDir home;
    fs::path before = fs::current_path();
    void SetUp() override {
        fs::current_path(home.path);
        config_set_defaults();
        headless_reset();
        requester_reset();
    }
    void TearDown() override {
        headless_reset();
        fs::current_path(before);
    }
    void touch(const std::string &name) {
        fs::create_directories(fs::path(home.file(name)).parent_path());
        write_file(home.file(name), "x");
    }
};

TEST_F(RequesterTest, EachPurposeListsItsKindAndZipWhereItLoadsOne) {
    for (const char *name : {"game.dsk", "GAME.DSK", "game.dsz", "notes.txt", "pack.zip",
                             ".hidden.dsk", "a.kbd", "b.joy", "c.cht", "d.set", "e.sna", "f.SNZ"})
        touch(std::string("disk/") + name);
    fs::create_directories(home.file("disk/old"));
    fs::create_directories(home.file("disk/.git"));
    struct Case {
        int purpose;
        Names files; // after "../" and "old/"
    } cases[] = {
        {PURPOSE_DISK, {"game.dsz", "pack.zip"}}, // game.dsk and GAME.DSK come first, see below
        {PURPOSE_KEYBOARD, {"a.kbd"}},
        {PURPOSE_JOYSTICK, {"b.joy"}},
        {PURPOSE_CHEAT, {"c.cht"}},
        {PURPOSE_SETTINGS, {"d.set"}},
        {PURPOSE_SNAPSHOT, {"e.sna", "f.SNZ", "pack.zip"}},
    };
    for (const Case &c : cases) {
        list_directory("./disk/", c.purpose);
        Names names = listed();
        ASSERT_GE(names.size(), 2u) << c.purpose;
        EXPECT_EQ(names[0], "../");
        EXPECT_EQ(names[1], "old/");
        names.erase(names.begin(), names.begin() + 2);
        if (c.purpose == PURPOSE_DISK) {
            // Equal but for letter case: in either order.
            ASSERT_GE(names.size(), 2u);
            EXPECT_EQ(std::set<std::string>(names.begin(), names.begin() + 2),
                      (std::set<std::string>{"game.dsk", "GAME.DSK"}));
            names.erase(names.begin(), names.begin() + 2);
        }
        EXPECT_EQ(names, c.files) << c.purpose;
    }
}

TEST_F(RequesterTest, TopHasNoWayUpAndAnUnreadableDirectoryShowsOnlyTheWayUp) {
    fs::create_directories(home.file("disk"));
    touch("top.dsk");
    list_directory("./", PURPOSE_DISK);
    EXPECT_EQ(listed(), (Names{"disk/", "top.dsk"}));
    // This listing replaces the one before it, so neither disk/ nor top.dsk may remain.
    list_directory("./missing/", PURPOSE_DISK);
    EXPECT_EQ(listed(), Names{"../"});
}

// Directories first; a-z as A-Z; a byte 0x81-0x9F or 0xE0-0xEF begins a two-byte character
// whose second byte is compared as it is (so "\x82" "B" comes before "\x82" "a").
TEST_F(RequesterTest, SortPutsDirectoriesFirstAndComparesWithoutCase) {
    // "_x.dsk" tells which way case is folded: '_' is 0x5F, above 'B' (0x42) but below 'b' (0x62),
    // so it follows b.dsk only if letters are compared as capitals. The "\x82" literals are split
    // because a hex escape would otherwise take the following 'a' or 'B' as another digit.
    for (const char *name : {"b.dsk", "A.dsk",
                             "\x82"
                             "a.dsk",
                             "\x82"
                             "B.dsk",
                             "_x.dsk"})
        touch(std::string("disk/") + name);
    fs::create_directories(home.file("disk/Zeta"));
    fs::create_directories(home.file("disk/alpha"));
    list_directory("./disk/", PURPOSE_DISK);
    EXPECT_EQ(listed(), (Names{"../", "alpha/", "Zeta/", "A.dsk", "b.dsk", "_x.dsk",
                               "\x82"
                               "B.dsk",
                               "\x82"
                               "a.dsk"}));
}

TEST_F(RequesterTest, ThreeThousandFilesListTheFirst2048Sorted) {
    fs::create_directories(home.file("disk/many"));
    for (int i = 0; i < 3000; ++i)
        write_file(home.file("disk/many/f" + std::to_string(10000 + i) + ".dsk"), "");
    list_directory("./disk/many/", PURPOSE_DISK);
    Names names = listed();
    ASSERT_EQ(names.size(), 1u + REQUESTER_MAX_ENTRIES);
    EXPECT_EQ(names[0], "../");
    EXPECT_TRUE(std::is_sorted(names.begin() + 1, names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    // Sorted before the cut: the first names of the whole directory, whatever order it gave.
    EXPECT_EQ(names[1], "f10000.dsk");
    EXPECT_EQ(names.back(), "f" + std::to_string(10000 + REQUESTER_MAX_ENTRIES - 1) + ".dsk");
    EXPECT_EQ(requester_found(), 3000);
    list_directory("./disk/", PURPOSE_DISK);
    EXPECT_LE(requester_found(), REQUESTER_MAX_ENTRIES);
}

// A directory of more names than a listing reads: the requester and the comments' index read
// up to the bound and no further (what they found is within it), and a named pipe in a
// comment's place is passed over, not waited on.
TEST_F(RequesterTest, ListingsReadAHugeDirectoryUpToTheirBound) {
    const int names = DIRECTORY_MAX_NAMES + 1;
    for (const char *dir : {"disk/huge", "txt"}) {
        fs::create_directories(home.file(dir));
        const std::string kind = std::string(dir) == "txt" ? ".txt" : ".dsk";
        for (int i = 0; i < names; ++i)
            write_file(home.file(std::string(dir) + "/g" + std::to_string(100000 + i) + kind), "");
    }
    list_directory("./disk/huge/", PURPOSE_DISK);
    EXPECT_LE(requester_found(), DIRECTORY_MAX_NAMES);
    EXPECT_GE(requester_found(), DIRECTORY_MAX_NAMES - 2); // "." and ".." count as read
    EXPECT_EQ(requester_count(), 1 + REQUESTER_MAX_ENTRIES);
    comment_index_build();
    EXPECT_LE(comment_index_count(), DIRECTORY_MAX_NAMES);
    EXPECT_GE(comment_index_count(), DIRECTORY_MAX_NAMES - 2);

    fs::remove_all(home.file("txt"));
    fs::create_directories(home.file("txt"));
    ASSERT_EQ(mkfifo(home.file("txt/pipe.txt").c_str(), 0600), 0);
    comment_index_build();
    EXPECT_EQ(comment_first_line("disk/pipe.dsk"), nullptr);
}

TEST_F(RequesterTest, LetterJumpStepsThroughTheNamesOfALetter) {
    for (const char *name : {"apple.dsk", "avocado.dsk", "banana.dsk", "Cherry.dsk"})
        touch(std::string("disk/") + name);
    list_directory("./disk/", PURPOSE_DISK); // ../ apple avocado banana Cherry
    struct Step {
        char letter;
        int selected;
    } steps[] = {{'a', 1}, {'a', 2}, {'a', 1}, {'c', 4}, {'B', 3}, {'z', 3}, {'A', 1}};
    for (const Step &s : steps) {
        requester_jump_to(s.letter);
        EXPECT_EQ(requester_selected(), s.selected) << s.letter;
    }
}

TEST_F(RequesterTest, CommentIndexGivesTheFirstLineOfAGamesComment) {
    fs::create_directories(home.file("txt"));
    write_file(home.file("txt/pacman.txt"), "Eat the dots\r\nsecond line\n");
    write_file(home.file("txt/empty.txt"), "");
    write_file(home.file("txt/long.txt"), std::string(80, 'x') + "\n");
    write_file(home.file("txt/.hidden.txt"), "no\n");
    write_file(home.file("txt/notes.doc"), "no\n");
    fs::create_directories(home.file("txt/dir.txt"));
    comment_index_build();
    // pacman, empty and long are counted. The dot file, the .doc file and the directory named
    // dir.txt are not.
    EXPECT_EQ(comment_index_count(), 3);
    // The lookup drops the directory and the extension, so a disk path, a bare name and "long.sna"
    // below each find their text. The line ends before the "\r\n".
    EXPECT_STREQ(comment_first_line("disk/pacman.dsk"), "Eat the dots");
    EXPECT_STREQ(comment_first_line("pacman"), "Eat the dots");
    // An empty file has its place in the index but no first line, so the lookup gives null just as
    // for an unknown game.
    EXPECT_EQ(comment_first_line("disk/empty.dsk"), nullptr);
    EXPECT_EQ(comment_first_line("disk/.dsk"), nullptr);
    EXPECT_EQ(comment_first_line("disk/hidden.dsk"), nullptr);
    // A first line of 80 characters is cut to 59.
    EXPECT_EQ(std::string(comment_first_line("long.sna")), std::string(59, 'x'));
    fs::remove_all(home.file("txt"));
    // Building again without the txt directory must empty the index and not keep the old entries.
    comment_index_build();
    EXPECT_EQ(comment_index_count(), 0);
}

// The file vanishes between the listing and the confirmation: the deletion fails, the page
// says so in red, and the entry stays in the list.
TEST_F(RequesterTest, FailedDeletionIsReportedAndTheEntryStays) {
    ASSERT_TRUE(ui_init());
    ui_text_log_enable();
    touch("disk/gone.dsk");
    // DOWN moves from "../" to gone.dsk, RTRIGGER asks for the deletion, X confirms it and A
    // leaves the page, without which file_requester would not return.
    static const TimedButtonEvent script[] = {
        {3000, BUTTON_DOWN, true},      {3100, BUTTON_DOWN, false}, {3400, BUTTON_RTRIGGER, true},
        {3500, BUTTON_RTRIGGER, false}, {3800, BUTTON_X, true},     {3900, BUTTON_X, false},
        {6000, BUTTON_A, true},         {6100, BUTTON_A, false},
    };
    headless_set_ticks(2000);
    headless_set_button_script(script, 8);
    // Lambdas passed without captures can reach only static variables. As these keep their values
    // when the test is repeated in one process, they are set afresh below and not in their
    // definitions.
    static std::string shown;
    static std::string victim;
    victim = home.file("disk/gone.dsk");
    shown.clear();
    // 3700 falls between RTRIGGER at 3400 and X at 3800, so the file is still there when the
    // question comes up and gone when it is confirmed. The second deadline, 4500, reads the texts
    // while the message is still shown, well before A at 6000.
    headless_set_deadline(3700, [] {
        fs::remove(victim);
        headless_set_deadline(4500, [] {
            const UiText *texts = nullptr;
            for (int i = 0, n = ui_text_log(&texts); i < n; ++i)
                shown += std::to_string(texts[i].x) + " " + std::to_string(texts[i].y) + " " +
                         std::to_string(texts[i].rgb) + " " + texts[i].text + "\n";
        });
    });
    char directory[PATH_SIZE] = "./disk/";
    char chosen[PATH_SIZE] = "";
    EXPECT_EQ(file_requester(PURPOSE_DISK, directory, chosen, sizeof chosen), 0);
    // The colour is printed in decimal: 16711680 is 0xFF0000, pure red.
    EXPECT_NE(shown.find("170 80 16711680 Can't delete file !"), std::string::npos) << shown;
    // The list is the one the page left behind, not a new reading of the directory, so it still
    // names the vanished file.
    EXPECT_EQ(listed(), (Names{"../", "gone.dsk"}));
    EXPECT_STREQ(directory, "./disk/");
}

} // namespace
