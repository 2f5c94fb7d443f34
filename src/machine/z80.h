// SPDX-License-Identifier: GPL-2.0-or-later
// The Z80 processor: its registers, the cycle bookkeeping shared with the chips, the flag
// tables and the execution loop that drives the whole machine.
//
// Emulated: every documented instruction; the undocumented ones a CPC program meets (the
// halves of IX and IY, SLL, the DD/FD CB forms that also copy the result into a register, the
// ED duplicates of NEG, RETN and IM, the other ED opcodes as no-operations); flags 5 and 3 of
// every instruction, those of BIT taken from the tested value for every operand: BIT n,(HL)
// and BIT n,(IX+d) do not take them from MEMPTR, which is not kept; R counted per opcode fetch with
// bit 7 kept apart; interrupt modes 1 and 2 (mode 0 acts as mode 1: the CPC's bus reads 0xFF, RST
// 38H), the EI delay, HALT, and the shorter response after an instruction ending in internal
// cycles. Timing is the CPC's: every instruction's cost rounded to whole microseconds (4 cycles),
// as the Gate Array's wait states make it. Not emulated: NMI (the CPC has no source for it), the Q
// register of SCF and CCF, bus contention finer than the instruction.
#pragma once
#include <array>
#include <cstdint>
#include <type_traits>

#include "machine/z80_cycles.h"

// A register pair, also reachable as its high and low byte. The byte order follows the
// host so that the pair and its halves alias the same storage (the console is a
// little-endian MIPS, the desktop x86-64; a big-endian host gets the mirrored layout).
union Z80Pair {
    uint16_t w;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    struct {
        uint8_t h, l;
    };
#else
    struct {
        uint8_t l, h;
    };
#endif
};
static_assert(sizeof(Z80Pair) == 2);

struct Z80State {
    Z80Pair AF, BC, DE, HL; // A = AF.h, F = AF.l, B = BC.h, C = BC.l, ...
    Z80Pair PC, SP;
    Z80Pair AF2, BC2, DE2, HL2;
    Z80Pair IX, IY; // IXH = IX.h, IXL = IX.l
    uint8_t I;
    uint8_t R;      // counted part; a program reads (R & 0x7F) | r_bit7
    uint8_t r_bit7; // bit 7 of the value last loaded into R
    uint8_t IFF1;   // 0 disabled, 4 enabled (the P/V bit, for LD A,I / LD A,R)
    uint8_t IFF2;
    uint8_t IM;
    uint8_t halted;
    uint8_t ei_delay;    // 2 after EI, counted down after each instruction
    uint8_t irq_pending; // 1 while the Gate Array requests an interrupt
    // Set by cpu_request_stop: the loop returns at the end of the instruction.
    uint8_t stop_request;
    // Cycles (4 MHz) of the instruction being executed, and whether it ended with internal
    // cycles (which shortens a following interrupt response by 4 cycles).
    uint8_t instr_cycles;
    uint8_t idle_tail;
};
// The machine's state is saved and restored by copying its records.
static_assert(std::is_trivially_copyable_v<Z80State>);

// The processor's record and the count below lie in the machine's (core/machine_record.h), or
// in a test machine's own.
extern Z80State &z80;

// Instructions executed since start-up (each repetition of HALT or of a block instruction
// counts, interrupt responses do not); it wraps at 2^32. For measurements and traces. Like R,
// it is up to date whenever code outside the processor runs: between two calls of the loop, in
// the chips' catch-ups and in the port handlers.
extern uint32_t &cpu_instructions;

// Flag bits of F.
constexpr uint8_t FLAG_C = 0x01;
constexpr uint8_t FLAG_N = 0x02;
constexpr uint8_t FLAG_PV = 0x04;
constexpr uint8_t FLAG_3 = 0x08;
constexpr uint8_t FLAG_H = 0x10;
constexpr uint8_t FLAG_5 = 0x20;
constexpr uint8_t FLAG_Z = 0x40;
constexpr uint8_t FLAG_S = 0x80;

extern uint8_t flags_sz[256];
extern uint8_t flags_sz_bit[256];
extern uint8_t flags_szp[256];
extern uint8_t flags_inc[256];
extern uint8_t flags_dec[256];
extern const std::array<uint16_t, 2048> daa_table; // AF after DAA, by A + 256 C + 512 H + 1024 N

// Builds the five flag tables; once, before the first instruction.
void cpu_init_tables();

// The execution loop: instructions, each followed by the interrupt check, until a stop is
// requested. The chips are caught up (machine/chips.h) whenever the cycles run reach their
// next event, before every port access and before a write to a page of cpu_write_sync, so
// that they see every access and raise their interrupt and their stop at the same instruction
// as if they were stepped after each one. It returns at the end of the instruction (or
// interrupt response) in whose catch-up the request came, before that instruction's interrupt
// check, which the next call makes first: whatever runs between two calls comes after that
// instruction and before the interrupt it may let in. The chips have seen all its cycles then.
// While it runs, the registers are the loop's own: what it calls (a chip's catch-up, a port
// handler, the interrupt acknowledge) may read and change only the record's two requests
// (irq_pending, and stop_request through cpu_request_stop), and reads the registers as they are
// through cpu_registers.
void cpu_run();

// The registers as they are now: the loop's own while it runs (for a port handler that needs
// them, as the tools' BDOS calls do), the record otherwise. PC is the record's only between two
// calls of the loop, and the two requests are always the record's.
const Z80State &cpu_registers();

// Pages of the processor's address space whose writes bring the chips up to date first: those
// showing RAM that the CRTC may still read before its next catch-up. Set by
// chips_next_event.
extern uint8_t cpu_write_sync[4];
// Whether a write to `address` (in a page of cpu_write_sync) must bring the chips up to date
// first, the chips being `cycles` behind: whether they show that byte in those cycles. Null
// (the default): every such write does.
extern bool (*cpu_write_shown)(uint16_t address, uint32_t cycles);

// The RAM whose 1 KB blocks the processor marks as it writes them: cpu_ram_marks holds a byte
// for each block of the cpu_marked_bytes at cpu_marked_ram, set to 1 when a write of the
// processor lands in it. While the loop runs the marks are kept by 1 KB of the address space
// (one store a write) and moved to the RAM's blocks when a port write changes a page that is
// written to, and when cpu_run or cpu_execute_one returns. Null (the default) marks nothing;
// the machine points them at its RAM.
extern const uint8_t *cpu_marked_ram;
extern uint32_t cpu_marked_bytes;
extern uint8_t *cpu_ram_marks;
// The byte on the bus in an interrupt response (mode 2 reads its vector at I * 256 + it): &FF
// on the CPC, the ASIC's vector on a Plus.
extern uint8_t cpu_interrupt_bus;

// Asks cpu_run to return; called from a chip step (the monitor's frame end) or a port handler.
void cpu_request_stop();

// Executes exactly one instruction with all its prefixes, as the loop does, but without
// handing its cycles to the chips (a port access still brings them up to it) and without the
// interrupt check. instr_cycles holds its cost afterwards.
void cpu_execute_one();

// What the processor needs of the machine around it, defined there (or by a test machine):
// memory through read_page and write_page, the ports, the chips of machine/chips.h, and what
// an interrupt acknowledge does (the Gate Array's counter forgets its top bit).
void cpu_interrupt_acknowledged();
