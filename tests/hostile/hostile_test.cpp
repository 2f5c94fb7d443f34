// SPDX-License-Identifier: GPL-2.0-or-later
// Files made to hurt the readers, and a save cut short: archives and pictures that unpack to
// far more than their size, named pipes in place of files, over-long text lines, archives
// whose entries invite the wrong choice, cut-off ROMs and leftovers of a killed save. Each
// must be refused (or read) in bounded memory, never waited on, and never read as something
// it is not.
#include "snapshot/media_fixture.h"

#include "hostile_files.h"

#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "frontend/play/joy_file.h"
#include "frontend/play/kbd_file.h"
#include "frontend/ui/png_rgb.h"
#include "frontend/input/input.h"
#include "media/cheat.h"
#include "media/disk.h"
#include "media/disk_loader.h"
#include "media/explorer.h"
#include "media/loader.h"
#include "media/safe_file.h"
#include "media/settings.h"
#include "media/zip.h"

namespace {

namespace fs = std::filesystem;

long status_kb(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// How far the process's peak resident memory rose above where it stood while `load` ran, in
// KB; -1 where the kernel cannot reset the peak.
long peak_growth_kb(const std::function<void()> &load) {
    {
        std::ofstream reset("/proc/self/clear_refs");
        reset << "5";
        reset.flush();
        if (!reset) return -1;
    }
    const long before = status_kb("VmRSS");
    load();
    const long peak = status_kb("VmHWM");
    return before < 0 || peak < 0 ? -1 : peak - before;
}

constexpr long BOUNDED_KB = 6 * 1024;

// A zip archive of one entry: `start`, then `fill` bytes up to `size`, written piece by piece
// so that the test itself never holds the entry (which would hide what the reader holds).
void write_zip_entry(const std::string &path, const char *name, const std::string &start,
                     size_t size, char fill) {
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    ASSERT_EQ(zipOpenNewFileInZip(zf, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                  Z_BEST_COMPRESSION),
              ZIP_OK);
    zipWriteInFileInZip(zf, start.data(), unsigned(start.size()));
    const std::string piece(64 * 1024, fill);
    for (size_t left = size - start.size(); left > 0;) {
        const size_t n = left < piece.size() ? left : piece.size();
        ASSERT_EQ(zipWriteInFileInZip(zf, piece.data(), unsigned(n)), ZIP_OK);
        left -= n;
    }
    zipCloseFileInZip(zf);
    zipClose(zf, nullptr);
}

using Hostile = MediaTest;

TEST_F(Hostile, ZipEntriesThatUnpackPastTheirKindAreRefusedInBoundedMemory) {
    write_zip_entry(path("disk.zip"), "game.dsk", "", 16 << 20, '\0');
    write_zip_entry(path("snap.zip"), "game.sna", "MV - SNA", 16 << 20, '\0');
    // No larger than a disk image can be, so it is taken, but streamed to the temporary file
    // and refused by the image reader: it is never held in memory.
    write_zip_entry(path("junk.zip"), "game.dsk", "", DISK_LARGEST_FILE, 'x');
    ASSERT_LT(fs::file_size(path("disk.zip")), 64u * 1024);

    struct Case {
        const char *what;
        std::function<int()> load;
        int code;
    } cases[] = {
        {"junk disk", [&] { return load_disk_media(path("junk.zip").c_str(), 'A', true); }, 21},
        {"disk bomb", [&] { return load_disk_media(path("disk.zip").c_str(), 'A', true); }, 1},
        {"snapshot bomb", [&] { return load_snapshot_media(path("snap.zip").c_str(), true); }, 1},
    };
    testing::internal::CaptureStderr();
    for (const Case &c : cases) {
        int code = -1;
        const long growth = peak_growth_kb([&] { code = c.load(); });
        EXPECT_EQ(code, c.code) << c.what;
        if (growth >= 0) {
            EXPECT_LT(growth, BOUNDED_KB) << c.what;
        }
        EXPECT_FALSE(fs::exists(path("unzip.tmp"))) << c.what;
    }
    EXPECT_EQ(ram_buffer_size, 128u * 1024);
    // The refusals name the archive and its entry, and say why.
    const std::string err = testing::internal::GetCapturedStderr();
    for (const std::string &told : {"game.dsk in " + path("disk.zip") + " unpacks to more than",
                                    "game.sna in " + path("snap.zip") + " unpacks to more than"})
        EXPECT_NE(err.find(told), std::string::npos) << told << "\n" << err;
    EXPECT_EQ(err.find("unzip.tmp"), std::string::npos) << err;
}

TEST_F(Hostile, PicturesLargerThanTheirPlaceAreRefusedBeforeDecoding) {
    const std::string bomb = png_bomb(4096);
    ASSERT_LT(bomb.size(), 16u * 1024);
    write_file(path("save/sav_default_0.png"), bomb);
    write_file(path("splash.png"), bomb);
    const long growth = peak_growth_kb([&] {
        EXPECT_FALSE(
            png_load_into_surface(slot_thumbnail[0], path("save/sav_default_0.png").c_str()));
        EXPECT_EQ(ui_load_image(path("splash.png").c_str()), nullptr);
        uint8_t *rgb = nullptr;
        int w = 0, h = 0;
        EXPECT_FALSE(png_read_rgb(path("splash.png").c_str(), &rgb, &w, &h));
        std::free(rgb);
    });
    if (growth >= 0) {
        EXPECT_LT(growth, BOUNDED_KB);
    }

    // One that fits is read as before.
    write_file(path("fits.png"), png_bomb(80));
    EXPECT_TRUE(png_load_into_surface(slot_thumbnail[0], path("fits.png").c_str()));
    write_file(path("wide.png"), png_bomb(104) /* 104x104: one line too many for 80 */);
    EXPECT_FALSE(png_load_into_surface(slot_thumbnail[0], path("wide.png").c_str()));
}

TEST_F(Hostile, NamedPipesAreRefusedWithoutWaiting) {
    // A writer holds each pipe open with bytes waiting: a reader that takes the pipe for a
    // file reads them as its header instead of refusing it, or waits for more. Should one
    // wait, the alarm ends the test instead of leaving it hanging.
    alarm(60);
    std::vector<int> writers;
    auto pipe_at = [&](const std::string &name) {
        const std::string p = path(name);
        EXPECT_EQ(mkfifo(p.c_str(), 0600), 0);
        int fd = open(p.c_str(), O_RDWR | O_NONBLOCK);
        EXPECT_GE(fd, 0);
        const std::string junk(300, 'j');
        EXPECT_EQ(write(fd, junk.data(), junk.size()), ssize_t(junk.size()));
        writers.push_back(fd);
        return p;
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(dsk_load(pipe_at("pipe.dsk").c_str(), drive_a), RESULT_CANT_OPEN);
    EXPECT_EQ(dsk_load(pipe_at("pipe.dsz").c_str(), drive_a), RESULT_CANT_OPEN);
    EXPECT_EQ(snapshot_load(pipe_at("pipe.sna").c_str()), RESULT_CANT_OPEN);
    EXPECT_EQ(load_disk_media(pipe_at("pipe.zip").c_str(), 'A', true), RESULT_FAILED);
    EXPECT_FALSE(png_load_into_surface(slot_thumbnail[0], pipe_at("pipe.png").c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("pipe.dsk is not a regular file"), std::string::npos) << err;
    EXPECT_NE(err.find("pipe.sna is not a regular file"), std::string::npos) << err;
    for (int fd : writers)
        close(fd);
    alarm(0);
}

TEST_F(Hostile, OverLongLinesAreSkippedToTheirEnd) {
    // Each file's first line is 8 + 503 + the tail characters long: the tail would be read as
    // a line of its own if the reader took the line in pieces.
    auto long_line = [](const std::string &tail) {
        return "comment=" + std::string(503, 'a') + tail + "\n";
    };
    write_file(path("long.set"), long_line("ram_size=576"));
    write_file(path("long.cht"), long_line("1,a000,ff,sneaked in") + "2,4000,1,kept\n");
    write_file(path("long.kbd"), long_line("UP=5"));
    write_file(path("long.joy"), long_line("cpc_auto_fire_period=3"));
    ASSERT_EQ(settings_load(path("long.set").c_str()), 0);
    EXPECT_EQ(settings.ram_size, 128);
    ASSERT_EQ(cheat_load(path("long.cht").c_str()), 0);
    EXPECT_EQ(cheat_table[0].status, 2);
    EXPECT_STREQ(cheat_table[0].name, "kept");
    const int up_before = key_map_standard[BUTTON_SLOT_UP];
    ASSERT_EQ(kbd_file_read(path("long.kbd").c_str()), 0);
    EXPECT_EQ(key_map_standard[BUTTON_SLOT_UP], up_before);
    cpc_auto_fire_period = 10;
    ASSERT_EQ(joy_file_read(path("long.joy").c_str()), 0);
    EXPECT_EQ(cpc_auto_fire_period, 10);
    write_file(path("run.txt"), "GAME=" + std::string(506, 'a') + "SNEAKED=RUN\"X\n");
    ASSERT_EQ(run_table_load(path("run.txt").c_str()), 0);
    EXPECT_EQ(run_table_find("SNEAKED"), nullptr);

    // A line that just fits the buffer (511 characters and its line feed) ends there: the
    // next line is read as it stands.
    write_file(path("fits.set"), "#" + std::string(510, 'b') + "\nram_size=256\n");
    ASSERT_EQ(settings_load(path("fits.set").c_str()), 0);
    EXPECT_EQ(settings.ram_size, 256);
}

// Files of gigabytes (sparse: a few lines, then a hole) in place of the system's text files
// and pictures: each is refused unread, with its name and size on stderr, and nothing of its
// first lines is taken.
TEST_F(Hostile, HugeTextFilesAndPicturesAreRefusedUnread) {
    auto huge = [&](const std::string &name, const std::string &start) {
        const std::string p = path(name);
        write_file(p, start);
        EXPECT_EQ(truncate(p.c_str(), 4LL << 30), 0);
        return p;
    };
    testing::internal::CaptureStderr();
    ASSERT_EQ(settings_load(huge("huge.set", "ram_size=576\n").c_str()), 0);
    EXPECT_EQ(settings.ram_size, 128);
    ASSERT_EQ(cheat_load(huge("huge.cht", "2,4000,1,kept\n").c_str()), 0);
    EXPECT_EQ(cheat_table[0].status, 0);
    EXPECT_EQ(kbd_file_read(huge("huge.kbd", "UP=5\n").c_str()), 1);
    EXPECT_EQ(joy_file_read(huge("huge.joy", "cpc_auto_fire_period=3\n").c_str()), 1);
    EXPECT_EQ(run_table_load(huge("run.txt", "GAME=|CPM\n").c_str()), 1);
    EXPECT_EQ(run_table_find("GAME"), nullptr);
    EXPECT_FALSE(png_load_into_surface(slot_thumbnail[0], huge("huge.png", png_bomb(80)).c_str()));
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char *told : {"huge.set is 4294967296 bytes, more than a settings file holds",
                             "huge.cht is 4294967296 bytes, more than a cheat file holds",
                             "huge.kbd is 4294967296 bytes, more than a keyboard file holds",
                             "huge.joy is 4294967296 bytes, more than a joystick file holds",
                             "run.txt is 4294967296 bytes, more than a run.txt holds",
                             "huge.png is 4294967296 bytes, more than a picture of 106x80 takes"})
        EXPECT_NE(err.find(told), std::string::npos) << told << "\n" << err;
}

// Every result code a loader or writer gives has its words for the messages.
TEST(ResultWords, EveryCodeSaysWhy) {
    for (int code :
         {RESULT_FAILED, RESULT_NO_MEMORY, RESULT_NO_SYSTEM_ROM, RESULT_CANT_OPEN,
          RESULT_NOT_SNAPSHOT, RESULT_EMPTY_DUMP, RESULT_UNKNOWN_MODEL, RESULT_CANT_WRITE_SNAPSHOT,
          RESULT_BAD_DISK, RESULT_BAD_SIDES, RESULT_TOO_MANY_SECTORS, RESULT_CANT_WRITE_DISK})
        EXPECT_STRNE(result_words(code), result_words(-1)) << code;
    EXPECT_STREQ(result_words(RESULT_BAD_DISK), "not a disk image");
}

TEST_F(Hostile, ZipEntriesOfTheRightExtensionComeFirst) {
    write_zip(path("disk.zip"), {{"readme_dsk.txt", "read me"}, {"game.dsk", tiny_disk()}});
    EXPECT_STREQ(zip_find_first(path("disk.zip").c_str(), "dsk"), "game.dsk");
    EXPECT_EQ(load_disk_media(path("disk.zip").c_str(), 'A', true), RESULT_OK);
    EXPECT_EQ(drive_a.tracks, 1u);

    ASSERT_EQ(snapshot_write_file(path("game.sna").c_str()), RESULT_OK);
    write_zip(path("snap.zip"),
              {{"sna_notes.txt", "notes"}, {"GAME.SNA", read_file(path("game.sna"))}});
    EXPECT_EQ(load_snapshot_media(path("snap.zip").c_str(), true), RESULT_OK);
}

TEST_F(Hostile, RomsOfTheWrongSizeOrOfZerosAreRefusedWithTheirNameAndWhy) {
    struct Case {
        const char *what;
        std::function<void()> make;
        const char *told;
    } cases[] = {
        {"empty", [&] { write_file(path("bad/cpc6128.rom"), ""); }, "is 0 bytes long"},
        {"short", [&] { write_file(path("bad/cpc6128.rom"), std::string(1000, 'x')); },
         "is 1000 bytes long"},
        {"a directory", [&] { fs::create_directories(path("bad/cpc6128.rom")); }, "is not a file"},
        {"longer", [&] { write_file(path("bad/cpc6128.rom"), std::string(40000, 'x')); },
         "is 40000 bytes long, not 32768"},
        {"of gigabytes, sparse",
         [&] {
             write_file(path("bad/cpc6128.rom"), "");
             ASSERT_EQ(truncate(path("bad/cpc6128.rom").c_str(), 4LL << 30), 0);
         },
         "is 4294967296 bytes long, not 32768"},
        {"zeros only", [&] { write_file(path("bad/cpc6128.rom"), std::string(32768, '\0')); },
         "holds only zeros"},
    };
    for (const Case &c : cases) {
        fs::remove_all(path("bad"));
        fs::create_directories(path("bad"));
        c.make();
        std::snprintf(machine_config.rom_dir, sizeof machine_config.rom_dir, "%s",
                      path("bad").c_str());
        machine_config.model = MODEL_6128;
        testing::internal::CaptureStderr();
        EXPECT_EQ(machine_init(), RESULT_NO_SYSTEM_ROM) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("cpc6128.rom"), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(err.find(c.told), std::string::npos) << c.what << ": " << err;
    }

    // An expansion ROM shorter than 16 KB is refused and its slot cleared, as a bad one is.
    std::snprintf(machine_config.rom_dir, sizeof machine_config.rom_dir, "%s", path("rom").c_str());
    write_file(path("rom/short.rom"), std::string(1, '\x01') + std::string(999, '\0'));
    std::snprintf(machine_config.rom_files[5], sizeof machine_config.rom_files[5], "short.rom");
    testing::internal::CaptureStderr();
    EXPECT_EQ(machine_init(), RESULT_OK);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rom_slots[5], nullptr);
    EXPECT_STREQ(machine_config.rom_files[5], "");
    EXPECT_NE(err.find("short.rom is 1000 bytes long"), std::string::npos) << err;
    EXPECT_NE(err.find("clearing ROM slot 5"), std::string::npos) << err;

    // So is one that is longer, or holds zeros only; and a snapshot of another model whose
    // ROM is of zeros only keeps the machine's own.
    write_file(path("rom/long.rom"), std::string(1, '\x01') + std::string(20000, '\0'));
    write_file(path("rom/zeros.rom"), std::string(16384, '\0'));
    std::snprintf(machine_config.rom_files[5], sizeof machine_config.rom_files[5], "long.rom");
    std::snprintf(machine_config.rom_files[6], sizeof machine_config.rom_files[6], "zeros.rom");
    testing::internal::CaptureStderr();
    EXPECT_EQ(machine_init(), RESULT_OK);
    write_file(path("rom/cpc464.rom"), std::string(32768, '\0'));
    EXPECT_EQ(load_system_rom(MODEL_464), RESULT_NO_SYSTEM_ROM);
    const std::string more = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rom_slots[5], nullptr);
    EXPECT_EQ(rom_slots[6], nullptr);
    EXPECT_EQ(machine_model, MODEL_6128);
    EXPECT_NE(more.find("long.rom is 20001 bytes long, longer than a 16384-byte ROM"),
              std::string::npos)
        << more;
    EXPECT_NE(more.find("zeros.rom holds only zeros, no ROM - clearing ROM slot 6"),
              std::string::npos)
        << more;
    EXPECT_NE(more.find("cpc464.rom holds only zeros"), std::string::npos) << more;
}

TEST_F(Hostile, ASaveCutShortLeavesNothingBehindTheNextOne) {
    // What a save killed before its rename leaves: the temporary file of this slot, and that
    // of another slot that is not saved again. One written to a moment ago belongs to a save
    // another running copy is making into the same directory: it is not touched.
    set_game_name("game");
    const std::string own = path("save/.sav_game_0.snz.handcpc.tmp");
    const std::string other = path("save/.sav_game_3.snz.handcpc.tmp");
    const std::string busy = path("save/.sav_game_5.snz.handcpc.tmp");
    write_file(own, "half a snapshot");
    write_file(other, "half another");
    write_file(busy, "being written");
    // (other is dated ahead, as a clock set back at start-up leaves it.)
    const auto now = fs::last_write_time(busy);
    fs::last_write_time(own, now - std::chrono::minutes(10));
    fs::last_write_time(other, now + std::chrono::hours(24));
    write_file(path("save/notes.txt"), "the user's");
    ASSERT_EQ(snapshot_save(0), RESULT_OK);
    EXPECT_TRUE(fs::exists(path("save/sav_game_0.snz")));
    EXPECT_TRUE(fs::exists(path("save/notes.txt")));
    std::vector<std::string> left;
    for (const auto &entry : fs::directory_iterator(path("save")))
        if (entry.path().filename().string()[0] == '.') left.push_back(entry.path().string());
    EXPECT_EQ(left, std::vector<std::string>{busy});
    EXPECT_EQ(slot_load(0), RESULT_OK);
}

} // namespace
