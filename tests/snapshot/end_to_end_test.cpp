// SPDX-License-Identifier: GPL-2.0-or-later
// With the real ROMs, through handcpc-cli: a BASIC program survives a snapshot (plain,
// compressed, zipped, with its memory in chunks), a CPC 464 snapshot brings its own ROM into a
// 6128, and the default game's settings and cheat files act at start-up.
#include "media_fixture.h"

#include <filesystem>

#include "chunks.h"

namespace {

namespace fs = std::filesystem;

// State passes from one handcpc-cli process to the next only through files under home:
// save_program leaves a snapshot there, and run_program starts a new process from it. A result
// seen in the second process must therefore have come out of the snapshot.
struct EndToEnd : ::testing::Test {
    CpcHome home;

    void SetUp() override {
        REQUIRE_ROMS();
        for (const char *dir : {"save", "set", "cht", "snap"})
            fs::create_directories(fs::path(home.path) / dir);
    }

    // Types a program at the prompt and snapshots the machine.
    void save_program(const std::string &snapshot, const std::string &model) {
        // The program is only entered here, not run. The C++ literal passes a backslash and an n,
        // so turning them into the Enter key is left to handcpc-cli.
        CliResult r =
            run_cli({"--home", home.path, "--model", model, "--type", "10 PRINT 6*7+1000\\n",
                     "--frames", "900", "--save-snapshot", snapshot});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // Loads the snapshot and runs the program in it.
    CliResult run_program(const std::string &snapshot, const std::string &save_after = "") {
        // The program prints 6*7+1000 = 1042, a number that does not occur in its own text, so a
        // listing or the typed line cannot be mistaken for its output.
        if (save_after.empty())
            return run_cli({"--home", home.path, "--snapshot", snapshot, "--type-at", "5", "--type",
                            "RUN\\n", "--frames", "400", "--until", "1042"});
        return run_cli({"--home", home.path, "--snapshot", snapshot, "--type-at", "5", "--type",
                        "RUN\\n", "--frames", "400", "--until", "1042", "--save-snapshot",
                        save_after});
    }
};

TEST_F(EndToEnd, ProgramSurvivesPlainCompressedAndZippedSnapshots) {
    const std::string plain = home.file("snap/prog.sna");
    save_program(plain, "2");
    const std::string bytes = read_file(plain);
    // 256 header bytes and a 128 KB dump make 131328 bytes. The bytes are reused below as the zip
    // entry, so a wrong size stops the test here.
    ASSERT_EQ(bytes.size(), 256u + 128 * 1024);

    const std::string packed = home.file("snap/prog.snz");
    // One run does two jobs: it proves the plain file and writes the .snz that the next run loads.
    CliResult r = run_program(plain, packed);
    EXPECT_EQ(r.status, 0) << r.err;
    r = run_program(packed);
    EXPECT_EQ(r.status, 0) << r.err;

    // The text file comes first, so the loader has to look for the snapshot among the entries
    // instead of taking the first one.
    write_zip(home.file("snap/prog.zip"), {{"notes.txt", "x"}, {"prog.sna", bytes}});
    r = run_program(home.file("snap/prog.zip"));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(EndToEnd, ProgramRunsFromASnapshotWithItsMemoryInChunks) {
    const std::string plain = home.file("snap/prog.sna");
    save_program(plain, "2");
    const std::string bytes = read_file(plain);
    ASSERT_EQ(bytes.size(), 256u + 128 * 1024);
    // The flat dump is cut at file offset 256 + 65536 = 65792: bank 0 goes in compressed, bank 1
    // stored.
    const std::string chunked = chunked_snapshot(
        bytes.substr(0, 256),
        {{0, bytes.substr(256, 65536), true}, {1, bytes.substr(256 + 65536), false}},
        chunk("CPC+", std::string(2296, '\0')));
    // Two stored banks with their chunk headers would be larger than the flat file, so a smaller
    // one shows that bank 0 really was compressed.
    ASSERT_LT(chunked.size(), bytes.size());
    write_file(home.file("snap/chunked.sna"), chunked);
    CliResult r = run_program(home.file("snap/chunked.sna"));
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(EndToEnd, Cpc464SnapshotRunsBasic10OnA6128) {
    const std::string snapshot = home.file("snap/464.sna");
    save_program(snapshot, "0");
    // Header byte 0x6D holds the model: 0 is the CPC 464, 2 the 6128.
    ASSERT_EQ(uint8_t(read_file(snapshot)[0x6D]), 0);
    const std::string after = home.file("snap/after.sna");
    // No model is passed to this run, so the 0 found in the second snapshot has to come from the
    // first.
    CliResult r = run_program(snapshot, after);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(uint8_t(read_file(after)[0x6D]), 0) << "the machine became a CPC 464";
}

TEST_F(EndToEnd, DefaultGameFilesActAtStartUp) {
    write_file(home.file("set/default.set"), "model=0\nram_size=576\n");
    write_file(home.file("cht/default.cht"), "1,a000,a5,marker\n");
    const std::string snapshot = home.file("snap/start.sna");
    // Neither a model nor a snapshot is given, so BASIC 1.0 and the 576 KB can only come from
    // default.set.
    CliResult r = run_cli({"--home", home.path, "--frames", "150", "--until", "BASIC 1.0",
                           "--screen-text", "--save-snapshot", snapshot});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const std::string bytes = read_file(snapshot);
    ASSERT_EQ(bytes.size(), 256u + 576 * 1024);
    EXPECT_EQ(uint8_t(bytes[0x6D]), 0);
    // The dump starts after the 256-byte header, so address 0xA000 is at file offset 41216; the
    // cheat put A5 there.
    EXPECT_EQ(uint8_t(bytes[256 + 0xA000]), 0xA5);
}

} // namespace
