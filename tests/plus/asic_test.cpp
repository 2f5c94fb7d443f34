// SPDX-License-Identifier: GPL-2.0-or-later
// The ASIC seen by programs of its own: each test assembles a program with pasmo into page 0
// of a cartridge, runs a 6128 Plus on it and looks at the picture (the 12-bit palette, the
// sprites with their magnification and priority, the split screen, the soft scroll, the
// raster interrupt and the vectored interrupt) or at the sound chip (the DMA lists).
#include "plus_fixture.h"

#include "machine/asic.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "sound/psg.h"
#include "video/renderer.h"

namespace {

// Every program starts so: interrupts off, the stack in RAM, the ASIC unlocked and its
// register page at &4000, the border red and pen 0 green; its own code follows at main.
const std::string prologue = R"(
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
    jp main
)";

// A colour as the palette holds it: &GRB (green, red, blue nibbles).
uint16_t colour(int grb) {
    return rgb565_of_grb(grb);
}

struct Asic : PlusMachine {
    std::string program;
    int left = 0, top = 0; // the display's first pixel in the picture

    // Assembles the program (the prologue, its main and its irq) and runs frames of it.
    void run(const std::string &main, int frames = 3, int render_mode = RENDER_FAST, int view = 0) {
        std::string why;
        program = assemble(prologue + main + unlock_source, &why);
        if (program.empty()) GTEST_SKIP() << "pasmo: " << why;
        ASSERT_EQ(start({program}, 4, render_mode, view), 0);
        for (int f = 0; f < frames; ++f) {
            if (render_mode == RENDER_ULTRA) (f & 1) ? set_lower_half() : set_upper_half();
            run_frames(1);
        }
        left = view == 0 ? 0 : 32;
        top = first_row(left + 160, colour(0xF00));
        ASSERT_GE(top, 0) << "no display in pen 0's green: " << std::hex << pixel(left + 160, 120)
                          << " " << pixel(2, 2);
    }
};

// Two sprites: sprite 0 (pen 1, blue) at 64,16 magnified 1x1, sprite 1 (pen 2, white) at
// 68,20 magnified 2x2, overlapping: sprite 0 is on top. In every render mode and view.
TEST_F(Asic, SpritesAreDrawnOverTheScreenInEveryModeAndView) {
    const std::string main = R"(
main:
    ld hl,#6422
    ld (hl),#0f
    inc hl
    ld (hl),#00
    inc hl
    ld (hl),#ff
    inc hl
    ld (hl),#0f
    ld hl,#4000
    ld de,#4001
    ld bc,255
    ld (hl),1
    ldir
    ld hl,#4100
    ld de,#4101
    ld bc,255
    ld (hl),#f2
    ldir
    ld ix,#6000
    ld (ix+0),64
    ld (ix+2),16
    ld (ix+4),#05
    ld (ix+8),68
    ld (ix+10),20
    ld (ix+12),#0a
stay:
    jr stay
irq:
    ei
    ret
)";
    const struct {
        int mode, view;
    } cases[] = {{RENDER_FAST, 0}, {RENDER_NORMAL, 0}, {RENDER_ULTRA, 0}, {RENDER_NORMAL, 1}};
    for (const auto &c : cases) {
        run(main, 4, c.mode, c.view);
        if (HasFatalFailure() || IsSkipped()) return;
        const uint16_t blue = colour(0x00F), white = colour(0xFFF), green = colour(0xF00);
        const int x = left, y = top;
        const struct {
            int dx, dy;
            uint16_t shows;
        } at[] = {
            {32, 16, blue},  {39, 31, blue},  {40, 16, green}, {31, 16, green},
            {32, 15, green}, {32, 32, green}, {45, 25, white}, {36, 25, blue},
            {49, 51, white}, {50, 51, green}, {49, 52, green},
        };
        for (const auto &p : at)
            EXPECT_EQ(pixel(x + p.dx, y + p.dy), p.shows)
                << "mode " << c.mode << " view " << c.view << " at " << p.dx << "," << p.dy;
        EXPECT_EQ(pixel(x + 2, 2), colour(0x0F0)) << "the border's 12-bit red";
    }
}

// The split screen: from line 50 the screen comes from &8000 (all pen 3, blue); the soft
// scroll's border extension covers the first character of every line.
TEST_F(Asic, SplitScreenAndBorderExtension) {
    run(R"(
main:
    ld hl,#6406
    ld (hl),#0f
    inc hl
    ld (hl),#00
    ld hl,#8000
    ld de,#8001
    ld bc,#3fff
    ld (hl),#ff
    ldir
    ld a,50
    ld (#6801),a
    ld a,#20
    ld (#6802),a
    xor a
    ld (#6803),a
    ld a,#80
    ld (#6804),a
stay:
    jr stay
irq:
    ei
    ret
)",
        8);
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_EQ(pixel(160, top + 49), colour(0xF00));
    EXPECT_EQ(pixel(160, top + 50), colour(0x00F));
    EXPECT_EQ(pixel(160, top + 150), colour(0x00F));
    EXPECT_EQ(pixel(3, top + 10), colour(0x0F0)) << "the border extension";
    EXPECT_EQ(pixel(8, top + 10), colour(0xF00));
}

// The raster interrupt at line 100 paints the border blue and moves itself to line 200,
// which paints it red again: the border's colour changes at those lines (the whole view shows
// the border beside the display).
TEST_F(Asic, RasterInterruptComesAtItsLine) {
    run(R"(
main:
    ld a,100
    ld (#6800),a
    im 1
    ei
stay:
    jr stay
irq:
    push af
    push hl
    ld hl,#6420
    ld a,(#6800)
    cp 100
    jr nz,second
    ld (hl),#0f
    ld a,200
    jr done
second:
    ld (hl),#f0
    ld a,100
done:
    ld (#6800),a
    pop hl
    pop af
    ei
    ret
)",
        4, RENDER_NORMAL, 1);
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_EQ(pixel(4, top + 95), colour(0x0F0));
    EXPECT_EQ(pixel(4, top + 105), colour(0x00F));
    EXPECT_EQ(pixel(4, top + 195), colour(0x00F));
    EXPECT_EQ(pixel(4, top + 205), colour(0x0F0));
}

// In interrupt mode 2 with the vector register at &50, the raster interrupt's vector is &56:
// its handler writes the byte it was reached by.
TEST_F(Asic, VectoredInterruptUsesTheVectorRegister) {
    run(R"(
main:
    ld a,#50
    ld (#6805),a
    ld a,10
    ld (#6800),a
    ld a,#01
    ld i,a
    im 2
    ei
stay:
    jr stay
irq:
    ei
    ret
    org #156
    defw vectored
vectored:
    ld a,#56
    ld (#9000),a
    ei
    ret
)");
    if (HasFatalFailure() || IsSkipped()) return;
    EXPECT_EQ(ram_buffer[0x9000], 0x56);
}

// The DMA channels' instructions, a scan line each, by the sound register they write and the
// line on which the channel stops.
TEST_F(PlusMachine, DmaListsRunAnInstructionALine) {
    ASSERT_EQ(start({std::string("\x18\xFE", 2)}), 0);
    struct Case {
        const char *what;
        std::vector<uint16_t> list;
        uint8_t prescaler;
        int lines_to_stop; // lines until the channel's enable bit is clear
        int reg, value;    // a sound register's value once it stopped
    } cases[] = {
        {"LOAD then STOP", {0x080F, 0x0055, 0x4020}, 0, 3, 0, 0x55},
        {"PAUSE 3", {0x0807, 0x1003, 0x0809, 0x4020}, 0, 6, 8, 9},
        {"PAUSE with the prescaler", {0x1002, 0x4020}, 2, 7, 8, 0},
        {"REPEAT 2 and LOOP", {0x2002, 0x4000, 0x4001, 0x4020}, 0, 8, 8, 0},
        {"INT and STOP in one word", {0x4030}, 0, 1, 8, 0},
    };
    for (const Case &c : cases) {
        machine_reset();
        psg_register_write(8, 0);
        for (size_t i = 0; i < c.list.size(); ++i) {
            ram_buffer[0x9000 + 2 * i] = uint8_t(c.list[i]);
            ram_buffer[0x9001 + 2 * i] = uint8_t(c.list[i] >> 8);
        }
        asic_register_write(0x6C00, 0x00);
        asic_register_write(0x6C01, 0x90);
        asic_register_write(0x6C02, c.prescaler);
        asic_register_write(0x6C0F, 0x01);
        int lines = 0;
        while ((asic.dma_status & 1) && lines < 100) {
            asic_line_start();
            ++lines;
        }
        EXPECT_EQ(lines, c.lines_to_stop) << c.what;
        EXPECT_EQ(psg.psg_registers[c.reg], c.value) << c.what;
    }
    EXPECT_TRUE(asic.dma_status & 0x40) << "the INT's interrupt";
    EXPECT_TRUE(z80.irq_pending);
    asic_register_write(0x6C0F, 0x40); // a 1 clears it
    EXPECT_FALSE(asic.dma_status & 0x40);
}

} // namespace
