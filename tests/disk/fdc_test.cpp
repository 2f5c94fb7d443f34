// SPDX-License-Identifier: GPL-2.0-or-later
// The floppy disk controller driven through its ports as the disk operating system drives
// it: commands, data bytes, status and result bytes, the byte timer.
#include "disk_fixtures.h"
#include "support.h"

#include "media/settings.h"
#include "media/disk.h"
#include "media/fdc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct FdcTest : ::testing::Test {
    TempDir dir;

    void SetUp() override {
        config_set_defaults();
        fdc_reset();
        std::vector<TrackSpec> list;
        for (int t = 0; t < 40; ++t)
            list.push_back(nine_sectors(uint8_t(t)));
        // Sector R of track t is filled with R + t, so every sector's bytes tell it apart.
        for (int t = 0; t < 40; ++t)
            for (auto &s : list[t].sectors)
                s.fill = uint8_t(s.r + t);
        insert(extended_image(40, 1, list));
        fdc_motor(1);
    }
    void TearDown() override {
        dsk_release(drive_a);
        dsk_release(drive_b);
        drive_heads[0].track = drive_heads[1].track = 0;
    }
    void insert(const std::string &bytes, DiskDrive &drive = drive_a) {
        write_bytes(dir.file("d.dsk"), bytes);
        ASSERT_EQ(dsk_load(dir.file("d.dsk").c_str(), drive), 0);
    }
    static void send(const Bytes &bytes) {
        for (uint8_t b : bytes)
            fdc_write_data(b);
    }
    static Bytes results() {
        Bytes r;
        while (fdc.phase == FDC_PHASE_RESULT)
            r.push_back(fdc_read_data());
        return r;
    }
    static Bytes read_all() {
        Bytes data;
        while (fdc.phase == FDC_PHASE_EXECUTION)
            data.push_back(fdc_read_data());
        return data;
    }
    static Bytes sense_interrupt() {
        send({0x08});
        return results();
    }
    // A data command on drive A, head 0, track C: R to EOT with N = 2.
    static Bytes data_command(uint8_t code, uint8_t c, uint8_t r, uint8_t eot, uint8_t n = 2,
                              uint8_t dtl = 0xFF, uint8_t unit = 0) {
        return {code, unit, c, 0, r, n, eot, 0x2A, dtl};
    }
};

TEST_F(FdcTest, ReadDataOfAWholeTrackEndsAtEot) {
    for (uint8_t code : {0x46, 0x66}) {
        send(data_command(code, 0, 0xC1, 0xC9));
        Bytes data = read_all();
        ASSERT_EQ(data.size(), 9u * 512) << int(code);
        for (int k = 0; k < 9; ++k) {
            EXPECT_EQ(data[k * 512], 0xC1 + k);
            EXPECT_EQ(data[k * 512 + 511], 0xC1 + k);
        }
        EXPECT_EQ(results(), (Bytes{0x40, 0x80, 0x00, 0, 0, 0xC9, 2})) << int(code);
        EXPECT_EQ(fdc.phase, FDC_PHASE_COMMAND);
    }
}

TEST_F(FdcTest, StatusRegisterThroughThePhases) {
    EXPECT_EQ(fdc_read_status(), 0x80);
    fdc_write_data(0x46);
    EXPECT_EQ(fdc_read_status(), 0x90);
    send({0, 0, 0, 0xC1, 2, 0xC1, 0x2A, 0xFF});
    EXPECT_EQ(fdc_read_status(), 0x50);
    EXPECT_EQ(fdc_read_status(), 0xF0);
    read_all();
    EXPECT_EQ(fdc_read_status(), 0xD0);
    results();
    send(data_command(0x45, 0, 0xC1, 0xC1));
    EXPECT_EQ(fdc_read_status(), 0x10);
    EXPECT_EQ(fdc_read_status(), 0xB0);
    EXPECT_EQ(fdc_read_data(), 0xFF); // no reads while the CPU writes
}

TEST_F(FdcTest, InvalidCommandsAnswerOneByte) {
    for (uint8_t code : {0xC6, 0x06, 0x00, 0xFF}) {
        fdc_write_data(code);
        EXPECT_EQ(results(), Bytes{0x80}) << int(code);
    }
}

TEST_F(FdcTest, SenseDriveStatus) {
    send({0x04, 0x01});
    EXPECT_EQ(results(), Bytes{0x59}); // no disk in B, head on track 0
    drive_heads[1].track = 5;
    send({0x04, 0x05});
    EXPECT_EQ(results(), Bytes{0x4D});
    send({0x04, 0x00});
    EXPECT_EQ(results(), Bytes{0x30}); // ready, track 0
    fdc_motor(0);
    send({0x04, 0x00});
    EXPECT_EQ(results(), Bytes{0x10});
}

TEST_F(FdcTest, SenseInterruptReportsSeekEndsBeforeReadyChanges) {
    drive_heads[0].track = 3;
    drive_heads[1].track = 7;
    // fdc_motor in SetUp left both ready changes pending.
    EXPECT_EQ(sense_interrupt(), (Bytes{0xC0, 3}));
    EXPECT_EQ(sense_interrupt(), (Bytes{0xC9, 7}));
    EXPECT_EQ(sense_interrupt(), Bytes{0x80});

    fdc_motor(1);
    send({0x0F, 0x01, 12}); // seek drive B: not ready, head stays
    send({0x0F, 0x00, 150});
    EXPECT_EQ(fdc.phase, FDC_PHASE_COMMAND);
    EXPECT_EQ(drive_heads[0].track, 101u);
    EXPECT_EQ(drive_heads[1].track, 7u);
    // The seek end of A goes first and takes A's ready change with it.
    EXPECT_EQ(sense_interrupt(), (Bytes{0x20, 101}));
    EXPECT_EQ(sense_interrupt(), (Bytes{0x21, 7}));
    EXPECT_EQ(sense_interrupt(), Bytes{0x80});

    send({0x07, 0x00});
    EXPECT_EQ(sense_interrupt(), (Bytes{0x20, 0}));
    fdc_reset();
    EXPECT_EQ(sense_interrupt(), (Bytes{0xC8, 0}));
}

TEST_F(FdcTest, NotReadyDataCommandsEndAtOnce) {
    fdc_motor(0);
    send(data_command(0x46, 0, 0xC1, 0xC9));
    EXPECT_EQ(results(), (Bytes{0x48, 0, 0, 0, 0, 0xC1, 2}));
    fdc_motor(1);
    send({0x4A, 0x01}); // READ ID on empty drive B: the id bytes stay 0
    EXPECT_EQ(results(), (Bytes{0x49, 0, 0, 0, 0, 0, 0}));
}

TEST_F(FdcTest, MissingSectorAndWrongCylinder) {
    send(data_command(0x46, 0, 0xD0, 0xD0));
    EXPECT_EQ(results(), (Bytes{0x40, 0x04, 0x00, 0, 0, 0xD0, 2}));
    EXPECT_EQ(drive_heads[0].sector, 0u);
    send(data_command(0x46, 5, 0xC1, 0xC1)); // head is on track 0
    EXPECT_EQ(results(), (Bytes{0x40, 0x04, 0x10, 5, 0, 0xC1, 2}));

    TrackSpec bad = nine_sectors(0xFF);
    insert(extended_image(1, 1, {bad}));
    send(data_command(0x46, 0, 0xC1, 0xC1));
    EXPECT_EQ(results(), (Bytes{0x40, 0x04, 0x02, 0, 0, 0xC1, 2}));
}

TEST_F(FdcTest, TracksBeyondTheImageAreUnformatted) {
    drive_heads[0].track = 41;
    send(data_command(0x46, 41, 0xC1, 0xC1));
    EXPECT_EQ(results(), (Bytes{0x40, 0x01, 0, 41, 0, 0xC1, 2}));
    send({0x4A, 0x00});
    Bytes r = results();
    EXPECT_EQ(r[0], 0x40);
    EXPECT_EQ(r[1], 0x01);
}

TEST_F(FdcTest, DeletedDataMarks) {
    std::vector<TrackSpec> list = {nine_sectors(0)};
    list[0].sectors[1].st2 = 0x40; // C2 deleted
    insert(extended_image(1, 1, list));

    send(data_command(0x46, 0, 0xC2, 0xC4)); // without SK: the deleted sector is the last
    EXPECT_EQ(read_all().size(), 512u);
    EXPECT_EQ(results(), (Bytes{0x00, 0x00, 0x40, 0, 0, 0xC2, 2}));

    send(data_command(0x66, 0, 0xC1, 0xC3)); // with SK: C2 is passed over
    Bytes data = read_all();
    ASSERT_EQ(data.size(), 1024u);
    EXPECT_EQ(data[0], 0xE5);
    EXPECT_EQ(results(), (Bytes{0x40, 0x80, 0x00, 0, 0, 0xC3, 2}));

    send(data_command(0x4C, 0, 0xC2, 0xC2)); // READ DELETED DATA wants it
    EXPECT_EQ(read_all().size(), 512u);
    EXPECT_EQ(results(), (Bytes{0x40, 0x80, 0x00, 0, 0, 0xC2, 2}));

    send(data_command(0x6C, 0, 0xC3, 0xC3)); // and skips a normal one at EOT
    EXPECT_EQ(read_all().size(), 0u);
    EXPECT_EQ(results(), (Bytes{0x00, 0x00, 0x40, 0, 0, 0xC3, 2}));
}

TEST_F(FdcTest, StoredErrorBitsEndTheRead) {
    std::vector<TrackSpec> list = {nine_sectors(0)};
    list[0].sectors[0].st1 = 0x20;
    list[0].sectors[0].st2 = 0x20;
    insert(extended_image(1, 1, list));
    send(data_command(0x46, 0, 0xC1, 0xC9));
    EXPECT_EQ(read_all().size(), 512u);
    EXPECT_EQ(results(), (Bytes{0x40, 0x20, 0x00, 0, 0, 0xC1, 2}));
}

TEST_F(FdcTest, ReadIdWalksRoundTheTrack) {
    TrackSpec t;
    t.sectors = {{.r = 0xA}, {.r = 0xB}, {.r = 0xC}};
    insert(extended_image(1, 1, {t}));
    Bytes seen;
    for (int i = 0; i < 4; ++i) {
        send({0x4A, 0x00});
        Bytes r = results();
        ASSERT_EQ(r.size(), 7u);
        EXPECT_EQ(r[0], 0x00);
        seen.push_back(r[5]);
    }
    EXPECT_EQ(seen, (Bytes{0xA, 0xB, 0xC, 0xA}));
}

TEST_F(FdcTest, OverrunOfAStalledRead) {
    send(data_command(0x46, 0, 0xC1, 0xC9));
    fdc_read_data();
    int cycles = 0;
    while (fdc.phase == FDC_PHASE_EXECUTION && cycles < 1'000'000) {
        fdc_tick(4);
        cycles += 4;
    }
    // The CPU took one byte; each of the other 511 is dropped 512 cycles after the one
    // before, and the sector's end reports the overrun.
    EXPECT_EQ(cycles, 511 * 512);
    Bytes r = results();
    EXPECT_EQ(r[0], 0x40);
    EXPECT_EQ(r[1] & 0x10, 0x10);
    EXPECT_EQ(r[5], 0xC1);
}

TEST_F(FdcTest, StalledWriteCompletesWithFillerAndLeavesNoOverrunBehind) {
    send(data_command(0x45, 0, 0xC3, 0xC3));
    fdc_write_data(0x12);
    while (fdc.phase == FDC_PHASE_EXECUTION)
        fdc_tick(64);
    EXPECT_EQ(results(), (Bytes{0x40, 0x80, 0x00, 0, 0, 0xC3, 2}));
    const uint8_t *data = disk_sector_data(drive_a, 0, 0, 2);
    EXPECT_EQ(data[0], 0x12);
    EXPECT_EQ(data[1], 0xFF);
    EXPECT_EQ(data[511], 0xFF);
    // The bytes missed in the write belong to it, not to the next read.
    send(data_command(0x46, 0, 0xC3, 0xC3));
    EXPECT_EQ(read_all()[0], 0x12);
    EXPECT_EQ(results(), (Bytes{0x40, 0x80, 0x00, 0, 0, 0xC3, 2}));
}

TEST_F(FdcTest, WriteDataAndWriteDeletedData) {
    send(data_command(0x45, 0, 0xC4, 0xC5));
    for (int i = 0; i < 1024; ++i)
        fdc_write_data(uint8_t(i));
    EXPECT_EQ(results(), (Bytes{0x40, 0x80, 0x00, 0, 0, 0xC5, 2}));
    EXPECT_EQ(disk_sector_data(drive_a, 0, 0, 3)[5], 5);
    EXPECT_EQ(disk_sector_data(drive_a, 0, 0, 4)[5], 5);
    EXPECT_EQ(disk_sector_data(drive_a, 0, 0, 4)[0], 0);

    send(data_command(0x49, 0, 0xC6, 0xC6));
    for (int i = 0; i < 512; ++i)
        fdc_write_data(0x77);
    results();
    EXPECT_EQ(drive_a.track[0][0].sector[5].st2, 0x40);
    send(data_command(0x46, 0, 0xC6, 0xC6));
    EXPECT_EQ(read_all()[0], 0x77);
    EXPECT_EQ(results()[2], 0x40);
}

TEST_F(FdcTest, ReadTrackReadsByPosition) {
    TrackSpec t;
    t.sectors = {
        {.r = 5, .n = 1, .fill = 1}, {.r = 3, .n = 1, .fill = 2}, {.r = 9, .n = 1, .fill = 3}};
    insert(extended_image(1, 1, {t}));
    send(data_command(0x42, 0, 1, 3, 1));
    Bytes data = read_all();
    ASSERT_EQ(data.size(), 768u);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[256], 2);
    EXPECT_EQ(data[512], 3);
    Bytes r = results();
    EXPECT_EQ(r[0], 0x40);
    EXPECT_EQ(r[1], 0x80 | 0x04); // no sector had the wanted id
}

TEST_F(FdcTest, ScanReportsAHitAfterOneSector) {
    send({0x51, 0x00, 0, 0, 0xC1, 2, 0xC9, 0x2A, 1});
    for (int i = 0; i < 512; ++i)
        fdc_write_data(0);
    EXPECT_EQ(results(), (Bytes{0x00, 0x00, 0x08, 0, 0, 0xC1, 2}));
    EXPECT_EQ(disk_sector_data(drive_a, 0, 0, 0)[0], 0xC1); // nothing stored
    EXPECT_EQ(fdc.pending & FDC_SCAN, 0u);
}

TEST_F(FdcTest, TransfersOfNoBytesGoStraightToTheResult) {
    send(data_command(0x46, 0, 0xC1, 0xC9, 0, 0));
    EXPECT_EQ(fdc.phase, FDC_PHASE_RESULT);
    EXPECT_EQ(results()[0] & 0xC0, 0x40);
    send(data_command(0x46, 0, 0xC1, 0xC1, 0, 0)); // N = 0 with a small DTL reads DTL bytes
    EXPECT_EQ(fdc.phase, FDC_PHASE_RESULT);
    results();
    send(data_command(0x45, 0, 0xC1, 0xC1, 0, 0));
    EXPECT_EQ(fdc.phase, FDC_PHASE_RESULT);
    results();
    send({0x4D, 0x00, 2, 0, 0x52, 0xE5}); // FORMAT with SC = 0
    EXPECT_EQ(fdc.phase, FDC_PHASE_RESULT);
    results();
    EXPECT_EQ(drive_a.track[0][0].sectors, 0u);
}

TEST_F(FdcTest, SmallDtlReadsPartOfTheSector) {
    TrackSpec t = nine_sectors(0);
    for (auto &s : t.sectors)
        s.n = 0, s.fill = s.r;
    insert(extended_image(1, 1, {t}));
    send(data_command(0x46, 0, 0xC1, 0xC2, 0, 16));
    EXPECT_EQ(read_all().size(), 32u);
    EXPECT_EQ(results()[1], 0x80);
}

struct FormatCase {
    uint8_t n, sc, gpl;
    bool fits;
};

TEST_F(FdcTest, FormatBuildsTheTrackWhenItFits) {
    const FormatCase cases[] = {
        {2, 9, 0x52, true},   // (82 + 62 + 512) x 9 = 5904
        {2, 10, 0x52, false}, // 6560
        {0, 30, 0, false},    // 5700 bytes, but a track holds at most 29 sectors
        {0, 29, 0, true},     {9, 1, 0, false},
    };
    for (const FormatCase &c : cases) {
        drive_heads[0].track = 5;
        send({0x4D, 0x00, c.n, c.sc, c.gpl, 0xAA});
        ASSERT_EQ(fdc.phase, FDC_PHASE_EXECUTION);
        EXPECT_EQ(fdc_read_status(), 0x10);
        for (int k = 0; k < c.sc; ++k)
            send({5, 0, uint8_t(0x41 + k), c.n});
        Bytes r = results();
        ASSERT_EQ(r.size(), 7u);
        EXPECT_EQ(r[0], 0x00);
        EXPECT_EQ(r[5], uint8_t(0x41 + c.sc - 1));
        EXPECT_EQ(r[6], c.n);
        const DiskTrack &t = drive_a.track[5][0];
        EXPECT_EQ(t.sectors, c.fits ? c.sc : 0u) << int(c.sc);
        send({0x4A, 0x00});
        r = results();
        EXPECT_EQ(r[1], c.fits ? 0x00 : 0x01) << int(c.sc);
        if (c.fits) {
            EXPECT_EQ(t.size, uint32_t(c.sc) * (128u << c.n));
            send(data_command(0x46, 5, 0x41, 0x41, c.n, 0xFF));
            Bytes data = read_all();
            EXPECT_EQ(data.size(), 128u << c.n);
            EXPECT_EQ(data[0], 0xAA);
            results();
        }
    }
}

TEST_F(FdcTest, SkippingScanWithAStepOf0Ends) {
    std::vector<TrackSpec> list = {nine_sectors(0)};
    list[0].sectors[0].st2 = 0x40;
    insert(extended_image(1, 1, list));
    send({0x71, 0x00, 0, 0, 0xC1, 2, 0xC9, 0x2A, 0}); // SK: pass over C1 by adding STP = 0
    Bytes r = results();
    EXPECT_EQ(r, (Bytes{0x00, 0x00, 0x40, 0, 0, 0xC1, 2})); // ended on the deleted sector
    EXPECT_EQ(fdc.phase, FDC_PHASE_COMMAND);
}

TEST_F(FdcTest, HeadBeyondTheLastTrackRecordIsBroughtBack) {
    drive_heads[0].track = 200; // as a damaged snapshot could leave it
    send({0x4A, 0x00});
    Bytes r = results();
    EXPECT_EQ(r[1], 0x01);
    EXPECT_EQ(drive_heads[0].track, 101u);
}

TEST_F(FdcTest, ReleasingTheDiskEndsATransfer) {
    send(data_command(0x46, 0, 0xC1, 0xC9));
    fdc_read_data();
    dsk_release(drive_a);
    Bytes r = results();
    EXPECT_EQ(r[0], 0x48);
    fdc_tick(100000);
    EXPECT_EQ(fdc.phase, FDC_PHASE_COMMAND);
}

TEST_F(FdcTest, ReadWrapsRoundTheTrackWithoutLeavingIt) {
    // The last sector stores no bytes; N asks for 512 and the read wraps to the track's start.
    TrackSpec t;
    t.sectors = {{.r = 1, .n = 1, .fill = 9}, {.r = 2, .n = 2, .length = 0}};
    insert(extended_image(1, 1, {t}));
    send(data_command(0x46, 0, 2, 2, 2));
    Bytes data = read_all();
    ASSERT_EQ(data.size(), 512u);
    EXPECT_EQ(data[0], 9);
    EXPECT_EQ(data[300], 9); // 256 bytes of track, then round again
}

// The controller's and the drives' records hold all of their state: copies taken in the
// middle of a transfer and put back continue it byte for byte, into the same disk bytes,
// whatever the controller did in between.
TEST_F(FdcTest, RecordsCopiedMidTransferContinueIt) {
    insert(extended_image(1, 1, {nine_sectors(0, 0xC1, 0x33)}), drive_b);
    struct Case {
        const char *what;
        Bytes command;
        int moved_before_copy;
    } cases[] = {
        {"read", data_command(0x46, 0, 0xC2, 0xC4), 700},
        {"write", data_command(0x45, 0, 0xC1, 0xC2), 600},
        {"format", {0x4D, 0x00, 2, 9, 0x52, 0xAA}, 10},
    };
    // Moves the rest of the transfer (written bytes count on from `from`) and returns the
    // status, what the CPU read, the result bytes and the track's bytes afterwards.
    auto finish = [](int from) {
        Bytes out = {fdc_read_status()};
        for (int i = from; fdc.phase == FDC_PHASE_EXECUTION; ++i) {
            if (fdc.direction)
                fdc_write_data(uint8_t(i * 7 + 0x41));
            else
                out.push_back(fdc_read_data());
        }
        for (uint8_t r : results())
            out.push_back(r);
        const uint8_t *track = disk_track_data(drive_a, 0, 0);
        out.insert(out.end(), track, track + drive_a.track[0][0].size);
        return out;
    };
    // Work on drive B that leaves other ids, another drive and a read under way behind.
    auto elsewhere = [] {
        send({0x4D, 0x01, 2, 9, 0x52, 0x55});
        while (fdc.phase == FDC_PHASE_EXECUTION)
            fdc_write_data(0x99);
        results();
        send({0x46, 0x01, 0x99, 0x99, 0x99, 0x99, 0x99, 0x2A, 0xFF});
        fdc_read_status();
        fdc_read_data();
    };
    for (const Case &c : cases) {
        send(c.command);
        for (int i = 0; i < c.moved_before_copy; ++i)
            fdc.direction ? fdc_write_data(uint8_t(i * 7 + 0x41)) : void(fdc_read_data());
        ASSERT_EQ(fdc.phase, FDC_PHASE_EXECUTION) << c.what;
        // Copied as bytes, as a saved state copies records, so that padding compares too.
        FdcState saved_fdc;
        std::memcpy(&saved_fdc, &fdc, sizeof fdc);
        auto saved_drive = std::make_unique<DiskDrive>();
        std::memcpy(saved_drive.get(), &drive_a, sizeof drive_a);

        Bytes first = finish(c.moved_before_copy);
        auto after = std::make_unique<DiskDrive>();
        std::memcpy(after.get(), &drive_a, sizeof drive_a);
        elsewhere();
        std::memcpy(&fdc, &saved_fdc, sizeof fdc);
        std::memcpy(&drive_a, saved_drive.get(), sizeof drive_a);
        Bytes again = finish(c.moved_before_copy);
        EXPECT_EQ(first, again) << c.what;
        EXPECT_EQ(std::memcmp(after.get(), &drive_a, sizeof drive_a), 0) << c.what;
        EXPECT_EQ(fdc.phase, FDC_PHASE_COMMAND) << c.what;
    }
    EXPECT_EQ(disk_sector_data(drive_a, 0, 0, 8)[511], 0xAA); // the format took effect
}

TEST_F(FdcTest, HeadBitSelectsTheSecondSide) {
    std::vector<TrackSpec> list = {nine_sectors(0, 0xC1, 1), nine_sectors(0, 0xC1, 2)};
    for (auto &s : list[1].sectors)
        s.h = 1;
    insert(extended_image(1, 2, list));
    send({0x46, 0x04, 0, 1, 0xC1, 2, 0xC1, 0x2A, 0xFF});
    EXPECT_EQ(read_all()[0], 2);
    EXPECT_EQ(results()[0], 0x44);
    EXPECT_EQ(drive_heads[0].side, 1u);
}

} // namespace
