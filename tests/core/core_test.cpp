// SPDX-License-Identifier: GPL-2.0-or-later
// The core's entries: what the callbacks hear when disks go in and out, the machine is reset
// and the automatic start types; a playlist's disks changed; a disk whose changes cannot be
// written; the runner started end to end through the core on a playlist; and the host
// keyboard's queue waiting for the keyboard to be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/typing.h"
#include "core/disk_writeback.h"
#include "disk_fixtures.h"
#include "media/disk.h"
#include "media/explorer.h"
#include "media/game_name.h"
#include "media_fixture.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// What the callbacks were told, in order, one line each.
struct Heard {
    std::vector<std::string> lines;
    bool let_go = false; // the answer to replace_unsaved_disk
};

CoreCallbacks listening(Heard &heard) {
    CoreCallbacks c;
    c.context = &heard;
    c.type = [](void *h, const char *text, int) {
        static_cast<Heard *>(h)->lines.push_back(std::string("type ") + text);
    };
    c.autorun_started = [](void *h, const char *command, const char *rule) {
        static_cast<Heard *>(h)->lines.push_back(std::string("started ") + command + " / " + rule);
    };
    c.autorun_typed_nothing = [](void *h, const char *why) {
        static_cast<Heard *>(h)->lines.push_back(std::string("nothing ") + why);
    };
    c.disk_changed = [](void *h, int unit, const char *path) {
        const std::string name = fs::path(path).filename().string();
        static_cast<Heard *>(h)->lines.push_back("disk " + std::to_string(unit) + " " + name);
    };
    c.reset = [](void *h) { static_cast<Heard *>(h)->lines.push_back("reset"); };
    c.replace_unsaved_disk = [](void *h, int unit) {
        static_cast<Heard *>(h)->lines.push_back("unsaved " + std::to_string(unit));
        return static_cast<Heard *>(h)->let_go;
    };
    return c;
}

std::string hello_disk() {
    return amsdos_disk({dir_entry(0, "HELLO", "BAS")});
}

struct CoreTest : MediaTest {
    Heard heard;
    CoreCallbacks saved;
    void SetUp() override {
        MediaTest::SetUp();
        saved = core_get_callbacks();
        core_set_callbacks(listening(heard));
        run_table_load(home.file("none.txt").c_str());
        settings.cpc_reset_load_disk = 1;
        settings.disk_write_back = 1;
    }
    void TearDown() override {
        dsk_release(drive_a);
        dsk_release(drive_b);
        disk_writeback_insert(0, "", false);
        disk_writeback_insert(1, "", false);
        core_set_callbacks(saved);
        MediaTest::TearDown();
    }
};

TEST_F(CoreTest, TheCallbacksHearWhatHappened) {
    write_bytes(path("Hello.dsk"), hello_disk());
    write_bytes(path("Empty.dsk"), amsdos_disk({}));
    CoreOpened opened;
    ASSERT_EQ(core_open(path("Hello.dsk").c_str(), 0, PURPOSE_NONE, &opened), RESULT_OK);
    EXPECT_EQ(opened.loader, LOADER_DISK);
    EXPECT_STREQ(game_name, "Hello");
    EXPECT_EQ(core_autorun(3), 1);
    ASSERT_EQ(core_open(path("Empty.dsk").c_str(), 1), RESULT_OK);
    EXPECT_EQ(core_eject_disk(1), RESULT_OK);
    EXPECT_EQ(core_reset(), RESULT_OK);
    EXPECT_EQ(heard.lines, (std::vector<std::string>{
                               "reset",
                               "disk 0 Hello.dsk",
                               "started RUN\"HELLO.BAS / named like the game",
                               "type RUN\"HELLO.BAS\n",
                               "disk 1 Empty.dsk",
                               "disk 1 ",
                               "reset",
                           }));

    // An empty disk in drive A: the automatic start says why it typed nothing.
    heard.lines.clear();
    ASSERT_EQ(core_insert_disk(path("Empty.dsk").c_str(), 0, false), RESULT_OK);
    EXPECT_EQ(core_autorun(3), 0);
    ASSERT_EQ(heard.lines.size(), 3u);
    EXPECT_EQ(heard.lines[2], "nothing the disk's directory lists no file");

    // What is no media opens nothing and tells nothing.
    heard.lines.clear();
    write_file(path("notes.txt"), "x");
    EXPECT_EQ(core_open(path("notes.txt").c_str(), 0, PURPOSE_NONE, &opened), RESULT_FAILED);
    EXPECT_EQ(opened.loader, LOADER_NONE);
    EXPECT_TRUE(heard.lines.empty());
}

// The playlist's first disk is a new game; the others change the disk of the same game, the
// machine running on; a missing one leaves the disk in as it was.
TEST_F(CoreTest, APlaylistChangesDisksOfTheSameGame) {
    fs::create_directories(path("Quest"));
    write_bytes(path("Quest/Side A.dsk"), hello_disk());
    write_bytes(path("Quest/Side B.dsk"), amsdos_disk({dir_entry(0, "PART2", "BAS")}));
    write_file(path("Quest/Quest.m3u"), "# The quest\nSide A.dsk\nSide B.dsk\nSide C.dsk\n");
    CoreOpened opened;
    ASSERT_EQ(core_open(path("Quest/Quest.m3u").c_str(), 1, PURPOSE_NONE, &opened), RESULT_OK);
    EXPECT_EQ(opened.loader, LOADER_DISK);
    EXPECT_EQ(opened.row->kind, CONTENT_PLAYLIST);
    EXPECT_EQ(core_playlist_count(), 3);
    EXPECT_EQ(core_playlist_index(), 0);
    EXPECT_STREQ(game_name, "Side A");
    EXPECT_EQ(drive_b.tracks, 0u) << "a playlist goes into drive A";

    heard.lines.clear();
    ASSERT_EQ(core_playlist_select(1), RESULT_OK);
    EXPECT_EQ(core_playlist_index(), 1);
    EXPECT_STREQ(game_name, "Side A");
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"disk 0 Side B.dsk"}));
    EXPECT_STREQ(disk_directory.names[0], "PART2.BAS");

    EXPECT_NE(core_playlist_select(2), RESULT_OK);
    EXPECT_NE(core_playlist_select(7), RESULT_OK);
    EXPECT_EQ(core_playlist_index(), 1);
    EXPECT_STREQ(disk_directory.names[0], "PART2.BAS");

    // A list whose first image is missing opens nothing and keeps the list before.
    write_file(path("Quest/Broken.m3u"), "Side C.dsk\nSide A.dsk\n");
    EXPECT_NE(core_open(path("Quest/Broken.m3u").c_str()), RESULT_OK);
    EXPECT_EQ(core_playlist_count(), 3);
    EXPECT_STREQ(disk_directory.names[0], "PART2.BAS");

    // A disk of its own ends the playlist.
    ASSERT_EQ(core_insert_disk(path("Quest/Side A.dsk").c_str(), 0, false), RESULT_OK);
    EXPECT_EQ(core_playlist_count(), 0);
    EXPECT_EQ(core_playlist_image(0), nullptr);
}

// Changes that cannot be written back: the front end is asked before the disk goes, and
// keeps it in by saying no.
TEST_F(CoreTest, ADiskWhoseChangesCannotBeWrittenIsAskedFor) {
    fs::create_directories(path("sub"));
    write_bytes(path("sub/play.dsk"), hello_disk());
    ASSERT_EQ(core_insert_disk(path("sub/play.dsk").c_str(), 0, false), RESULT_OK);
    disk_sector_data(drive_a, 0, 0, 0)[0] ^= 0xFF;
    ++disk_writes[0];
    fs::remove_all(path("sub"));
    heard.lines.clear();
    EXPECT_EQ(core_eject_disk(0), RESULT_CANT_WRITE_DISK);
    EXPECT_NE(drive_a.tracks, 0u);
    heard.let_go = true;
    EXPECT_EQ(core_eject_disk(0), RESULT_OK);
    EXPECT_EQ(drive_a.tracks, 0u);
    EXPECT_EQ(heard.lines, (std::vector<std::string>{"unsaved 0", "unsaved 0", "disk 0 "}));
}

bool have_disk_tools() {
    return std::system("command -v dskform >/dev/null 2>&1 && command -v cpmcp >/dev/null "
                       "2>&1") == 0;
}

// The runner opens a playlist given as drive A's disk through the core, and the automatic
// start runs the program of its first disk.
TEST(CoreRunner, StartsAPlaylistsFirstDisk) {
    REQUIRE_ROMS();
    if (!have_disk_tools()) GTEST_SKIP() << "dskform (libdsk-utils) or cpmcp missing";
    CpcHome home;
    const std::string image = home.file("disk/hello.dsk"), program = home.file("hello.bas");
    fs::create_directories(home.file("disk"));
    write_file(program, "10 PRINT \"FIRST \";\"DISK\"\r\n");
    const std::string make = "dskform -type edsk -format cpcdata '" + image +
                             "' >/dev/null 2>&1 && cpmcp -f cpcdata -T edsk '" + image + "' '" +
                             program + "' 0:HELLO.BAS";
    ASSERT_EQ(std::system(make.c_str()), 0);
    write_file(home.file("disk/game.m3u"), "# the game\nhello.dsk\nmissing.dsk\n");
    const CliResult r = run_cli({"--home", home.path, "--disk-a", home.file("disk/game.m3u"),
                                 "--autorun", "--until", "FIRST DISK"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("the automatic start typed RUN\"HELLO"), std::string::npos) << r.err;

    write_file(home.file("disk/bad.m3u"), "# nothing\n");
    const CliResult bad = run_cli({"--home", home.path, "--disk-a", home.file("disk/bad.m3u")});
    EXPECT_EQ(bad.status, 3);
    EXPECT_NE(bad.err.find("names no disk image"), std::string::npos) << bad.err;
}

} // namespace

namespace {

// The host keyboard's queue (the libretro core's) holds each change until a frame has read
// the keyboard, as the firmware does not while it starts up; a program that leaves it unread
// gets the keys all the same, the first after the wait, the next ones at the usual pace.
TEST(KeyQueue, AChangeWaitsForAFrameThatReadTheKeyboard) {
    constexpr uint8_t P = 3 * 16 + 3;
    const auto run = [](const std::string &reads) {
        key_input_reset();
        for (int i = 0; i < 2; ++i) {
            key_queue_push(QueuedKey{1, TypedKey{P, 0}, 1, 0});
            key_queue_push(QueuedKey{1, TypedKey{KEY_INPUT_NO_PLACE, 0}, 0, 0});
        }
        std::string seen;
        for (char read : reads) {
            uint8_t matrix[16];
            std::memset(matrix, 0xFF, sizeof matrix);
            key_input_frame(matrix);
            seen += matrix[P >> 4] & (1u << (P & 7)) ? 'u' : 'D';
            key_queue_frame_done(read == 'R'); // the frame that ran with the matrix
        }
        return seen;
    };
    EXPECT_EQ(run("R.....R...R..........R....."), "uDDDDDDuuuuDDDDDDDDDDDuuuuu");
    const std::string unread = run(std::string(240, '.'));
    EXPECT_EQ(unread.find("uD"), 0u);
    EXPECT_EQ(unread.find("Du"), 100u) << "the first release after the wait";
    EXPECT_EQ(unread.find("uD", 1), 102u) << "the next press at the usual pace";
    key_input_reset();
}

} // namespace
