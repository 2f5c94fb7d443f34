// SPDX-License-Identifier: GPL-2.0-or-later
// What the Z80's execution loop (machine/z80.cpp) shares with its slow paths
// (machine/z80_calls.cpp): the registers while it runs, the memory map's page bases, the fetch
// counts, the chips' plan and the interrupt check's push of the budget. The loop is compiled
// on its own (its dispatch is one very large function); the slow paths, which call the rest of
// the machine, take part in the programs' link-time optimisation with it. For those two files
// only.
#pragma once
#include "machine/chips.h"
#include "machine/z80.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The helpers are small and must melt into each handler.
#define Z80_INLINE inline __attribute__((always_inline))

// Nothing of it is seen outside the program or the core it is linked into, so that every access
// is direct.
#pragma GCC visibility push(hidden)
namespace z80_loop {

// The processor's registers while the loop runs: a copy of its record (z80) that lies in the
// processor's own files, so that every access is one instruction at an address the compiler knows
// (the record is reached through a reference, whose value each access would load again after any
// store). The record is brought up to date when the loop returns. What the loop calls (the chips'
// catch-ups, the ports, the interrupt acknowledge) sees and changes only the two requests,
// irq_pending and stop_request, which the loop reads and changes in the record itself; a port
// handler that needs the registers reads them through cpu_registers.
extern Z80State cpu;
extern bool loop_running;

Z80_INLINE void registers_to_record() {
    const uint8_t irq_pending = z80.irq_pending, stop_request = z80.stop_request;
    z80 = cpu;
    z80.irq_pending = irq_pending;
    z80.stop_request = stop_request;
}
Z80_INLINE void registers_from_record() {
    cpu = z80;
}

// ---- Machine access --------------------------------------------------------------------

// Z80 words are little-endian in memory.
Z80_INLINE uint16_t little_endian(uint16_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap16(v);
#else
    return v;
#endif
}

// The processor's own copy of the memory map: for each page, the address of its memory less
// the page's first address, so that the whole address indexes it and finding a byte costs no
// masking. Copied from read_page and write_page when the loop starts and after every port
// write, the only access that changes the map while the loop runs.
extern uintptr_t read_base[4];
// The write bases, and beside them the 1 KB blocks of the address space written through them
// since the marks were last moved to the RAM's blocks (cpu_ram_marks): a write reaches its
// mark from the bases' address that it holds already, in one store. (The last mark stands for
// the block after the address space's end.)
struct WriteMap {
    uintptr_t base[4];
    uint8_t written[65];
};
extern WriteMap write_map;
inline uintptr_t (&write_base)[4] = write_map.base;
inline uint8_t (&written)[65] = write_map.written;

// Memory through a table of four page bases: read_base or write_base, or the copies of their
// addresses that the loop keeps in registers.
Z80_INLINE uint8_t *byte_at(const uintptr_t *bases, uint16_t address) {
    std::size_t a = address; // full width: the page index needs no widening
    return reinterpret_cast<uint8_t *>(bases[a >> 14] + a);
}
Z80_INLINE uint8_t rd(const uintptr_t *bases, uint16_t address) {
    return *byte_at(bases, address);
}
// The marks of the writes made through these bases (which are write_map's).
Z80_INLINE uint8_t *marks(const uintptr_t *bases) {
    return reinterpret_cast<WriteMap *>(const_cast<uintptr_t *>(bases))->written;
}
Z80_INLINE void wr(const uintptr_t *bases, uint16_t address, uint8_t value) {
    *byte_at(bases, address) = value;
    marks(bases)[address >> 10] = 1;
}
// A word that does not straddle two pages (its second byte is not the first of a page) is one
// access.
Z80_INLINE bool within_page(uint16_t address) {
    return ((unsigned(address) + 1) & 0x3FFF) != 0;
}
Z80_INLINE uint16_t rd16(const uintptr_t *bases, uint16_t address) {
    if (__builtin_expect(within_page(address), 1)) {
        uint16_t v;
        std::memcpy(&v, byte_at(bases, address), sizeof v);
        return little_endian(v);
    }
    return uint16_t(rd(bases, address) | rd(bases, uint16_t(address + 1)) << 8);
}
Z80_INLINE void wr16(const uintptr_t *bases, uint16_t address, uint16_t value) {
    if (__builtin_expect(within_page(address), 1)) {
        uint16_t v = little_endian(value);
        std::memcpy(byte_at(bases, address), &v, sizeof v);
        // The block after is marked too (in one store): the word's second byte may lie there.
        const uint16_t both = 0x0101;
        std::memcpy(marks(bases) + (address >> 10), &both, 2);
        return;
    }
    wr(bases, address, uint8_t(value));
    wr(bases, uint16_t(address + 1), uint8_t(value >> 8));
}

// The opcode fetches (each counts in R) since cpu.R and cpu_instructions were last brought up
// to date, and how many of them began no instruction of their own (the bytes after a prefix).
// The loop counts only these; the two are brought up to date before anything outside the
// processor may look at them: the chips, the ports, the interrupt check and the loop's end.
// The loop itself counts its fetches in the Core (held in a register) and adds them to
// m1_fetches first (flush_fetches).
extern uint32_t m1_fetches;
extern uint32_t m1_not_instructions;

Z80_INLINE void update_counts() {
    cpu.R = uint8_t(cpu.R + m1_fetches);
    cpu_instructions += m1_fetches - m1_not_instructions;
    m1_fetches = m1_not_instructions = 0;
}

// The cycles the chips may still be left behind at the last catch-up (chip_due), and outside
// the loop what remains of them (chip_budget, one less as the loop's): the chips owe
// chip_due - 1 - chip_budget cycles.
//
// None of the loop's own values is machine state: when cpu_run returns, both fetch counts are
// 0 and the chips owe nothing, and the page bases and the plan are made afresh when it starts.
// The machine's record (and its byte image) therefore holds none of them.
extern uint32_t chip_due;
extern int32_t chip_budget;

Z80_INLINE uint32_t owed(int32_t budget) {
    return uint32_t(int32_t(chip_due) - 1 - budget);
}

// Whether the interrupt check has work: a stop asked for, the EI delay running, or an
// interrupt pending while they are enabled. One pending while they are disabled (a stretch of
// DI, as the firmware's disk routines run) waits for EI, whose delay brings the check back.
Z80_INLINE bool attention() {
    return (z80.stop_request | cpu.ei_delay | (z80.irq_pending & (cpu.IFF1 >> 2))) != 0;
}

// While attention() holds, the budget is pushed far below zero, so that the one test of the
// budget after every instruction also brings the loop to the interrupt check. chip_due moves
// with it, so the cycles owed stay as they are; plans are kept far shorter than the push. The
// budget is pushed wherever attention may have begun: by every plan (the chips and the ports
// raise interrupts and stops only in a catch-up or an access, each followed by one), after EI,
// RETN and RETI, and after an interrupt check that leaves it holding.
constexpr int32_t ATTEND = 1 << 30;
constexpr uint32_t LONGEST_PLAN = 1u << 28;

Z80_INLINE bool forced(int32_t budget) {
    return budget < -ATTEND / 2;
}
Z80_INLINE int32_t force(int32_t budget) {
    chip_due -= ATTEND;
    return budget - ATTEND;
}
Z80_INLINE int32_t unforce(int32_t budget) {
    chip_due += ATTEND;
    return budget + ATTEND;
}

// Pushes a budget that is not pushed yet while attention() holds: where an instruction may
// have begun it (EI, RETN and RETI) and after an interrupt check.
Z80_INLINE int32_t push_for_attention(int32_t budget) {
    return attention() && !forced(budget) ? force(budget) : budget;
}

// Plans the next catch-up from the chips' state; the new budget.
Z80_INLINE int32_t plan() {
    const uint32_t due = chips_next_event();
    chip_due = due < LONGEST_PLAN ? due : LONGEST_PLAN;
    const int32_t budget = int32_t(chip_due) - 1;
    return attention() ? force(budget) : budget;
}

// ---- The loop's slow paths (machine/z80_calls.cpp) -------------------------------------

// Moves the marks of written to the RAM's blocks behind the pages they were made through, and
// clears them.
void move_marks();
// Copies read_page and write_page into the bases (moving the marks first if a write page
// changed).
void copy_memory_map();
// Brings the chips up to now, cycles after the last catch-up, and plans the next; the new
// budget.
[[gnu::noinline]] int32_t catch_up(uint32_t cycles);
// A write to a page the chips show: they catch up first only when they read that byte in the
// cycles they are behind (cpu_write_shown); the new budget.
[[gnu::noinline]] int32_t watched_write(uint16_t address, int32_t budget);
// The end of an instruction whose cycles used up the budget, or with attention asked for:
// the chips are caught up if their event is due, and the budget comes back pushed if the
// interrupt check is to be made.
[[gnu::noinline]] int32_t settle(int32_t budget);
// A port access after the chips are brought up to it, cycles after the last catch-up; the
// next catch-up is planned into chip_budget.
[[gnu::noinline]] uint8_t port_read_after(uint32_t cycles, uint16_t port);
[[gnu::noinline]] void port_write_after(uint32_t cycles, uint16_t port, uint8_t value);
// The interrupt check once attention() holds, with the loop's registers in cpu and its budget
// in chip_budget; true when the loop is to return.
[[gnu::noinline]] bool attend();

} // namespace z80_loop
#pragma GCC visibility pop
