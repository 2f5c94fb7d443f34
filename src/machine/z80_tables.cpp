// SPDX-License-Identifier: GPL-2.0-or-later
// The processor's constant data and the flag tables: cycle costs of every opcode by prefix,
// the DAA results, and the lookup tables that spare the instructions bit-by-bit flag work.
#include "machine/z80.h"

uint8_t flags_sz[256];
uint8_t flags_sz_bit[256];
uint8_t flags_szp[256];
uint8_t flags_inc[256];
uint8_t flags_dec[256];

void cpu_init_tables() {
    for (int v = 0; v < 256; v++) {
        uint8_t sz = v == 0 ? FLAG_Z : uint8_t(v & (FLAG_S | FLAG_5 | FLAG_3));
        int bits = __builtin_popcount(unsigned(v));
        flags_sz[v] = sz;
        flags_sz_bit[v] = v == 0 ? uint8_t(FLAG_Z | FLAG_PV) : sz;
        flags_szp[v] = uint8_t(sz | ((bits & 1) == 0 ? FLAG_PV : 0));
        flags_inc[v] = uint8_t(sz | (v == 0x80 ? FLAG_PV : 0) | ((v & 0x0F) == 0 ? FLAG_H : 0));
        flags_dec[v] =
            uint8_t(sz | FLAG_N | (v == 0x7F ? FLAG_PV : 0) | ((v & 0x0F) == 0x0F ? FLAG_H : 0));
    }
}

// The Z80's decimal adjust for every A and every combination of C, H and N before it.
static constexpr std::array<uint16_t, 2048> build_daa_table() {
    std::array<uint16_t, 2048> t{};
    for (int i = 0; i < 2048; i++) {
        int a = i & 0xFF, c = (i >> 8) & 1, h = (i >> 9) & 1, n = (i >> 10) & 1;
        int low = a & 0x0F;
        int correction = 0, carry = c;
        if (h || low > 9) correction |= 0x06;
        if (c || a > 0x99) {
            correction |= 0x60;
            carry = 1;
        }
        int result, half;
        if (n) {
            result = (a - correction) & 0xFF;
            half = h && low < 6;
        } else {
            result = (a + correction) & 0xFF;
            half = low > 9;
        }
        int f = result == 0 ? FLAG_Z : (result & (FLAG_S | FLAG_5 | FLAG_3));
        if ((__builtin_popcount(unsigned(result)) & 1) == 0) f |= FLAG_PV;
        f |= (half ? FLAG_H : 0) | (n ? FLAG_N : 0) | carry;
        t[i] = uint16_t(result << 8 | f);
    }
    return t;
}
const std::array<uint16_t, 2048> daa_table = build_daa_table();
