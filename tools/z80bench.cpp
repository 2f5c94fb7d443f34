// handcpc-z80bench: runs a fixed number of instructions of a CP/M program (zexdoc by
// default) through the execution loop on a bare 64 KB machine and reports the speed.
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
void cpu_interrupt_acknowledged() {}

// The chip doubles only keep time. Built plainly, link-time optimisation may melt them into
// the loop, so the figures are the processor's own; handcpc-z80bench-calls keeps them as real
// calls, as the emulator's chips are.
#ifdef HANDCPC_BENCH_CALLS
#define CHIP_DOUBLE __attribute__((noinline))
#else
#define CHIP_DOUBLE
#endif

static uint64_t microseconds, steps;
static int64_t slice_left; // microseconds until the loop is asked to return
static bool ended;

CHIP_DOUBLE void crtc_step(int n) {
    if ((slice_left -= n) <= 0) cpu_request_stop();
}
CHIP_DOUBLE void sound_clock(int) {}
CHIP_DOUBLE void fdc_tick(int) {
    steps++;
}

uint8_t port_in(uint16_t) {
    return 0xFF;
}
void port_out(uint16_t port, uint8_t) {
    if ((port & 0xFF) == 1) {
        ended = true;
        cpu_request_stop();
    }
}

int main(int argc, char **argv) {
    const char *path = argc > 1 ? argv[1] : HANDCPC_ZEXDOC;
    double million = argc > 2 ? std::atof(argv[2]) : 400;
    FILE *file = std::fopen(path, "rb");
    if (!file || million <= 0) {
        std::fprintf(stderr,
                     "usage: handcpc-z80bench [FILE.com] [MILLION_INSTRUCTIONS]\n"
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

    // Stop in slices of emulated time until the instruction count is reached; a slice
    // boundary costs nothing in the loop itself.
    uint64_t target = uint64_t(million * 1e6);
    auto start = std::chrono::steady_clock::now();
    while (steps < target && !ended) {
        uint64_t left = target - steps;
        int64_t slice = int64_t(left < 1000 ? 1 : left / 4);
        slice_left = slice;
        cpu_run();
        microseconds += uint64_t(slice - slice_left);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("program=%s size=%zu instructions=%llu emulated_us=%llu wall_s=%.3f "
                "instructions_per_s=%.0f emulated_mhz=%.1f speed=%.1fx\n",
                path, size, (unsigned long long)steps, (unsigned long long)microseconds, seconds,
                double(steps) / seconds, double(microseconds) * 4 / seconds / 1e6,
                double(microseconds) / 1e6 / seconds);
    return 0;
}
