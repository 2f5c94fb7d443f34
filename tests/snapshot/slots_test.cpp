// SPDX-License-Identifier: GPL-2.0-or-later
// Save slots, the game name, and loading snapshots by file kind (also out of zip archives)
// with the per-game files that follow.
#include "media/cheat.h"
#include "media_fixture.h"
#include "frontend/play/save_slots.h"

#include <filesystem>

#include "media/disk.h"
#include "frontend/play/game_files.h"
#include "core/content.h"
#include "media/safe_file.h"

namespace {

namespace fs = std::filesystem;

using SlotTest = MediaTest;

// Builds a flat 64 KB snapshot for a 6128 that differs from an empty machine in two places a test
// can check: the program counter and the byte 0x42 at address 0x4000. The counter is stored low
// byte first, so 0x4567 becomes 0x67 at 0x23 and 0x45 at 0x24.
std::string small_snapshot(uint16_t pc) {
    std::string s(256 + 64 * 1024, '\0');
    std::memcpy(s.data(), "MV - SNA", 8);
    s[0x10] = 3;
    // The dump size in KB, low byte first; the high byte at 0x6C stays 0. It has to match the 64
    // KB that follow the header.
    s[0x6B] = 64;
    s[0x6D] = 2;
    s[0x23] = char(pc & 0xFF);
    s[0x24] = char(pc >> 8);
    s[256 + 0x4000] = 0x42;
    return s;
}

// Nothing but the finished files may remain in a directory after a write.
bool no_temporary_files(const std::string &dir) {
    for (const auto &e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        const std::string ext = e.path().extension().string();
        if (ext != ".snz" && ext != ".png" && ext != ".sna") {
            // The failure recorded here names the file, and the false result lets the caller's
            // EXPECT_TRUE show which write left it.
            ADD_FAILURE() << "left behind: " << name;
            return false;
        }
    }
    return true;
}

// A slot file's name gives back its game: sav_ in either case and the final _digit come off, so
// sav_a_b_5 is a_b. Without the digit, as in sav_x, the name stays whole, and sav_a_b_9 is kept
// too. When nothing is left, as with sav__2, the name is default.
TEST_F(SlotTest, GameNameFromPaths) {
    struct Case {
        const char *path;
        const char *name;
    } cases[] = {
        {"./snap/sav_mygame_3", "mygame"},
        {"./disk/sav_x", "sav_x"},
        {"./disk/sav_a_b_9", "sav_a_b_9"},
        {"", "default"},
        {"SAV_Game_0", "Game"},
        {"/a/b/sav_a_b_5", "a_b"},
        {"./disk/", "default"},
        {"sav__2", "default"},
        {"./disk/Batman", "Batman"},
    };
    for (const Case &c : cases) {
        set_game_name(c.path);
        EXPECT_STREQ(game_name, c.name) << c.path;
    }
    // The name is kept to 255 characters.
    set_game_name(std::string(400, 'g').c_str());
    EXPECT_EQ(std::strlen(game_name), 255u);
}

TEST_F(SlotTest, SaveLoadAndDeleteASlot) {
    // The name comes first because the slot's file names are built from it: mygame and slot 2 give
    // sav_mygame_2.
    set_game_name("./disk/mygame");
    back_pixels[0] = 0xF800;
    ram_buffer[0x4000] = 0x99;
    z80.PC.w = 0x1234;
    ASSERT_EQ(snapshot_save(2), RESULT_OK);
    EXPECT_TRUE(fs::exists(path("save/sav_mygame_2.snz")));
    EXPECT_TRUE(fs::exists(path("save/sav_mygame_2.png")));
    EXPECT_TRUE(save_slots[2].used);
    EXPECT_TRUE(save_slots[2].has_thumbnail);
    EXPECT_EQ(thumbs[2].pixels[0], 0xF800);
    EXPECT_FALSE(save_slots[1].used);
    EXPECT_TRUE(no_temporary_files(path("save")));

    // A new scan for the same game, from one of its slot files, finds it.
    std::memset(thumb_pixels.data(), 0, thumb_pixels.size() * 2);
    // The picture memory has just been cleared, so a thumbnail found now was read from the PNG.
    // Slot 4 need not exist; only the game name is taken from the path.
    set_game_name("./save/sav_mygame_4");
    EXPECT_STREQ(game_name, "mygame");
    EXPECT_TRUE(save_slots[2].used);
    EXPECT_TRUE(save_slots[2].has_thumbnail);
    // After the trip through the PNG only the top five bits are compared; the lower eleven may
    // differ.
    EXPECT_EQ(thumbs[2].pixels[0] & 0xF800, 0xF800);
    EXPECT_FALSE(save_slots[0].used);

    // The reset wipes the registers and the RAM, so the values checked below can only come from
    // the slot file.
    machine_reset();
    ASSERT_EQ(slot_load(2), RESULT_OK);
    EXPECT_EQ(z80.PC.w, 0x1234);
    EXPECT_EQ(ram_buffer[0x4000], 0x99);
    EXPECT_EQ(slot_load(3), RESULT_CANT_OPEN);

    ASSERT_EQ(slot_delete(2), RESULT_OK);
    EXPECT_FALSE(fs::exists(path("save/sav_mygame_2.snz")));
    EXPECT_FALSE(fs::exists(path("save/sav_mygame_2.png")));
    EXPECT_FALSE(save_slots[2].used);
    EXPECT_FALSE(save_slots[2].has_thumbnail);
}

TEST_F(SlotTest, DeletingAMissingSlotFailsAndChangesNothing) {
    set_game_name("mygame");
    // The record is set by hand with no file behind it, so the delete fails on the disk. A failed
    // delete must leave the record as it was.
    save_slots[1].used = 1; // what the records say, whatever the disk holds
    save_slots[1].has_thumbnail = 1;
    EXPECT_NE(slot_delete(1), RESULT_OK);
    EXPECT_TRUE(save_slots[1].used);
    EXPECT_TRUE(save_slots[1].has_thumbnail);
}

// Slots run from 0 to 4, one for each of the five thumbnails. A number outside that range,
// negative ones included, must be turned away before it is used as an index.
TEST_F(SlotTest, SlotNumbersAboveFourAreRefused) {
    EXPECT_EQ(snapshot_save(5), RESULT_FAILED);
    EXPECT_EQ(slot_load(5), RESULT_FAILED);
    EXPECT_EQ(slot_delete(5), RESULT_FAILED);
    EXPECT_EQ(snapshot_save(-1), RESULT_FAILED);
}

TEST_F(SlotTest, SaveReplacesTheOldSlotFileWhole) {
    set_game_name("mygame");
    z80.PC.w = 0x1111;
    ASSERT_EQ(snapshot_save(0), RESULT_OK);
    // The second save goes to the same file names, so the load below must find 0x2222 and not the
    // 0x1111 of the first.
    z80.PC.w = 0x2222;
    ASSERT_EQ(snapshot_save(0), RESULT_OK);
    ASSERT_EQ(slot_load(0), RESULT_OK);
    EXPECT_EQ(z80.PC.w, 0x2222);
    EXPECT_TRUE(no_temporary_files(path("save")));

    // A write that fails keeps what was there.
    write_file(path("keep.set"), "old");
    char temp[SAFE_TEMP_SIZE];
    // safe_begin fills temp with the name to write to; the target itself is not touched until
    // safe_finish.
    ASSERT_TRUE(safe_begin(path("keep.set").c_str(), temp));
    write_file(temp, "half");
    // The false argument reports that the writing failed: the temporary file is removed, the
    // target keeps its old contents, and the result is false.
    EXPECT_FALSE(safe_finish(temp, path("keep.set").c_str(), false));
    EXPECT_EQ(read_file(path("keep.set")), "old");
    EXPECT_FALSE(fs::exists(temp));
}

TEST_F(SlotTest, OverlongGameNameFailsCleanly) {
    // 250 characters fit in the game name, but sav_ and _0.snz bring the file name to 260, over
    // the usual limit of 255 bytes for one name.
    set_game_name(std::string(250, 'n').c_str());
    EXPECT_FALSE(save_slots[0].used);
    EXPECT_EQ(snapshot_save(0), RESULT_CANT_WRITE_SNAPSHOT);
    EXPECT_NE(slot_load(0), RESULT_OK);
    EXPECT_NE(slot_delete(0), RESULT_OK);
    // The failed save may leave neither a snapshot, a picture nor a temporary file.
    EXPECT_TRUE(fs::is_empty(path("save")));
}

TEST_F(SlotTest, CommentFileAndEmptyDrive) {
    write_file(path("txt/mygame.txt"), "notes\r\n");
    set_game_name("./disk/mygame");
    EXPECT_TRUE(comment_exists);
    // Zero tracks means that drive A is empty, the condition under which the rescan drops the
    // game's name. The comment file is then looked up for default, which has none.
    ASSERT_EQ(drive_a.tracks, 0u);
    rescan_if_no_disk();
    EXPECT_STREQ(game_name, "default");
    EXPECT_FALSE(comment_exists);
}

TEST_F(SlotTest, PickedSnapshotNamesTheGameAndLoadsItsFiles) {
    write_file(path("snap/Batman.sna"), small_snapshot(0x4567));
    // Cheat addresses are hexadecimal without a prefix, so 4000 here is 0x4000 in the table.
    write_file(path("cht/Batman.cht"), "1,4000,7,lives\n");
    write_file(path("set/Batman.set"), "cpc_view_fps=1\n");
    write_file(path("joy/Batman.joy"), "cpc_auto_fire_period=3\n");
    cheat_table[5].status = 1; // the previous game's cheats go

    // One call does it all: it loads the snapshot, names the game after the file, and reads the
    // cheat, settings and joystick files of that name.
    EXPECT_EQ(load_picked_file(PURPOSE_SNAPSHOT, 'A', path("snap/Batman.sna").c_str()), 1);
    EXPECT_STREQ(game_name, "Batman");
    EXPECT_EQ(z80.PC.w, 0x4567);
    EXPECT_EQ(cheat_table[0].address, 0x4000);
    // The new cheat file replaces the table instead of being merged into it, so entry 5 is empty
    // again.
    EXPECT_EQ(cheat_table[5].status, 0);
    EXPECT_EQ(settings.cpc_view_fps, 1);
    EXPECT_EQ(cpc_auto_fire_period, 3);
}

// The result is 0 when no file was picked, -1 when a load was tried and failed, and 1 otherwise,
// which includes a file that is nothing to load.
TEST_F(SlotTest, PickedFilesThatLoadNothingOrFail) {
    EXPECT_EQ(load_picked_file(PURPOSE_DISK, 'A', nullptr), 0);
    EXPECT_EQ(load_picked_file(PURPOSE_SNAPSHOT, 'A', path("snap/none.sna").c_str()), -1);
    write_file(path("readme.txt"), "hello");
    // The extension decides whether a load is tried: a .txt is passed over with 1, while the
    // broken .sna below is opened and gives -1.
    EXPECT_EQ(load_picked_file(PURPOSE_SNAPSHOT, 'A', path("readme.txt").c_str()), 1);
    write_file(path("snap/broken.sna"), "not a snapshot");
    EXPECT_EQ(load_picked_file(PURPOSE_SNAPSHOT, 'A', path("snap/broken.sna").c_str()), -1);
    // A zip picked for the joystick menu is nothing to load.
    write_zip(path("snap/game.zip"), {{"game.sna", small_snapshot(1)}});
    EXPECT_EQ(load_picked_file(PURPOSE_JOYSTICK, 'A', path("snap/game.zip").c_str()), 1);
}

TEST_F(SlotTest, SnapshotOutOfAZip) {
    write_zip(path("snap/Pack.zip"),
              {{"readme.txt", "x"}, {"inner/Game.SNA", small_snapshot(0x3210)}});
    set_game_name("before");
    // The entry is found although it lies in a folder and has an upper-case extension. The game is
    // named after the archive, Pack, and not after the entry, Game.
    EXPECT_EQ(load_picked_file(PURPOSE_SNAPSHOT, 'A', path("snap/Pack.zip").c_str()), 1);
    EXPECT_EQ(z80.PC.w, 0x3210);
    EXPECT_EQ(ram_buffer[0x4000], 0x42);
    EXPECT_STREQ(game_name, "Pack");

    // No snapshot inside: nothing changes, not even the game name.
    write_zip(path("snap/Docs.zip"), {{"readme.txt", "x"}});
    set_game_name("before");
    // The name may change only once a snapshot has been found, or the per-game files of the
    // running game would no longer match it.
    EXPECT_EQ(load_snapshot_file(path("snap/Docs.zip").c_str(), true), RESULT_FAILED);
    EXPECT_STREQ(game_name, "before");

    // An entry too short for its header.
    write_zip(path("snap/Short.zip"), {{"a.sna", "MV - SNA"}});
    // The entry has the right magic but only 8 of the 256 header bytes, so it is refused as no
    // snapshot.
    EXPECT_EQ(load_snapshot_file(path("snap/Short.zip").c_str(), true), RESULT_NOT_SNAPSHOT);
}

} // namespace
