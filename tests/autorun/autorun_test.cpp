// SPDX-License-Identifier: GPL-2.0-or-later
// The automatic start on disks laid out as real ones are: directory art that spells the
// command, loaders beside their games, build and copy tools, data files, names that mark the
// start file, short images and extra sectors on track 0, disks that boot CP/M and disks that
// hold no program. Images with file contents are made by cpmtools and libdsk.
#include "amsdos_files.h"
#include "disk_fixtures.h"
#include "support.h"
#include "watchdog.h"

#include "frontend/input/input.h"
#include "media/disk.h"
#include "media/explorer.h"
#include "media/game_name.h"
#include "media/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds disk images, runs the automatic start on them and compares the command typed, and the
// reason given, with what each disk should lead to. A case's function writes an image and returns
// its path; check passes that to start, which names the game, scans the disk and starts it, while
// hooks record the outcome in the strings below. Those strings, the hooks and the run table are
// global, so they are set up afresh for each fixture test. Other tests run the command-line
// program as a separate process and read its output, as the hooks cannot reach into it.
std::string typed;
std::string rule;
// Set by the hook for a start that types nothing; check reads this or rule, depending on whether
// the case expects a command.
std::string why;

// The shell's status is 0 only if both programs are found, as && stops at the first one missing.
bool have_disk_tools() {
    return std::system("command -v dskform >/dev/null 2>&1 && command -v cpmcp >/dev/null "
                       "2>&1") == 0;
}

struct AutorunTest : ::testing::Test {
    TempDir dir;
    // The hooks are emptied before three are set, so none left by an earlier test stays. The run
    // table is loaded from a file that no test writes, so that the disk's contents decide the
    // start and not a listed command.
    void SetUp() override {
        config_set_defaults();
        explorer_hooks = ExplorerHooks{};
        // The text is recorded instead of typed, without its delay. It is assigned, not appended:
        // a second call would replace the first.
        explorer_hooks.type = [](void *, const char *text, int) { typed = text; };
        explorer_hooks.started = [](void *, const char *, const char *r) { rule = r; };
        explorer_hooks.typed_nothing = [](void *, const char *w) { why = w; };
        explorer_reset();
        run_table_load(dir.file("none.txt").c_str());
    }
    // The hooks outlive the fixture, so typing is connected to the real keyboard input again for
    // whatever runs next in this process.
    void TearDown() override {
        explorer_hooks = ExplorerHooks{};
        explorer_hooks.type = [](void *, const char *text, int delay) {
            start_typing(text, delay);
        };
    }

    // The file name is part of a case: start takes the game's name from it, and some disks are
    // decided by that name.
    std::string image(const std::string &bytes, const std::string &name) {
        std::string p = dir.file(name);
        write_bytes(p, bytes);
        return p;
    }

    // A data-format image made by libdsk's dskform, the files copied on by cpmtools' cpmcp in
    // the order given.
    std::string tool_disk(const std::string &name,
                          const std::vector<std::pair<std::string, std::string>> &files) {
        // The paths stand between single quotes in the shell command, so a name given here must
        // not hold one. Each file passes through the same host_file, overwritten every time, and
        // "0:" puts it in user area 0. Failures are reported with EXPECT because ASSERT cannot be
        // used in a function that returns a value.
        const std::string p = dir.file(name);
        std::string cmd = "dskform -type edsk -format cpcdata '" + p + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        for (const auto &[file, bytes] : files) {
            const std::string host = dir.file("host_file");
            write_bytes(host, bytes);
            cmd = "cpmcp -f cpcdata -T edsk '" + p + "' '" + host + "' '0:" + file + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
        return p;
    }

    // Loads the image's directory as loading it into drive A does and starts it in "full".
    int start(const std::string &path) {
        // Several cases run in one test, so an outcome left from the one before could pass for
        // this one's if the strings were not cleared.
        typed.clear();
        rule.clear();
        why.clear();
        // The game's name has to be set before the start, as the choice of a file named like the
        // game compares with it.
        game_name_from_file(path.c_str());
        autorun_scan(path.c_str());
        return autorun_start_mode(3);
    }
};

// The function gets the fixture as an argument because it is written in a table and needs the
// test's directory for its image.
struct Case {
    const char *what;
    std::function<std::string(AutorunTest &)> disk;
    const char *typed;       // with the ENTER of "full"; "" for nothing
    const char *rule_or_why; // part of the rule that chose it, or of why nothing was typed
};

// Checks one disk from four sides: the result (1 for a command typed, 0 for none), the exact text,
// a part of the reason, and the message for the menu.
void check(AutorunTest &t, const Case &c) {
    const std::string path = c.disk(t);
    const int result = t.start(path);
    EXPECT_EQ(result, c.typed[0] ? 1 : 0) << c.what;
    EXPECT_EQ(typed, c.typed) << c.what;
    const std::string &told = c.typed[0] ? rule : why;
    EXPECT_NE(told.find(c.rule_or_why), std::string::npos) << c.what << ": " << told;
    // The message leaves out the ENTER: "RUN\"MENU.BAS\n" typed is told as "Starting
    // RUN\"MENU.BAS".
    std::string line = c.typed;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    EXPECT_EQ(autorun_message(), c.typed[0] ? "Starting " + line
                                            : std::string("No program found: CAT shows the files"))
        << c.what;
}

TEST_F(AutorunTest, DisksMadeByImageBuildersStartWhatTheirAuthorMeant) {
    const Case cases[] = {
        {"directory art that spells a command",
         [](AutorunTest &t) {
             // The picture spells the name in small letters and the directory holds -BLOC.US, so
             // the two must match whatever the case. LOADER.BAS is there as the file that would
             // win if the picture were not read.
             auto entries = art_entries(true);
             entries.push_back(dir_entry(0, "LOADER", "BAS"));
             entries.push_back(dir_entry(0, "-BLOC", "US"));
             return t.image(amsdos_disk(entries), "demo.dsk");
         },
         "RUN\"-bloc.us\n", "CAT's picture"},
        {"directory art spelling a file the disk lacks",
         [](AutorunTest &t) {
             // The same picture without -BLOC.US: a spelled command counts only if its file is on
             // the disk, and the choice moves on to LOADER.BAS.
             auto entries = art_entries(true);
             entries.push_back(dir_entry(0, "LOADER", "BAS"));
             return t.image(amsdos_disk(entries), "demo.dsk");
         },
         "RUN\"LOADER.BAS\n", "the first BASIC file"},
        {"a game named like the image",
         [](AutorunTest &t) {
             // GAME.BAS comes first in the directory, so taking the first BASIC file would give
             // the wrong answer here.
             return t.image(
                 amsdos_disk({dir_entry(0, "GAME", "BAS"), dir_entry(0, "DCASTLES", "BAS")}),
                 "dcastles.dsk");
         },
         "RUN\"DCASTLES.BAS\n", "named like the game"},
        {"the start of a longer image name",
         [](AutorunTest &t) {
             // ATIC is just the start of the image's name, yet it outranks INTRO.BAS, although
             // that is a BASIC file and comes first.
             return t.image(
                 amsdos_disk({dir_entry(0, "INTRO", "BAS"), dir_entry(0, "ATIC", "BIN")}),
                 "Atic Atac (1983).dsk");
         },
         "RUN\"ATIC.BIN\n", "named like the game"},
        {"the \"-\" of a start file",
         [](AutorunTest &t) {
             return t.image(
                 amsdos_disk({dir_entry(0, "INTRO", "BAS"), dir_entry(0, "-GAME", "BAS")}),
                 "disk1.dsk");
         },
         "RUN\"-GAME.BAS\n", "\"-\""},
        {"a 5-track image with DISC",
         [](AutorunTest &t) {
             // A file without an extension is typed with its full stop, "DISC.", here and in the
             // cases below.
             return t.image(
                 amsdos_disk({dir_entry(0, "LOADER", "BIN"), dir_entry(0, "DISC", "")}, false, 5),
                 "short.dsk");
         },
         "RUN\"DISC.\n", "DISC or DISK"},
        {"an extra sector on track 0",
         [](AutorunTest &t) {
             // The directory is carried from a plain image into one whose track 0 has a tenth
             // sector. It starts at byte 512 in both, after the 256-byte disk header and the
             // 256-byte track header, because the extra sector is appended behind the other nine.
             // The 2048 bytes are 64 entries of 32 bytes.
             std::string bytes =
                 amsdos_disk({dir_entry(0, "README", "TXT"), dir_entry(0, "-GAME", "")});
             std::vector<TrackSpec> list;
             for (int track = 0; track < 40; ++track)
                 list.push_back(nine_sectors(uint8_t(track)));
             SectorSpec extra;
             extra.r = 0xCA;
             list[0].sectors.push_back(extra);
             std::string ten = extended_image(40, 1, list);
             const size_t directory = 256 + 256;
             ten.replace(directory, 2048, bytes.substr(directory, 2048));
             return t.image(ten, "protected.dsk");
         },
         "RUN\"-GAME.\n", "\"-\""},
        {"a system disk without a program boots CP/M",
         [](AutorunTest &t) {
             return t.image(
                 amsdos_disk({dir_entry(0, "PIP", "COM"), dir_entry(0, "SETUP", "COM")}, true),
                 "cpm.dsk");
         },
         "|CPM\n", "boots CP/M"},
        {"a system disk with a BASIC program runs it",
         [](AutorunTest &t) {
             // The same kind of system disk as above, but one BASIC file is enough to put booting
             // CP/M second.
             return t.image(
                 amsdos_disk({dir_entry(0, "PIP", "COM"), dir_entry(0, "MENU", "BAS")}, true),
                 "mixed.dsk");
         },
         "RUN\"MENU.BAS\n", "the first BASIC file"},
        {"a data disk without a start file",
         [](AutorunTest &t) {
             return t.image(
                 amsdos_disk({dir_entry(0, "README", "TXT"), dir_entry(0, "SCORES", "DAT")}),
                 "data.dsk");
         },
         "", "README.TXT SCORES.DAT"},
        {"a name that a 0 byte cuts short is not typed",
         [](AutorunTest &t) {
             // The length 5 is needed to keep the 0 byte: without it the string would end at "GO"
             // and the entry would be an ordinary GO.BIN.
             return t.image(amsdos_disk({dir_entry(0, std::string("GO\0ON", 5), "BIN"),
                                         dir_entry(0, "README", "TXT")}),
                            "cut.dsk");
         },
         "", "README.TXT"},
        {"directory art without a command on a data disk",
         [](AutorunTest &t) {
             auto entries = art_entries(false);
             entries.push_back(dir_entry(0, "MUSIC", "DAT"));
             return t.image(amsdos_disk(entries), "art.dsk");
         },
         "", "nor does CAT's picture spell a command"},
    };
    for (const Case &c : cases)
        check(*this, c);
}

// Names whose control codes turn the text off, shrink the window or move the cursor: CAT's
// picture is drawn to its end whatever they do, and the start goes on to the plain program
// beside them. Each start runs under a watchdog, so that one that never ends fails.
TEST_F(AutorunTest, NamesThatStopOrMoveTheCursorLetTheStartEnd) {
    // Code 26 takes the left and right columns, then the top and bottom rows: 5, 5, 1, 25 leave a
    // window one column wide. Code 31 takes a column and a row, and its column 0 lies outside the
    // window.
    const struct {
        const char *what;
        std::vector<std::string> names; // each "NAME8" + "EXT" as 11 bytes
    } cases[] = {
        {"the text turned off (21)", {std::string("\x15INTRO  ", 8) + "   "}},
        {"the text turned off for good after a name",
         {"INTRO\x15  "
          "BIN",
          "LOGO    "
          "\x15  "}},
        {"the text turned off and on again",
         {"A\x15     "
          "   ",
          "B\x06     "
          "   "}},
        {"a window of one column (26)",
         {"\x1A\x05\x05\x01\x19   "
          "   "}},
        {"the cursor sent to column 0 and back (31, 8)",
         {std::string("\x1F\x00\x01\x08\x08\x08\x08\x08", 8) + "\x08\x08\x08"}},
        {"the cursor moved up and to the window's corner (11, 30)",
         {"\x0B\x0B\x0B\x1E    "
          "\x0B\x0B\x0B"}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> entries;
        for (const std::string &n : c.names)
            entries.push_back(dir_entry(0, n.substr(0, 8), n.substr(8, 3), 0, 0));
        // The plain program comes last, so the scan has to get past the odd names to reach it.
        entries.push_back(dir_entry(0, "GAME", "BAS"));
        const std::string path = image(amsdos_disk(entries), "cursor.dsk");
        const Watched w = run_watched([&] {
            start(path);
            return typed;
        });
        // Two checks tell a start that hangs from one that ends with the wrong choice.
        EXPECT_TRUE(w.finished) << c.what << ": the start did not end";
        EXPECT_EQ(w.result, "RUN\"GAME.BAS\n") << c.what;
    }
}

TEST_F(AutorunTest, ToolMadeDisksWithProgramsStartTheGame) {
    if (!have_disk_tools()) GTEST_SKIP() << "dskform (libdsk-utils) or cpmcp missing";
    // This program runs and loads nothing, so it gives no hint of its own; the cases capture it by
    // reference.
    const std::string game = basic_file("GAME", {PRINT + "\"GAME\""});
    const Case cases[] = {
        {"a loader and its game",
         [&](AutorunTest &t) {
             // GAME.BAS is first in the directory, but LOADER runs it, and a file that another one
             // loads is not the start.
             return t.tool_disk(
                 "disk2.dsk",
                 {{"game.bas", game}, {"loader.bas", basic_file("LOADER", {RUN + "\"GAME\""})}});
         },
         "RUN\"LOADER.BAS\n", "loaded by"},
        {"a loader of binaries and its data",
         [&](AutorunTest &t) {
             // GO names one file in full and the other as "code", in small letters and without an
             // extension; both must be recognised as loaded. CODE.BIN has an entry address and
             // could otherwise be taken for the start.
             return t.tool_disk(
                 "disk3.dsk",
                 {{"screen.bin", binary_file("SCREEN", "BIN", 0)},
                  {"code.bin", binary_file("CODE", "BIN", 0x4000)},
                  {"go.bas", basic_file("GO", {LOAD + "\"SCREEN.BIN\"," + HEX_4000 + "\x01" + LOAD +
                                               " \"code\"\x01" + CALL + " " + HEX_4000})}});
         },
         "RUN\"GO.BAS\n", "loaded by"},
        {"a build script beside the game",
         [&](AutorunTest &t) {
             // -LINKER loads -TEST, which would make it the loader, and its name has the "-" as
             // well. That it also saves files marks it as a tool and must weigh more than both.
             return t.tool_disk(
                 "build.dsk",
                 {{"-linker.bas",
                   basic_file("-LINKER", {LOAD + "\"-TEST\"," + HEX_4000,
                                          SAVE + "\"-TEST\",b," + HEX_4000 + "," + HEX_4000})},
                  {"-test", binary_file("-TEST", "", 0x4000)}});
         },
         "RUN\"-TEST.\n", "save files"},
        {"a copy tool in text beside the \"-\" start",
         [&](AutorunTest &t) {
             // RUN.BAS is plain text without a header, so its OPENOUT has to be found as a word
             // and not as a token.
             return t.tool_disk("booger.dsk",
                                {{"run.bas", "10 INPUT \"File\";f$\r\n20 OPENIN f$:OPENOUT "
                                             "\"copy\"\r\n30 RUN \"-booger\"\r\n"},
                                 {"-booger", binary_file("-BOOGER", "", 0x4000)}});
         },
         "RUN\"-BOOGER.\n", "save files"},
        {"a data binary beside the game",
         [&](AutorunTest &t) {
             // An entry address of 0 marks BADDIES.BIN as data. ATIC.BIN loads at 0x4000 and
             // enters at 0x4010, within its 256 bytes.
             return t.tool_disk("disk4.dsk", {{"baddies.bin", binary_file("BADDIES", "BIN", 0)},
                                              {"atic.bin", binary_file("ATIC", "BIN", 0x4010)}});
         },
         "RUN\"ATIC.BIN\n", "data"},
        {"a game that saves its scores beside a data binary",
         [&](AutorunTest &t) {
             // OPENOUT alone must not rule a program out: GAME.BAS writes a file, but the one
             // beside it is data, so it is still the start.
             return t.tool_disk("scores.dsk",
                                {{"screen.bin", binary_file("SCREEN", "BIN", 0)},
                                 {"game.bas", basic_file("GAME", {OPENOUT + "\"SCORES\""})}});
         },
         "RUN\"GAME.BAS\n", "data"},
        {"two programs that run each other",
         [&](AutorunTest &t) {
             // Each is loaded by the other, so dropping all loaded files would leave nothing. PART
             // was copied first and is taken.
             return t.tool_disk("twoway.dsk",
                                {{"part.bas", basic_file("PART", {RUN + "\"MENU\""})},
                                 {"menu.bas", basic_file("MENU", {RUN + "\"PART\""})}});
         },
         "RUN\"PART.BAS\n", "a loader"},
    };
    for (const Case &c : cases)
        check(*this, c);
}

// The runner tells on its error stream what it typed and why; the real firmware's CAT of an
// art disk shows the command the automatic start read from it.
TEST_F(AutorunTest, RunnerTellsTheCommandAndCatShowsThePicture) {
    REQUIRE_ROMS();
    CpcHome home;
    auto entries = art_entries(true);
    entries.push_back(dir_entry(0, "-BLOC", "US"));
    const std::string disk = image(amsdos_disk(entries), "demo.dsk");
    auto r = run_cli({"--home", home.path, "--disk-a", disk, "--autorun", "--frames", "30"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("typed RUN\"-bloc.us (the command CAT's picture spells)"),
              std::string::npos)
        << r.err;
    // The second run has no --autorun: the firmware itself draws the picture, and 400 frames give
    // it time to start, take the typed CAT and list the disk. The backslash and n are passed as
    // two characters for the runner to turn into ENTER.
    r = run_cli({"--home", home.path, "--disk-a", disk, "--type", "CAT\\n", "--frames", "400",
                 "--screen-text"});
    EXPECT_NE(r.out.find("RUN\"-bloc.us"), std::string::npos) << r.out;
}

// A run.txt longer than the reader's bounds is read up to them, the rest left alone: the
// entries past the most kept, and the lines past the most read.
TEST(RunTable, ALongFileIsReadUpToItsBounds) {
    TempDir dir;
    std::string entries;
    // The loop includes the bound itself, so there is one entry too many: game0 to game8191 are
    // kept and game8192 is dropped.
    for (int k = 0; k <= RUN_TABLE_MAX_ENTRIES; ++k)
        entries += "game" + std::to_string(k) + "=RUN\"G" + std::to_string(k) + "\n";
    std::string comments;
    // One comment line fewer than the bound makes "last" the final line read and "after" the first
    // one beyond it. Comments count as lines though they give no entry.
    for (int k = 1; k < RUN_TABLE_MAX_LINES; ++k)
        comments += "#\n";
    const struct {
        const char *what;
        std::string text;
        const char *kept, *dropped;
    } cases[] = {
        {"entries past the most kept", entries, "game8191", "game8192"},
        {"lines past the most read", comments + "last=|CPM\nafter=|CPM\n", "last", "after"},
    };
    for (const auto &c : cases) {
        write_bytes(dir.file("run.txt"), c.text);
        ASSERT_EQ(run_table_load(dir.file("run.txt").c_str()), 0) << c.what;
        EXPECT_NE(run_table_find(c.kept), nullptr) << c.what;
        EXPECT_EQ(run_table_find(c.dropped), nullptr) << c.what;
    }
    // The table outlives this test, so loading a file that does not exist takes the long list's
    // place.
    run_table_load(dir.file("none.txt").c_str());
}

// The runner under a time limit that kills it (status 124 then), for a start that might not end.
CliResult run_cli_limited(int seconds, const std::vector<std::string> &args) {
    // A quote inside the text closes the quoted part, adds an escaped quote and opens it again:
    // it's becomes 'it'\''s'. Everything else, spaces and double quotes included, reaches the
    // program unchanged.
    auto quote = [](const std::string &s) {
        std::string q = "'";
        for (char c : s)
            q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    const char *cli = std::getenv("HANDCPC_CLI");
    // At the limit timeout asks the runner to end, and five seconds later it kills one that has
    // not. HANDCPC_CLI, if set, names another runner than the build's own.
    std::string cmd = "timeout -k 5 " + std::to_string(seconds) + " " +
                      quote(cli ? cli : std::string(HANDCPC_BINARY_DIR) + "/handcpc-cli");
    for (const std::string &a : args)
        cmd += " " + quote(a);
    TempDir io;
    // Input comes from /dev/null so that the runner cannot wait for a key. The output files lie in
    // a directory that is removed when the function returns, so they are read before that.
    cmd += " >" + quote(io.file("out")) + " 2>" + quote(io.file("err")) + " </dev/null";
    const int raw = std::system(cmd.c_str());
    CliResult r;
    // An exit status exists only after a normal exit; -1 stands for a shell ended by a signal.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(io.file("out"));
    r.err = read_file(io.file("err"));
    return r;
}

// A disk whose names turn the text off reaches its frames with the automatic start on, and the
// runner starts the plain program beside them.
TEST_F(AutorunTest, RunnerStartsADiskWhoseNamesTurnTheTextOff) {
    REQUIRE_ROMS();
    CpcHome home;
    // The literal is split after \x15 because D and E are hexadecimal digits and would be read as
    // part of the code. PART turns the text off at the end of its name, DEMO at the start.
    const std::string disk =
        image(amsdos_disk({dir_entry(0,
                                     "\x15"
                                     "DEMO",
                                     "", 0, 0),
                           dir_entry(0, "PART", "\x15", 0, 0), dir_entry(0, "GAME", "BAS")}),
              "dark.dsk");
    const CliResult r =
        run_cli_limited(30, {"--home", home.path, "--autorun", "--disk-a", disk, "--frames", "10"});
    // Status 124 comes from timeout, so the report can tell a runner that hung from one that
    // failed.
    EXPECT_EQ(r.status, 0) << (r.status == 124 ? "the runner did not end" : r.err);
    EXPECT_NE(r.err.find("typed RUN\"GAME.BAS (the first BASIC file)"), std::string::npos) << r.err;
}

// The menu says what the automatic start typed, or why it typed nothing; the explorer on an
// empty list says why it is empty. Texts as --ui-text gives them: x, y, colour, text.
TEST(AutorunMenu, TheMenuLineAndTheEmptyExplorer) {
    REQUIRE_ROMS();
    CpcHome home;
    for (const char *dir : {"disk", "snap", "save", "set", "txt"})
        std::filesystem::create_directories(std::filesystem::path(home.path) / dir);
    // One disk with a program and one without, named so that the requester lists them in this
    // order after "../": one DOWN reaches a.dsk, two reach b.dsk.
    write_bytes(home.file("disk/a.dsk"), amsdos_disk({dir_entry(0, "DISC", "BAS")}));
    write_bytes(home.file("disk/b.dsk"), amsdos_disk({dir_entry(0, "README", "TXT")}));
    auto texts = [&](const std::string &script, int stop_ms) {
        auto r = run_cli({"--home", home.path, "--menu", "--buttons", script, "--stop-ms",
                          std::to_string(stop_ms), "--ui-text"});
        EXPECT_EQ(r.status, 0) << r.err;
        // The line break put in front lets shows find the first line like the others: it looks for
        // a whole line between two breaks, so a longer text that merely contains the line does not
        // match.
        return "\n" + r.out;
    };
    auto shows = [](const std::string &out, const std::string &line) {
        return out.find("\n" + line + "\n") != std::string::npos;
    };
    // From "Load Snapshot": DOWN and B open the requester on disk/ ("../", a.dsk, b.dsk); DOWN*2 is
    // "Explore Disk A".
    const struct {
        // Each stop time lies after the script's last press to let the screen settle. In the
        // second case the start opens the explorer, and A at 4200 goes back to the menu, where the
        // line is read at 5000. The third goes to "Explore Disk A" with no disk loaded.
        const char *what;
        std::string script;
        int stop_ms;
        const char *line;
    } cases[] = {
        {"a program typed", "@1500 DOWN B DOWN B", 4000, "10 135 ffff00 Starting RUN\"DISC.BAS"},
        {"no program: the explorer, left with A", "@1500 DOWN B DOWN*2 B @4200 A", 5000,
         "10 135 ff0000 No program found: CAT shows the files"},
        {"the explorer without a disk", "@1500 DOWN*2 B", 2500,
         "10 5 ff0000 No files: no disk was loaded into drive A"},
    };
    for (const auto &c : cases) {
        const std::string out = texts(c.script, c.stop_ms);
        EXPECT_TRUE(shows(out, c.line)) << c.what << out;
    }
}

} // namespace
