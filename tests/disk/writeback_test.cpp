// SPDX-License-Identifier: GPL-2.0-or-later
// The disks' write-back as a user meets it: the file behind a link, long names, read-only
// images as write-protected disks, the lock of a second copy, a file changed by another
// program, a disk out of a zip beside files of the same name, a full file system at exit, and
// a save killed at any step.
#include "disk_fixtures.h"
#include "support.h"

#include "app/startup.h"
#include "core/disk_writeback.h"
#include "media/disk.h"
#include "media/fdc.h"
#include "media/safe_file.h"
#include "media/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

std::string disk_of(int tracks) {
    std::vector<TrackSpec> list;
    for (int t = 0; t < tracks; ++t)
        list.push_back(nine_sectors(uint8_t(t)));
    return extended_image(tracks, 1, list);
}

// The first byte of track 1's first sector in an image file, as the reader finds it; -1 when
// the file does not read as an image.
int first_byte(const std::string &path) {
    auto image = std::make_unique<DiskImage>();
    if (dsk_parse(path.c_str(), image->drive, image->buffers) != RESULT_OK) return -1;
    const uint8_t *data = image->buffers.data[1][0];
    return data ? data[image->drive.track[1][0].sector[0].offset] : -1;
}

// Every hidden file of a folder (the temporaries are hidden).
std::vector<std::string> hidden_in(const std::string &dir) {
    std::vector<std::string> found;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().filename().string()[0] == '.') found.push_back(e.path().string());
    return found;
}

int mode_of(const std::string &path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return int(st.st_mode & 07777);
}

struct WritebackTest : ::testing::Test {
    TempDir dir;

    void SetUp() override {
        config_set_defaults();
        machine_config.disk_write_back = true;
        safe_file_seam = SafeFileSeam{};
        fdc_reset();
    }
    void TearDown() override {
        safe_file_seam = SafeFileSeam{};
        for (int unit = 0; unit < 2; ++unit) {
            disk_writeback_insert(unit, "", false);
            dsk_release(unit ? drive_b : drive_a);
        }
    }
    // A disk read from image into the drive, its changes going back as the core sets it up.
    void insert(int unit, const std::string &image, const std::string &origin,
                bool from_zip = false) {
        ASSERT_EQ(dsk_load(image.c_str(), unit ? drive_b : drive_a), RESULT_OK);
        disk_writeback_insert(unit, origin.c_str(), from_zip);
    }
    void insert(int unit, const std::string &path) { insert(unit, path, path); }
    // What the CPC writes: track 1's first byte becomes value.
    static void change(int unit, uint8_t value) {
        disk_sector_data(unit ? drive_b : drive_a, 1, 0, 0)[0] = value;
        ++disk_writes[unit];
    }
    std::string image(const std::string &name) {
        const std::string path = dir.file(name);
        write_bytes(path, disk_of(2));
        return path;
    }
};

// A link to the image: the changes go to the file it leads to, and the link stays a link. A
// name of 251 bytes, whose temporary must still fit a file name, writes back as well.
TEST_F(WritebackTest, TheFileBehindALinkAndALongNameAreWritten) {
    fs::create_directories(dir.file("real"));
    const std::string real = image("real/disk.dsk");
    const std::string link = dir.file("link.dsk");
    fs::create_symlink("real/disk.dsk", link);
    const std::string long_name = image(std::string(247, 'n') + ".dsk");
    const struct { std::string path, written; } cases[] = {{link, real}, {long_name, long_name}};
    for (const auto &c : cases) {
        insert(0, c.path);
        change(0, 0x5A);
        EXPECT_TRUE(disk_writeback_flush(0)) << c.path;
        EXPECT_EQ(first_byte(c.written), 0x5A) << c.path;
        EXPECT_TRUE(hidden_in(dir.path).empty());
        EXPECT_TRUE(hidden_in(dir.file("real")).empty());
    }
    EXPECT_TRUE(fs::is_symlink(link));
}

// A read-only image is a write-protected disk: the drive says so, a write and a format end
// with Not Writable, the file stays as it was and keeps its mode. A writable one keeps its
// mode through the write-back.
TEST_F(WritebackTest, AReadOnlyImageIsAWriteProtectedDisk) {
    const std::string locked = image("locked.dsk");
    chmod(locked.c_str(), 0444);
    const std::string before = read_file(locked);
    insert(0, locked);
    EXPECT_STRNE(disk_writeback_protected(0), "");
    fdc_motor(1);
    const auto results = [] {
        Bytes r;
        while (fdc.phase == FDC_PHASE_RESULT)
            r.push_back(fdc_read_data());
        return r;
    };
    for (uint8_t b : {0x04, 0x00})
        fdc_write_data(b);
    EXPECT_EQ(results(), Bytes{0x70}); // write-protected, ready, track 0
    for (uint8_t b : {0x45, 0x00, 0x00, 0x00, 0xC1, 0x02, 0xC1, 0x2A, 0xFF})
        fdc_write_data(b);
    EXPECT_EQ(results(), (Bytes{0x40, 0x02, 0x00, 0x00, 0x00, 0xC1, 0x02}));
    for (uint8_t b : {0x4D, 0x00, 0x02, 0x09, 0x52, 0xE5})
        fdc_write_data(b);
    const Bytes format = results();
    ASSERT_EQ(format.size(), 7u);
    EXPECT_EQ(format[0], 0x40);
    EXPECT_EQ(format[1], 0x02);
    EXPECT_FALSE(disk_writeback_pending(0));

    // Changes made while the write-back was off do not go over it either.
    machine_config.disk_write_back = false;
    change(0, 0x11);
    machine_config.disk_write_back = true;
    EXPECT_FALSE(disk_writeback_flush(0));
    EXPECT_EQ(read_file(locked), before);
    EXPECT_EQ(mode_of(locked), 0444);

    const std::string shared = image("shared.dsk");
    chmod(shared.c_str(), 0640);
    insert(1, shared);
    EXPECT_STREQ(disk_writeback_protected(1), "");
    change(1, 0x22);
    EXPECT_TRUE(disk_writeback_flush(1));
    EXPECT_EQ(first_byte(shared), 0x22);
    EXPECT_EQ(mode_of(shared), 0640);
}

// One image, two users: a second copy of the program (here a child process holding the
// image) or the other drive finds it locked and gets it write-protected; once the first lets
// go it is writable again. Two saves of one file at once never share a temporary.
TEST_F(WritebackTest, ASecondUserOfTheImageGetsItWriteProtected) {
    const std::string path = image("both.dsk");
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        insert(0, path);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    testing::internal::CaptureStderr();
    insert(0, path);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string(disk_writeback_protected(0)).find("in use"), std::string::npos);
    EXPECT_NE(err.find("write-protected"), std::string::npos) << err;
    (void)!write(done[1], &c, 1);
    int status = 0;
    waitpid(child, &status, 0);
    insert(0, path);
    EXPECT_STREQ(disk_writeback_protected(0), "");
    testing::internal::CaptureStderr();
    insert(1, path);
    testing::internal::GetCapturedStderr();
    EXPECT_STRNE(disk_writeback_protected(1), "");
    for (int fd : {ready[0], ready[1], done[0], done[1]})
        close(fd);

    const std::string file = dir.file("settings.set");
    char first[SAFE_TEMP_SIZE], second[SAFE_TEMP_SIZE];
    ASSERT_TRUE(safe_begin(file.c_str(), first));
    write_file(first, "first, whole");
    ASSERT_TRUE(safe_begin(file.c_str(), second));
    EXPECT_STRNE(first, second);
    write_file(second, "second, whole");
    EXPECT_EQ(read_file(first), "first, whole");
    EXPECT_TRUE(safe_finish(first, file.c_str(), true));
    EXPECT_TRUE(safe_finish(second, file.c_str(), true));
    EXPECT_EQ(read_file(file), "second, whole");
}

// The image replaced by another program while the disk is in: it is left alone and the
// changes go to a new file beside it, which is said; they go on going there.
TEST_F(WritebackTest, AnImageChangedOnDiskIsNotOverwritten) {
    const std::string path = image("game.dsk");
    insert(0, path);
    const std::string theirs = dir.file("theirs.dsk");
    write_bytes(theirs, disk_of(3));
    fs::rename(theirs, path);
    const std::string replaced = read_file(path);
    change(0, 0x33);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(disk_writeback_flush(0));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_file(path), replaced);
    const std::string beside = dir.file("game (2).dsk");
    EXPECT_STREQ(disk_writeback_target(0), beside.c_str());
    EXPECT_EQ(first_byte(beside), 0x33);
    EXPECT_NE(err.find("changed by another program"), std::string::npos) << err;
    EXPECT_NE(err.find(beside), std::string::npos) << err;
    change(0, 0x34);
    EXPECT_TRUE(disk_writeback_flush(0));
    EXPECT_EQ(first_byte(beside), 0x34);
    EXPECT_FALSE(fs::exists(dir.file("game (3).dsk")));
}

// A disk out of game.zip goes to a .dsk of the archive's name that nothing stands at: an
// unrelated game.dsk stays, and so does a game (2).dsk made after the disk went in.
TEST_F(WritebackTest, ADiskFromAZipNeverReplacesAFile) {
    const std::string zip = dir.file("game.zip");
    write_bytes(zip, "an archive");
    const std::string unrelated = dir.file("game.dsk");
    write_bytes(unrelated, "the user's own");
    insert(0, image("source.dsk"), zip, true);
    EXPECT_STREQ(disk_writeback_target(0), dir.file("game (2).dsk").c_str());
    write_bytes(dir.file("game (2).dsk"), "another copy's");
    change(0, 0x44);
    EXPECT_TRUE(disk_writeback_flush(0));
    EXPECT_EQ(read_file(unrelated), "the user's own");
    EXPECT_EQ(read_file(dir.file("game (2).dsk")), "another copy's");
    EXPECT_EQ(first_byte(dir.file("game (3).dsk")), 0x44);
    EXPECT_EQ(read_file(zip), "an archive");
}

// A full file system at exit: the write-back fails, the changes go to a recovery file in the
// home, stderr says where, and the program (through its exit handler) ends with a status
// that says it failed.
TEST_F(WritebackTest, AFailedWriteBackAtExitKeepsTheChangesAndFails) {
    fs::create_directories(dir.file("card"));
    const std::string path = image("card/full.dsk");
    const std::string before = read_file(path);
    static std::string full_folder;
    full_folder = dir.file("card");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::snprintf(paths.home_dir, sizeof paths.home_dir, "%s", dir.path.c_str());
        safe_file_seam.at = [](const char *, const char *target) {
            return std::strncmp(target, full_folder.c_str(), full_folder.size()) == 0 ? ENOSPC : 0;
        };
        insert(0, path);
        change(0, 0x55);
        freopen(dir.file("stderr.txt").c_str(), "w", stderr);
        startup_register_exit_handler();
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EXIT_WRITEBACK_FAILED);
    EXPECT_EQ(read_file(path), before);
    std::vector<std::string> kept;
    for (const auto &e : fs::directory_iterator(dir.file("recover")))
        kept.push_back(e.path().string());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].rfind(dir.file("recover/full-"), 0), 0u) << kept[0];
    EXPECT_EQ(first_byte(kept[0]), 0x55);
    const std::string err = read_file(dir.file("stderr.txt"));
    EXPECT_NE(err.find("kept in " + kept[0]), std::string::npos) << err;
    EXPECT_EQ(err.find("kept in memory"), std::string::npos) << err;
    EXPECT_TRUE(hidden_in(dir.file("card")).empty());
}

// A write-back killed at every step it takes: after the next start cleans the folder, no
// temporary is left and the image is the old one or the new one, whole.
TEST_F(WritebackTest, AWriteBackKilledAtAnyStepLeavesTheOldOrTheNewImage) {
    const std::string path = image("killed.dsk");
    static int steps_left;
    bool finished = false;
    for (int step = 1; step <= 20 && !finished; ++step) {
        write_bytes(path, disk_of(2));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            steps_left = step;
            safe_file_seam.at = [](const char *, const char *) {
                if (--steps_left == 0) raise(SIGKILL);
                return 0;
            };
            insert(0, path);
            change(0, 0x66);
            _exit(disk_writeback_flush(0) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        finished = WIFEXITED(status);
        EXPECT_TRUE(finished ? WEXITSTATUS(status) == 0 : WTERMSIG(status) == SIGKILL);
        safe_note_start();
        insert(1, path); // the next start's first look at the folder
        disk_writeback_insert(1, "", false);
        EXPECT_TRUE(hidden_in(dir.path).empty()) << "killed at step " << step;
        const int byte = first_byte(path);
        EXPECT_TRUE(byte == 0xE5 || byte == 0x66) << "killed at step " << step << ": " << byte;
        if (finished) {
            EXPECT_EQ(byte, 0x66);
        }
    }
    EXPECT_TRUE(finished);
}

// The start's look at a folder: only the program's own temporaries whose writer is gone go
// (the old single name and the new unique ones); the user's files, hidden or not, and a save
// in progress stay. A link that goes round is refused. The seeds of fuzz_leftovers are the
// same folders written as its input.
TEST_F(WritebackTest, TheStartRemovesOnlyTheLeftoversOfItsOwnSaves) {
    const std::string dead = dir.file(".game.dsk.handcpc.tmp");
    const std::string dead_new = dir.file(".game.dsk.Ab3dE9.handcpc.tmp");
    const std::vector<std::string> users = {dir.file(".profile"), dir.file("x.handcpc.tmp"),
                                            dir.file(".handcpc.tmp")};
    for (const std::string &path : users)
        write_file(path, "the user's");
    write_file(dead, "half");
    write_file(dead_new, "half");
    // The single name of earlier versions, which took no lock, goes when it is older than the
    // start: here an hour.
    fs::last_write_time(dead, fs::last_write_time(dead) - std::chrono::hours(1));
    char busy[SAFE_TEMP_SIZE];
    ASSERT_TRUE(safe_begin(dir.file("busy.dsk").c_str(), busy));
    safe_note_start();
    safe_clean_leftovers(dir.path.c_str());
    EXPECT_FALSE(fs::exists(dead));
    EXPECT_FALSE(fs::exists(dead_new));
    EXPECT_TRUE(fs::exists(busy));
    for (const std::string &path : users)
        EXPECT_TRUE(fs::exists(path)) << path;
    EXPECT_TRUE(safe_finish(busy, dir.file("busy.dsk").c_str(), true));

    char out[SAFE_TEMP_SIZE];
    ASSERT_TRUE(safe_temp_target(".game.dsk.Ab3dE9.handcpc.tmp", out, sizeof out));
    EXPECT_STREQ(out, "game.dsk");
    EXPECT_FALSE(safe_temp_target("game.dsk", out, sizeof out));
    fs::create_symlink("b", dir.file("a"));
    fs::create_symlink("a", dir.file("b"));
    EXPECT_FALSE(safe_real_path(dir.file("a").c_str(), out, sizeof out));
    char temp[SAFE_TEMP_SIZE];
    EXPECT_FALSE(safe_begin(dir.file("a").c_str(), temp));

    const std::string seeds = fuzz_corpus_dir("leftovers");
    write_file(seeds + "/folder", ".game.dsk.handcpc.tmp\n.profile\nsav_x_0.snz\n"
                                  ".sav_x_0.png.Ab3dE9.handcpc.tmp=\nlink>sav_x_0.snz\n"
                                  "a>b\nb>a\ngame.dsk\ngame (2).dsk\n");
}

} // namespace
