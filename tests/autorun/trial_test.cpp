// SPDX-License-Identifier: GPL-2.0-or-later
// The automatic start's trial runs: the judge of a screen's text, and disks on which the rules
// alone choose a program that fails (a game binary that needs its loader, a ROM dump at &0000
// beside the tool that made it, a title that ends at Ready, an extension's loader before its
// demo) started by handcpc-cli --autorun as the trial decides. The disks are made by libdsk's
// dskform and cpmtools' cpmcp; their programs are BASIC saved as text and small binaries.
#include "amsdos_files.h"
#include "support.h"

#include "core/core.h"
#include "core/machine_image.h"
#include "core/start_trial.h"
#include "core/typing.h"
#include "machine/config.h"
#include "media/disk.h"
#include "media/autorun.h"
#include "media/explorer.h"
#include "media/game_name.h"
#include "video/renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A line a CPC screen shows, as core/screen_text.h reads it.
std::string screen(const std::vector<std::string> &rows) {
    std::string text;
    for (const std::string &r : rows)
        text += r + "\n";
    return text;
}

const std::vector<std::string> BANNER = {" Amstrad 128K Microcomputer  (v3)", "", " BASIC 1.1", "",
                                         "Ready"};

std::vector<std::string> after_banner(const std::vector<std::string> &more) {
    std::vector<std::string> rows = BANNER;
    rows.insert(rows.end(), more.begin(), more.end());
    return rows;
}

struct JudgeCase {
    const char *what;
    std::vector<std::string> rows;
    TrialOutcome outcome;
    const char *detail;
};

TEST(TrialJudge, TellsTheEndsOfACommandFromAProgramThatRuns) {
    const std::string before = screen(BANNER);
    const JudgeCase cases[] = {
        {"still typing or loading", after_banner({"RUN\"GAME.BIN"}), TRIAL_UNTRIED, ""},
        {"back at Ready", after_banner({"RUN\"GAME.BIN", "Ready"}), TRIAL_READY, ""},
        {"AMSDOS did not find it", after_banner({"RUN\"GAME.BIN", "GAME.BIN not found", "Ready"}),
         TRIAL_ERROR, "GAME.BIN not found"},
        {"a BASIC error", after_banner({"RUN\"GAME.BIN", "Syntax error in 10", "Ready"}),
         TRIAL_ERROR, "Syntax error in 10"},
        {"an extension the program lacks",
         after_banner({"RUN\"GAME.BIN", "Unknown command in 10", "Ready"}), TRIAL_ERROR,
         "Unknown command in 10"},
        {"a program's own lines before Ready are no error",
         after_banner({"RUN\"GAME.BIN", "SCORE 100", "Ready"}), TRIAL_READY, ""},
        {"a disk that cannot be read waits for an answer",
         after_banner({"RUN\"GAME.BIN", "Drive A: read fail", "Retry, Ignore or Cancel?"}),
         TRIAL_ERROR, "Retry, Ignore or Cancel?"},
        {"the start-up banner again", BANNER, TRIAL_RESET, ""},
        {"a program's own screen", {"", "  HIGH SCORES", "", "  1. ABC 1000"}, TRIAL_UNTRIED, ""},
        {"a cleared screen, then Ready", {"THE END", "Ready"}, TRIAL_READY, ""},
        {"the old prompt on a screen partly overwritten",
         {" Amstrad", "", " xxxxxxxx", "", "Ready"},
         TRIAL_UNTRIED,
         ""},
        {"a blank screen", {"", ""}, TRIAL_UNTRIED, ""},
    };
    for (const JudgeCase &c : cases) {
        char detail[48] = "unchanged";
        const std::string shown = screen(c.rows);
        EXPECT_EQ(trial_judge_screen(shown.c_str(), before.c_str(), "RUN\"GAME.BIN", detail,
                                     int(sizeof detail)),
                  c.outcome)
            << c.what;
        EXPECT_STREQ(detail, c.detail) << c.what;
    }
    // A detail longer than its buffer is cut, never overrun.
    char small[8];
    const std::string error =
        screen(after_banner({"RUN\"X", "VERYLONGNAME.BIN not found", "Ready"}));
    EXPECT_EQ(trial_judge_screen(error.c_str(), before.c_str(), "RUN\"X", small, 8), TRIAL_ERROR);
    EXPECT_STREQ(small, "VERYLON");
}

// The fuzz target's seeds: a screen, the screen before and the command, split by 0 bytes.
TEST(TrialJudge, WritesTheFuzzTargetsSeeds) {
    const std::string dir = fuzz_corpus_dir("trial_judge");
    const std::string before = screen(BANNER);
    const std::vector<std::vector<std::string>> screens = {
        after_banner({"RUN\"GAME.BIN", "GAME.BIN not found", "Ready"}),
        after_banner({"RUN\"GAME.BIN", "Ready"}),
        BANNER,
        after_banner({"RUN\"GAME.BIN", "Retry, Ignore or Cancel?"}),
    };
    int k = 0;
    for (const auto &rows : screens) {
        const std::string seed = screen(rows) + '\0' + before + '\0' + "RUN\"GAME.BIN";
        write_file(dir + "/seed_" + std::to_string(k++), seed);
    }
}

bool have_disk_tools() {
    return std::system("command -v dskform >/dev/null 2>&1 && command -v cpmcp >/dev/null "
                       "2>&1") == 0;
}

// A BASIC program saved as text, as SAVE "NAME",A writes it: AMSDOS runs it without a header.
std::string text_program(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &l : lines)
        text += l + "\r\n";
    return text + "\x1A";
}

// A binary of the given bytes loaded at &4000 and entered there.
std::string code_at_4000(const std::string &name8, const std::string &bytes) {
    return amsdos_file(name8, "BIN", 2, 0x4000, 0x4000, bytes);
}

const std::string RET = "\xC9";
// LD A,c: CALL TXT OUTPUT (&BB5A) for each character, then JR $: prints a word and keeps
// running.
std::string print_and_loop(const std::string &word) {
    std::string code;
    for (char c : word)
        code += std::string("\x3E") + c + "\xCD\x5A\xBB";
    return code + "\x18\xFE";
}

// An extension |HELLO that prints "HI": KL LOG EXT at &BCD1 with its command table at &400B.
std::string hello_extension() {
    std::string code = std::string("\x01\x0B\x40\x21\x14\x40\xC3\xD1\xBC", 9);
    code.resize(0x0B, '\0');
    code += std::string("\x18\x40\xC3\x20\x40", 5); // the table: its names, then JP &4020
    code.resize(0x18, '\0');                        // four bytes of the kernel's workspace
    code += std::string("HELL\xCF\0", 6);
    code.resize(0x20, '\0');
    code += std::string("\x3E\x48\xCD\x5A\xBB\x3E\x49\xCD\x5A\xBB\xC9", 11);
    return code;
}

struct TrialDisk {
    const char *what;
    const char *image; // its file name: the game's name
    std::vector<std::pair<std::string, std::string>> files;
    const char *rules_choice; // what the rules alone would type
    const char *started;      // the line handcpc-cli prints
    const char *shows;        // text the started program puts on the screen
};

struct TrialTest : ::testing::Test {
    CpcHome home;
    void SetUp() override { explorer_reset(); }
    void TearDown() override { explorer_reset(); }

    std::string disk(const TrialDisk &d) {
        const std::string p = home.file(d.image);
        std::string cmd = "dskform -type edsk -format cpcdata '" + p + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        for (const auto &[file, bytes] : d.files) {
            const std::string host = home.file("host_file");
            write_file(host, bytes);
            cmd = "cpmcp -f cpcdata -T edsk '" + p + "' '" + host + "' '0:" + file + "'";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        }
        return p;
    }

    // The rules' own first choice for the disk, as before the trial runs.
    std::string rules_choice(const std::string &path) {
        explorer_reset();
        game_name_from_file(path.c_str());
        autorun_scan(path.c_str());
        StartChoice choice;
        return start_choose(game_name, directory_boots, choice) ? choice.text : "";
    }
};

TEST_F(TrialTest, DisksWhoseRulesChoiceFailsStartWhatRuns) {
    REQUIRE_ROMS();
    if (!have_disk_tools()) GTEST_SKIP() << "dskform and cpmcp are needed";
    const std::string lower_rom = read_file(rom_dir() + "/cpc6128.rom").substr(0, 16384);
    const TrialDisk disks[] = {
        {"a loader that must run before the game binary",
         "Game.dsk",
         {{"GAME.BIN", code_at_4000("GAME", RET)},
          {"LOADER.BAS", text_program({"10 MODE 1:PRINT \"LOADING\"",
                                       "20 MEMORY &3FFF:LOAD \"GA\"+\"ME.BIN\",&4000:CALL &4000",
                                       "30 PRINT \"GAME RUNS\"", "40 GOTO 40"})}},
         "RUN\"GAME.BIN",
         "typed RUN\"LOADER.BAS (the first BASIC file; in trial runs GAME.BIN reset the machine)",
         "GAME RUNS"},
        {"a ROM dump at &0000 beside the tool that saves it",
         "Romdump.dsk",
         {{"ROM.BIN", amsdos_file("ROM", "BIN", 2, 0x0000, 0x0000, lower_rom)},
          {"DUMP.BAS", text_program({"10 MODE 2:PRINT \"ROM DUMPER\"", "20 INPUT \"ROM\";R",
                                     "30 SAVE \"ROM.BIN\",B,0,16384"})}},
         "RUN\"ROM.BIN",
         "typed RUN\"DUMP.BAS (a file the rules set aside; in trial runs ROM.BIN reset the "
         "machine)",
         "ROM DUMPER"},
        {"data (its entry outside its bytes) and a menu that saves scores beside the game",
         "Hiscore.dsk",
         {{"SCREEN.BIN", amsdos_file("SCREEN", "BIN", 2, 0xC000, 0x0000, std::string(512, 'x'))},
          {"MENU.BAS", text_program({"10 PRINT \"MENU\"", "20 GOTO 20", "30 SAVE \"SCORES\""})},
          {"GAME.BIN", code_at_4000("GAME", RET)}},
         "RUN\"GAME.BIN",
         "typed RUN\"MENU.BAS (a file the rules set aside; in trial runs GAME.BIN reset the "
         "machine)",
         "MENU"},
        {"a title that ends at Ready beside the real start",
         "Title Fight.dsk",
         {{"TITLE.BAS", text_program({"10 PRINT \"TITLE FIGHT\""})},
          {"DISC.BIN", code_at_4000("DISC", print_and_loop("DISC RUNS"))}},
         "RUN\"TITLE.BAS",
         "typed RUN\"DISC.BIN (named DISC or DISK; in trial runs TITLE.BAS ended at Ready)",
         "DISC RUNS"},
        {"an extension's loader and the demo that uses it",
         "Megademo.dsk",
         {{"RSX.BIN", code_at_4000("RSX", hello_extension())},
          {"RSX.BAS", text_program({"10 MEMORY &3FFF:LOAD \"RSX.BIN\",&4000:CALL &4000"})},
          {"DEMO.BAS", text_program({"10 |HELLO:PRINT \" DEMO RUNS\"", "20 GOTO 20"})}},
         "RUN\"RSX.BAS",
         "typed RUN\"RSX.BAS, then RUN\"DEMO.BAS (a loader of other files on the disk; in trial "
         "runs RSX.BIN reset the machine; RSX.BAS ended at Ready, and DEMO.BAS runs after it)",
         "HI DEMO RUNS"},
    };
    for (const TrialDisk &d : disks) {
        const std::string path = disk(d);
        EXPECT_EQ(rules_choice(path), d.rules_choice) << d.what;
        const CliResult r = run_cli({"--home", home.path, "--disk-a", path, "--autorun", "--frames",
                                     "3000", "--until", d.shows, "--screen-text"});
        EXPECT_EQ(r.status, 0) << d.what << "\n" << r.err << r.out;
        EXPECT_NE(r.err.find(std::string("the automatic start ") + d.started), std::string::npos)
            << d.what << "\n"
            << r.err;
    }
}

// The trial's copy of the disk is thrown away: a program tried first that writes to the disk
// and fails leaves the image file as it was, though the disk's changes are written back.
// Where nothing runs, or the rules' choice does, it is typed with today's words; a program that
// never returns is judged when its time is up, and the trial stops on time.
TEST_F(TrialTest, TrialsLeaveTheDiskAsItWasAndStopOnTime) {
    REQUIRE_ROMS();
    if (!have_disk_tools()) GTEST_SKIP() << "dskform and cpmcp are needed";
    const TrialDisk scores = {
        "",
        "Scores.dsk",
        {{"SCORES.BAS", text_program({"10 OPENOUT \"HI.DAT\":PRINT #9,\"0\":CLOSEOUT"})},
         {"PLAY.BAS", text_program({"10 PRINT \"PLAYING\"", "20 GOTO 20", "30 SAVE \"X\""})}},
        "",
        "",
        ""};
    const std::string path = disk(scores);
    const std::string bytes = read_file(path);
    CliResult r = run_cli({"--home", home.path, "--disk-a", path, "--autorun", "--frames", "3000",
                           "--until", "PLAYING"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("typed RUN\"PLAY.BAS (the first BASIC file; in trial runs SCORES.BAS "
                         "ended at Ready)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read_file(path), bytes) << "the trial's writes reached the disk's file";

    // Nothing runs, alone or after another: the rules' first choice, with today's words.
    const TrialDisk none = {
        "",
        "Nothing.dsk",
        {{"ONE.BAS", text_program({"10 PRINT 1"})}, {"TWO.BAS", text_program({"10 PRINT 2"})}},
        "",
        "",
        ""};
    r = run_cli(
        {"--home", home.path, "--disk-a", disk(none), "--autorun", "--frames", "1", "--bench"});
    EXPECT_NE(r.err.find("typed RUN\"ONE.BAS (the first BASIC file)\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("start_trial_tried=2 "), std::string::npos) << r.out;

    const TrialDisk loop = {
        "",
        "Forever.dsk",
        {{"LOOP.BAS", text_program({"10 GOTO 10"})}, {"OTHER.BIN", code_at_4000("OTHER", RET)}},
        "",
        "",
        ""};
    r = run_cli(
        {"--home", home.path, "--disk-a", disk(loop), "--autorun", "--frames", "1", "--bench"});
    EXPECT_NE(r.err.find("typed RUN\"LOOP.BAS (the first BASIC file)\n"), std::string::npos)
        << r.err;
    const size_t at = r.out.find("start_trial_frames=");
    ASSERT_NE(at, std::string::npos) << r.out;
    const int frames = std::atoi(r.out.c_str() + at + 19);
    // The wait for Ready, the command's typing (two steps a key) and its time.
    EXPECT_LE(frames, TRIAL_BOOT_FRAMES + 5 + 2 * TRIAL_STEP_FRAMES * 14 + TRIAL_RUN_FRAMES);
    EXPECT_NE(r.out.find("start_trial_tried=1 "), std::string::npos) << r.out;
}

// In the program itself: the machine, its picture and its disk are as they were after the
// trials (but for the command now being typed), and the menu's line says what was passed over.
TEST_F(TrialTest, TheProgramsMachineIsAsItWasAndTheMenuSaysWhy) {
    REQUIRE_ROMS();
    if (!have_disk_tools()) GTEST_SKIP() << "dskform and cpmcp are needed";
    const std::string path =
        disk({"",
              "Title Fight.dsk",
              {{"TITLE.BAS", text_program({"10 PRINT \"TITLE FIGHT\""})},
               {"DISC.BIN", code_at_4000("DISC", print_and_loop("DISC RUNS"))}},
              "",
              "",
              ""});
    const ChildRun run = run_in_program_child(home.path, [&](FILE *out) {
        if (core_insert_disk(path.c_str(), 0, false) != RESULT_OK) _exit(12);
        auto image = [] {
            std::vector<uint8_t> bytes(machine_image_size());
            machine_image_save(bytes.data(), bytes.size());
            return bytes;
        };
        auto pixels = [] {
            std::string kept;
            for (const PixelBuffer &b : render_buffers)
                if (b.pixels)
                    kept.append(reinterpret_cast<const char *>(b.pixels),
                                size_t(b.pitch) * size_t(b.height));
            return kept;
        };
        auto disk_bytes = [] {
            std::string kept;
            for (uint32_t t = 0; t < drive_a.tracks; ++t)
                if (const uint8_t *d = disk_track_data(drive_a, t, 0))
                    kept.append(reinterpret_cast<const char *>(d), drive_a.track[t][0].size);
            return kept;
        };
        const std::vector<uint8_t> before = image();
        const std::string picture = pixels(), bytes = disk_bytes();
        const KeyInputState typing = key_input;
        const int typed = core_autorun(3);
        key_input = typing;
        const std::vector<uint8_t> after = image();
        const char *differs =
            machine_image_difference(before.data(), before.size(), after.data(), after.size());
        std::fprintf(out, "typed %d, machine %s, picture %s, disk %s, menu: %s\n", typed,
                     differs ? differs : "same", pixels() == picture ? "same" : "changed",
                     disk_bytes() == bytes ? "same" : "changed", autorun_message());
    });
    EXPECT_EQ(run.found_or_status(), "typed 1, machine same, picture same, disk same, menu: "
                                     "Starting RUN\"DISC.BIN: TITLE.BAS ended at Ready\n");
}

} // namespace
