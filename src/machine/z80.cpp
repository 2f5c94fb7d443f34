// The Z80 execution loop and its tables (being filled in).
#include "machine/z80.h"

Z80State z80;
uint8_t instr_cycles;
uint8_t idle_tail;

uint8_t flags_sz[256];
uint8_t flags_sz_bit[256];
uint8_t flags_szp[256];
uint8_t flags_inc[256];
uint8_t flags_dec[256];

void cpu_init_tables() {}
void cpu_request_stop() {}
void cpu_run_until_stopped() {}
void cpu_execute_one() {}
void cpu_run() {
    for (;;)
        cpu_run_until_stopped();
}
