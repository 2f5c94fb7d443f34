// SPDX-License-Identifier: GPL-2.0-or-later
// The whole machine with the real ROMs running AMSDOS on disk images: images made by
// independent tools (libdsk's dskform and cpmtools' cpmcp) and images the emulator's own
// writer produced. RUN, LOAD, SAVE and CAT all go through the floppy disk controller.
#include "disk_fixtures.h"
#include "support.h"

#include "frontend/input/input.h"
#include "media/settings.h"
#include "app/startup.h"
#include "machine/z80.h"
#include "media/disk.h"
#include "frontend/play/game_files.h"
#include "media/disk_loader.h"
#include "frontend/play/pacing.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <zip.h>

namespace fs = std::filesystem;

namespace {

bool have_disk_tools() {
    return std::system("command -v dskform >/dev/null 2>&1 && command -v cpmcp >/dev/null "
                       "2>&1") == 0;
}

#define REQUIRE_DISK_TOOLS()                                                                       \
    do {                                                                                           \
        REQUIRE_ROMS();                                                                            \
        if (!have_disk_tools()) GTEST_SKIP() << "dskform (libdsk-utils) or cpmcp missing";         \
    } while (0)

std::string shell_quote(const std::string &s) {
    return "'" + s + "'";
}

// A formatted image ("edsk" or "dsk" type, "cpcdata" or "cpcsys" format) holding the files.
std::string make_disk(const TempDir &dir, const std::string &type, const std::string &format,
                      const std::vector<std::pair<std::string, std::string>> &files) {
    std::string image = dir.file("cpm_" + type + "_" + format + ".dsk");
    std::string cmd = "dskform -type " + type + " -format " + format + " " + shell_quote(image) +
                      " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    for (const auto &[name, text] : files) {
        std::string host = dir.file("host_file");
        write_file(host, text);
        cmd = "cpmcp -f " + format + " -T " + type + " " + shell_quote(image) + " " +
              shell_quote(host) + " 0:" + name;
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    return image;
}

const std::string hello_program = "10 PRINT \"HELLO \";\"FROM DISK\"\r\n20 END\r\n";

TEST(DiskRom, AutorunRunsTheBasicFileOfToolMadeImages) {
    REQUIRE_DISK_TOOLS();
    for (const char *type : {"edsk", "dsk"}) {
        CpcHome home;
        std::string image = make_disk(home, type, "cpcdata",
                                      {{"README.TXT", "notes\r\n"}, {"HELLO.BAS", hello_program}});
        auto r = run_cli({"--home", home.path, "--disk-a", image, "--autorun", "--frames", "2000",
                          "--until", "HELLO FROM DISK", "--screen-text"});
        EXPECT_EQ(r.status, 0) << type << r.err << r.out;
        EXPECT_NE(r.out.find("RUN\"HELLO.BAS"), std::string::npos) << r.out;
    }
}

// A game loaded from the disk and reading its data file over and over: the machine's image,
// taken while the drive works, runs the same frames again (the disk itself is no part of it and
// stays as it is: the game only reads).
TEST(DiskRom, StateRoundtripWhileTheGameLoadsAndReads) {
    REQUIRE_DISK_TOOLS();
    CpcHome home;
    std::string data;
    for (int i = 0; i < 40; ++i)
        data += "LEVEL " + std::to_string(i) + " MAP\r\n";
    const std::string game = "10 MODE 1:PRINT \"GAME\"\r\n"
                             "20 OPENIN \"LEVELS.TXT\":WHILE NOT EOF:LINE INPUT #9,a$:PRINT a$;\r\n"
                             "30 WEND:CLOSEIN:GOTO 20\r\n";
    std::string image =
        make_disk(home, "edsk", "cpcdata", {{"GAME.BAS", game}, {"LEVELS.TXT", data}});
    auto r = run_cli({"--home", home.path, "--disk-a", image, "--type", "RUN\"GAME\n",
                      "--state-roundtrip", "150:500"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "identical\n");
    // The window covered the loading and the reading.
    r = run_cli({"--home", home.path, "--disk-a", image, "--type", "RUN\"GAME\n", "--frames", "650",
                 "--screen-text"});
    EXPECT_NE(r.out.find("LEVEL 3"), std::string::npos) << r.out;
}

TEST(DiskRom, ZipArchiveLoadsAndLeavesNoTemporaryFile) {
    REQUIRE_DISK_TOOLS();
    CpcHome home;
    std::string image = make_disk(home, "edsk", "cpcdata", {{"HELLO.BAS", hello_program}});
    std::string bytes = read_file(image);
    std::string zip = home.file("game.zip");
    zipFile z = zipOpen(zip.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    zip_fileinfo info{};
    zipOpenNewFileInZip(z, "disks/game.dsk", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
    zipWriteInFileInZip(z, bytes.data(), unsigned(bytes.size()));
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
    auto r = run_cli({"--home", home.path, "--disk-a", zip, "--autorun", "--frames", "2000",
                      "--until", "HELLO FROM DISK"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(home.file("unzip.tmp")));
}

TEST(DiskRom, CatListsTheDirectory) {
    REQUIRE_DISK_TOOLS();
    CpcHome home;
    std::string image = make_disk(home, "edsk", "cpcdata",
                                  {{"HELLO.BAS", hello_program}, {"DATA.BIN", "12345678"}});
    auto r = run_cli({"--home", home.path, "--disk-a", image, "--type", "CAT\\n", "--frames",
                      "2000", "--until", "K free", "--screen-text"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("HELLO   .BAS"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DATA    .BIN"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("176K free"), std::string::npos) << r.out;
}

// A program saved with SAVE, then NEW, LOAD and RUN: the printed text is built at run time,
// so only a program that came back from the disk prints it.
const char *save_and_load =
    "10 PRINT \\\"SAV\\\"+\\\"ED OK\\\"\\nSAVE \\\"NEW\\\"\\nNEW\\nLOAD \\\"NEW\\\"\\nRUN\\n";

TEST(DiskRom, SaveThenLoadOnAToolMadeImage) {
    REQUIRE_DISK_TOOLS();
    CpcHome home;
    std::string image = make_disk(home, "edsk", "cpcdata", {});
    auto r = run_cli({"--home", home.path, "--disk-a", image, "--type", save_and_load, "--frames",
                      "4000", "--until", "SAVED OK", "--screen-text"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
}

// Runs the machine in a child process (start-up changes the whole program's state): loads
// the image, types the text, and after `frames` frames writes drive A with dsk_save.
int run_and_save(const std::string &home, const std::string &image, const std::string &text,
                 int frames, const std::string &saved) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(home.c_str()) != 0) _exit(10);
        startup_prepare();
        menu_on_start = false;
        settings.cpc_speed_limiter = 0;
        if (startup_machine() != 0) _exit(11);
        if (load_disk_file(image.c_str(), 'A', false) != 0) _exit(12);
        for (int count = 1; count <= frames; ++count) {
            frame_step();
            if (count == 120) start_typing(text.c_str(), 1);
        }
        _exit(dsk_save(saved.c_str(), drive_a) == 0 ? 0 : 13);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DiskRom, ImagesTheWriterProducedWorkWithTheToolsAndAmsdos) {
    REQUIRE_DISK_TOOLS();
    CpcHome home;
    std::string image = make_disk(home, "edsk", "cpcdata", {{"HELLO.BAS", hello_program}});
    std::string saved = home.file("saved.dsk");
    // SAVE through the controller, then the drive's memory is written back as an image.
    ASSERT_EQ(run_and_save(home.path, image,
                           "10 PRINT \"SAV\"+\"ED OK\"\nSAVE \"NEW\"\nSAVE \"NEW\"\n", 1800, saved),
              0);
    // cpmtools reads the emulator's image: both files, the new one with its AMSDOS header.
    std::string out = home.file("new.bas");
    std::string cmd =
        "cpmcp -f cpcdata -T edsk " + shell_quote(saved) + " 0:new.bas " + shell_quote(out);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string bytes = read_file(out);
    ASSERT_GE(bytes.size(), 128u);
    EXPECT_EQ(bytes.substr(1, 11), "NEW     BAS");
    cmd = "cpmcp -f cpcdata -T edsk " + shell_quote(saved) + " 0:hello.bas " +
          shell_quote(home.file("hello.out"));
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(read_file(home.file("hello.out")).substr(0, hello_program.size()), hello_program);

    // And AMSDOS reads it back in a new machine: the directory, RUN of the saved program.
    auto r = run_cli({"--home", home.path, "--disk-a", saved, "--type", "CAT\\nRUN\\\"NEW\\n",
                      "--frames", "2000", "--until", "SAVED OK", "--screen-text"});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_NE(r.out.find("NEW     .BAS"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NEW     .BAK"), std::string::npos) << r.out; // the second SAVE
}

} // namespace

namespace {

void zip_one(const std::string &zip, const std::string &name, const std::string &bytes) {
    zipFile z = zipOpen(zip.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    zip_fileinfo info{};
    zipOpenNewFileInZip(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
    zipWriteInFileInZip(z, bytes.data(), unsigned(bytes.size()));
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
}

// What BASIC saves onto a disk is in the disk's file when the run ends: a plain image in
// place, a compressed one compressed again, one out of an archive as an image beside it (the
// archive itself untouched). A new run's CAT lists the file.
TEST(DiskRom, WhatTheCpcSavesIsOnTheDiskInTheNextRun) {
    REQUIRE_DISK_TOOLS();
    struct Case {
        const char *loaded;  // the file given to --disk-a
        const char *changed; // where the changes are found afterwards
    } cases[] = {{"game.dsk", "game.dsk"}, {"game.dsz", "game.dsz"}, {"game.zip", "game.dsk"}};
    for (const Case &c : cases) {
        CpcHome home;
        const std::string bytes =
            read_file(make_disk(home, "edsk", "cpcdata", {{"OLD.BAS", hello_program}}));
        const std::string loaded = home.file(c.loaded);
        const std::string kind = fs::path(loaded).extension();
        if (kind == ".dsk") write_file(loaded, bytes);
        if (kind == ".dsz") write_file(loaded, gzip_bytes(bytes));
        if (kind == ".zip") zip_one(loaded, "inner/game.dsk", bytes);
        const std::string archive = read_file(loaded);
        auto r = run_cli({"--home", home.path, "--disk-a", loaded, "--type",
                          "10 PRINT 1\\nSAVE \\\"HELLO\\\"\\n", "--frames", "1500"});
        ASSERT_EQ(r.status, 0) << c.loaded << r.err;
        EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << c.loaded << r.err;
        if (kind == ".zip") {
            EXPECT_EQ(read_file(loaded), archive) << c.loaded;
        }
        if (kind == ".dsz") {
            EXPECT_EQ(read_file(home.file(c.changed)).substr(0, 2), "\x1f\x8b");
        }
        r = run_cli({"--home", home.path, "--disk-a", home.file(c.changed), "--type", "CAT\\n",
                     "--frames", "2000", "--until", "K free", "--screen-text"});
        EXPECT_EQ(r.status, 0) << c.loaded << r.err << r.out;
        EXPECT_NE(r.out.find("HELLO   .BAS"), std::string::npos) << c.loaded << r.out;
        EXPECT_NE(r.out.find("OLD     .BAS"), std::string::npos) << c.loaded << r.out;
    }
}

// With write-back off the file stays as it was.
TEST(DiskRom, WriteBackCanBeTurnedOff) {
    REQUIRE_DISK_TOOLS();
    CpcHome home;
    const std::string image = make_disk(home, "edsk", "cpcdata", {{"OLD.BAS", hello_program}});
    const std::string before = read_file(image);
    fs::create_directories(home.file("set"));
    const std::string game = fs::path(image).stem();
    write_file(home.file("set/" + game + ".set"), "disk_write_back=0\n");
    auto r = run_cli({"--home", home.path, "--disk-a", image, "--type",
                      "10 PRINT 1\\nSAVE \\\"HELLO\\\"\\n", "--frames", "1500"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(image), before);
}

} // namespace
