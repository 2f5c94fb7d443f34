// With the real ROMs, through handcpc-cli: a BASIC program in the firmware's tape format
// loads by the automatic start on the 464 and, after |TAPE, on the 6128, from a CDT at the
// firmware's speed, from a WAV of the same pulses and from a zip; what BASIC saves to a blank
// tape loads back; a machine image taken in the middle of a load goes on exactly.
#include <gtest/gtest.h>
#include <minizip/zip.h>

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
        r = run_cli({"--home", home.path, "--model", model, "--tape", saved, "--until", "SAVED 42",
                     "--frames", "3000", "--screen-text"});
        EXPECT_EQ(r.status, 0) << "model " << model << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("Loading KEEP block 1"), std::string::npos) << r.out;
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
