// SPDX-License-Identifier: GPL-2.0-or-later
// The cartridge: the .cpr reader's bounds and refusals, the Plus's memory map over the
// cartridge's pages (the lower ROM, the upper ROM numbers, RMR2 and the register page), the
// system cartridge built from the 6128's ROMs, and --cartridge in the runner.
#include "plus_fixture.h"

#include <cstring>

#include "core/content.h"
#include "machine/asic.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "media/cartridge.h"
#include "media/snapshot.h"

namespace {

std::string page_of(uint8_t mark) {
    return std::string(16384, char(mark));
}

int read_cpr(const std::string &bytes, std::string *why) {
    return cartridge_read(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), why);
}

std::string riff(const std::string &body) {
    std::string size(4, '\0');
    for (int i = 0; i < 4; ++i)
        size[size_t(i)] = char((body.size() + 4) >> (8 * i) & 0xFF);
    return "RIFF" + size + "AMS!" + body;
}

TEST(CartridgeReader, TakesItsPagesAndSkipsOtherChunks) {
    // A short page, an odd-length chunk of another kind before it (padded) and page 2.
    const std::string bytes = riff(riff_chunk("fmt ", "abc") + riff_chunk("cb00", "\x3E\x01") +
                                   riff_chunk("cb02", page_of(0x22)));
    std::string why;
    ASSERT_EQ(read_cpr(bytes, &why), RESULT_OK) << why;
    EXPECT_TRUE(cartridge_inserted);
    EXPECT_EQ(cartridge_page_count, 3);
    EXPECT_EQ(cartridge_rom[0], 0x3E);
    EXPECT_EQ(cartridge_rom[1], 0x01);
    EXPECT_EQ(cartridge_rom[2], 0xFF);                    // the rest of a short page
    EXPECT_EQ(cartridge_rom[CARTRIDGE_PAGE_BYTES], 0xFF); // a page not given
    EXPECT_EQ(cartridge_rom[2 * CARTRIDGE_PAGE_BYTES + 16383], 0x22);
    // Fuzz seeds: a whole cartridge and one of the edge cases.
    write_file(fuzz_corpus_dir("fuzz_cartridge") + "/pages.cpr", bytes);
}

TEST(CartridgeReader, RefusesWhatIsNoCartridgeAndKeepsTheOneBefore) {
    std::string why;
    ASSERT_EQ(read_cpr(cpr_image({page_of(0x11)}), &why), RESULT_OK);
    std::string many;
    for (int i = 0; i <= CARTRIDGE_MAX_CHUNKS; ++i)
        many += riff_chunk("junk", "");
    const struct Case {
        const char *what;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"a disk", "MV - CPCEMU Disk-File\r\n", "not a cartridge"},
        {"a chunk past the end", riff(std::string("cb00\xFF\xFF\x00\x00", 8) + "xy"),
         "runs past the end"},
        {"page 32", riff(riff_chunk("cb32", "x")), "page 32"},
        {"a page over 16 KB", riff(riff_chunk("cb00", page_of(1) + "x")), "longer than 16 KB"},
        {"no page 0", riff(riff_chunk("cb01", "x")), "no page 0"},
        {"endless chunks", riff(many + riff_chunk("cb00", "x")), "more than 256 chunks"},
        {"too long a file", riff(std::string(CARTRIDGE_LARGEST_FILE, 'x')), "longer than"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(read_cpr(c.bytes, &why), RESULT_BAD_CARTRIDGE) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    EXPECT_EQ(cartridge_rom[0], 0x11);
    write_file(fuzz_corpus_dir("fuzz_cartridge") + "/past-end.cpr", cases[1].bytes);

    TempDir dir;
    EXPECT_EQ(cartridge_load(dir.path.c_str(), &why), RESULT_CANT_OPEN); // a directory
    EXPECT_EQ(cartridge_load(dir.file("none.cpr").c_str(), &why), RESULT_CANT_OPEN);
}

TEST(CartridgeContent, IsARowOfTheTable) {
    const ContentRow *row = content_row("/games/Burnin Rubber.CPR");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->loader, LOADER_CARTRIDGE);
    EXPECT_TRUE(content_listed(*row, PURPOSE_CARTRIDGE));
    EXPECT_NE(content_media_extensions().find("cpr"), std::string::npos);
}

struct PlusMap : PlusMachine {
    void SetUp() override {
        std::vector<std::string> pages;
        for (int n = 0; n < 8; ++n)
            pages.push_back(page_of(uint8_t(0x40 + n)));
        ASSERT_EQ(start(pages), RESULT_OK);
    }
    void unlock() {
        for (uint8_t b : {0xFF, 0x00, 0xFF, 0x77, 0xB3, 0x51, 0xA8, 0xD4, 0x62, 0x39, 0x9C, 0x46,
                          0x2B, 0x15, 0x8A, 0xCD, 0xEE})
            port_out(0xBC00, b);
    }
};

TEST_F(PlusMap, TheUpperRomNumbersReachCartridgePages) {
    EXPECT_EQ(mem_read(0x0000), 0x40); // page 0 at the start
    const struct {
        uint8_t number, shows;
    } cases[] = {{0x85, 0x45}, {0x80, 0x40}, {0x07, 0x43},
                 {0x00, 0x41}, {0x23, 0x41}, {0x9F, 0xFF /* page 31 is not given */}};
    for (const auto &c : cases) {
        port_out(0xDF00, c.number);
        EXPECT_EQ(mem_read(0xC000), c.shows) << std::hex << int(c.number);
    }
    port_out(0x7F00, 0x8C); // both ROMs off: RAM
    EXPECT_EQ(mem_read(0x0000), 0x00);
    EXPECT_EQ(mem_read(0xC000), 0x00);
}

TEST_F(PlusMap, Rmr2MovesTheLowerRomOnlyWhileUnlocked) {
    port_out(0x7F00, 0xA2); // locked: the mode and ROM register, lower ROM page 0
    EXPECT_EQ(mem_read(0x0000), 0x40);
    EXPECT_EQ(asic.rmr2, 0);
    unlock();
    ASSERT_TRUE(asic.unlocked);
    const struct {
        uint8_t rmr2;
        uint16_t address;
        uint8_t shows;
    } cases[] = {{0xA2, 0x0000, 0x42},
                 {0xAB, 0x4000, 0x43},
                 {0xAB, 0x0000, 0x00},
                 {0xB5, 0x8000, 0x45},
                 {0xBE, 0x0000, 0x46}};
    for (const auto &c : cases) {
        port_out(0x7F00, c.rmr2);
        EXPECT_EQ(mem_read(c.address), c.shows) << std::hex << int(c.rmr2);
    }
    // Position 3: the register page over &4000-&7FFF, for reads and writes.
    port_out(0x7F00, 0xB8);
    EXPECT_EQ(read_page[1], asic.ram);
    EXPECT_EQ(write_page[1], asic.ram);
    // Locked again by a byte out of the sequence: the page is gone, page 0 stays low.
    port_out(0xBC00, 0xFF);
    port_out(0xBC00, 0x00);
    port_out(0xBC00, 0x01);
    EXPECT_FALSE(asic.unlocked);
    EXPECT_NE(read_page[1], asic.ram);
    EXPECT_EQ(mem_read(0x0000), 0x40);
}

TEST(SystemCartridge, IsBuiltFromThe6128sRoms) {
    TempDir roms;
    write_file(roms.file("cpc6128.rom"), page_of(0x0A) + page_of(0x0B));
    write_file(roms.file("amsdos.rom"), page_of(0x0D));
    machine_config = MachineConfig{};
    std::snprintf(machine_config.rom_dir, sizeof machine_config.rom_dir, "%s", roms.path.c_str());
    ASSERT_EQ(cartridge_build_system(), RESULT_OK);
    EXPECT_EQ(cartridge_rom[0], 0x0A);
    EXPECT_EQ(cartridge_rom[CARTRIDGE_PAGE_BYTES], 0x0B);
    EXPECT_EQ(cartridge_rom[2 * CARTRIDGE_PAGE_BYTES], 0xFF);
    EXPECT_EQ(cartridge_rom[3 * CARTRIDGE_PAGE_BYTES], 0x0D);
    EXPECT_FALSE(cartridge_inserted);
    // A short firmware is refused.
    write_file(roms.file("cpc6128.rom"), page_of(0x0A));
    EXPECT_EQ(cartridge_build_system(), RESULT_NO_SYSTEM_ROM);
    machine_config = MachineConfig{};
}

// The runner: a 6128 Plus without a cartridge starts to BASIC as a 6128 does; a cartridge
// given runs its own code (here it paints the border through the Gate Array and stops).
TEST(PlusRunner, StartsToBasicOrRunsTheCartridge) {
    REQUIRE_ROMS();
    CliResult basic =
        run_cli({"--rom-dir", rom_dir(), "--model", "4", "--frames", "150", "--screen-text"});
    EXPECT_EQ(basic.status, 0) << basic.err;
    EXPECT_NE(basic.out.find("BASIC 1.1"), std::string::npos) << basic.out;

    TempDir dir;
    const std::string cart = dir.file("halt.cpr");
    // DI; LD BC,&7F10; OUT (C),C; LD C,&4C; OUT (C),C; HALT: the border pen is bright red.
    write_file(cart, cpr_image({std::string("\xF3\x01\x10\x7F\xED\x49\x0E\x4C\xED\x49\x76", 11)}));
    CliResult run =
        run_cli({"--rom-dir", rom_dir(), "--cartridge", cart, "--frames", "20", "--screen-text"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("BASIC"), std::string::npos) << run.out;

    write_file(dir.file("bad.cpr"), "RIFF");
    CliResult bad =
        run_cli({"--rom-dir", rom_dir(), "--cartridge", dir.file("bad.cpr"), "--frames", "2"});
    EXPECT_EQ(bad.status, 3);
    EXPECT_NE(bad.err.find("not a cartridge"), std::string::npos) << bad.err;
}

} // namespace

namespace {

// A snapshot of a Plus says which Plus it is and loads on it again with its ASIC (the "CPC+"
// chunk); without the chunk it runs on the nearest CPC with that CPC's ROMs and no ASIC.
TEST_F(PlusMap, SnapshotsNameThePlusAndLoadOnTheNearestCpc) {
    write_file(dir.file("cpc6128.rom"), page_of(0x61) + page_of(0x62));
    write_file(dir.file("cpc464.rom"), page_of(0x41) + page_of(0x42));
    const struct {
        int model;
        uint8_t byte;
        int runs_on;
    } cases[] = {{MODEL_464_PLUS, 5, MODEL_464},
                 {MODEL_6128_PLUS, 4, MODEL_6128},
                 {MODEL_GX4000, 6, MODEL_6128}};
    for (const auto &c : cases) {
        ASSERT_EQ(start({page_of(0x40)}, c.model), RESULT_OK);
        const std::string sna = dir.file("plus.sna");
        ASSERT_EQ(snapshot_write_file(sna.c_str()), RESULT_OK);
        const std::string bytes = read_file(sna);
        EXPECT_EQ(uint8_t(bytes[0x6D]), c.byte);
        ASSERT_EQ(snapshot_load(sna.c_str()), RESULT_OK);
        EXPECT_EQ(machine_model, c.model);
        EXPECT_TRUE(asic_present);
        EXPECT_EQ(mem_read(0x0000), 0x40);
        const size_t memory = 256 + size_t(uint8_t(bytes[0x6B]) | uint8_t(bytes[0x6C]) << 8) * 1024;
        write_file(sna, bytes.substr(0, memory));
        ASSERT_EQ(snapshot_load(sna.c_str()), RESULT_OK);
        EXPECT_EQ(machine_model, c.runs_on);
        EXPECT_FALSE(asic_present);
        EXPECT_EQ(mem_read(0x0000), c.runs_on == MODEL_464 ? 0x41 : 0x61);
    }
}

// A machine image of a Plus names cartridge pages; without a cartridge in (a session that never
// had one) they read as BASIC does, not as an expansion ROM slot beyond the 256.
TEST(PlusPages, ACartridgePageWithoutACartridgeReadsAsBasic) {
    uint8_t *const kept = cartridge_rom;
    cartridge_rom = nullptr;
    for (uint16_t page : {uint16_t(PAGE_CARTRIDGE), uint16_t(PAGE_CARTRIDGE + 31)})
        EXPECT_EQ(page_memory(page), system_rom + 16384) << page;
    cartridge_rom = kept;
}

} // namespace
