// SPDX-License-Identifier: GPL-2.0-or-later
// The DSK image loader and writer: both formats, gzip by extension, every refusal code,
// the head position across loads, and images written back and read again.
#include "disk_fixtures.h"
#include "support.h"

#include "media/disk.h"
#include "media/fdc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Builds disk images as byte strings from TrackSpec lists, writes them to a temporary directory
// and runs them through the loader, then checks the return code, the drive record and the head.
// Images written by dsk_save are checked byte by byte or loaded again into drive B. The drives and
// heads are globals shared between tests, so TearDown empties drive A and puts its head back on
// track 0. It does not touch drive B: a test that fills that drive releases it itself.
struct DskTest : ::testing::Test {
    TempDir dir;
    std::string path(const char *name) { return dir.file(name); }
    // The name matters as well as the bytes, since its extension decides whether the file is read
    // as gzip. Calls with the default name overwrite the same file.
    int load(const std::string &bytes, const char *name = "t.dsk") {
        write_bytes(path(name), bytes);
        return dsk_load(path(name).c_str(), drive_a);
    }
    void TearDown() override {
        dsk_release(drive_a);
        drive_heads[0].track = 0;
    }
};

std::vector<TrackSpec> tracks_of(int count, int sides = 1) {
    std::vector<TrackSpec> list;
    // Sides vary fastest, so a spec's index is track * sides + side: with two sides, index 79 is
    // track 39, side 1.
    for (int t = 0; t < count * sides; ++t)
        list.push_back(nine_sectors(uint8_t(t / sides)));
    return list;
}

TEST_F(DskTest, StandardImageLoadsEveryTrackSide) {
    auto list = tracks_of(42);
    list[3].sectors[4].fill = 0x5A;
    // A standard image has one size for all its tracks: a 256-byte Track-Info block plus 9 x 512 =
    // 4608 bytes of data.
    ASSERT_EQ(load(standard_image(42, 1, 256 + 4608, list)), 0);
    EXPECT_EQ(drive_a.tracks, 42u);
    EXPECT_EQ(drive_a.sides, 0u);
    EXPECT_EQ(drive_a.header_flags, 0u);
    for (int t = 0; t < 42; ++t) {
        const DiskTrack &tr = drive_a.track[t][0];
        ASSERT_EQ(tr.sectors, 9u);
        ASSERT_EQ(tr.size, 4608u);
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(tr.sector[k].offset, 512u * k);
            EXPECT_EQ(tr.sector[k].size, 512u);
        }
    }
    // Sector ids start at 0xC1, so index 4 holds 0xC5. Its size code 2 means 128 << 2 = 512 bytes.
    const DiskSector &s = drive_a.track[3][0].sector[4];
    EXPECT_EQ(s.id[0], 3);
    EXPECT_EQ(s.id[2], 0xC5);
    EXPECT_EQ(s.id[3], 2);
    EXPECT_EQ(disk_sector_data(drive_a, 3, 0, 4)[0], 0x5A);
    EXPECT_EQ(disk_sector_data(drive_a, 3, 0, 4)[511], 0x5A);
    EXPECT_EQ(drive_a.track[42][0].sectors, 0u);
}

TEST_F(DskTest, TrackCountAbove102IsCut) {
    // The header promises 200 tracks; only the first 102 are in the file and read.
    std::string image = standard_image(102, 1, 256 + 4608, tracks_of(102));
    // Byte 0x30 of the header is the track count. Only this byte changes, so the file still ends
    // after track 101.
    image[0x30] = char(200);
    ASSERT_EQ(load(image), 0);
    EXPECT_EQ(drive_a.tracks, 102u);
    EXPECT_EQ(drive_a.track[101][0].sectors, 9u);
}

TEST_F(DskTest, ExtendedImageKeepsSectorLayoutAndAbsentSides) {
    std::vector<TrackSpec> list = tracks_of(3, 2);
    list[1].present = false; // track 0 side 1 unformatted
    // Sector lengths come from the stored length, not from N: the second sector has N = 3, which
    // would be 1024 bytes, but keeps 100. It starts right after the first, at offset 256.
    list[2].sectors = {{.c = 1, .h = 0, .r = 1, .n = 1, .st1 = 0x20, .st2 = 0x40, .length = 256},
                       {.c = 1, .h = 0, .r = 2, .n = 3, .length = 100, .fill = 7}};
    ASSERT_EQ(load(extended_image(3, 2, list, 0x80)), 0);
    EXPECT_EQ(drive_a.tracks, 3u);
    EXPECT_EQ(drive_a.sides, 1u);
    EXPECT_EQ(drive_a.header_flags, 0x80u);
    EXPECT_EQ(drive_a.track[0][1].sectors, 0u);
    EXPECT_EQ(disk_track_data(drive_a, 0, 1), nullptr);
    const DiskTrack &t = drive_a.track[1][0];
    ASSERT_EQ(t.sectors, 2u);
    EXPECT_EQ(t.size, 512u); // 356 bytes rounded up to whole 256-byte units
    EXPECT_EQ(t.sector[0].st1, 0x20);
    EXPECT_EQ(t.sector[0].st2, 0x40);
    EXPECT_EQ(t.sector[1].size, 100u);
    EXPECT_EQ(t.sector[1].offset, 256u);
    EXPECT_EQ(disk_sector_data(drive_a, 1, 0, 1)[99], 7);
}

TEST_F(DskTest, DamagedImagesAreRefusedWithTheirCode) {
    // Builds a one-track list and lets the caller damage that one spec, so each case differs from
    // a good image in a single way.
    auto one_track = [](auto change) {
        std::vector<TrackSpec> list = {nine_sectors(0)};
        change(list[0]);
        return list;
    };
    std::string good = extended_image(1, 1, one_track([](TrackSpec &) {}));
    // Codes: 21 for a damaged or unreadable image, 22 for a bad side count, 23 for too many
    // sectors. Table entries count 256-byte units including the Track-Info block, so an entry of
    // 10 leaves 2304 bytes where nine sectors need 4608. Size code 3 likewise asks for 9 x 1024
    // bytes of a 4608-byte track.
    struct Case {
        const char *what;
        std::string bytes;
        int code;
    } cases[] = {
        {"unknown signature", "NOT A DISK" + good.substr(10), 21},
        {"header cut short", good.substr(0, 200), 21},
        {"track data cut short", good.substr(0, good.size() - 1), 21},
        {"bad Track-Info",
         extended_image(1, 1, one_track([](TrackSpec &t) { t.bad_signature = true; })), 21},
        {"no sides", extended_image(1, 0, one_track([](TrackSpec &) {})), 22},
        {"three sides", extended_image(1, 3, one_track([](TrackSpec &) {})), 22},
        {"30 sectors", extended_image(1, 1, one_track([](TrackSpec &t) { t.count_override = 30; })),
         23},
        {"table entry of 1", extended_image(1, 1, one_track([](TrackSpec &t) { t.entry = 1; })),
         21},
        {"sector data past the track",
         extended_image(1, 1, one_track([](TrackSpec &t) { t.entry = 10; })), 21},
        {"standard sector size past the track",
         standard_image(1, 1, 256 + 4608, one_track([](TrackSpec &t) { t.size_code = 3; })), 21},
        {"standard size code 255",
         standard_image(1, 1, 256 + 4608, one_track([](TrackSpec &t) { t.size_code = 255; })), 21},
        {"standard track size 0",
         standard_image(1, 1, 256, one_track([](TrackSpec &t) { t.sectors.clear(); })), 21},
        {"standard three sides", standard_image(1, 3, 256 + 4608, one_track([](TrackSpec &) {})),
         22},
    };
    for (const Case &c : cases) {
        // Set again for each case, so that a refused load which moved the head would show.
        drive_heads[0].track = 10;
        EXPECT_EQ(load(c.bytes), c.code) << c.what;
        EXPECT_EQ(drive_a.tracks, 0u) << c.what;
        EXPECT_EQ(disk_track_data(drive_a, 0, 0), nullptr) << c.what;
        EXPECT_EQ(drive_heads[0].track, 10u) << c.what;
    }
    // A file that cannot be opened has its own code, apart from the 21 of a damaged one.
    EXPECT_EQ(dsk_load(path("missing.dsk").c_str(), drive_a), 13);
}

TEST_F(DskTest, TwentyNineSectorsLoad) {
    TrackSpec t;
    // 29 is the most a track may hold; the 30-sector case above is refused with 23.
    for (int k = 0; k < 29; ++k)
        t.sectors.push_back({.r = uint8_t(k), .n = 0});
    ASSERT_EQ(load(extended_image(1, 1, {t})), 0);
    EXPECT_EQ(drive_a.track[0][0].sectors, 29u);
}

TEST_F(DskTest, GzipIsChosenByExtensionAlone) {
    std::string image = extended_image(2, 1, tracks_of(2));
    EXPECT_EQ(load(gzip_bytes(image), "game.DSZ"), 0);
    EXPECT_EQ(drive_a.tracks, 2u);
    // The same gzip bytes under a plain extension are not unpacked, so no disk signature is found.
    EXPECT_EQ(load(gzip_bytes(image), "game.dsk"), 21);
}

TEST_F(DskTest, FailedLoadReplacesThePreviousDiskAndKeepsTheHead) {
    ASSERT_EQ(load(extended_image(2, 1, tracks_of(2))), 0);
    drive_heads[0].track = 10;
    // The sector position belongs to the disk and goes back to 0 even when the load fails, while
    // the track is where the head physically stands and stays.
    drive_heads[0].sector = 3;
    EXPECT_EQ(load("garbage"), 21);
    EXPECT_EQ(drive_a.tracks, 0u);
    EXPECT_EQ(drive_heads[0].sector, 0u);
    EXPECT_EQ(drive_heads[0].track, 10u);
    ASSERT_EQ(load(extended_image(2, 1, tracks_of(2))), 0);
    EXPECT_EQ(drive_heads[0].track, 10u);
}

// The image reader fills a record and buffers of the caller's own, reports the largest size
// code it met, and refuses an image whose geometry the caller does not want before reading
// any track.
TEST_F(DskTest, ParseFillsACallersRecordAndBuffers) {
    struct Scratch {
        DiskDrive drive;
        DiskBuffers buffers;
    };
    auto scratch = std::make_unique<Scratch>();
    auto list = tracks_of(3);
    list[2].size_code = 7; // not used in an extended image, but seen
    list[1].sectors[0].fill = 0x6B;
    write_bytes(path("x.dsz"), gzip_bytes(extended_image(3, 1, list)));
    // No geometry callback, and a stale 99 above any code in the image: the 7 expected below shows
    // that the parser clears the field before looking for the maximum.
    DiskImageCheck check = {nullptr, 99};
    ASSERT_EQ(dsk_parse(path("x.dsz").c_str(), scratch->drive, scratch->buffers, &check), 0);
    EXPECT_EQ(scratch->drive.tracks, 3u);
    EXPECT_EQ(check.largest_size_code, 7u);
    EXPECT_EQ(scratch->buffers.size[1][0], 4608u);
    EXPECT_EQ(scratch->buffers.data[1][0][0], 0x6B);
    EXPECT_EQ(drive_a.tracks, 0u);

    // Static, so that the lambda can store into them without a capture.
    static uint32_t seen_tracks, seen_sides;
    check.geometry = [](uint32_t tracks, uint32_t sides) {
        seen_tracks = tracks;
        seen_sides = sides;
        return false;
    };
    // The record and buffers still hold the first parse; a refusal must leave them empty, not with
    // the old tracks.
    EXPECT_EQ(dsk_parse(path("x.dsz").c_str(), scratch->drive, scratch->buffers, &check), 21);
    EXPECT_EQ(seen_tracks, 3u);
    EXPECT_EQ(seen_sides, 1u);
    EXPECT_EQ(check.largest_size_code, 0u); // no Track-Info block was read
    EXPECT_EQ(scratch->drive.tracks, 0u);
    EXPECT_EQ(scratch->buffers.data[1][0], nullptr);
    dsk_free(scratch->drive, scratch->buffers);
}

TEST_F(DskTest, SavedDoubleSidedImageHasItsLayoutAndLoadsBack) {
    auto list = tracks_of(40, 2);
    list[79].sectors[8].fill = 0x33;
    ASSERT_EQ(load(standard_image(40, 2, 256 + 4608, list)), 0);
    std::string out = path("out.dsk");
    ASSERT_EQ(dsk_save(out.c_str(), drive_a), 0);
    std::string bytes = read_file(out);
    ASSERT_EQ(bytes.size(), 256u + 80 * (256 + 4608));
    EXPECT_EQ(bytes.substr(0, 34), "EXTENDED CPC DSK File\r\nDisk-Info\r\n");
    // The length is given because the text contains a zero byte, where a plain C string would end.
    EXPECT_EQ(bytes.substr(0x22, 12), std::string("Brindlemo\r\n\0", 12));
    EXPECT_EQ(uint8_t(bytes[0x30]), 40);
    EXPECT_EQ(uint8_t(bytes[0x31]), 2);
    // One table entry per track side: (256 + 4608) / 256 = 19 units.
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(uint8_t(bytes[0x34 + i]), 19) << i;
    EXPECT_EQ(bytes[0x34 + 80], 0);
    // The last of the 80 blocks, track 39 side 1; each takes 4864 bytes after the 256-byte header.
    const char *info = bytes.data() + 256 + 79 * 4864;
    EXPECT_EQ(std::string(info, 13), std::string("Track-Info\r\n\0", 13));
    EXPECT_EQ(info[0x10], 39);
    EXPECT_EQ(info[0x11], 1);
    EXPECT_EQ(info[0x15], 9);
    EXPECT_EQ(uint8_t(info[0x16]), 0x4E);
    // Sector records are 8 bytes each from 0x18 on; this is the ninth, with R at byte 2 and the
    // stored length, low byte first, at bytes 6 and 7.
    EXPECT_EQ(uint8_t(info[0x18 + 8 * 8 + 2]), 0xC9);
    EXPECT_EQ(uint8_t(info[0x18 + 8 * 8 + 7]), 2); // 512 = 0x0200

    // Loaded into the other drive, so that drive A keeps the source data for the comparison.
    DiskDrive &again = drive_b;
    ASSERT_EQ(dsk_load(out.c_str(), again), 0);
    EXPECT_EQ(again.sides, 1u);
    EXPECT_EQ(disk_sector_data(again, 39, 1, 8)[0], 0x33);
    for (int t = 0; t < 40; ++t)
        for (int s = 0; s < 2; ++s)
            ASSERT_EQ(
                std::memcmp(disk_track_data(again, t, s), disk_track_data(drive_a, t, s), 4608), 0);
    dsk_release(again);
}

TEST_F(DskTest, TrackOfPartialUnitIsPaddedWhenSaved) {
    // One 128-byte sector: its track side takes 1.5 units and must be stored as 2.
    TrackSpec small;
    small.sectors = {{.r = 1, .n = 0, .fill = 0x11}};
    ASSERT_EQ(load(extended_image(2, 1, {small, nine_sectors(1)})), 0);
    // The loader rounds a track's size up to 256, so the exact size has to be set by hand.
    drive_a.track[0][0].size = 128; // as FORMAT TRACK builds such a side
    std::string out = path("small.dsk");
    ASSERT_EQ(dsk_save(out.c_str(), drive_a), 0);
    EXPECT_EQ(uint8_t(read_file(out)[0x34]), 2);
    ASSERT_EQ(dsk_load(out.c_str(), drive_b), 0);
    EXPECT_EQ(disk_sector_data(drive_b, 0, 0, 0)[127], 0x11);
    // Track 1 is found only if the padding was really written: the loader looks for its block 2 x
    // 256 bytes after the first.
    EXPECT_EQ(drive_b.track[1][0].sectors, 9u);
    dsk_release(drive_b);
}

TEST_F(DskTest, UnwritableImagesGive24) {
    EXPECT_EQ(dsk_save(path("no/such/dir.dsk").c_str(), drive_a), 24);
    // A standard track of 0xFFFF bytes has no size entry in an extended header.
    TrackSpec huge;
    // With its Track-Info block the track needs 256 units, one more than a table byte can hold.
    huge.sectors = {{.r = 1, .n = 7}};
    ASSERT_EQ(load(standard_image(1, 1, 0xFFFF, {huge})), 0);
    EXPECT_EQ(dsk_save(path("huge.dsk").c_str(), drive_a), 24);
}

} // namespace
