// SPDX-License-Identifier: GPL-2.0-or-later
// Port decoding: the Gate Array, CRTC, ROM select, PPI with the sound chip and keyboard, FDC.
#include "machine_fixture.h"

#include "machine/ports.h"
#include "machine/z80.h"
#include "sound/psg.h"
#include "video/crtc.h"
#include "video/palette.h"

namespace {

// Selects a PSG register and writes or reads it the way the firmware does.
void psg_select(uint8_t reg) {
    port_out(0xF782, 0x82); // port A out, port C out, port B in
    port_out(0xF400, reg);
    port_out(0xF600, 0xC0); // latch address
    port_out(0xF600, 0x00);
}

TEST_F(MachineTest, GateArrayFunctions) {
    port_out(0x7F00, 0x10); // border
    port_out(0x7F00, 0x40 | 20);
    EXPECT_EQ(gate_array.pen, 16);
    EXPECT_EQ(gate_array.inks[16], 20);
    EXPECT_EQ(pen_colours[16], colour_words[20]);
    port_out(0x7F00, 0x03);
    port_out(0x7F00, 0x40 | 11);
    EXPECT_EQ(gate_array.inks[3], 11);

    gate_array.line_counter = 40;
    z80.irq_pending = 1;
    port_out(0x7F00, 0x99); // mode 1, lower ROM on, upper off, interrupt reset
    EXPECT_EQ(gate_array.requested_mode, 1);
    EXPECT_EQ(gate_array.line_counter, 0);
    EXPECT_EQ(z80.irq_pending, 0);
    EXPECT_EQ(mem_read(0x0000), LOWER_MARK);
    EXPECT_EQ(read_page[3], write_page[3]);
}

TEST_F(MachineTest, CrtcPorts) {
    port_out(0xBC00, 12);
    port_out(0xBD00, 0x2C);
    EXPECT_EQ(port_in(0xBF00), 0x2C);
    EXPECT_EQ(port_in(0xBC00), 0xFF);
    EXPECT_EQ(port_in(0xBD00), 0xFF);
    port_out(0xBC00, 3);
    EXPECT_EQ(port_in(0xBF00), 0); // only 12-17 read back
    port_out(0xBC00, 20);
    port_out(0xBD00, 1); // no register: ignored
}

TEST_F(MachineTest, OneWriteReachesSeveralDevices) {
    port_out(0x0000, 7); // CRTC index, ROM select and PPI port A at once
    EXPECT_EQ(crtc.selected_register, 7);
    EXPECT_EQ(gate_array.upper_rom_number, 7);
    EXPECT_EQ(ppi.port_a, 7);
}

TEST_F(MachineTest, PpiControlAndBitSetReset) {
    port_out(0xF400, 0x11);
    port_out(0xF500, 0x22);
    port_out(0xF600, 0x33);
    port_out(0xF782, 0x82);
    EXPECT_EQ(ppi.control, 0x82);
    EXPECT_EQ(ppi.port_a, 0);
    EXPECT_EQ(ppi.port_b, 0);
    EXPECT_EQ(ppi.port_c, 0);
    port_out(0xF700, 0x07); // set bit 3 of port C
    EXPECT_EQ(ppi.port_c, 0x08);
    EXPECT_EQ(ppi.keyboard_row, 0x08);
    port_out(0xF700, 0x06); // clear it again
    EXPECT_EQ(ppi.port_c, 0x00);
    EXPECT_EQ(port_in(0xF700), 0xFF);
}

TEST_F(MachineTest, PortBReadsVsyncAndLinks) {
    port_out(0xF782, 0x82);
    uint8_t b = port_in(0xF500);
    EXPECT_EQ(b & 0xFE, 0x5E);
    EXPECT_EQ(b & 1, crtc_vsync_active() ? 1 : 0);
    port_out(0xF782, 0x80); // port B output: reads what was written
    port_out(0xF500, 0x12);
    EXPECT_EQ(port_in(0xF500), 0x12);
}

TEST_F(MachineTest, PortCReadWithInputHalves) {
    port_out(0xF782, 0x89); // port C upper and lower halves input
    ppi.port_c = 0xC5;
    EXPECT_EQ(port_in(0xF600), 0xA5); // upper: 0x20 + control lines, 11 read as 10
    port_out(0xF782, 0x88);           // lower half output
    ppi.port_c = 0x45;
    EXPECT_EQ(port_in(0xF600), 0x6F);
}

TEST_F(MachineTest, PsgRegistersThroughThePpi) {
    psg_select(0);
    port_out(0xF400, 0x8E);
    port_out(0xF600, 0x80); // write
    port_out(0xF600, 0x00);
    EXPECT_EQ(psg.psg_registers[0], 0x8E);

    // Keyboard: row 8 selected, ESC (row 8 bit 2) pressed, R7 bit 6 clear.
    keyboard_matrix[8] = 0xFB;
    psg_select(14);
    port_out(0xF792, 0x92); // port A input
    port_out(0xF600, 0x48); // read, row 8
    EXPECT_EQ(port_in(0xF400), 0xFB);
    port_out(0xF600, 0x08); // inactive: port A reads back port_a
    EXPECT_EQ(port_in(0xF400), ppi.port_a);
}

TEST_F(MachineTest, FdcPortsAreDecodedExactly) {
    // Ports outside FA7E/FB7E/FB7F never reach the controller; the status port does.
    EXPECT_EQ(port_in(0xFB7E) & 0x80, 0x80); // ready for a command
    EXPECT_EQ(port_in(0xFBFE), 0xFF);
    EXPECT_EQ(port_in(0xFA7E), 0xFF);
}

} // namespace
