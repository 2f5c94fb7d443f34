// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpus of the disk fuzz targets into the build tree (fuzz-corpus/dsk_load,
// fuzz-corpus/disk_directory, and their gzip forms in dsz_load and dsz_directory), and checks
// that every seed is one the code under fuzzing accepts, so that the fuzzer starts from deep
// inside it.
#include "disk_fixtures.h"
#include "support.h"

#include "media/disk.h"
#include "media/explorer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string corpus(const char *target) {
    fs::path dir = fs::path(HANDCPC_BINARY_DIR) / "fuzz-corpus" / target;
    fs::create_directories(dir);
    return dir.string();
}

TEST(FuzzSeeds, WrittenAndAccepted) {
    std::vector<TrackSpec> small = {nine_sectors(0), nine_sectors(1)};
    small[0].sectors[2].st2 = 0x40;
    small[1].sectors[0].length = 100;
    TrackSpec odd;
    odd.sectors = {{.r = 1, .n = 0, .length = 0}, {.r = 2, .n = 6, .length = 300}};
    TrackSpec many;
    for (int k = 0; k < 29; ++k)
        many.sectors.push_back({.r = uint8_t(k), .n = 0});
    TrackSpec absent;
    absent.present = false;

    const std::pair<const char *, std::string> load_seeds[] = {
        {"extended", extended_image(2, 1, small)},
        {"standard", standard_image(2, 1, 256 + 4608, {nine_sectors(0), nine_sectors(1)})},
        {"two_sides", extended_image(2, 2, {odd, absent, many, nine_sectors(1)}, 0x80)},
    };
    std::string dir = corpus("dsk_load");
    std::string packed_dir = corpus("dsz_load");
    for (const auto &[name, bytes] : load_seeds) {
        std::string path = dir + "/" + name;
        write_bytes(path, bytes);
        EXPECT_EQ(dsk_load(path.c_str(), drive_a), 0) << name;
        // The gzip target reads its input as a .dsz file.
        write_bytes(packed_dir + "/" + name, gzip_bytes(bytes));
        write_bytes(packed_dir + "/check.dsz", gzip_bytes(bytes));
        EXPECT_EQ(dsk_load((packed_dir + "/check.dsz").c_str(), drive_a), 0) << name;
        fs::remove(packed_dir + "/check.dsz");
    }
    dsk_release(drive_a);

    std::vector<std::string> entries = {dir_entry(0, "DISC", "BAS"), dir_entry(0, "BIG", "DAT", 1),
                                        dir_entry(0, "BIG", "DAT", 0), dir_entry(3, "LOADER", "")};
    const std::pair<const char *, std::string> directory_seeds[] = {
        {"data", amsdos_disk(entries)},
        {"system_standard", amsdos_disk(entries, true, 40, false)},
    };
    dir = corpus("disk_directory");
    packed_dir = corpus("dsz_directory");
    for (const auto &[name, bytes] : directory_seeds) {
        std::string path = dir + "/" + name;
        write_bytes(path, bytes);
        EXPECT_EQ(read_disk_directory(path.c_str()), 0) << name;
        EXPECT_EQ(disk_directory.count, 3) << name;
        write_bytes(packed_dir + "/" + name, gzip_bytes(bytes));
        write_bytes(packed_dir + "/check.dsz", gzip_bytes(bytes));
        EXPECT_EQ(read_disk_directory((packed_dir + "/check.dsz").c_str()), 0) << name;
        EXPECT_EQ(disk_directory.count, 3) << name;
        fs::remove(packed_dir + "/check.dsz");
    }
}

} // namespace
