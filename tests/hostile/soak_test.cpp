// SPDX-License-Identifier: GPL-2.0-or-later
// The soak: the runner driven through its menu and every page by a fixed pseudo-random
// stream of button presses, with real media in the home (disks made by cpmtools, one of them
// in a zip, a snapshot the runner wrote, a playlist), ended by virtual time. Whatever the
// presses do, the run ends by itself, as a normal exit, without a sanitizer's word.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "support.h"

namespace {

namespace fs = std::filesystem;

// A CPC data disk holding a BASIC program and a text file, made with cpmtools; empty when
// they are not installed.
std::string make_disk(const std::string &image, const std::string &dir) {
    const std::string program = dir + "/prog.bas", text = dir + "/notes.txt";
    write_file(program, "10 MODE 1\r\n20 PRINT \"SOAK\"\r\n30 GOTO 20\r\n\x1a");
    write_file(text, "notes\r\n");
    const std::string make = "dskform -type edsk -format cpcdata '" + image +
                             "' >/dev/null 2>&1 && cpmcp -f cpcdata -T edsk '" + image + "' '" +
                             program + "' 0:PROG.BAS && cpmcp -f cpcdata -T edsk '" + image +
                             "' '" + text + "' 0:NOTES.TXT";
    return std::system(make.c_str()) == 0 ? image : "";
}

void zip_one(const std::string &path, const std::string &name, const std::string &bytes) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    zip_fileinfo info{};
    zipOpenNewFileInZip(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
    zipWriteInFileInZip(z, bytes.data(), unsigned(bytes.size()));
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
}

// count presses of single buttons and of the pairs the hotkeys use, each held 60-300 ms
// with gaps of up to 400 ms, from the seed.
std::string random_presses(unsigned seed, int count) {
    static const char *const names[] = {
        "UP", "DOWN", "LEFT",  "RIGHT",  "UP",           "DOWN",       "B",
        "X",  "A",    "Y",     "START",  "SELECT",       "LTRIGGER",   "RTRIGGER",
        "B",  "X",    "START", "REWIND", "SELECT+START", "LTRIGGER+UP"};
    std::mt19937 random(seed);
    std::string script;
    for (int i = 0; i < count; ++i) {
        script += std::string(names[random() % (sizeof names / sizeof names[0])]) + "~" +
                  std::to_string(60 + random() % 240) + " wait:" + std::to_string(random() % 400) +
                  " ";
    }
    return script;
}

TEST(Soak, RandomPressesThroughEveryPageWithRealMediaEndTheRunCleanly) {
    REQUIRE_ROMS();
    CpcHome home;
    for (const char *folder : {"disk", "snap"})
        fs::create_directories(home.file(folder));
    const std::string disk = make_disk(home.file("disk/game.dsk"), home.path);
    if (disk.empty()) GTEST_SKIP() << "cpmtools (dskform, cpmcp) are not installed";
    ASSERT_TRUE(fs::copy_file(disk, home.file("disk/other.dsk")));
    zip_one(home.file("disk/packed.zip"), "packed.dsk", read_file(disk));
    write_file(home.file("disk/both.m3u"), "game.dsk\nother.dsk\n");
    const CliResult snap = run_cli(
        {"--home", home.path, "--frames", "60", "--save-snapshot", home.file("snap/game.sna")});
    ASSERT_EQ(snap.status, 0) << snap.err;

    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        const CliResult r = run_cli({"--home", home.path, "--disk-a", disk, "--menu", "--buttons",
                                     random_presses(seed, 400), "--stop-ms", "150000"});
        EXPECT_GE(r.status, 0) << "seed " << seed << " did not end by itself\n" << r.err;
        EXPECT_LE(r.status, 3) << "seed " << seed << "\n" << r.err;
        for (const char *word : {"runtime error", "Sanitizer", "ERROR: AddressSanitizer"})
            EXPECT_EQ(r.err.find(word), std::string::npos) << "seed " << seed << "\n" << r.err;
    }
}

} // namespace
