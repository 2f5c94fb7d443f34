// SPDX-License-Identifier: GPL-2.0-or-later
// handcpc-z80ex-cpm: runs a CP/M program such as zexdoc on Debian's libz80ex, a Z80 core of
// another design, with the same flat 64 KB machine and BDOS calls 2 and 9 as handcpc-z80test
// cpm, so that the wall times of the two can be set side by side (scripts/bench-z80.sh).
#include <z80ex/z80ex.h>

#include <chrono>
#include <cstdio>
#include <cstring>

static uint8_t ram[65536];

static Z80EX_BYTE read_memory(Z80EX_CONTEXT *, Z80EX_WORD address, int, void *) {
    return ram[address];
}
static void write_memory(Z80EX_CONTEXT *, Z80EX_WORD address, Z80EX_BYTE value, void *) {
    ram[address] = value;
}
static Z80EX_BYTE read_port(Z80EX_CONTEXT *, Z80EX_WORD, void *) {
    return 0xFF;
}
static void write_port(Z80EX_CONTEXT *, Z80EX_WORD, Z80EX_BYTE, void *) {}
static Z80EX_BYTE read_interrupt_vector(Z80EX_CONTEXT *, void *) {
    return 0xFF;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: handcpc-z80ex-cpm FILE.com\n");
        return 2;
    }
    FILE *file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "handcpc-z80ex-cpm: cannot open %s\n", argv[1]);
        return 2;
    }
    const size_t size = std::fread(ram + 0x100, 1, 0xFF00 - 0x100, file);
    std::fclose(file);
    // The BDOS entry at 5 is caught before it runs; it only needs to return.
    ram[5] = 0xC9;
    ram[6] = 0x00;
    ram[7] = 0xFF; // the top of the program's memory, which zexdoc takes for its stack

    Z80EX_CONTEXT *cpu = z80ex_create(read_memory, nullptr, write_memory, nullptr, read_port,
                                      nullptr, write_port, nullptr, read_interrupt_vector, nullptr);
    z80ex_set_reg(cpu, regPC, 0x100);
    z80ex_set_reg(cpu, regSP, 0xFF00);
    const auto start = std::chrono::steady_clock::now();
    unsigned long long steps = 0;
    for (;;) {
        const Z80EX_WORD pc = z80ex_get_reg(cpu, regPC);
        if (pc == 0x0000) break;
        if (pc == 0x0005 && z80ex_last_op_type(cpu) == 0) {
            const int function = z80ex_get_reg(cpu, regBC) & 0xFF;
            const Z80EX_WORD de = z80ex_get_reg(cpu, regDE);
            if (function == 2) {
                std::putchar(de & 0xFF);
            } else if (function == 9) {
                for (Z80EX_WORD a = de; ram[a] != '$' && a != uint16_t(de - 1); ++a)
                    std::putchar(ram[a]);
            }
            std::fflush(stdout);
        }
        z80ex_step(cpu);
        ++steps;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("\nprogram=%s size=%zu steps=%llu wall_s=%.3f\n", argv[1], size, steps, seconds);
    z80ex_destroy(cpu);
    return 0;
}
