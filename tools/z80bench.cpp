// SPDX-License-Identifier: GPL-2.0-or-later
// handcpc-z80bench: the processor alone on a bare 64 KB machine, running a fixed number of
// instructions of a CP/M program (zexdoc by default) and reporting the speed. The chips are
// doubles that do nothing but end the run at its count, planned so that the processor comes
// to them only a few dozen times, so the figures are the processor's own;
// handcpc-z80bench-calls catches them up through real calls at least every scan line
// (256 cycles), as often as the emulator's chips need it at most between two events.
#include "machine/chips.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/z80.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static uint8_t ram[65536];
// The processor's record and its instruction count, which the emulator keeps in its machine's
// record.
static Z80State own_z80;
static uint32_t own_instructions;
Z80State &z80 = own_z80;
uint32_t &cpu_instructions = own_instructions;
// The page pointers, which the emulator keeps in its host record.
static PagePointers own_read_page = {ram, ram + 0x4000, ram + 0x8000, ram + 0xC000};
static PagePointers own_write_page = {ram, ram + 0x4000, ram + 0x8000, ram + 0xC000};
PagePointers &read_page = own_read_page;
PagePointers &write_page = own_write_page;

#ifdef HANDCPC_BENCH_CALLS
#define CHIP_DOUBLE __attribute__((noinline, noipa))
constexpr uint32_t LONGEST_PLAN = 256;
#else
#define CHIP_DOUBLE
constexpr uint32_t LONGEST_PLAN = 1u << 28; // the longest plan the processor takes
#endif

static uint32_t stop_at;
static bool ended;

CHIP_DOUBLE void chips_catch_up(uint32_t) {
    if (cpu_instructions >= stop_at) cpu_request_stop();
}
// Every instruction takes at least 4 cycles, so the count is never passed.
CHIP_DOUBLE uint32_t chips_next_event() {
    const uint64_t left = stop_at > cpu_instructions ? uint64_t(stop_at - cpu_instructions) * 4 : 1;
    return left < LONGEST_PLAN ? uint32_t(left) : LONGEST_PLAN;
}
void cpu_interrupt_acknowledged() {}

uint8_t port_in(uint16_t) {
    return 0xFF;
}

// OUT to port 1 ends the program; the BDOS calls of port 0 print nothing here.
void port_out(uint16_t port, uint8_t) {
    if ((port & 0xFF) == 1) {
        ended = true;
        cpu_request_stop();
    }
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : HANDCPC_ZEXDOC;
    const double million = argc > 2 ? std::atof(argv[2]) : 400;
    FILE *file = std::fopen(path, "rb");
    if (!file || million <= 0 || million > 4000) {
        std::fprintf(stderr,
                     "usage: handcpc-z80bench [FILE.com] [MILLION_INSTRUCTIONS (up to 4000)]\n"
                     "handcpc-z80bench: cannot open %s\n",
                     path);
        return 2;
    }
    size_t size = std::fread(ram + 0x100, 1, 0xFF00 - 0x100, file);
    std::fclose(file);
    const uint8_t low[] = {0xD3, 0x01, 0x00, 0x00, 0x00, 0xC3, 0x00, 0xFF};
    std::memcpy(ram, low, sizeof low);
    const uint8_t bdos[] = {0xD3, 0x00, 0xC9};
    std::memcpy(ram + 0xFF00, bdos, sizeof bdos);
    cpu_init_tables();
    z80 = Z80State{};
    z80.PC.w = 0x100;
    z80.SP.w = 0xFF00;

    stop_at = static_cast<uint32_t>(million * 1e6);
    const auto start = std::chrono::steady_clock::now();
    cpu_run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double instructions = cpu_instructions;
    std::printf("program=%s size=%zu instructions=%.0f%s wall_s=%.3f instructions_per_s=%.0f\n",
                path, size, instructions, ended ? " (program ended)" : "", seconds,
                instructions / seconds);
    return 0;
}
