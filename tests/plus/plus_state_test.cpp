// SPDX-License-Identifier: GPL-2.0-or-later
// The Plus's state kept and restored: a snapshot with its "CPC+" chunk and the machine's image,
// each taken while a program of the ASIC runs (a sprite moving, a DMA list playing, the raster
// interrupt changing the border), go on exactly as the straight run.
#include "plus_fixture.h"

#include <cstring>
#include <zlib.h>

#include "core/core.h"
#include "machine/asic.h"
#include "machine/machine.h"
#include "media/cartridge.h"
#include "media/snapshot.h"
#include "video/crtc.h"

namespace {

// Unlocked with the register page at &4000; sprite 0 (pen 1, 2x2) moves a pixel right and a
// line down at every raster interrupt (line 100), which also steps the border's red; channel 0
// plays a tone of two pitches from its list at &9000 (REPEAT, LOADs, PAUSEs with prescaler 1,
// LOOP, STOP); the main loop counts at &8000.
const char *const program_source = R"(
    org 0
    di
    ld sp,#c000
    jp begin
    org #38
    jp irq
    org #40
begin:
    call unlock
    ld bc,#7fb8
    out (c),c
    ld hl,#6420
    ld (hl),#f0
    inc hl
    ld (hl),#00
    ld hl,#6400
    ld (hl),#00
    inc hl
    ld (hl),#0f
    ld hl,#6422
    ld (hl),#0f
    inc hl
    ld (hl),#00
    ld hl,#4000
    ld de,#4001
    ld bc,255
    ld (hl),1
    ldir
    ld a,#0a
    ld (#6004),a
    ld hl,list
    ld de,#9000
    ld bc,list_end-list
    ldir
    ld hl,#9000
    ld (#6c00),hl
    ld a,1
    ld (#6c02),a
    ld (#6c0f),a
    ld a,100
    ld (#6800),a
    im 1
    ei
count:
    ld hl,(#8000)
    inc hl
    ld (#8000),hl
    jr count
irq:
    push af
    push hl
    ld hl,(#6000)
    inc hl
    ld a,h
    and 1
    ld h,a
    ld (#6000),hl
    ld a,(#6002)
    inc a
    and #7f
    ld (#6002),a
    ld a,(#6420)
    add a,#10
    ld (#6420),a
    pop hl
    pop af
    ei
    ret
list:
    defw #2fff, #073e, #080f, #0040, #1003, #0090, #1005, #4001, #4020
list_end:
)";

struct PlusState : PlusMachine {
    std::string program;

    void SetUp() override {
        std::string why;
        program = assemble(program_source + std::string(unlock_source), &why);
        if (program.empty()) GTEST_SKIP() << "pasmo: " << why;
    }

    uint32_t picture_crc() const {
        return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(pixels.data()),
                              uInt(pixels.size() * sizeof pixels[0])));
    }

    // The pictures of the next n frames, each drawn into a cleared buffer: what a frame leaves
    // undrawn counts as nothing, whatever an earlier machine drew there.
    std::vector<uint32_t> pictures(int n) {
        std::vector<uint32_t> crcs;
        for (int i = 0; i < n; ++i) {
            std::fill(pixels.begin(), pixels.end(), 0);
            run_frames(1);
            crcs.push_back(picture_crc());
        }
        return crcs;
    }

    // The program run for 40 frames on a 6128 Plus, then saved into snapshot.
    void run_and_save(const std::string &snapshot) {
        ASSERT_EQ(start({program}), 0);
        run_frames(40);
        ASSERT_TRUE(asic.unlocked && (asic.dma_status & 1)) << "the program did not start";
        ASSERT_EQ(snapshot_write_file(snapshot.c_str()), RESULT_OK);
    }

    // A plain 6128 running, with the program's cartridge in (a cartridge is media, as a disk).
    void plain_6128_holding_the_cartridge() {
        MachineConfig c = machine_config;
        c.model = MODEL_6128;
        std::snprintf(c.rom_dir, sizeof c.rom_dir, "%s", rom_dir().c_str());
        ASSERT_EQ(core_configure(c), 0);
        std::string why;
        ASSERT_EQ(cartridge_load(dir.file("test.cpr").c_str(), &why), RESULT_OK) << why;
        run_frames(5);
        ASSERT_EQ(machine_model, MODEL_6128);
    }
};

// Saved as a snapshot mid-run and loaded onto a 6128, the machine is the Plus again and shows
// the same frames as it did straight on, with the ASIC where the straight run had it; the
// file holds the "CPC+" chunk after the memory.
TEST_F(PlusState, SnapshotRoundTripGoesOnAsTheStraightRun) {
    if (rom_dir().empty()) GTEST_SKIP() << "the 6128's ROMs are needed for the plain 6128";
    const std::string sna = dir.file("mid.sna");
    run_and_save(sna);
    if (HasFatalFailure()) return;
    const std::vector<uint32_t> straight = pictures(30);
    const AsicState after = asic;

    const std::string bytes = read_file(sna);
    ASSERT_EQ(bytes.size(),
              256u + 131072u + 8 + SNAPSHOT_PLUS_CHUNK_BYTES + SNAPSHOT_PLUS_OWN_BYTES);
    EXPECT_EQ(bytes.substr(256 + 131072, 4), "CPC+");
    EXPECT_EQ(uint8_t(bytes[0x6D]), 4) << "the 6128 Plus's model byte";

    plain_6128_holding_the_cartridge();
    if (HasFatalFailure()) return;
    ASSERT_EQ(snapshot_load(sna.c_str()), RESULT_OK);
    EXPECT_EQ(machine_model, MODEL_6128_PLUS);
    EXPECT_TRUE(crtc.flags & ASIC_LINES);
    const std::vector<uint32_t> again = pictures(30);
    for (size_t i = 0; i < straight.size(); ++i)
        EXPECT_EQ(again[i], straight[i]) << "frame " << i + 1 << " after the load";
    EXPECT_EQ(std::memcmp(asic.ram, after.ram, sizeof asic.ram), 0);
    EXPECT_EQ(std::memcmp(asic.dma, after.dma, sizeof asic.dma), 0);
    EXPECT_EQ(asic.frame_line, after.frame_line);
    EXPECT_EQ(asic.dma_status, after.dma_status);
}

// Without the chunk (another tool's file, or one cut there) a Plus's snapshot loads as before:
// its program on the 6128, with no Plus lines left running on it. The layout's bytes alone
// (without this program's after them) restore the ASIC. The whole file seeds the snapshot's
// fuzz target.
TEST_F(PlusState, WithoutTheChunkTheProgramRunsOnTheNearestCpc) {
    if (rom_dir().empty()) GTEST_SKIP() << "the 6128's ROMs are needed for the plain 6128";
    const std::string sna = dir.file("mid.sna");
    run_and_save(sna);
    if (HasFatalFailure()) return;
    const AsicState saved = asic;
    const AsicColours saved_colours = asic_colours;
    const std::string whole = read_file(sna);
    write_file(fuzz_corpus_dir("fuzz_snapshot") + "/plus.sna", whole);
    const size_t chunk_at = 256 + 131072;
    const std::string memory = whole.substr(0, chunk_at);

    struct Case {
        const char *what;
        std::string bytes;
        int model;
    } cases[] = {
        {"no chunk", memory, MODEL_6128},
        {"an empty chunk", memory + "CPC+" + std::string(4, '\0'), MODEL_6128},
        {"a chunk too short",
         memory + "CPC+" + std::string("\x10\0\0\0", 4) + std::string(16, '\0'), MODEL_6128},
        {"the layout's bytes alone",
         memory + "CPC+" + std::string("\xF8\x08\0\0", 4) +
             whole.substr(chunk_at + 8, SNAPSHOT_PLUS_CHUNK_BYTES),
         MODEL_6128_PLUS},
    };
    for (const Case &k : cases) {
        plain_6128_holding_the_cartridge();
        if (HasFatalFailure()) return;
        EXPECT_EQ(
            snapshot_load_memory(reinterpret_cast<const uint8_t *>(k.bytes.data()), k.bytes.size()),
            RESULT_OK)
            << k.what;
        EXPECT_EQ(machine_model, k.model) << k.what;
        EXPECT_EQ(bool(crtc.flags & ASIC_LINES), k.model == MODEL_6128_PLUS) << k.what;
        if (k.model != MODEL_6128_PLUS) continue;
        EXPECT_EQ(std::memcmp(asic.ram, saved.ram, 0x1000), 0) << k.what << ": sprite pixels";
        EXPECT_EQ(std::memcmp(asic.ram + 0x2000, saved.ram + 0x2000, 0x80), 0) << k.what;
        EXPECT_EQ(std::memcmp(asic.ram + 0x2400, saved.ram + 0x2400, 0x40), 0) << k.what;
        EXPECT_EQ(std::memcmp(asic.ram + 0x2800, saved.ram + 0x2800, 6), 0) << k.what;
        EXPECT_EQ(asic.unlocked, 1) << k.what;
        EXPECT_EQ(asic.rmr2, saved.rmr2) << k.what;
        EXPECT_EQ(asic.dma[0].address, saved.dma[0].address) << k.what;
        EXPECT_EQ(asic.dma[0].loop_count, saved.dma[0].loop_count) << k.what;
        EXPECT_EQ(asic.dma[0].pause_lines, saved.dma[0].pause_lines) << k.what;
        EXPECT_EQ(std::memcmp(asic_colours.words, saved_colours.words, sizeof saved_colours.words),
                  0)
            << k.what << ": the palette's colours";
    }
}

// The machine's image taken mid-run (the runner's --state-roundtrip) goes on as the straight
// run: pictures, sound chip and synthesis, every record, frame for frame.
TEST_F(PlusState, MachineImageRoundTripIsIdentical) {
    CpcHome home;
    write_file(home.file("prog.cpr"), cpr_image({program}));
    for (const char *at : {"60:120", "97:60"}) {
        auto r = run_cli({"--home", home.path, "--model", "4", "--cartridge", home.file("prog.cpr"),
                          "--state-roundtrip", at});
        EXPECT_EQ(r.status, 0) << at << "\n" << r.out << r.err;
        EXPECT_NE(r.out.find("identical"), std::string::npos) << at << "\n" << r.out;
    }
}

} // namespace
