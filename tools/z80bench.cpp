// handcpc-z80bench: the processor alone on a bare 64 KB machine, running a fixed number of
// instructions of a CP/M program (zexdoc by default) and reporting the speed. The chip steps
// do nothing but end the run at its count (a compare against the processor's own instruction
// counter), so the figures are the processor's own; handcpc-z80bench-calls keeps the chip
// steps as real calls, as the emulator's chips are.
#include "machine/chips.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/z80.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static uint8_t ram[65536];
uint8_t *read_page[4] = {ram, ram + 0x4000, ram + 0x8000, ram + 0xC000};
uint8_t *write_page[4] = {ram, ram + 0x4000, ram + 0x8000, ram + 0xC000};

#ifdef HANDCPC_BENCH_CALLS
#define CHIP_DOUBLE __attribute__((noinline, noipa))
#else
#define CHIP_DOUBLE
#endif

static uint32_t stop_at;
static bool ended;

CHIP_DOUBLE void crtc_step(int) {}
CHIP_DOUBLE void sound_clock(int) {}
// The chip step of an instruction comes before the loop counts it: the step of the last
// instruction to run sees one less than the count to reach.
CHIP_DOUBLE void fdc_tick(int) {
    if (cpu_instructions == stop_at) cpu_request_stop();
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

    stop_at = static_cast<uint32_t>(million * 1e6) - 1;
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
