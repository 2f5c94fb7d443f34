// SPDX-License-Identifier: GPL-2.0-or-later
// With the real ROMs, through handcpc-cli: a BASIC program in the firmware's tape format
// loads by the automatic start on the 464 and, after |TAPE, on the 6128, from a CDT at the
// firmware's speed, from a WAV of the same pulses and from a zip; what BASIC saves to a blank
// tape is kept as the firmware's records in data blocks and loads back; a machine image taken in
// the middle of a load goes on exactly; the loading is heard, or not with Fast tape; a turbo loader
// of the tests' own (turbo_loader.asm) reads a block of its own speed by timing the edges itself.
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "media/tape.h"
#include "support.h"
#include "tape_fixture.h"

namespace {

void write_zip(const std::string &path, const std::string &name, const std::string &bytes) {
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                  Z_DEFLATED, Z_DEFAULT_COMPRESSION),
              ZIP_OK);
    ASSERT_EQ(zipWriteInFileInZip(zf, bytes.data(), unsigned(bytes.size())), ZIP_OK);
    zipCloseFileInZip(zf);
    zipClose(zf, nullptr);
}

struct TapeLoad : ::testing::Test {
    CpcHome home;
    void SetUp() override { REQUIRE_ROMS(); }

    static std::string program_cdt() {
        CpcTapeFile f;
        f.name = "HELLO";
        f.data = basic_program({{10, basic_print("TAPE OK")}});
        return cdt_of({f});
    }
};

TEST_F(TapeLoad, BasicProgramLoadsFromEveryKindOnEveryModel) {
    const std::string cdt = program_cdt();
    write_file(home.file("hello.cdt"), cdt);
    Tape tape;
    std::string why;
    ASSERT_TRUE(tape_read(reinterpret_cast<const uint8_t *>(cdt.data()), cdt.size(), &tape, &why))
        << why;
    write_file(home.file("hello.wav"), wav_of_levels(tape.segments, 44100));
    write_zip(home.file("hello.zip"), "hello.cdt", cdt);
    for (const char *model : {"0", "2"})
        for (const char *file : {"hello.cdt", "hello.wav", "hello.zip"}) {
            const CliResult r =
                run_cli({"--home", home.path, "--model", model, "--tape", home.file(file),
                         "--until", "TAPE OK", "--frames", "3000", "--screen-text"});
            EXPECT_EQ(r.status, 0) << "model " << model << ", " << file << "\n" << r.out << r.err;
            EXPECT_NE(r.out.find("Loading HELLO block 1"), std::string::npos) << r.out;
        }
}

TEST_F(TapeLoad, ProgramSavedToABlankTapeLoadsBack) {
    for (const char *model : {"0", "2"}) {
        const std::string saved = home.file(std::string("saved") + model + ".cdt");
        // With the disk ROM in (a 464 too, here) |TAPE first; the key the firmware asks for
        // ("Press REC and PLAY") once it asks.
        CliResult r =
            run_cli({"--home", home.path, "--model", model, "--tape-record", saved, "--type",
                     "10 PRINT \\\"SAVED\\\";6*7\\n|TAPE\\nSAVE\\\"KEEP\\\"\\n", "--type-at", "200",
                     "--type", " ", "--frames", "2000", "--screen-text"});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_NE(r.out.find("Saving KEEP block 1\nReady"), std::string::npos) << r.out;
        Tape tape;
        std::string why;
        ASSERT_TRUE(tape_read_file(saved.c_str(), false, &tape, &why)) << why;
        // Kept as data blocks: the header record (sync byte &2C, the name, block 1) and the
        // data record (&16), each segment's CRC as the firmware computed it.
        std::vector<std::string> records;
        for (const CdtBlock &b : cdt_blocks(read_file(saved)))
            if (b.id == 0x10 || b.id == 0x11) records.push_back(block_data(b));
        ASSERT_EQ(records.size(), 2u) << "model " << model;
        for (size_t k = 0; k < 2; ++k) {
            const std::string &rec = records[k];
            ASSERT_GE(rec.size(), 263u);
            EXPECT_EQ(uint8_t(rec[0]), k ? 0x16 : 0x2C);
            const uint16_t crc =
                uint16_t(~tape_crc(reinterpret_cast<const uint8_t *>(rec.data() + 1), 256));
            EXPECT_EQ(uint8_t(rec[257]), crc >> 8) << "record " << k;
            EXPECT_EQ(uint8_t(rec[258]), crc & 0xFF) << "record " << k;
        }
        EXPECT_EQ(records[0].substr(1, 5), std::string("KEEP\0", 5));
        EXPECT_EQ(records[0][17], 1); // block 1
        r = run_cli({"--home", home.path, "--model", model, "--tape", saved, "--until", "SAVED 42",
                     "--frames", "3000", "--screen-text"});
        EXPECT_EQ(r.status, 0) << "model " << model << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("Loading KEEP block 1"), std::string::npos) << r.out;
    }
}

// An image whose first block starts at its very start, with no silence before it (as many
// images are): the firmware listens only once the motor is up to speed, after more than the
// leader of a record at 2000 baud; the deck's virtual leader lets the first header load.
TEST_F(TapeLoad, FirstBlockAtTheVeryStartLoads) {
    CpcTapeFile f;
    f.name = "HELLO";
    f.data = basic_program({{10, basic_print("TAPE OK")}});
    TapeSpeed fast;
    fast.zero = 583;
    fast.one = 1167;
    for (const TapeSpeed &speed : {TapeSpeed{}, fast}) {
        std::string cdt = cdt_header();
        for (const std::string &r : firmware_records(f))
            cdt += turbo_block(r, speed);
        write_file(home.file("bare.cdt"), cdt);
        const CliResult r =
            run_cli({"--home", home.path, "--model", "0", "--tape", home.file("bare.cdt"),
                     "--until", "TAPE OK", "--frames", "1500", "--screen-text"});
        EXPECT_EQ(r.status, 0) << "zero " << speed.zero << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("Loading HELLO block 1"), std::string::npos) << r.out;
    }
}

TEST_F(TapeLoad, ImageTakenMidLoadGoesOnExactly) {
    write_file(home.file("hello.cdt"), program_cdt());
    // Frame 250 lies in the header record's leader, 400 in its data.
    for (const char *window : {"250:100", "400:60"}) {
        const CliResult r = run_cli({"--home", home.path, "--model", "0", "--tape",
                                     home.file("hello.cdt"), "--state-roundtrip", window});
        EXPECT_EQ(r.status, 0) << window << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("identical"), std::string::npos) << window << "\n" << r.out;
    }
}

} // namespace

namespace {

// The samples of a WAV file the runner wrote that are not silence.
size_t loud_samples(const std::string &wav) {
    size_t loud = 0;
    for (size_t i = 44; i + 1 < wav.size(); i += 2) {
        const int16_t v = int16_t(uint8_t(wav[i]) | uint8_t(wav[i + 1]) << 8);
        loud += v > 200 || v < -200;
    }
    return loud;
}

TEST_F(TapeLoad, LoadingIsHeardUnlessFast) {
    write_file(home.file("hello.cdt"), program_cdt());
    CliResult r = run_cli({"--home", home.path, "--model", "0", "--tape", home.file("hello.cdt"),
                           "--frames", "400", "--wav", home.file("slow.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_cli({"--home", home.path, "--model", "0", "--tape", home.file("hello.cdt"),
                 "--tape-fast", "--frames", "400", "--wav", home.file("fast.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    // The leader and the header record: some seconds of the tape's tone.
    EXPECT_GT(loud_samples(read_file(home.file("slow.wav"))), 10000u);
    EXPECT_EQ(loud_samples(read_file(home.file("fast.wav"))), 0u);
}

} // namespace

namespace {

// Assembles a source of the tests with Debian's pasmo (no shell between): false without it.
bool assemble(const std::string &source, const std::string &binary) {
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("pasmo", "pasmo", source.c_str(), binary.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

TEST_F(TapeLoad, TurboLoaderTimesTheEdgesItself) {
    const std::string binary = home.file("turbo.bin");
    if (!assemble(std::string(HANDCPC_SOURCE_DIR) + "/tests/tape/turbo_loader.asm", binary))
        GTEST_SKIP() << "pasmo is not installed (scripts/install-deps.sh installs it)";
    CpcTapeFile loader;
    loader.name = "TURBO";
    loader.type = 2;
    loader.load = loader.entry = 0x4000;
    loader.data = read_file(binary);
    // The loader's own block: half-periods of 100 and 200 us, a third of the firmware's.
    TapeSpeed turbo;
    turbo.zero = 350;
    turbo.one = 700;
    turbo.leader_bits = 256;
    std::string text = "TURBO LOADED";
    uint8_t sum = 0;
    for (char c : text)
        sum = uint8_t(sum + uint8_t(c));
    const std::string block = text + '\0' + char(sum);
    for (const char *model : {"0", "2"}) {
        write_file(home.file("turbo.cdt"),
                   cdt_of({loader}) + pause_block(300) + turbo_block(block, turbo));
        const CliResult r =
            run_cli({"--home", home.path, "--model", model, "--tape", home.file("turbo.cdt"),
                     "--until", "TURBO LOADED OK", "--frames", "3000", "--screen-text"});
        EXPECT_EQ(r.status, 0) << "model " << model << "\n" << r.out << r.err;
    }
}

} // namespace

namespace {

// The menu's Tape page, through the runner's buttons: the deck's state and the block list with
// the names from the tape's headers; a block chosen with RIGHT; Save tape writes the tape into
// the home's tape folder. The main menu's Load Tape.
TEST_F(TapeLoad, TapePageShowsTheDeckAndItsBlocks) {
    write_file(home.file("hello.cdt"), program_cdt());
    // Y in the main menu opens the Tape page; its "Wind to block" is six rows below its status.
    CliResult r =
        run_cli({"--home", home.path, "--menu", "--tape", home.file("hello.cdt"), "--buttons",
                 "@2000 Y wait:300 DOWN*6", "--stop-ms", "9000", "--ui-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Tape stopped 0/11 s"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 HELLO block 1"), std::string::npos) << r.out;
    r = run_cli({"--home", home.path, "--menu", "--tape", home.file("hello.cdt"), "--buttons",
                 "@2000 Y wait:300 DOWN*6 RIGHT DOWN*2 B wait:1500", "--stop-ms", "12000",
                 "--ui-text"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2 Data"), std::string::npos) << r.out;
    Tape saved;
    std::string why;
    EXPECT_TRUE(tape_read_file(home.file("tape/hello.cdt").c_str(), false, &saved, &why)) << why;
}

// The main menu's "Load Tape" (four rows below the start row): the requester on tape/, the
// tape chosen below its "..", inserted and started by the automatic start on both kinds of
// machine (|TAPE first where the disk ROM is in).
TEST_F(TapeLoad, MainMenuLoadTapeInsertsAndStarts) {
    std::filesystem::create_directories(home.file("tape"));
    write_file(home.file("tape/hello.cdt"), program_cdt());
    for (const char *model : {"0", "2"}) {
        const CliResult r = run_cli({"--home", home.path, "--model", model, "--menu", "--buttons",
                                     "@1500 DOWN*4 B wait:500 DOWN B", "--until", "TAPE OK",
                                     "--frames", "4000", "--screen-text"});
        EXPECT_EQ(r.status, 0) << "model " << model << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("Loading HELLO block 1"), std::string::npos) << r.out;
    }
}

} // namespace
