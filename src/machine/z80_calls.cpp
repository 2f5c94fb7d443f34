// SPDX-License-Identifier: GPL-2.0-or-later
// The Z80 loop's slow paths: the chips' catch-ups and plans, the port accesses, the memory
// map's copy and its write marks, and the interrupt check with the interrupt response. They
// are what the loop calls whenever it leaves its handlers, and they call the rest of the machine.
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/z80_loop.h"

namespace z80_loop {

Z80State cpu;
bool loop_running;
uintptr_t read_base[4];
WriteMap write_map;
uint32_t m1_fetches;
uint32_t m1_not_instructions;
uint32_t chip_due;
int32_t chip_budget;

void move_marks() {
    uint64_t any = 0;
    for (unsigned k = 0; k < 64; k += 8) {
        uint64_t word;
        std::memcpy(&word, written + k, 8);
        any |= word;
    }
    if (any == 0) return;
    if (cpu_ram_marks) {
        const auto ram = reinterpret_cast<uintptr_t>(cpu_marked_ram);
        for (unsigned p = 0; p < 4; ++p) {
            const uintptr_t at = write_base[p] + p * 0x4000u - ram;
            if (at >= cpu_marked_bytes || cpu_marked_bytes - at < 0x4000u) continue;
            for (unsigned k = 0; k < 16; ++k)
                cpu_ram_marks[(at >> 10) + k] |= written[p * 16 + k];
        }
    }
    std::memset(written, 0, sizeof written);
}

void copy_memory_map() {
    bool moved = false;
    for (unsigned p = 0; p < 4; ++p) {
        const uintptr_t base = reinterpret_cast<uintptr_t>(write_page[p]) - p * 0x4000u;
        if (base != write_base[p] && !moved) {
            move_marks(); // made through the pages as they were
            moved = true;
        }
    }
    for (unsigned p = 0; p < 4; ++p) {
        read_base[p] = reinterpret_cast<uintptr_t>(read_page[p]) - p * 0x4000u;
        write_base[p] = reinterpret_cast<uintptr_t>(write_page[p]) - p * 0x4000u;
    }
}

int32_t catch_up(uint32_t cycles) {
    update_counts();
    if (cycles) {
        chips_catch_up(cycles);
    }
    return plan();
}

int32_t watched_write(uint16_t address, int32_t budget) {
    if (cpu_write_shown && !cpu_write_shown(address, owed(budget))) return budget;
    return catch_up(owed(budget));
}

// The same outside the loop (the interrupt response), whose chips are caught up already.
Z80_INLINE void push16(uint16_t value) {
    cpu.SP.w -= 2;
    wr16(write_base, cpu.SP.w, value);
}

int32_t settle(int32_t budget) {
    if (forced(budget)) budget = unforce(budget);
    if (budget < 0) return catch_up(owed(budget));
    return attention() ? force(budget) : budget;
}

// Port accesses happen at the end of the instruction's time (input) or 4 cycles before it
// (output): the chips are brought up to that moment first, and what the access changed (a
// register, the memory map, copied again after a write) plans their next catch-up.
uint8_t port_read_after(uint32_t cycles, uint16_t port) {
    update_counts();
    chips_catch_up(cycles);
    const uint8_t value = port_in(port);
    chip_budget = plan();
    return value;
}
void port_write_after(uint32_t cycles, uint16_t port, uint8_t value) {
    update_counts();
    chips_catch_up(cycles);
    port_out(port, value);
    copy_memory_map();
    chip_budget = plan();
}
// ---- Interrupts --------------------------------------------------------------------------

void accept_interrupt() {
    // The acknowledge changes the Gate Array's counter: the chips reach this moment first.
    if (owed(chip_budget) != 0) chip_budget = catch_up(owed(chip_budget));
    cpu.R++;
    cpu_interrupt_acknowledged();
    cpu.IFF1 = cpu.IFF2 = 0;
    z80.irq_pending = 0;
    // The catch-up above saw the interrupt still pending; the response's own cycles count.
    if (forced(chip_budget)) chip_budget = unforce(chip_budget);
    if (cpu.halted) {
        cpu.halted = 0;
        cpu.PC.w++;
    }
    push16(cpu.PC.w);
    if (cpu.IM == 2) {
        cpu.instr_cycles = cpu.idle_tail ? 24 : 28;
        cpu.PC.w = rd16(read_base, uint16_t(cpu.I << 8 | cpu_interrupt_bus));
    } else {
        cpu.instr_cycles = cpu.idle_tail ? 16 : 20;
        cpu.PC.w = 0x0038;
    }
    chip_budget -= cpu.instr_cycles;
    if (chip_budget < 0) chip_budget = catch_up(owed(chip_budget));
}

// The interrupt check once attention() holds: a stop request (the check is then made at the
// next call), the EI delay running out, or a pending interrupt. Returns true when the loop is to
// return: also when the chip step of an accepted interrupt asked for it.
bool attend() {
    update_counts();
    if (z80.stop_request) return true;
    if (cpu.ei_delay) {
        if (--cpu.ei_delay == 0) {
            cpu.IFF1 = cpu.IFF2 = FLAG_PV;
            if (z80.irq_pending) accept_interrupt();
        }
    } else if (cpu.IFF1) {
        accept_interrupt();
    }
    return z80.stop_request;
}

} // namespace z80_loop

using namespace z80_loop;

const Z80State &cpu_registers() {
    return loop_running ? cpu : z80;
}

void cpu_request_stop() {
    z80.stop_request = 1;
}
