// SPDX-License-Identifier: GPL-2.0-or-later
// Loading disks by file and out of zip archives: which entry is taken, the temporary copy,
// the game name, the reset, the autorun scan and what drive B leaves alone.
#include "disk_fixtures.h"
#include "support.h"

#include "frontend/ui/surface.h"
#include "media/game_name.h"
#include "media/settings.h"
#include "core/configure.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "media/disk.h"
#include "core/disk_writeback.h"
#include "frontend/play/game_files.h"
#include "media/disk_loader.h"
#include "media/explorer.h"
#include "frontend/play/save_slots.h"
#include "media/snapshot.h"
#include "media/zip.h"

#include <zip.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Packs small disk images into zip archives or plain files under a temporary home directory,
// passes them to load_disk_file and checks what changed in the global state. That state is the two
// drives, the game name, the directory list, the settings and the Z80 program counter, which shows
// whether a reset took place. The fixture gives each test its own home and known starting values,
// but the machine itself is set up once and shared by all tests.
struct Entry {
    std::string name;
    std::string bytes;
};

// Returns nothing because the ASSERT macros need a void function; a failure leaves only this
// helper, and the calling test goes on. Entries are stored in the order given, which matters where
// the first match is taken.
void make_zip(const std::string &path, const std::vector<Entry> &entries) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const Entry &e : entries) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, 6),
                  ZIP_OK);
        // An entry without bytes is still added to the archive, which is how the directory and
        // empty-file cases are made.
        if (!e.bytes.empty()) zipWriteInFileInZip(z, e.bytes.data(), unsigned(e.bytes.size()));
        zipCloseFileInZip(z);
    }
    // Closing writes the archive's central directory, without which it could not be opened again.
    zipClose(z, nullptr);
}

// The track count serves as a label: tests tell which image was loaded by reading it back from the
// drive.
std::string disk_of(int tracks) {
    std::vector<TrackSpec> list;
    for (int t = 0; t < tracks; ++t)
        list.push_back(nine_sectors(uint8_t(t)));
    return extended_image(tracks, 1, list);
}

struct LoaderTest : ::testing::Test {
    TempDir home;
    // Settings files choose the render target, so the loader needs the two surfaces.
    std::vector<uint16_t> screen_pixels = std::vector<uint16_t>(320 * 240);
    std::vector<uint16_t> back_pixels = std::vector<uint16_t>(384 * 312);
    // The surfaces point into the vectors above, so the vectors must be declared first. 640 is 320
    // pixels of two bytes, and 768 is 384 of them.
    Surface screen{320, 240, 640, screen_pixels.data()};
    Surface back{384, 312, 768, back_pixels.data()};

    void SetUp() override {
        ui_screen = &screen;
        cpc_back_buffer = &back;
        ui_attach_render_buffers();
        static bool machine_ready = false;
        config_set_defaults();
        std::snprintf(paths.home_dir, sizeof paths.home_dir, "%s", home.path.c_str());
        std::snprintf(paths.save_dir, sizeof paths.save_dir, "%s/save", home.path.c_str());
        std::snprintf(paths.kbd_dir, sizeof paths.kbd_dir, "%s/kbd", home.path.c_str());
        if (!machine_ready) {
            // A stand-in system ROM is enough for a machine that is only reset (NOPs, and an
            // LD A,A: a ROM of zeros only is refused).
            write_bytes(home.file("cpc6128.rom"), std::string(32767, '\0') + '\x7F');
            std::snprintf(paths.rom_dir, sizeof paths.rom_dir, "%s", home.path.c_str());
            paths.rom_files[7][0] = 0;
            ASSERT_EQ(machine_configure(machine_config_from_settings(settings, paths)), 0);
            machine_ready = true;
        }
        settings.cpc_reset_load_disk = 0;
        settings_take_effect();
        std::strcpy(game_name, "default");
        explorer_reset();
    }
    void TearDown() override {
        ui_screen = cpc_back_buffer = nullptr;
        renderer_set_buffers({}, {}, UI_PIXEL_FORMAT); // the buffers go with the fixture
        dsk_release(drive_a);
        dsk_release(drive_b);
    }
    bool temp_left() const { return fs::exists(home.file("unzip.tmp")); }
};

TEST_F(LoaderTest, ZipGivesItsFirstDiskImage) {
    std::string zip = home.file("pack.zip");
    make_zip(zip, {{"readme.txt", "hello"},
                   {"game.dsk", amsdos_disk({dir_entry(0, "DISC", "BAS")})},
                   {"game2.dsk", disk_of(3)}});
    EXPECT_STREQ(zip_find_first(zip.c_str(), "dsk"), "game.dsk");
    // Only the part after the dot counts, in either case: xyz matches nothing in the archive, yet
    // the text file is found.
    EXPECT_STREQ(zip_find_first(zip.c_str(), "xyz.TXT"), "readme.txt");
    EXPECT_EQ(zip_find_first(zip.c_str(), "sna"), nullptr);
    // The archive is also found with its ".zip" left off.
    EXPECT_STREQ(zip_find_first(home.file("pack").c_str(), "dsk"), "game.dsk");

    ASSERT_EQ(load_disk_file(zip.c_str(), 'A', true), 0);
    // 40 tracks mean the first image was taken; the second has 3.
    EXPECT_EQ(drive_a.tracks, 40u);
    // The name comes from the archive, not from the entry inside it.
    EXPECT_STREQ(game_name, "pack");
    ASSERT_EQ(disk_directory.count, 1);
    EXPECT_STREQ(disk_directory.names[0], "DISC.BAS");
    EXPECT_FALSE(temp_left());
}

TEST_F(LoaderTest, ZipEntryChoiceAndItsFailures) {
    struct Case {
        const char *what;
        std::vector<Entry> entries;
        int code;
    } cases[] = {
        {"only a text file that mentions dsk", {{"my_dsk_notes.txt", "notes"}}, 21},
        {"a compressed image", {{"game.dsz", gzip_bytes(disk_of(1))}}, 1},
        {"a snapshot", {{"game.sna", "MV - SNA"}}, 1},
        {"a directory entry", {{"disks.dsk/", ""}}, 1},
        {"an empty entry", {{"empty.dsk", ""}}, 21},
    };
    for (const Case &c : cases) {
        std::strcpy(game_name, "default");
        std::string zip = home.file("case.zip");
        fs::remove(zip);
        make_zip(zip, c.entries);
        EXPECT_EQ(load_disk_file(zip.c_str(), 'A', true), c.code) << c.what;
        EXPECT_EQ(drive_a.tracks, 0u) << c.what;
        // A refused disk leaves the game as it was.
        EXPECT_STREQ(game_name, "default") << c.what;
        EXPECT_FALSE(temp_left()) << c.what;
    }
    EXPECT_EQ(load_disk_file(home.file("absent.zip").c_str(), 'A', true), 1);
    size_t length = 99;
    EXPECT_EQ(zip_read_entry(home.file("absent.zip").c_str(), "x", &length, 1 << 20), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST_F(LoaderTest, EntryNamesNeverBecomePaths) {
    std::string zip = home.file("evil.zip");
    fs::create_directories(home.file("sub"));
    make_zip(zip, {{"../../escaped.dsk", disk_of(2)}});
    std::string inner = home.file("sub") + "/evil.zip";
    // Moved one level down, so that the two steps up in the entry name lead to the parent of the
    // home directory, which is checked below.
    fs::rename(zip, inner);
    ASSERT_EQ(load_disk_file(inner.c_str(), 'A', true), 0);
    // The image still loads, because the entry name is only used to find the bytes in the archive.
    EXPECT_EQ(drive_a.tracks, 2u);
    EXPECT_FALSE(fs::exists(home.file("escaped.dsk")));
    EXPECT_FALSE(fs::exists(home.path + "/../escaped.dsk"));
    EXPECT_FALSE(temp_left());

    size_t length = 0;
    uint8_t *bytes = zip_read_entry(inner.c_str(), "../../escaped.dsk", &length, 1 << 20);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(length, disk_of(2).size());
    // The entry comes back in an allocated buffer that the caller must free.
    free(bytes);
}

// An image of ordinary size is unpacked in memory, so a card with no room (here: a home that
// cannot be written) still loads it; only a larger one needs the temporary file.
TEST_F(LoaderTest, ZippedDiskUnpacksInMemoryUnlessLarge) {
    std::string zip = home.file("g.zip");
    make_zip(zip, {{"g.dsk", disk_of(1)}});
    std::string big = home.file("big.zip");
    make_zip(big, {{"big.dsk", std::string((1 << 20) + 1, 'x')}});
    std::snprintf(paths.home_dir, sizeof paths.home_dir, "%s/none/such", home.path.c_str());
    EXPECT_EQ(load_disk_file(zip.c_str(), 'A', true), 0);
    EXPECT_EQ(drive_a.tracks, 1u);
    EXPECT_EQ(load_disk_file(big.c_str(), 'A', true), 1);
    EXPECT_EQ(drive_a.tracks, 1u);
    EXPECT_STREQ(game_name, "g");
}

TEST_F(LoaderTest, DriveBLoadsOnlyTheImage) {
    std::string a = home.file("first.dsk");
    write_bytes(a, amsdos_disk({dir_entry(0, "DISC", "BAS")}));
    ASSERT_EQ(load_disk_file(a.c_str(), 'A', false), 0);
    ASSERT_EQ(disk_directory.count, 1);

    settings.cpc_reset_load_disk = 1;
    settings_take_effect();
    z80.PC.w = 0x1234;
    std::string b = home.file("second.dsk");
    write_bytes(b, amsdos_disk({dir_entry(0, "OTHER", "BAS"), dir_entry(0, "MORE", "BAS")}));
    ASSERT_EQ(load_disk_file(b.c_str(), 'B', false), 0);
    EXPECT_EQ(drive_b.tracks, 40u);
    EXPECT_STREQ(game_name, "second");
    EXPECT_EQ(z80.PC.w, 0x1234);
    EXPECT_EQ(disk_directory.count, 1); // drive A's list stays
}

// The file is read whole before anything changes: a refused one keeps the machine running,
// the disk in the drive and the game's name (a slot saved next goes to the right game).
TEST_F(LoaderTest, RefusedDiskLeavesMachineDriveAndGame) {
    std::string good = home.file("good.dsz");
    write_bytes(good, gzip_bytes(disk_of(4)));
    ASSERT_EQ(load_disk_file(good.c_str(), 'A', false), 0);
    settings.cpc_reset_load_disk = 1;
    settings_take_effect();
    z80.PC.w = 0x1234;
    std::string bad = home.file("bad.dsk");
    write_bytes(bad, "not a disk");
    for (char drive : {'A', 'B'}) {
        EXPECT_EQ(load_disk_file(bad.c_str(), drive, false), 21) << drive;
        EXPECT_EQ(z80.PC.w, 0x1234) << drive;
        EXPECT_STREQ(game_name, "good") << drive;
        EXPECT_EQ(drive_a.tracks, 4u) << drive;
    }
    EXPECT_NE(load_disk_file(home.file("absent.dsk").c_str(), 'A', false), 0);
    EXPECT_EQ(drive_a.tracks, 4u);

    // A good one still resets as the setting asks.
    ASSERT_EQ(load_disk_file(good.c_str(), 'A', false), 0);
    EXPECT_EQ(z80.PC.w, 0);
}

TEST_F(LoaderTest, PerGameSettingsFollowADiskInDriveA) {
    fs::create_directories(home.file("set"));
    // Settings are looked up by the disk's name without its extension, in the set directory under
    // home.
    write_bytes(home.file("set/mygame.set"), "psp_explore_disk=1\n");
    std::string p = home.file("mygame.dsk");
    write_bytes(p, disk_of(1));
    settings.psp_explore_disk = 3;
    // Drive B goes first: after a load in A the setting would already be 1, and a change made by B
    // could not be seen.
    ASSERT_EQ(load_disk_file(p.c_str(), 'B', false), 0);
    EXPECT_EQ(settings.psp_explore_disk, 3);
    ASSERT_EQ(load_disk_file(p.c_str(), 'A', false), 0);
    EXPECT_EQ(settings.psp_explore_disk, 1);
}

// The controller's writes go back to the file once the drive has been quiet for a while; a
// file that cannot be written keeps the changes in memory and the disk in the drive.
TEST_F(LoaderTest, ChangedDiskGoesBackAfterTheQuietTime) {
    settings.disk_write_back = 1;
    settings_take_effect();
    fs::create_directories(home.file("sub"));
    const std::string path = home.file("sub/play.dsk");
    write_bytes(path, disk_of(2));
    ASSERT_EQ(load_disk_file(path.c_str(), 'A', false), 0);
    const std::string before = read_file(path);

    disk_sector_data(drive_a, 1, 0, 0)[0] ^= 0xFF;
    ++disk_writes[0];
    disk_writeback_frame(); // the write is seen
    for (int frame = 1; frame < DISK_WRITEBACK_QUIET_FRAMES; ++frame)
        disk_writeback_frame();
    EXPECT_EQ(read_file(path), before);
    disk_writeback_frame();
    const std::string after = read_file(path);
    EXPECT_NE(after, before);
    EXPECT_FALSE(disk_writeback_pending(0));

    // The folder gone: the write-back fails, the change stays, another disk is refused.
    disk_sector_data(drive_a, 1, 0, 0)[1] ^= 0xFF;
    ++disk_writes[0];
    fs::remove_all(home.file("sub"));
    EXPECT_FALSE(disk_writeback_flush_all());
    EXPECT_TRUE(disk_writeback_pending(0));
    const std::string other = home.file("other.dsk");
    write_bytes(other, disk_of(3));
    EXPECT_EQ(load_disk_file(other.c_str(), 'A', false), RESULT_CANT_WRITE_DISK);
    EXPECT_EQ(drive_a.tracks, 2u);
    EXPECT_TRUE(disk_writeback_failed(0));
    fs::create_directories(home.file("sub"));
    EXPECT_EQ(load_disk_file(other.c_str(), 'A', false), 0);
    EXPECT_NE(read_file(path), after);
    EXPECT_EQ(drive_a.tracks, 3u);
    EXPECT_FALSE(disk_writeback_failed(0));
}

} // namespace
