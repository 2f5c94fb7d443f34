// SPDX-License-Identifier: GPL-2.0-or-later
// The cheat menu: the RAM search and its match list, turning matches into cheats, the
// cheat.txt import; and end to end, a BASIC counter held by a cheat found in the menu, the
// shared list edited in the editor, and the comment written on the virtual keyboard.
#include <cstring>
#include <filesystem>

#include "media/cheat.h"
#include "frontend/pages/cheat_menu.h"
#include "snapshot/media_fixture.h"

namespace fs = std::filesystem;

namespace {

CheatSearch &search = cheat_page.search;

struct CheatMenuTest : MediaTest {
    void SetUp() override {
        MediaTest::SetUp();
        for (Cheat &c : cheat_table)
            c = Cheat{};
        cheat_page.reset();
        std::memset(ram_buffer, 0, ram_buffer_size);
        cheat_save_ram();
    }
    static std::string lines() {
        char a[40], b[40];
        cheat_match_lines(a, b);
        return std::string(a) + "|" + b;
    }
};

std::string padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

TEST_F(CheatMenuTest, ScanAndTheMatchList) {
    // Nothing matches 0x42 to 0x43 yet.
    search.scan_old = 0x42, search.scan_new = 0x43;
    cheat_scan();
    EXPECT_EQ(search.match_count, 0u);
    EXPECT_EQ(lines(), padded("No match", 38) + "|" + padded("", 38));

    for (uint32_t a : {0x0010u, 0x4000u, 0xBFFFu})
        ram_buffer[a] = 0x42;
    cheat_save_ram();
    for (uint32_t a : {0x0010u, 0x4000u, 0xBFFFu})
        ram_buffer[a] = 0x43;
    cheat_scan();
    EXPECT_EQ(search.match_count, 3u);
    EXPECT_EQ(lines(), padded("0010,4000,BFFF", 38) + "|" + padded("", 38));

    // Equal old and new values right after "Save RAM": every byte of that value matches.
    search.scan_old = search.scan_new = 0;
    cheat_save_ram();
    EXPECT_EQ(search.match_count, 128u * 1024 - 3);
    EXPECT_EQ(lines(), padded("0000,0001,0002,0003,0004", 38) + "|" +
                           padded("0005,0006,0007,0008,0009 ... (131069)", 38));
}

TEST_F(CheatMenuTest, AddCheatFillsTheEmptyEntriesOrTheSelectedOne) {
    search.scan_old = 0, search.scan_new = 7, search.poke_value = 0x99;
    for (uint32_t a = 0x100; a < 0x100 + 12; ++a)
        ram_buffer[a] = 7;
    cheat_table[2] = Cheat{1, 0x1234, 0x56, "kept"};
    cheat_scan();
    EXPECT_EQ(cheat_add_matches(), 9); // nine empty entries
    EXPECT_STREQ(cheat_table[0].name, "Cheat 0100");
    EXPECT_EQ(cheat_table[2].address, 0x1234);
    EXPECT_EQ(cheat_table[3].address, 0x102);
    EXPECT_EQ(cheat_table[9].address, 0x108);
    EXPECT_EQ(cheat_table[9].value, 0x99);
    EXPECT_EQ(cheat_table[9].status, 1);

    // All ten in use: the selected entry alone takes the first match.
    cheat_page.selected = 4;
    search.poke_value = 0x11;
    EXPECT_EQ(cheat_add_matches(), 1);
    EXPECT_EQ(cheat_table[4].address, 0x100);
    EXPECT_EQ(cheat_table[4].value, 0x11);
    EXPECT_EQ(cheat_table[5].value, 0x99);
    EXPECT_STREQ(cheat_table[2].name, "kept");

    search.scan_new = 8;
    cheat_scan();
    EXPECT_EQ(cheat_add_matches(), 0); // nothing to add
}

// A match past the first 64 KB lies in an expansion bank: shown as bank:offset, never made
// into a cheat, which would poke another byte of base RAM.
TEST_F(CheatMenuTest, MatchesInAnExpansionBankAreNoCheats) {
    ASSERT_EQ(set_ram_size(576), RESULT_OK);
    std::memset(ram_buffer, 0, ram_buffer_size);
    search.scan_old = 0, search.scan_new = 5;
    cheat_save_ram();
    ram_buffer[0x12345] = 5;
    ram_buffer[0x8FFFF] = 5;
    cheat_scan();
    EXPECT_EQ(lines(), padded("1:2345,8:FFFF", 38) + "|" + padded("", 38));
    EXPECT_EQ(cheat_add_matches(), 0);
    for (const Cheat &c : cheat_table)
        EXPECT_EQ(c.status, 0);

    ram_buffer[0x2345] = 5;
    cheat_scan();
    EXPECT_EQ(cheat_add_matches(), 1);
    EXPECT_EQ(cheat_table[0].address, 0x2345);
    EXPECT_EQ(cheat_table[1].status, 0);

    // Ten banked matches and the total: the total stays whole.
    for (uint32_t k = 0; k < 12; ++k)
        ram_buffer[0x30000 + k] = 5;
    cheat_scan();
    char a[40], b[40];
    cheat_match_lines(a, b);
    EXPECT_EQ(std::string(b).substr(38 - 9), " ... (15)");
}

TEST_F(CheatMenuTest, ImportLines) {
    struct Case {
        const char *line;
        bool parsed;
        uint16_t address;
        uint8_t value;
        const char *name;
    };
    const Case cases[] = {
        {"1234-FF  infinite lives", true, 0x1234, 0xFF, "infinite lives"},
        {"a000-3", true, 0xA000, 0x03, ""},
        {"12345-1ff\tbig numbers", true, 0x2345, 0xFF, "big numbers"},
        {"4000-01 a comment longer than twenty-four", true, 0x4000, 0x01,
         "a comment longer than tw"},
        {"1234 FF no dash", false, 0, 0, ""},
        {"zz-12 not hex", false, 0, 0, ""},
        {"1234- only the dash", false, 0, 0, ""},
    };
    for (const auto &c : cases) {
        cheat_table[3] = Cheat{2, 0x1111, 0x22, "before"};
        EXPECT_EQ(cheat_import_line(c.line, 3), c.parsed) << c.line;
        const Cheat &t = cheat_table[3];
        if (!c.parsed) {
            EXPECT_STREQ(t.name, "before") << c.line;
            continue;
        }
        EXPECT_EQ(t.status, 1) << c.line;
        EXPECT_EQ(t.address, c.address) << c.line;
        EXPECT_EQ(t.value, c.value) << c.line;
        EXPECT_STREQ(t.name, c.name) << c.line;
    }
    // An import goes to the first empty entry, or to the selected one when all are used.
    EXPECT_EQ(cheat_target_entry(), 0);
    for (Cheat &c : cheat_table)
        c.status = 2;
    cheat_page.selected = 6;
    EXPECT_EQ(cheat_target_entry(), 6);
}

// ---- End to end, with handcpc-cli on its virtual clock ----

struct CliHome : CpcHome {
    explicit CliHome(std::initializer_list<const char *> dirs = {"save", "cht", "txt", "set"}) {
        for (const char *dir : dirs)
            fs::create_directories(fs::path(path) / dir);
    }
};

bool has_line(const CliResult &r, const std::string &line) {
    return ("\n" + r.out).find("\n" + line + "\n") != std::string::npos;
}

// The match list stands on the "Add Cheat" line and the next, the ten entries a line each from
// "Enable" down, beside the rows' values.
TEST(CheatMenuRun, TheMatchListAndTheEntriesStandBesideTheirRows) {
    REQUIRE_ROMS();
    CliHome home;
    auto page = run_cli({"--home", home.path, "--menu", "--buttons", "@1500 DOWN*7 B", "--stop-ms",
                         "4400", "--ui-text"});
    EXPECT_EQ(page.status, 0) << page.err;
    // The RAM of the running CPC matches 00 to 00 all over: ten offsets and the total.
    EXPECT_TRUE(has_line(page, "10 35 8080ff Add Cheat  :")) << page.out;
    const std::string listed = "\n" + page.out;
    const size_t first = listed.find("\n90 35 8080ff ");
    const size_t second = listed.find("\n90 45 8080ff ");
    ASSERT_NE(first, std::string::npos) << page.out;
    ASSERT_NE(second, std::string::npos) << page.out;
    EXPECT_NE(listed.substr(second, listed.find('\n', second + 1) - second).find(" ... ("),
              std::string::npos)
        << page.out;
    EXPECT_TRUE(has_line(page, "90 65 ff0080 [ ]     -   Empty")) << page.out;
    for (int y = 75; y <= 155; y += 10)
        EXPECT_TRUE(has_line(page, "90 " + std::to_string(y) + " 8080ff [ ]     -   Empty"))
            << y << "\n"
            << page.out;
    EXPECT_FALSE(has_line(page, "90 165 8080ff [ ]     -   Empty"));
}

// The counter at &5000 goes from 254 to 253 between two copies of RAM; the search finds it
// (and a byte of BASIC's workspace, deleted), Add Cheat holds it at 254, Save cheat writes it.
TEST(CheatMenuRun, ACheatFoundByTheSearchHoldsABasicCounter) {
    REQUIRE_ROMS();
    CliHome home;
    const std::string first = "@9000 SELECT @10000 DOWN*7 B DOWN*4 B A A ";
    const std::string second = "@25000 SELECT @26000 B UP*4 LEFT*2 DOWN LEFT*3 DOWN LEFT*2 DOWN B ";
    const std::string tidy = "DOWN*7 RIGHT B DOWN*2 B A A";
    auto listed = run_cli({"--home", home.path, "--type-at", "120", "--type", "POKE &5000,250+4\\n",
                           "--type-at", "600", "--type", "POKE &5000,250+3\\n", "--buttons",
                           first + second, "--stop-ms", "32500", "--ui-text"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(has_line(listed, "90 65 ff0080 [X] 5000-FE Cheat 5000")) << listed.out;

    auto held = run_cli({"--home",    home.path,
                         "--type-at", "120",
                         "--type",    "POKE &5000,250+4\\n",
                         "--type-at", "600",
                         "--type",    "POKE &5000,250+3\\n",
                         "--type-at", "1000",
                         "--type",    "POKE &5000,1:FOR T=1 TO 300:NEXT:PRINT PEEK(&5000)+1000\\n",
                         "--buttons", first + second + tidy,
                         "--until",   "1254",
                         "--frames",  "3000"});
    EXPECT_EQ(held.status, 0) << held.err;
    EXPECT_EQ(read_file(home.file("cht/default.cht")), "1,5000,fe,Cheat 5000\n");
}

// Edit opens cheat.txt in the editor; the list read for the import is the one of the start,
// so the edited line is imported after the next start.
TEST(CheatMenuRun, EditTheSharedListThenImportAfterTheNextStart) {
    REQUIRE_ROMS();
    CliHome home;
    write_file(home.file("cheat.txt"), "1234-FF  infinite lives\r\n\r\nB000-0 zero\r\n");
    // Item 9, Edit: the third line, delete the B, type "a" on the keyboard, leave.
    auto edited = run_cli({"--home", home.path, "--menu", "--buttons",
                           "@1500 DOWN*7 B UP*6 B wait:300 DOWN*2 A START UP+LEFT+A START "
                           "SELECT",
                           "--stop-ms", "9500", "--ui-text"});
    EXPECT_EQ(edited.status, 0) << edited.err;
    EXPECT_EQ(read_file(home.file("cheat.txt")), "1234-FF  infinite lives\r\n\r\na000-0 zero\r\n");
    EXPECT_TRUE(has_line(edited, "10 105 00ffff Edit   :")) << edited.out;

    // Item 8, Import: the list skips the empty line; DOWN to the second entry, B imports it.
    auto imported = run_cli({"--home", home.path, "--menu", "--buttons",
                             "@1500 DOWN*7 B UP*7 B DOWN B", "--stop-ms", "7900", "--ui-text"});
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_TRUE(has_line(imported, "90 65 ff0080 [X] A000-00 zero")) << imported.out;
}

TEST(CheatMenuRun, ImportPageAndSaveFailure) {
    REQUIRE_ROMS();
    CliHome home({"save", "txt"});
    write_file(home.file("cht"), ""); // a file in place of cht/: the cheat file cannot be written
    auto page = run_cli({"--home", home.path, "--menu", "--buttons", "@1500 DOWN*7 B UP*7 B",
                         "--stop-ms", "7250", "--ui-text"});
    EXPECT_TRUE(has_line(page, "0 5 ff0080 no cheat file found !")) << page.out;

    auto save = run_cli({"--home", home.path, "--menu", "--buttons", "@1500 DOWN*7 B UP*3 B",
                         "--stop-ms", "6150", "--ui-text"});
    EXPECT_TRUE(has_line(save, "150 180 ff0000 Can't save file !")) << save.out;
    EXPECT_TRUE(has_line(save, "10 185 00ffff Save cheat")) << save.out;
}

TEST(CheatMenuRun, LeftTriggerGoesThroughTheKeyboardMenuBackToTheMainMenu) {
    REQUIRE_ROMS();
    CliHome home;
    auto keyboard = run_cli({"--home", home.path, "--menu", "--buttons", "@1500 DOWN*7 B LTRIGGER",
                             "--stop-ms", "4500", "--ui-text"});
    EXPECT_TRUE(has_line(keyboard, "10 5 00ffff Skin     :")) << keyboard.out;
    auto back = run_cli({"--home", home.path, "--menu", "--buttons", "@1500 DOWN*7 B LTRIGGER A",
                         "--stop-ms", "5000", "--ui-text"});
    EXPECT_TRUE(has_line(back, "10 155 00ffff Cheats")) << back.out;
}

// A comment typed on the virtual keyboard lands in txt/<game>.txt and the main menu then
// offers "View comment"; emptying it deletes the file and the menu says "New comment".
TEST(CommentRun, WrittenOnTheKeyboardThenEmptied) {
    REQUIRE_ROMS();
    CliHome home;
    // UP+RIGHT with X and B type "h" and "i".
    auto written = run_cli({"--home", home.path, "--menu", "--buttons",
                            "@1500 DOWN*6 B wait:300 START UP+RIGHT+X UP+RIGHT+B START SELECT",
                            "--stop-ms", "7000", "--ui-text"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_EQ(read_file(home.file("txt/default.txt")), "hi\r\n");
    EXPECT_TRUE(has_line(written, "10 145 00ffff View comment")) << written.out;

    auto emptied =
        run_cli({"--home", home.path, "--menu", "--buttons", "@1500 DOWN*6 B wait:300 A A SELECT",
                 "--stop-ms", "5400", "--ui-text"});
    EXPECT_FALSE(fs::exists(home.file("txt/default.txt")));
    EXPECT_TRUE(has_line(emptied, "10 145 00ffff New comment")) << emptied.out;
}

// Opening the same comment again finds the cursor where it was left; a comment that cannot be
// saved says so and stays in the editor's document.
TEST(CommentRun, ReopenedWhereLeftAndAFailedSaveKeepsTheText) {
    REQUIRE_ROMS();
    CliHome home;
    write_file(home.file("txt/default.txt"), "first\r\nsecond\r\n");
    auto r = run_cli({"--home", home.path, "--menu", "--buttons",
                      "@1500 DOWN*6 B wait:300 DOWN RIGHT*3 SELECT B wait:300 B SELECT",
                      "--stop-ms", "9000"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(home.file("txt/default.txt")), "first\r\nsec ond\r\n");

    CliHome no_txt({"save"});
    write_file(no_txt.file("txt"), ""); // a file in place of txt/: the comment cannot be written
    const std::string script =
        "@1500 DOWN*6 B wait:300 START UP+RIGHT+X START SELECT wait:1500 B wait:300";
    auto failed = run_cli(
        {"--home", no_txt.path, "--menu", "--buttons", script, "--stop-ms", "5600", "--ui-text"});
    EXPECT_TRUE(has_line(failed, "140 110 ff0000 Can't save file !")) << failed.out;
    auto reopened = run_cli(
        {"--home", no_txt.path, "--menu", "--buttons", script, "--stop-ms", "7500", "--ui-text"});
    EXPECT_TRUE(has_line(reopened, "1 0 00ffff h")) << reopened.out;
}

} // namespace
