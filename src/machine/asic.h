// SPDX-License-Identifier: GPL-2.0-or-later
// The CPC Plus's ASIC: the chip that takes the place of the Gate Array, the PAL and the ROM
// decoding on the 464 Plus, the 6128 Plus and the GX4000. Locked, it behaves as the Gate
// Array of a 6128 and nothing of it shows; unlocked by its sequence on the CRTC's select port,
// it offers a register page at &4000-&7FFF and a second ROM mapping register.
//
// Emulated: the cartridge's mapping (lower ROM from cartridge page 0 at reset; RMR2, the Gate
// Array port's values &A0-&BF while unlocked, choosing the lower ROM's page 0-7 and its
// position &0000, &4000 or &8000, and with position 3 the register page at &4000; upper ROM
// numbers &80-&9F selecting cartridge pages 0-31, 7 selecting page 3 and every other number
// page 1); the unlock sequence (the 17 bytes &FF &00 &FF &77 &B3 &51 &A8 &D4 &62 &39 &9C &46
// &2B &15 &8A &CD &EE; any other byte after &00 locks again: the register page hides, the
// lower ROM stays where RMR2 put it, RMR2 can no longer be written); the register page's memory
// (16 KB: the processor writes it directly, and the ASIC takes the registers that changed as
// the next scan line begins; reads give back what was written, the DMA status register its
// status with bit 3 set); the 12-bit palette at &6400-&643F (pens 0-15,
// the border at &6420, the sprites' pens 1-15 at &6422-&643F; the Gate Array's ink port writes
// the palette entry of the selected pen too, with the 6128's colour of that ink); the
// programmable raster interrupt at &6800 (the line of the frame, counted from the CRTC's
// frame start, on which the interrupt comes in place of the 52-line counter's; 0 keeps the
// counter's); the split screen (&6801 the line, &6802-&6803 the address that line starts
// from); the soft scroll register at &6804 (bits 0-3 the pixels, in mode 2 pixels, bits 4-6
// the scan lines added to every line's raster, bit 7 the border extension that covers the
// first character of each line); the interrupt vector at &6805 (bits 7-3 the vector's top,
// bit 0 clear: the raster interrupt is vectored in mode 2 with vector bits 2-1 = 3; DMA
// interrupts with 0-2); sprites: 16 of 16x16 pens (the low nibble of each byte of
// &4000-&4FFF; pen 0 is transparent), positions at &6000-&607F (x, y as 16-bit words, then
// the magnification byte: bits 3-2 x, bits 1-0 y, each 1, 2 or 4, 0 hides the sprite), drawn
// over the screen and the border with sprite 0 on top; the three DMA channels (&6C00-&6C0B:
// address and prescaler of each, &6C0F the control and status register) fetching one
// instruction per channel per scan line: LOAD (write a sound register), PAUSE n (the next
// instruction n times the prescaler + 1 lines later), REPEAT n and LOOP (the instructions
// between run n + 1 times), NOP, INT (raise the channel's interrupt, cleared by writing 1 to
// its status bit), STOP; LOOP, INT and STOP may share one control word.
//
// Chosen where the hardware's behaviour is not certain here: sprite x counts in mode 2 pixels
// from the first displayed character, y in scan lines from the first displayed line; a
// sprite pixel at magnification 1 is one mode 2 pixel, drawn as one picture pixel on the
// handheld's 320 columns (the left of the two); the raster interrupt's line is the count of
// lines since the CRTC's frame start (its first line is 0); the split's line compares with the
// same count; a DMA instruction runs at the end of each scan line's horizontal sync. Locked
// with nothing to show or run, the ASIC leaves the lines' starts alone (asic_lines_wanted), and
// when it has work again its count of the frame's lines comes from the CRTC's row and raster
// counters, which differ from counting every line only where R9 changed within that frame.
//
// The joysticks: the first digital joystick is the keyboard matrix's row 9 and the second
// digital port row 6, as on the CPC (bits 0-3 up, down, left, right; 4 and 5 the fire
// buttons). The analogue inputs at &6808-&680F (6 bits, taken at each frame's first line):
// channels 0 and 1 the first stick's x and y, 2 and 3 the second's, each from the host's
// analogue stick where it gives one (asic_set_analogue), else from that digital joystick's
// directions (left or up 0, centre 32, right or down 63); channels 4-7 are not wired and read
// 63. The analogue port's fire buttons are the digital joysticks'.
//
// Not emulated: the ASIC's own interrupt acknowledge timing, the sprites' exact horizontal timing
// against mid-line colour changes, reading back the ASIC's write-only registers as the real
// chip does (they give back the byte written), the Plus's enhanced printer port, and the
// cassette port of the 464 Plus beyond what the 464 has.
#pragma once
#include <cstdint>
#include <type_traits>

constexpr uint32_t ASIC_RAM_BYTES = 16384;

// One DMA channel: where its list is, its loop and its pause.
struct AsicDmaChannel {
    uint16_t address;    // of the next instruction
    uint16_t loop_start; // address after the REPEAT
    uint16_t loop_count; // repetitions left
    uint16_t pad;
    uint32_t pause_lines; // lines left to wait before the next instruction
};

struct AsicState {
    uint8_t unlocked;    // 1 once the sequence was written
    uint8_t unlock_step; // bytes of the sequence matched so far
    uint8_t rmr2;        // the second ROM mapping register (&A0-&BF), 0 at reset
    uint8_t raster_irq;  // 1 while the raster interrupt is pending
    uint16_t frame_line; // scan lines since the CRTC's frame start
    uint8_t dma_status;  // control and status: bits 0-2 channel enabled, 4-6 channel interrupts
    uint8_t page_seen;   // the register page was mapped since the ASIC last took its writes
    uint32_t pens_12bit; // bit e: palette entry e was last written through the register page
    // The registers as the ASIC last took them (the palette, &6800-&6805, &6C00-&6C0F): the
    // processor writes the register page's memory directly, and the ASIC takes what changed
    // as each line begins.
    uint8_t taken_palette[64];
    uint8_t taken_control[6];
    uint8_t taken_dma[16];
    AsicDmaChannel dma[3];
    uint8_t ram[ASIC_RAM_BYTES]; // the register page as written: &4000 at 0
    // The analogue port's channels the host gives (asic_set_analogue): bit n set where channel
    // n reads analogue_values[n] (0-63), clear where the digital joysticks stand for it.
    uint8_t analogue_given;
    uint8_t analogue_values[8];
};
static_assert(std::is_trivially_copyable_v<AsicState>);

extern AsicState &asic; // in the machine's record (core/machine_record.h)

// The 12-bit colour of each palette entry (0-15 pens, 16 border, 17-31 sprite pens 1-15) as
// the renderer's colour word, derived from the register page: the host's, rebuilt by
// asic_recolour.
struct AsicColours {
    uint32_t words[32];
    uint8_t active; // 1 while the ASIC's features are on (a Plus, unlocked)
};
extern AsicColours asic_colours;

// Whether the machine is a Plus (the ASIC is there at all): set by the machine's reset.
extern bool asic_present;

// The ASIC's reset: locked, the register page hidden, RMR2 0, the palette black.
void asic_reset();
// A byte written to the CRTC's select port (the unlock sequence is watched there).
void asic_crtc_select(uint8_t value);
// A byte written to the register page at address (&4000-&7FFF): stored and taken at once.
void asic_register_write(uint16_t address, uint8_t value);
// Takes what the processor wrote to the registers since the last call (each line's start).
void asic_take_writes();
// The Gate Array's ink port set pen (0-16) to ink (0-31): the palette entry follows.
void asic_ink_written(int pen, int ink);
// A scan line begins (the CRTC's character 0, frame_line already counted): the raster
// interrupt and the DMA channels' step; on the frame's first line the analogue inputs too.
void asic_line_start();
// The analogue port's channel (0-7) reads value (0-63) from the next frame on; a value below 0
// gives it back to the digital joysticks.
void asic_set_analogue(int channel, int value);
// The analogue inputs at &6808-&680F as the frame's first line reads them.
void asic_analogue_inputs();
// The processor takes an interrupt; the byte the ASIC puts on the bus for it (&FF unless
// vectored).
void asic_interrupt_acknowledged();
uint8_t asic_interrupt_vector();
// The ASIC's colours for the palette's entries again (after a load or a change of the
// monitor's colours); the picture's colour words of the palette's 12-bit values.
void asic_recolour();
// The 12-bit value (&GRB) the Gate Array's ink port writes into the palette for an ink 0-31.
uint16_t asic_ink_grb(int ink);
// After the ASIC's state was written directly (a snapshot's chunk): the registers count as
// taken, the DMA status shows, the memory map, the colours and the interrupt's vector follow.
void asic_state_written();
// Whether the ASIC acts at the lines' starts: on a Plus, unless it is locked with nothing to
// show or run (no sprite shown, no split, soft scroll or raster interrupt line, no DMA channel
// on, no register page writes still to take). A locked, idle ASIC costs what the 6128 costs.
bool asic_lines_wanted();
// Whether the register page is mapped (RMR2's position 3 while unlocked).
inline bool asic_register_page_on() {
    return asic.unlocked && (asic.rmr2 & 0x18) == 0x18;
}
