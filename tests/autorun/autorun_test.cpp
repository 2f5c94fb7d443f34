// The automatic start on disks laid out as real ones are: directory art that spells the
// command, loaders beside their games, build and copy tools, data files, names that mark the
// start file, short images and extra sectors on track 0, disks that boot CP/M and disks that
// hold no program. Images with file contents are made by cpmtools and libdsk.
#include "disk_fixtures.h"
#include "support.h"

#include "frontend/input/input.h"
#include "media/disk.h"
#include "media/explorer.h"
#include "media/game_name.h"
#include "machine/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string typed;
std::string rule;
std::string why;

bool have_disk_tools() {
    return std::system("command -v dskform >/dev/null 2>&1 && command -v cpmcp >/dev/null "
                       "2>&1") == 0;
}

// A file as AMSDOS saves it: the 128-byte header (type, load and entry address, length, the
// checksum of its first 67 bytes) before the bytes.
std::string amsdos_file(const std::string &name8, const std::string &ext3, uint8_t type,
                        uint16_t load, uint16_t entry, const std::string &body) {
    std::string h(128, '\0');
    std::string n = (name8 + "        ").substr(0, 8), x = (ext3 + "   ").substr(0, 3);
    std::memcpy(h.data() + 1, n.data(), 8);
    std::memcpy(h.data() + 9, x.data(), 3);
    h[18] = char(type);
    const size_t length = body.size();
    h[19] = h[24] = h[64] = char(length & 0xFF);
    h[20] = h[25] = h[65] = char(length >> 8);
    h[21] = char(load & 0xFF);
    h[22] = char(load >> 8);
    h[26] = char(entry & 0xFF);
    h[27] = char(entry >> 8);
    unsigned sum = 0;
    for (int i = 0; i < 67; ++i)
        sum += uint8_t(h[i]);
    h[67] = char(sum & 0xFF);
    h[68] = char(sum >> 8);
    return h + body;
}

// Tokens of Locomotive BASIC used below.
const std::string RUN = "\xCA", LOAD = "\xA8", SAVE = "\xCB", PRINT = "\xBF", OPENOUT = "\xB7",
                  CALL = "\x83";
const std::string HEX_4000 = std::string("\x1C\x00\x40", 3);

// A tokenised program: its lines (line length, number, tokens, a 0) and the 0 that ends it.
std::string basic(const std::vector<std::string> &lines) {
    std::string program;
    int number = 10;
    for (const std::string &tokens : lines) {
        const size_t length = tokens.size() + 5;
        program += char(length & 0xFF);
        program += char(length >> 8);
        program += char(number & 0xFF);
        program += char(number >> 8);
        program += tokens;
        program += '\0';
        number += 10;
    }
    return program + std::string(2, '\0');
}

std::string basic_file(const std::string &name, const std::vector<std::string> &lines) {
    return amsdos_file(name, "BAS", 0, 0x170, 0, basic(lines));
}

std::string binary_file(const std::string &name8, const std::string &ext3, uint16_t entry) {
    return amsdos_file(name8, ext3, 2, 0x4000, entry, std::string(256, '\xC9'));
}

struct AutorunTest : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        config_set_defaults();
        explorer_typing = [](const char *text, int) { typed = text; };
        explorer_screen = nullptr;
        autorun_started = [](const char *, const char *r) { rule = r; };
        autorun_report = [](const char *w) { why = w; };
        explorer_reset();
    }
    void TearDown() override {
        explorer_typing = start_typing;
        autorun_started = nullptr;
        autorun_report = nullptr;
    }

    std::string image(const std::string &bytes, const std::string &name) {
        std::string p = dir.file(name);
        write_bytes(p, bytes);
        return p;
    }

    // A data-format image made by libdsk's dskform, the files copied on by cpmtools' cpmcp in
    // the order given.
    std::string tool_disk(const std::string &name,
                          const std::vector<std::pair<std::string, std::string>> &files) {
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
        typed.clear();
        rule.clear();
        why.clear();
        game_name_from_file(path.c_str());
        autorun_scan(path.c_str());
        return autorun_start_mode(3);
    }
};

struct Case {
    const char *what;
    std::function<std::string(AutorunTest &)> disk;
    const char *typed;       // with the ENTER of "full"; "" for nothing
    const char *rule_or_why; // part of the rule that chose it, or of why nothing was typed
};

void check(AutorunTest &t, const Case &c) {
    const std::string path = c.disk(t);
    const int result = t.start(path);
    EXPECT_EQ(result, c.typed[0] ? 1 : 0) << c.what;
    EXPECT_EQ(typed, c.typed) << c.what;
    const std::string &told = c.typed[0] ? rule : why;
    EXPECT_NE(told.find(c.rule_or_why), std::string::npos) << c.what << ": " << told;
    std::string line = c.typed;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    EXPECT_EQ(autorun_message(), c.typed[0] ? "Starting " + line
                                            : std::string("No program found: CAT shows the files"))
        << c.what;
}

// Names whose control codes draw when CAT prints them. The first three spell RUN"-bloc.us
// on row 5: the first places RUN"- and, its full stop stepped back over, "bl"; the second
// "oc", the full stop CAT prints, "us" and clears the rest of the row (the size CAT prints
// after it too, through the third, which then goes elsewhere). Twenty more draw stars.
std::vector<std::string> art_entries(bool spelled) {
    std::vector<std::string> v;
    if (spelled) {
        v.push_back(dir_entry(0, "\x1F\x05\x05RUN\"-",
                              "\x08"
                              "bl",
                              0, 0));
        v.push_back(dir_entry(0, "\x1F\x0C\x05oc\x03\x03\x03", "us\x12", 0, 0));
        v.push_back(dir_entry(0, "\x1F\x11\x05\x12\x1F\x01\x14\x03", "\x03\x03\x03", 0, 0));
    }
    for (int k = 0; k < 20; ++k)
        v.push_back(dir_entry(0, std::string("\x1F") + char(2 + k) + "\x0C*\x03\x03\x03\x03",
                              "\x03\x03\x03", 0, 0));
    return v;
}

TEST_F(AutorunTest, DisksMadeByImageBuildersStartWhatTheirAuthorMeant) {
    const Case cases[] = {
        {"directory art that spells a command",
         [](AutorunTest &t) {
             auto entries = art_entries(true);
             entries.push_back(dir_entry(0, "LOADER", "BAS"));
             entries.push_back(dir_entry(0, "-BLOC", "US"));
             return t.image(amsdos_disk(entries), "demo.dsk");
         },
         "RUN\"-bloc.us\n", "CAT's picture"},
        {"directory art spelling a file the disk lacks",
         [](AutorunTest &t) {
             auto entries = art_entries(true);
             entries.push_back(dir_entry(0, "LOADER", "BAS"));
             return t.image(amsdos_disk(entries), "demo.dsk");
         },
         "RUN\"LOADER.BAS\n", "the first BASIC file"},
        {"a game named like the image",
         [](AutorunTest &t) {
             return t.image(
                 amsdos_disk({dir_entry(0, "GAME", "BAS"), dir_entry(0, "DCASTLES", "BAS")}),
                 "dcastles.dsk");
         },
         "RUN\"DCASTLES.BAS\n", "named like the game"},
        {"the start of a longer image name",
         [](AutorunTest &t) {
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
             return t.image(
                 amsdos_disk({dir_entry(0, "LOADER", "BIN"), dir_entry(0, "DISC", "")}, false, 5),
                 "short.dsk");
         },
         "RUN\"DISC.\n", "DISC or DISK"},
        {"an extra sector on track 0",
         [](AutorunTest &t) {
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

TEST_F(AutorunTest, ToolMadeDisksWithProgramsStartTheGame) {
    if (!have_disk_tools()) GTEST_SKIP() << "dskform (libdsk-utils) or cpmcp missing";
    const std::string game = basic_file("GAME", {PRINT + "\"GAME\""});
    const Case cases[] = {
        {"a loader and its game",
         [&](AutorunTest &t) {
             return t.tool_disk(
                 "disk2.dsk",
                 {{"game.bas", game}, {"loader.bas", basic_file("LOADER", {RUN + "\"GAME\""})}});
         },
         "RUN\"LOADER.BAS\n", "loaded by"},
        {"a loader of binaries and its data",
         [&](AutorunTest &t) {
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
             return t.tool_disk("booger.dsk",
                                {{"run.bas", "10 INPUT \"File\";f$\r\n20 OPENIN f$:OPENOUT "
                                             "\"copy\"\r\n30 RUN \"-booger\"\r\n"},
                                 {"-booger", binary_file("-BOOGER", "", 0x4000)}});
         },
         "RUN\"-BOOGER.\n", "save files"},
        {"a data binary beside the game",
         [&](AutorunTest &t) {
             return t.tool_disk("disk4.dsk", {{"baddies.bin", binary_file("BADDIES", "BIN", 0)},
                                              {"atic.bin", binary_file("ATIC", "BIN", 0x4010)}});
         },
         "RUN\"ATIC.BIN\n", "data"},
        {"a game that saves its scores beside a data binary",
         [&](AutorunTest &t) {
             return t.tool_disk("scores.dsk",
                                {{"screen.bin", binary_file("SCREEN", "BIN", 0)},
                                 {"game.bas", basic_file("GAME", {OPENOUT + "\"SCORES\""})}});
         },
         "RUN\"GAME.BAS\n", "data"},
        {"two programs that run each other",
         [&](AutorunTest &t) {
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
    r = run_cli({"--home", home.path, "--disk-a", disk, "--type", "CAT\\n", "--frames", "400",
                 "--screen-text"});
    EXPECT_NE(r.out.find("RUN\"-bloc.us"), std::string::npos) << r.out;
}

// The menu says what the automatic start typed, or why it typed nothing; the explorer on an
// empty list says why it is empty. Texts as --ui-text gives them: x, y, colour, text.
TEST(AutorunMenu, TheMenuLineAndTheEmptyExplorer) {
    REQUIRE_ROMS();
    CpcHome home;
    for (const char *dir : {"disk", "snap", "save", "set", "txt"})
        std::filesystem::create_directories(std::filesystem::path(home.path) / dir);
    write_bytes(home.file("disk/a.dsk"), amsdos_disk({dir_entry(0, "DISC", "BAS")}));
    write_bytes(home.file("disk/b.dsk"), amsdos_disk({dir_entry(0, "README", "TXT")}));
    auto texts = [&](const std::string &script, int stop_ms) {
        auto r = run_cli({"--home", home.path, "--menu", "--buttons", script, "--stop-ms",
                          std::to_string(stop_ms), "--ui-text"});
        EXPECT_EQ(r.status, 0) << r.err;
        return "\n" + r.out;
    };
    auto shows = [](const std::string &out, const std::string &line) {
        return out.find("\n" + line + "\n") != std::string::npos;
    };
    // From "Load Snapshot": DOWN and B open the requester on disk/ ("../", a.dsk, b.dsk); DOWN*2 is
    // "Explore Disk A".
    const struct {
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
