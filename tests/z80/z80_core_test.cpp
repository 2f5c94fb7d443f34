// SPDX-License-Identifier: GPL-2.0-or-later
// The Z80 core's timing towards the chips, its interrupt logic and the edge cases of the
// instruction rules, on the bare test machine with recording chip doubles.
#include "machine/machine.h"
#include "machine/z80.h"
#include "z80_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

void PrintTo(const ChipRecord &r, std::ostream *os) {
    static const char *const names[] = {"crtc", "sound", "fdc"};
    *os << names[int(r.call)] << "(" << r.value << ")";
}

namespace {

class Z80Core : public testing::Test {
  protected:
    void SetUp() override {
        harness_reset();
        harness.record_chips = true;
        z80.PC.w = 0x0100;
        z80.SP.w = 0xF000;
    }

    void load(uint16_t address, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            harness_ram[address++] = b;
    }

    // Runs the execution loop until the chips have seen at least cycles more cycles.
    void run_cycles(uint64_t cycles) {
        harness.cycle_limit = harness.cycles + cycles;
        cpu_run();
    }

    uint16_t stacked() const {
        return uint16_t(harness_ram[z80.SP.w] | harness_ram[uint16_t(z80.SP.w + 1)] << 8);
    }

    void enable_interrupts() { z80.IFF1 = z80.IFF2 = FLAG_PV; }
};

std::vector<ChipRecord> steps_of(std::initializer_list<int> cycles) {
    std::vector<ChipRecord> out;
    for (int c : cycles) {
        out.push_back({ChipCall::crtc, c / 4});
        out.push_back({ChipCall::sound, c});
        out.push_back({ChipCall::fdc, c});
    }
    return out;
}

// ---- Interrupt response ---------------------------------------------------------------------

TEST_F(Z80Core, InterruptResponseIsShorterAfterInternalCycles) {
    struct Case {
        uint8_t opcode;
        int cycles, response;
    };
    for (Case c : {Case{0x00, 4, 20}, Case{0x23, 8, 16}}) { // NOP, INC HL
        SetUp();
        load(0x100, {c.opcode});
        enable_interrupts();
        z80.IM = 1;
        harness.irq_at = 1; // raised during the instruction
        run_cycles(uint64_t(c.cycles + c.response));
        EXPECT_EQ(harness.chip_calls, steps_of({c.cycles, c.response})) << int(c.opcode);
        EXPECT_EQ(z80.PC.w, 0x0038);
        EXPECT_EQ(stacked(), 0x0101);
        EXPECT_EQ(z80.IFF1 | z80.IFF2 | z80.irq_pending, 0);
        EXPECT_EQ(harness.acknowledged, 1u);
        EXPECT_EQ(z80.R, 2); // the fetch and the acceptance
    }
}

TEST_F(Z80Core, InterruptMode2JumpsThroughTheVector) {
    load(0x100, {0x00});
    load(0x80FF, {0x34, 0x12});
    enable_interrupts();
    z80.IM = 2;
    z80.I = 0x80;
    harness.irq_at = 1;
    run_cycles(4 + 28);
    EXPECT_EQ(harness.chip_calls, steps_of({4, 28}));
    EXPECT_EQ(z80.PC.w, 0x1234);
    EXPECT_EQ(stacked(), 0x0101);
}

TEST_F(Z80Core, InterruptIsTakenOnlyAfterTheInstructionFollowingEi) {
    load(0x100, {0xFB, 0x00, 0x00}); // EI; NOP; NOP
    z80.IM = 1;
    z80.irq_pending = 1;
    run_cycles(4);
    EXPECT_EQ(z80.PC.w, 0x0101);
    EXPECT_EQ(z80.IFF1, 0); // still disabled right after EI
    run_cycles(4 + 20);
    EXPECT_EQ(z80.PC.w, 0x0038);
    EXPECT_EQ(stacked(), 0x0102); // the NOP after EI completed
}

TEST_F(Z80Core, EiThenDiAcceptsNothing) {
    load(0x100, {0xFB, 0xF3, 0x00, 0x00, 0x00}); // EI; DI; NOPs
    z80.IM = 1;
    z80.irq_pending = 1;
    run_cycles(5 * 4);
    EXPECT_EQ(z80.PC.w, 0x0105);
    EXPECT_EQ(z80.irq_pending, 1);
    EXPECT_EQ(z80.IFF1 | z80.IFF2 | z80.ei_delay, 0);
}

TEST_F(Z80Core, HaltRepeatsUntilTheInterruptReturnsPastIt) {
    load(0x100, {0x76});
    enable_interrupts();
    z80.IM = 1;
    run_cycles(10 * 4);
    EXPECT_EQ(z80.PC.w, 0x0100);
    EXPECT_EQ(z80.halted, 1);
    EXPECT_EQ(z80.R, 10); // one refresh per repetition
    // Raised between two calls of the loop: the next call's interrupt check takes it.
    z80.irq_pending = 1;
    run_cycles(20);
    EXPECT_EQ(z80.PC.w, 0x0038);
    EXPECT_EQ(z80.halted, 0);
    EXPECT_EQ(stacked(), 0x0101);
}

// A stop requested during EI's chip step returns before the interrupt check of EI, which the
// next call makes first: the EI delay is neither lost nor shortened.
TEST_F(Z80Core, StopRequestKeepsTheEiDelay) {
    load(0x100, {0xFB, 0x00, 0x00});
    z80.IM = 1;
    z80.irq_pending = 1;
    run_cycles(1);
    EXPECT_EQ(z80.PC.w, 0x0101);
    EXPECT_EQ(z80.ei_delay, 2);
    run_cycles(1);
    EXPECT_EQ(z80.PC.w, 0x0102); // the NOP after EI, whose check (the last one) comes next
    EXPECT_EQ(z80.ei_delay, 1);
    run_cycles(1);
    EXPECT_EQ(z80.PC.w, 0x0038);
    EXPECT_EQ(stacked(), 0x0102);
}

// ---- Catch-ups planned ahead -------------------------------------------------------------------

// The chips are caught up only when their next event is due, before a port access and before a
// write to a watched page: the interrupt comes at the same instruction end, and what the chips
// see before a write is what came before it.
TEST_F(Z80Core, PlannedCatchUpsComeAtTheEventAndBeforeWatchedWrites) {
    struct Case {
        const char *what;
        std::vector<uint8_t> code;
        uint8_t watched_page;
        std::vector<ChipRecord> steps;
    };
    // NOP; NOP; then a write to 0xC000 (LD (nn),A or PUSH BC with SP 0xC002, 16 cycles) or
    // an output (OUT (n),A, 12 cycles, 4 of them after the access); then NOP.
    const Case cases[] = {
        {"write, page not watched", {0x00, 0x00, 0x32, 0x00, 0xC0, 0x00}, 0, steps_of({28})},
        {"write to a watched page", {0x00, 0x00, 0x32, 0x00, 0xC0, 0x00}, 3, steps_of({8, 20})},
        {"push into a watched page", {0x00, 0x00, 0xC5, 0x00}, 3, steps_of({8, 20})},
        {"output", {0x00, 0x00, 0xD3, 0x00, 0x00}, 0, steps_of({16, 8})},
    };
    for (const Case &c : cases) {
        SetUp();
        harness.planned = true;
        for (size_t n = 0; n < c.code.size(); n++)
            harness_ram[0x100 + n] = c.code[n];
        z80.SP.w = 0xC002;
        if (c.watched_page) cpu_write_sync[c.watched_page] = 1;
        uint64_t total = 0;
        for (const ChipRecord &r : c.steps)
            if (r.call == ChipCall::fdc) total += uint64_t(r.value);
        run_cycles(total);
        EXPECT_EQ(harness.chip_calls, c.steps) << c.what;
        EXPECT_EQ(z80.PC.w, 0x100 + c.code.size()) << c.what;
    }

    // Raised in the catch-up after the third NOP (12 cycles reach 10), taken right after it.
    SetUp();
    harness.planned = true;
    enable_interrupts();
    z80.IM = 1;
    harness.irq_at = 10;
    run_cycles(12 + 20);
    EXPECT_EQ(harness.chip_calls, steps_of({12, 20}));
    EXPECT_EQ(z80.PC.w, 0x0038);
    EXPECT_EQ(stacked(), 0x0103);

    // Raised while interrupts are disabled, long before EI: it waits, and comes in after the
    // instruction that follows EI, where the chips are caught up for the acknowledge.
    SetUp();
    harness.planned = true;
    load(0x100, {0x00, 0x00, 0x00, 0x00, 0xFB, 0x00, 0x00}); // NOP * 4; EI; NOP; NOP
    z80.IM = 1;
    harness.irq_at = 4;
    run_cycles(4 + 20 + 20);
    EXPECT_EQ(harness.chip_calls, steps_of({4, 20, 20}));
    EXPECT_EQ(z80.PC.w, 0x0038);
    EXPECT_EQ(stacked(), 0x0106);
}

// ---- Port timing ------------------------------------------------------------------------------

TEST_F(Z80Core, ChipsReachThePortAccessFirst) {
    struct Case {
        std::vector<uint8_t> code;
        uint16_t port;
        bool write;
        uint64_t before;
        std::vector<ChipRecord> steps;
    };
    const Case cases[] = {
        {{0xD3, 0x34}, 0x1234, true, 8, steps_of({8, 4})},   // OUT (n),A: port A * 256 + n
        {{0xDB, 0x34}, 0x1234, false, 12, steps_of({12})},   // IN A,(n)
        {{0xED, 0x79}, 0x0BCC, true, 12, steps_of({12, 4})}, // OUT (C),A
        {{0xED, 0x78}, 0x0BCC, false, 16, steps_of({16})},   // IN A,(C)
        {{0xED, 0xA3}, 0x0ACC, true, 16, steps_of({16, 4})}, // OUTI: the port has the new B
        {{0xED, 0xB3}, 0x0ACC, true, 16, steps_of({16, 8})}, // OTIR repeating: 4 more after
        {{0xED, 0xA2}, 0x0BCC, false, 20, {}},               // INI: B decremented after
    };
    for (const Case &c : cases) {
        SetUp();
        for (size_t n = 0; n < c.code.size(); n++)
            harness_ram[0x100 + n] = c.code[n];
        z80.AF.h = 0x12;
        z80.BC.w = 0x0BCC;
        z80.HL.w = 0x4000;
        run_cycles(1);
        ASSERT_EQ(harness.port_log.size(), 1u) << int(c.code[1]);
        EXPECT_EQ(harness.port_log[0].port, c.port) << int(c.code[1]);
        EXPECT_EQ(harness.port_log[0].write, c.write) << int(c.code[1]);
        EXPECT_EQ(harness.port_log[0].cycles_before, c.before) << int(c.code[1]);
        if (!c.steps.empty()) {
            EXPECT_EQ(harness.chip_calls, c.steps) << int(c.code[1]);
        }
    }
}

TEST_F(Z80Core, OutiWithBOneWritesPortC0) {
    load(0x100, {0xED, 0xA3});
    z80.BC.w = 0x01C0;
    z80.HL.w = 0x4000;
    harness_ram[0x4000] = 0x5A;
    cpu_execute_one();
    ASSERT_EQ(harness.port_log.size(), 1u);
    EXPECT_EQ(harness.port_log[0].port, 0x00C0);
    EXPECT_EQ(harness.port_log[0].value, 0x5A);
    EXPECT_EQ(z80.AF.l & FLAG_Z, FLAG_Z);
    EXPECT_EQ(z80.HL.w, 0x4001);
}

// ---- Refresh register -------------------------------------------------------------------------

TEST_F(Z80Core, RefreshCountsPrefixesAndKeepsLoadedBit7) {
    struct Case {
        std::vector<uint8_t> code;
        int r;
    };
    const Case cases[] = {
        {{0x00}, 1},
        {{0xDD, 0x21, 0x00, 0x00}, 2}, // LD IX,nn
        {{0xFD, 0xCB, 0x01, 0x46}, 2}, // BIT 0,(IY+1): d and op are not fetches
        {{0xCB, 0x00}, 2},             // RLC B
        {{0xED, 0xB0}, 2},             // LDIR, one pass
        {{0xDD, 0xED, 0x44}, 3},       // NEG under a useless DD
    };
    for (const Case &c : cases) {
        SetUp();
        for (size_t n = 0; n < c.code.size(); n++)
            harness_ram[0x100 + n] = c.code[n];
        z80.BC.w = 2;
        cpu_execute_one();
        EXPECT_EQ(z80.R, c.r) << int(c.code[0]) << " " << int(c.code[1]);
    }
    SetUp();
    load(0x100, {0x3E, 0x80, 0xED, 0x4F, 0xED, 0x5F}); // LD A,0x80; LD R,A; LD A,R
    for (int n = 0; n < 3; n++)
        cpu_execute_one();
    EXPECT_EQ(z80.AF.h, 0x82);
    z80.R = 0x7F; // the count wraps below the loaded bit 7
    load(0x106, {0xED, 0x5F});
    cpu_execute_one();
    EXPECT_EQ(z80.AF.h, 0x81);
}

// ---- Instruction rules and costs --------------------------------------------------------------

struct InstructionCase {
    const char *what;
    std::vector<uint8_t> code;
    void (*setup)();
    bool (*check)();
    int cycles;
};

const InstructionCase instruction_cases[] = {
    {"DD 64 leaves IX",
     {0xDD, 0x64},
     [] { z80.IX.w = 0x1234; },
     [] { return z80.IX.w == 0x1234; },
     8},
    {"DD 66 loads H, not IXH",
     {0xDD, 0x66, 0x05},
     [] {
         z80.IX.w = 0x4000;
         harness_ram[0x4005] = 0x99;
     },
     [] { return z80.HL.h == 0x99 && z80.IX.w == 0x4000; },
     20},
    {"DD CB 02 00 rotates memory and B",
     {0xDD, 0xCB, 0x02, 0x00},
     [] {
         z80.IX.w = 0x4000;
         harness_ram[0x4002] = 0x81;
     },
     [] { return harness_ram[0x4002] == 0x03 && z80.BC.h == 0x03 && (z80.AF.l & FLAG_C); },
     28},
    {"CP 0x28 takes 5 and 3 from the operand",
     {0xFE, 0x28},
     [] { z80.AF.w = 0x0000; },
     [] { return z80.AF.w == (FLAG_5 | FLAG_3 | FLAG_N | FLAG_C | FLAG_H | FLAG_S); },
     8},
    {"LDI 5 and 3 from byte + A",
     {0xED, 0xA0},
     [] {
         z80.AF.w = 0x0000;
         z80.BC.w = 5;
         z80.HL.w = 0x4000;
         z80.DE.w = 0x5000;
         harness_ram[0x4000] = 0x0A;
     },
     [] {
         return harness_ram[0x5000] == 0x0A && z80.AF.l == (FLAG_5 | FLAG_3 | FLAG_PV) &&
                z80.idle_tail == 1;
     },
     20},
    {"LDIR with BC = 1 does not repeat",
     {0xED, 0xB0},
     [] {
         z80.BC.w = 1;
         z80.HL.w = 0x4000;
         z80.DE.w = 0x5000;
         harness_ram[0x4000] = 0x77;
     },
     [] {
         return harness_ram[0x5000] == 0x77 && z80.BC.w == 0 && !(z80.AF.l & FLAG_PV) &&
                z80.PC.w == 0x102;
     },
     20},
    {"LDIR repeating goes back onto itself",
     {0xED, 0xB0},
     [] {
         z80.BC.w = 2;
         z80.HL.w = 0x4000;
         z80.DE.w = 0x5000;
     },
     [] { return z80.PC.w == 0x100 && (z80.AF.l & FLAG_PV) && z80.idle_tail == 1; },
     24},
    {"CPIR stops on a match without the idle tail",
     {0xED, 0xB1},
     [] {
         z80.AF.h = 0x42;
         z80.BC.w = 5;
         z80.HL.w = 0x4000;
         harness_ram[0x4000] = 0x42;
     },
     [] { return z80.PC.w == 0x102 && (z80.AF.l & FLAG_Z) && z80.idle_tail == 0; },
     16},
    {"SCF takes 5 and 3 from A",
     {0x37},
     [] { z80.AF.w = 0xFF00; },
     [] { return z80.AF.l == (FLAG_5 | FLAG_3 | FLAG_C); },
     4},
    {"CCF moves the old carry to H",
     {0x3F},
     [] { z80.AF.w = 0x00FF; },
     [] { return z80.AF.l == (FLAG_S | FLAG_Z | FLAG_PV | FLAG_H); },
     4},
    {"BIT 7,A with A = 0x80",
     {0xCB, 0x7F},
     [] { z80.AF.w = 0x8000; },
     [] { return z80.AF.l == (FLAG_S | FLAG_H); },
     8},
    {"BIT 4,(HL) of a clear bit",
     {0xCB, 0x66},
     [] {
         z80.AF.w = 0x0001;
         z80.HL.w = 0x4000;
         harness_ram[0x4000] = 0xEF;
     },
     [] { return z80.AF.l == (FLAG_Z | FLAG_PV | FLAG_H | FLAG_C); },
     12},
    {"IN F,(C) of 0 sets Z and P/V only",
     {0xED, 0x70},
     [] {
         z80.AF.w = 0x1200;
         z80.BC.w = 0x1234;
         harness.port_script.push_back({0x1234, 0x00, false, 0});
     },
     [] { return z80.AF.w == (0x1200 | FLAG_Z | FLAG_PV) && z80.BC.w == 0x1234; },
     16},
    {"DAA after 0x15 + 0x27",
     {0x27},
     [] { z80.AF.w = 0x3C00; },
     [] { return z80.AF.w == (0x4200 | FLAG_PV | FLAG_H); },
     4},
    {"JR NZ taken", {0x20, 0xFE}, [] { z80.AF.l = 0; }, [] { return z80.PC.w == 0x100; }, 12},
    {"JR NZ not taken",
     {0x20, 0xFE},
     [] { z80.AF.l = FLAG_Z; },
     [] { return z80.PC.w == 0x102; },
     8},
    {"RET NZ not taken ends with internal cycles",
     {0xC0},
     [] { z80.AF.l = FLAG_Z; },
     [] { return z80.idle_tail == 1 && z80.PC.w == 0x101; },
     8},
    {"CALL Z taken",
     {0xCC, 0x00, 0x20},
     [] { z80.AF.l = FLAG_Z; },
     [] { return z80.PC.w == 0x2000 && z80.SP.w == 0xEFFE; },
     20},
    {"undefined ED opcode does nothing",
     {0xED, 0x00},
     [] {},
     [] { return z80.PC.w == 0x102 && z80.AF.w == FLAG_Z; },
     8},
    {"NEG copy ED 4C",
     {0xED, 0x4C},
     [] { z80.AF.w = 0x0100; },
     [] { return z80.AF.w == (0xFF00 | FLAG_S | FLAG_5 | FLAG_3 | FLAG_H | FLAG_N | FLAG_C); },
     8},
    {"RETN copies IFF2 to IFF1",
     {0xED, 0x45},
     [] {
         z80.IFF2 = FLAG_PV;
         z80.SP.w = 0x4000;
         harness_ram[0x4001] = 0x12;
     },
     [] { return z80.IFF1 == FLAG_PV && z80.PC.w == 0x1200; },
     16},
    {"LD A,I copies IFF2 to P/V",
     {0xED, 0x57},
     [] {
         z80.I = 0x00;
         z80.IFF2 = FLAG_PV;
         z80.AF.w = 0xFF01;
     },
     [] { return z80.AF.w == (FLAG_Z | FLAG_PV | FLAG_C) && z80.idle_tail == 1; },
     12},
    {"SLL sets bit 0",
     {0xCB, 0x37},
     [] { z80.AF.w = 0x8000; },
     [] { return z80.AF.w == (0x0100 | FLAG_C); },
     8},
    {"EX DE,HL under DD still uses HL",
     {0xDD, 0xEB},
     [] {
         z80.DE.w = 1;
         z80.HL.w = 2;
         z80.IX.w = 3;
     },
     [] { return z80.DE.w == 2 && z80.HL.w == 1 && z80.IX.w == 3; },
     8},
    {"LD (IX-1),n",
     {0xDD, 0x36, 0xFF, 0x5A},
     [] { z80.IX.w = 0x4000; },
     [] { return harness_ram[0x3FFF] == 0x5A; },
     24},
};

TEST_F(Z80Core, InstructionRulesAndCosts) {
    for (const InstructionCase &c : instruction_cases) {
        SetUp();
        for (size_t n = 0; n < c.code.size(); n++)
            harness_ram[0x100 + n] = c.code[n];
        c.setup();
        cpu_execute_one();
        EXPECT_TRUE(c.check()) << c.what << ": AF " << std::hex << z80.AF.w << " PC " << z80.PC.w;
        // Port instructions hand their cycles to the chips before the access.
        EXPECT_EQ(harness.cycles + z80.instr_cycles, uint64_t(c.cycles)) << c.what;
    }
}

// A prefix followed by another prefix ends as an instruction of its own, so a memory area
// full of prefixes cannot hold the processor and the chips.
TEST_F(Z80Core, PrefixChainsGiveTheLastPrefixTheSay) {
    load(0x100, {0xDD, 0xFD, 0x21, 0x34, 0x12}); // DD FD LD IY,0x1234
    run_cycles(4 + 16);
    EXPECT_EQ(z80.IY.w, 0x1234);
    EXPECT_EQ(z80.IX.w, 0xFFFF);
    EXPECT_EQ(z80.PC.w, 0x105);
    EXPECT_EQ(z80.R, 3);
    EXPECT_EQ(harness.chip_calls, steps_of({4, 16}));

    SetUp();
    std::memset(harness_ram, 0xDD, sizeof harness_ram);
    run_cycles(100000);
    EXPECT_GE(harness.cycles, 100000u);
}

} // namespace
