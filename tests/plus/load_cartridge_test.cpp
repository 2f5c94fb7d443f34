// SPDX-License-Identifier: GPL-2.0-or-later
// "Load Cartridge" in the main menu, end to end: handcpc-cli on a 6128 opens the menu, the file
// requester lists the cartridges of disk/ (and the zips beside them), and the one picked turns
// the machine into a Plus that runs it.
#include <gtest/gtest.h>

#include <filesystem>
#include <minizip/zip.h>

#include "plus_fixture.h"

namespace fs = std::filesystem;

namespace {

bool has_line(const CliResult &r, const std::string &line) {
    return ("\n" + r.out).find("\n" + line + "\n") != std::string::npos;
}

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

// A cartridge whose page 0 writes its mark at &9000 and waits: ld a,mark; ld (#9000),a; jr $.
std::string marking_cartridge(uint8_t mark) {
    const char code[] = {'\x3E', char(mark), '\x32', '\x00', '\x90', '\x18', '\xFE'};
    return cpr_image({std::string(code, sizeof code)});
}

// From the start item "Load Snapshot", DOWN*5 is "Load Cartridge"; B opens the requester.
const std::string open_cartridges = "@1500 DOWN*5 B ";

TEST(LoadCartridge, TheMenuListsCartridgesAndThePickedOneRunsOnAPlus) {
    REQUIRE_ROMS();
    CpcHome home;
    fs::create_directories(home.file("disk"));
    write_file(home.file("disk/game.cpr"), marking_cartridge(0x42));
    write_file(home.file("disk/notes.txt"), "x");
    write_file(home.file("disk/other.dsk"), "x");
    write_zip(home.file("disk/packed.zip"), "inside/PACKED.CPR", marking_cartridge(0x77));
    write_zip(home.file("disk/no_cartridge.zip"), "readme.txt", "x");

    auto listed = run_cli({"--home", home.path, "--model", "2", "--menu", "--buttons",
                           open_cartridges, "--stop-ms", "4000", "--ui-text"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    for (const char *line : {"0 15 00ffff ../", "0 25 8080ff game.cpr",
                             "0 35 8080ff no_cartridge.zip", "0 45 8080ff packed.zip"})
        EXPECT_TRUE(has_line(listed, line)) << line << "\n" << listed.out;
    EXPECT_EQ(listed.out.find("notes.txt"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("other.dsk"), std::string::npos) << listed.out;

    // Picked (plain or from its zip), the cartridge runs with its mark in RAM on a 6128 Plus
    // (the snapshot's model byte 4) from a 6128, on the Plus the settings name (the 464 Plus:
    // 5) from that one; a zip without one is refused and the 6128 runs on.
    const struct {
        const char *model, *pick;
        uint8_t model_byte, mark;
    } cases[] = {{"2", "DOWN B", 4, 0x42},
                 {"2", "DOWN*3 B", 4, 0x77},
                 {"3", "DOWN B", 5, 0x42},
                 {"2", "DOWN*2 B @3000 A", 2, 0x00}};
    for (const auto &c : cases) {
        const std::string sna = home.file("after.sna");
        fs::remove(sna);
        auto r = run_cli({"--home", home.path, "--model", c.model, "--menu", "--buttons",
                          open_cartridges + c.pick, "--stop-ms", "8000", "--save-snapshot", sna});
        EXPECT_EQ(r.status, 0) << c.pick << "\n" << r.err;
        const std::string saved = read_file(sna);
        ASSERT_GT(saved.size(), 256u + 0x9000u) << c.pick << "\n" << r.err;
        EXPECT_EQ(uint8_t(saved[0x6D]), c.model_byte) << c.pick;
        EXPECT_EQ(uint8_t(saved[256 + 0x9000]), c.mark) << c.pick;
    }
}

} // namespace
