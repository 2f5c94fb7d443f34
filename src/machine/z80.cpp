// SPDX-License-Identifier: GPL-2.0-or-later
// The Z80 execution loop and the instruction handlers, one table of 256 handlers per opcode
// prefix (its slow paths and the interrupt response are in machine/z80_calls.cpp). Every
// instruction is generated from its opcode's bit fields by the templates below, so the tables stay
// complete and the decoding costs nothing at run time.
#include "machine/z80_loop.h"

#include <utility>

uint8_t cpu_write_sync[4];
bool (*cpu_write_shown)(uint16_t address, uint32_t cycles);
const uint8_t *cpu_marked_ram;
uint32_t cpu_marked_bytes;
uint8_t *cpu_ram_marks;
uint8_t cpu_interrupt_bus = 0xFF;

namespace {

using namespace z80_loop;
// The accesses through the page bases, overloaded below with those through the loop's Core.
using z80_loop::rd;
using z80_loop::rd16;
using z80_loop::wr;
using z80_loop::wr16;

// The program counter and the cost of the instruction being executed live in registers
// while the loop runs: the handlers receive them as a Core, with the addresses of the page
// tables. Nothing outside the processor reads or replaces Z80State's PC while the loop runs
// (the chips and ports never do, and the front end runs between two calls of the loop), so PC
// goes back into Z80State only when the loop takes an interrupt or returns.
//
// The chips are not stepped after every instruction: they are caught up when the cycles run
// since they last were reach the moment of their next event (budget counts down to it, held one
// less, so that it runs out when it turns negative and the test is of its sign), before
// every port access, before a write to memory they have still to show, and when the loop
// returns.
struct Core {
    uint16_t pc;
    unsigned cycles;
    // Opcode fetches not yet added to m1_fetches (flush_fetches).
    uint32_t fetches;
    int32_t budget;
    const uintptr_t *read;
    const uintptr_t *write;
    const uint8_t *write_sync;
};
Z80_INLINE uint8_t rd(const Core &c, uint16_t address) {
    return rd(c.read, address);
}
Z80_INLINE void flush_fetches(Core &c) {
    m1_fetches += c.fetches;
    c.fetches = 0;
}
// A write to memory that the chips have still to show (the screen the CRTC is drawing) first
// lets them draw what the instructions before this one left there. (The Core's address is
// never taken, so that it stays in registers: the helpers that are not inlined take values.)
Z80_INLINE void watch_write(Core &c, uint16_t address) {
    if (__builtin_expect(c.write_sync[std::size_t(address) >> 14] != 0, 0)) {
        flush_fetches(c);
        c.budget = watched_write(address, c.budget);
    }
}
Z80_INLINE void wr(Core &c, uint16_t address, uint8_t value) {
    watch_write(c, address);
    wr(c.write, address, value);
}
Z80_INLINE uint16_t rd16(const Core &c, uint16_t address) {
    return rd16(c.read, address);
}
// Both bytes of a word lie in pages of one kind, or the second page's check catches up too.
Z80_INLINE void wr16(Core &c, uint16_t address, uint16_t value) {
    watch_write(c, address);
    if (__builtin_expect(!within_page(address), 0)) watch_write(c, uint16_t(address + 1));
    wr16(c.write, address, value);
}
Z80_INLINE uint8_t fetch8(Core &c) {
    return rd(c, c.pc++);
}
Z80_INLINE uint16_t fetch16(Core &c) {
    uint16_t v = rd16(c, c.pc);
    c.pc += 2;
    return v;
}
Z80_INLINE void push16(Core &c, uint16_t value) {
    cpu.SP.w -= 2;
    wr16(c, cpu.SP.w, value);
}
Z80_INLINE uint16_t pop16(Core &c) {
    uint16_t v = rd16(c, cpu.SP.w);
    cpu.SP.w += 2;
    return v;
}
Z80_INLINE uint8_t io_read(Core &c, uint16_t port) {
    flush_fetches(c);
    const uint8_t value = port_read_after(owed(c.budget) + c.cycles, port);
    c.cycles = 0;
    c.budget = chip_budget;
    return value;
}
Z80_INLINE void io_write(Core &c, uint16_t port, uint8_t value) {
    flush_fetches(c);
    port_write_after(owed(c.budget) + c.cycles, port, value);
    c.cycles = 4;
    c.budget = chip_budget;
}

// ---- Registers by their codes in the opcode ---------------------------------------------

// X selects what HL means: 0 HL, 1 IX (DD prefix), 2 IY (FD prefix).
template <int X> Z80_INLINE Z80Pair &idx() {
    if constexpr (X == 0)
        return cpu.HL;
    else if constexpr (X == 1)
        return cpu.IX;
    else
        return cpu.IY;
}

// 8-bit register code R (never 6, the memory operand); under DD/FD, H and L are the halves
// of the index register.
template <int R, int X> Z80_INLINE uint8_t &reg8() {
    static_assert(R != 6);
    if constexpr (R == 0)
        return cpu.BC.h;
    else if constexpr (R == 1)
        return cpu.BC.l;
    else if constexpr (R == 2)
        return cpu.DE.h;
    else if constexpr (R == 3)
        return cpu.DE.l;
    else if constexpr (R == 4)
        return idx<X>().h;
    else if constexpr (R == 5)
        return idx<X>().l;
    else
        return cpu.AF.h;
}

template <int P, int X> Z80_INLINE Z80Pair &rp() {
    if constexpr (P == 0)
        return cpu.BC;
    else if constexpr (P == 1)
        return cpu.DE;
    else if constexpr (P == 2)
        return idx<X>();
    else
        return cpu.SP;
}

template <int P, int X> Z80_INLINE Z80Pair &rp2() {
    if constexpr (P == 3)
        return cpu.AF;
    else
        return rp<P, X>();
}

// The address of the memory operand: (HL), or (IX+d) / (IY+d) with d read from the stream.
template <int X> Z80_INLINE uint16_t operand_address(Core &c) {
    if constexpr (X == 0) {
        return cpu.HL.w;
    } else {
        int8_t d = int8_t(fetch8(c));
        return uint16_t(idx<X>().w + d);
    }
}

template <int C> Z80_INLINE bool condition() {
    uint8_t f = cpu.AF.l;
    if constexpr (C == 0)
        return !(f & FLAG_Z);
    else if constexpr (C == 1)
        return f & FLAG_Z;
    else if constexpr (C == 2)
        return !(f & FLAG_C);
    else if constexpr (C == 3)
        return f & FLAG_C;
    else if constexpr (C == 4)
        return !(f & FLAG_PV);
    else if constexpr (C == 5)
        return f & FLAG_PV;
    else if constexpr (C == 6)
        return !(f & FLAG_S);
    else
        return f & FLAG_S;
}

// ---- Arithmetic and logic ---------------------------------------------------------------

// H, V and C of an 8-bit addition or subtraction from x = a xor v xor r (r with its carry or
// borrow in bit 8): H is bit 4 of x, C bit 8, and V the carry into bit 7 (bit 7 of x) differing
// from the carry out of it. Indexed by bits 4-8 of x.
constexpr std::array<uint8_t, 32> build_flags_hvc() {
    std::array<uint8_t, 32> t{};
    for (int i = 0; i < 32; i++) {
        int h = i & 1, c7 = (i >> 3) & 1, c8 = (i >> 4) & 1;
        t[i] = uint8_t((h ? FLAG_H : 0) | (c7 != c8 ? FLAG_PV : 0) | (c8 ? FLAG_C : 0));
    }
    return t;
}
constexpr std::array<uint8_t, 32> flags_hvc = build_flags_hvc();

// ALU operation Y (ADD ADC SUB SBC AND XOR OR CP) of A with v.
template <int Y> Z80_INLINE void alu(uint8_t v) {
    uint8_t a = cpu.AF.h;
    if constexpr (Y == 0 || Y == 1) {
        unsigned r = unsigned(a) + v;
        if constexpr (Y == 1) r += cpu.AF.l & FLAG_C;
        cpu.AF.l = uint8_t(flags_sz[r & 0xFF] | flags_hvc[((a ^ v ^ r) >> 4) & 0x1F]);
        cpu.AF.h = uint8_t(r);
    } else if constexpr (Y == 2 || Y == 3 || Y == 7) {
        unsigned r = unsigned(a) - v;
        if constexpr (Y == 3) r -= cpu.AF.l & FLAG_C;
        uint8_t f = uint8_t(FLAG_N | flags_hvc[((a ^ v ^ r) >> 4) & 0x1F]);
        if constexpr (Y == 7) {
            // CP takes flags 5 and 3 from the operand: the result is thrown away.
            cpu.AF.l =
                uint8_t(f | (flags_sz[r & 0xFF] & (FLAG_S | FLAG_Z)) | (v & (FLAG_5 | FLAG_3)));
        } else {
            cpu.AF.l = uint8_t(f | flags_sz[r & 0xFF]);
            cpu.AF.h = uint8_t(r);
        }
    } else if constexpr (Y == 4) {
        a &= v;
        cpu.AF.h = a;
        cpu.AF.l = uint8_t(flags_szp[a] | FLAG_H);
    } else if constexpr (Y == 5) {
        a ^= v;
        cpu.AF.h = a;
        cpu.AF.l = flags_szp[a];
    } else {
        a |= v;
        cpu.AF.h = a;
        cpu.AF.l = flags_szp[a];
    }
}

Z80_INLINE uint8_t inc8(uint8_t v) {
    v++;
    cpu.AF.l = uint8_t((cpu.AF.l & FLAG_C) | flags_inc[v]);
    return v;
}
Z80_INLINE uint8_t dec8(uint8_t v) {
    v--;
    cpu.AF.l = uint8_t((cpu.AF.l & FLAG_C) | flags_dec[v]);
    return v;
}

Z80_INLINE void add16(Z80Pair &dst, uint16_t v) {
    unsigned d = dst.w;
    unsigned r = d + v;
    cpu.AF.l = uint8_t((cpu.AF.l & (FLAG_S | FLAG_Z | FLAG_PV)) | ((r >> 16) & FLAG_C) |
                       (((d ^ v ^ r) >> 8) & FLAG_H) | ((r >> 8) & (FLAG_5 | FLAG_3)));
    dst.w = uint16_t(r);
}

Z80_INLINE void adc16(uint16_t v) {
    unsigned d = cpu.HL.w;
    unsigned r = d + v + (cpu.AF.l & FLAG_C);
    cpu.AF.l = uint8_t(((r >> 8) & (FLAG_S | FLAG_5 | FLAG_3)) | ((r & 0xFFFF) ? 0 : FLAG_Z) |
                       ((r >> 16) & FLAG_C) | (((d ^ v ^ r) >> 8) & FLAG_H) |
                       (((d ^ v ^ 0x8000) & (v ^ r) & 0x8000) >> 13));
    cpu.HL.w = uint16_t(r);
}

Z80_INLINE void sbc16(uint16_t v) {
    unsigned d = cpu.HL.w;
    unsigned r = d - v - (cpu.AF.l & FLAG_C);
    cpu.AF.l = uint8_t(FLAG_N | ((r >> 8) & (FLAG_S | FLAG_5 | FLAG_3)) |
                       ((r & 0xFFFF) ? 0 : FLAG_Z) | ((r >> 16) & FLAG_C) |
                       (((d ^ v ^ r) >> 8) & FLAG_H) | (((d ^ v) & (d ^ r) & 0x8000) >> 13));
    cpu.HL.w = uint16_t(r);
}

// Rotate or shift Y of the CB group (RLC RRC RL RR SLA SRA SLL SRL).
template <int Y> Z80_INLINE uint8_t rotate(uint8_t v) {
    unsigned c, r;
    if constexpr (Y == 0)
        c = v >> 7, r = unsigned(v << 1) | c;
    else if constexpr (Y == 1)
        c = v & 1u, r = (v >> 1) | (c << 7);
    else if constexpr (Y == 2)
        c = v >> 7, r = unsigned(v << 1) | (cpu.AF.l & FLAG_C);
    else if constexpr (Y == 3)
        c = v & 1u, r = (v >> 1) | unsigned((cpu.AF.l & FLAG_C) << 7);
    else if constexpr (Y == 4)
        c = v >> 7, r = unsigned(v << 1);
    else if constexpr (Y == 5)
        c = v & 1u, r = (v >> 1) | (v & 0x80u);
    else if constexpr (Y == 6)
        c = v >> 7, r = unsigned(v << 1) | 1u;
    else
        c = v & 1u, r = v >> 1;
    uint8_t result = uint8_t(r);
    cpu.AF.l = uint8_t(flags_szp[result] | c);
    return result;
}

template <int B> Z80_INLINE void bit_test(uint8_t v) {
    cpu.AF.l = uint8_t((cpu.AF.l & FLAG_C) | FLAG_H | flags_sz_bit[v & (1u << B)]);
}

// ---- Block instructions -----------------------------------------------------------------

// Parity rule of the block I/O instructions' P/V flag: constant tables of the Z80's
// behaviour, indexed as in block_io_flags.
constexpr uint8_t io_pv_increment[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 1}, {1, 0, 1, 1}, {0, 1, 1, 0}};
constexpr uint8_t io_pv_decrement[4][4] = {{0, 1, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 0}, {0, 1, 0, 1}};
constexpr char io_pv_b_bits[] = "00110100110010110100101100110100"
                                "11001011001101001011010011001011"
                                "01001011001101001011010011001011"
                                "00110100110010110100101100110100"
                                "11001011001101001011010011001011"
                                "00110100110010110100101100110100"
                                "10110100110010110100101100110100"
                                "11001011001101001011010011001011";
static_assert(sizeof(io_pv_b_bits) == 257);

template <bool Decrement> Z80_INLINE void block_io_flags(uint8_t v) {
    uint8_t b = cpu.BC.h, c = cpu.BC.l;
    uint8_t f = uint8_t(flags_sz[b] | ((v >> 6) & FLAG_N));
    unsigned k = v + uint8_t(Decrement ? c - 1 : c + 1);
    if (k > 255) f |= FLAG_H | FLAG_C;
    uint8_t t = Decrement ? io_pv_decrement[c & 3][v & 3] : io_pv_increment[c & 3][v & 3];
    if ((t ^ (io_pv_b_bits[b] - '0') ^ ((c >> 2) & 1) ^ ((v >> 2) & 1)) & 1) f |= FLAG_PV;
    cpu.AF.l = f;
}

// Moves PC back onto the ED prefix so that the loop fetches the instruction again.
Z80_INLINE void block_repeat(Core &c, uint8_t op) {
    c.pc -= 2;
    c.cycles += cycles_extra[op];
}

// Y: 4 increment, 5 decrement, 6 increment and repeat, 7 decrement and repeat.
template <int Y, int Op> Z80_INLINE void block_ld(Core &c) {
    constexpr int step = (Y & 1) ? -1 : 1;
    uint8_t v = rd(c, cpu.HL.w);
    wr(c, cpu.DE.w, v);
    cpu.HL.w += step;
    cpu.DE.w += step;
    cpu.BC.w--;
    unsigned n = unsigned(v) + cpu.AF.h;
    cpu.AF.l = uint8_t((cpu.AF.l & (FLAG_S | FLAG_Z | FLAG_C)) | (cpu.BC.w ? FLAG_PV : 0) |
                       (n & FLAG_3) | ((n << 4) & FLAG_5));
    cpu.idle_tail = 1;
    if constexpr (Y >= 6) {
        if (cpu.BC.w) block_repeat(c, Op);
    }
}

template <int Y, int Op> Z80_INLINE void block_cp(Core &c) {
    constexpr int step = (Y & 1) ? -1 : 1;
    uint8_t a = cpu.AF.h;
    uint8_t v = rd(c, cpu.HL.w);
    unsigned r = unsigned(a) - v;
    cpu.HL.w += step;
    cpu.BC.w--;
    uint8_t h = uint8_t((a ^ v ^ r) & FLAG_H);
    unsigned n = r - (h >> 4);
    cpu.AF.l = uint8_t((cpu.AF.l & FLAG_C) | FLAG_N | (flags_sz[r & 0xFF] & (FLAG_S | FLAG_Z)) | h |
                       (cpu.BC.w ? FLAG_PV : 0) | (n & FLAG_3) | ((n << 4) & FLAG_5));
    if constexpr (Y >= 6) {
        if (cpu.BC.w && (r & 0xFF)) {
            block_repeat(c, Op);
            cpu.idle_tail = 1;
        }
    }
}

template <int Y, int Op> Z80_INLINE void block_in(Core &c) {
    constexpr int step = (Y & 1) ? -1 : 1;
    uint8_t v = io_read(c, cpu.BC.w);
    wr(c, cpu.HL.w, v);
    cpu.HL.w += step;
    cpu.BC.h--;
    block_io_flags<(Y & 1) != 0>(v);
    if constexpr (Y >= 6) {
        if (cpu.BC.h) block_repeat(c, Op);
    }
}

template <int Y, int Op> Z80_INLINE void block_out(Core &c) {
    constexpr int step = (Y & 1) ? -1 : 1;
    uint8_t v = rd(c, cpu.HL.w);
    cpu.BC.h--;
    io_write(c, cpu.BC.w, v);
    cpu.HL.w += step;
    block_io_flags<(Y & 1) != 0>(v);
    if constexpr (Y >= 6) {
        if (cpu.BC.h) block_repeat(c, Op);
    }
}

// ---- Unprefixed opcodes, and the same under DD (X = 1) and FD (X = 2) ---------------------

template <int Op, int X> Z80_INLINE void op_main(Core &c) {
    constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    if constexpr (x == 0) {
        if constexpr (z == 0) {
            if constexpr (y == 1) {
                std::swap(cpu.AF, cpu.AF2);
            } else if constexpr (y == 2) {
                int8_t d = int8_t(fetch8(c));
                if (--cpu.BC.h) {
                    c.pc = uint16_t(c.pc + d);
                    c.cycles += cycles_extra[Op];
                }
            } else if constexpr (y == 3) {
                int8_t d = int8_t(fetch8(c));
                c.pc = uint16_t(c.pc + d);
            } else if constexpr (y >= 4) {
                int8_t d = int8_t(fetch8(c));
                if (condition<y - 4>()) {
                    c.pc = uint16_t(c.pc + d);
                    c.cycles += cycles_extra[Op];
                }
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0)
                rp<p, X>().w = fetch16(c);
            else
                add16(idx<X>(), rp<p, X>().w);
        } else if constexpr (z == 2) {
            if constexpr (p == 0 || p == 1) {
                if constexpr (q == 0)
                    wr(c, rp<p, X>().w, cpu.AF.h);
                else
                    cpu.AF.h = rd(c, rp<p, X>().w);
            } else if constexpr (p == 2) {
                uint16_t address = fetch16(c);
                if constexpr (q == 0)
                    wr16(c, address, idx<X>().w);
                else
                    idx<X>().w = rd16(c, address);
            } else {
                uint16_t address = fetch16(c);
                if constexpr (q == 0)
                    wr(c, address, cpu.AF.h);
                else
                    cpu.AF.h = rd(c, address);
            }
        } else if constexpr (z == 3) {
            if constexpr (q == 0)
                rp<p, X>().w++;
            else
                rp<p, X>().w--;
            cpu.idle_tail = 1;
        } else if constexpr (z == 4 || z == 5 || z == 6) {
            if constexpr (y == 6) {
                uint16_t address = operand_address<X>(c);
                if constexpr (z == 4)
                    wr(c, address, inc8(rd(c, address)));
                else if constexpr (z == 5)
                    wr(c, address, dec8(rd(c, address)));
                else
                    wr(c, address, fetch8(c));
            } else {
                uint8_t &r = reg8<y, X>();
                if constexpr (z == 4)
                    r = inc8(r);
                else if constexpr (z == 5)
                    r = dec8(r);
                else
                    r = fetch8(c);
            }
        } else {
            uint8_t a = cpu.AF.h, f = cpu.AF.l;
            constexpr uint8_t keep = FLAG_S | FLAG_Z | FLAG_PV;
            if constexpr (y == 0) {
                a = uint8_t(a << 1 | a >> 7);
                cpu.AF.l = uint8_t((f & keep) | (a & (FLAG_5 | FLAG_3 | FLAG_C)));
            } else if constexpr (y == 1) {
                uint8_t c = a & 1;
                a = uint8_t(a >> 1 | a << 7);
                cpu.AF.l = uint8_t((f & keep) | (a & (FLAG_5 | FLAG_3)) | c);
            } else if constexpr (y == 2) {
                uint8_t c = a >> 7;
                a = uint8_t(a << 1 | (f & FLAG_C));
                cpu.AF.l = uint8_t((f & keep) | (a & (FLAG_5 | FLAG_3)) | c);
            } else if constexpr (y == 3) {
                uint8_t c = a & 1;
                a = uint8_t(a >> 1 | (f & FLAG_C) << 7);
                cpu.AF.l = uint8_t((f & keep) | (a & (FLAG_5 | FLAG_3)) | c);
            } else if constexpr (y == 4) {
                cpu.AF.w = daa_table[a | (f & FLAG_C) << 8 | (f & FLAG_H) << 5 | (f & FLAG_N) << 9];
                return;
            } else if constexpr (y == 5) {
                a = uint8_t(~a);
                cpu.AF.l =
                    uint8_t((f & (keep | FLAG_C)) | FLAG_H | FLAG_N | (a & (FLAG_5 | FLAG_3)));
            } else if constexpr (y == 6) {
                cpu.AF.l = uint8_t((f & keep) | FLAG_C | (a & (FLAG_5 | FLAG_3)));
            } else {
                cpu.AF.l = uint8_t(
                    ((f & (keep | FLAG_C)) | ((f & FLAG_C) << 4) | (a & (FLAG_5 | FLAG_3))) ^
                    FLAG_C);
            }
            cpu.AF.h = a;
        }
    } else if constexpr (x == 1) {
        if constexpr (y == 6 && z == 6) {
            // HALT repeats itself until an interrupt takes the processor past it.
            cpu.halted = 1;
            c.pc--;
        } else if constexpr (y == 6) {
            wr(c, operand_address<X>(c), reg8<z, 0>());
        } else if constexpr (z == 6) {
            reg8<y, 0>() = rd(c, operand_address<X>(c));
        } else {
            reg8<y, X>() = reg8<z, X>();
        }
    } else if constexpr (x == 2) {
        if constexpr (z == 6)
            alu<y>(rd(c, operand_address<X>(c)));
        else
            alu<y>(reg8<z, X>());
    } else {
        if constexpr (z == 0) {
            if (condition<y>()) {
                c.pc = pop16(c);
                c.cycles += cycles_extra[Op];
            } else {
                cpu.idle_tail = 1;
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) {
                rp2<p, X>().w = pop16(c);
            } else if constexpr (p == 0) {
                c.pc = pop16(c);
            } else if constexpr (p == 1) {
                std::swap(cpu.BC, cpu.BC2);
                std::swap(cpu.DE, cpu.DE2);
                std::swap(cpu.HL, cpu.HL2);
            } else if constexpr (p == 2) {
                c.pc = idx<X>().w;
            } else {
                cpu.SP.w = idx<X>().w;
                cpu.idle_tail = 1;
            }
        } else if constexpr (z == 2) {
            if (condition<y>())
                c.pc = fetch16(c);
            else
                c.pc += 2;
        } else if constexpr (z == 3) {
            if constexpr (y == 0) {
                c.pc = fetch16(c);
            } else if constexpr (y == 2) {
                uint8_t n = fetch8(c);
                io_write(c, uint16_t(cpu.AF.h << 8 | n), cpu.AF.h);
            } else if constexpr (y == 3) {
                uint8_t n = fetch8(c);
                cpu.AF.h = io_read(c, uint16_t(cpu.AF.h << 8 | n));
            } else if constexpr (y == 4) {
                uint16_t v = rd16(c, cpu.SP.w);
                wr16(c, cpu.SP.w, idx<X>().w);
                idx<X>().w = v;
                cpu.idle_tail = 1;
            } else if constexpr (y == 5) {
                std::swap(cpu.DE, cpu.HL);
            } else if constexpr (y == 6) {
                cpu.IFF1 = cpu.IFF2 = 0;
                cpu.ei_delay = 0;
            } else if constexpr (y == 7) {
                cpu.ei_delay = 2;
                c.budget = push_for_attention(c.budget);
            }
        } else if constexpr (z == 4) {
            if (condition<y>()) {
                uint16_t address = fetch16(c);
                push16(c, c.pc);
                c.pc = address;
                c.cycles += cycles_extra[Op];
            } else {
                c.pc += 2;
            }
        } else if constexpr (z == 5) {
            if constexpr (q == 0) {
                push16(c, rp2<p, X>().w);
            } else if constexpr (p == 0) {
                uint16_t address = fetch16(c);
                push16(c, c.pc);
                c.pc = address;
            }
        } else if constexpr (z == 6) {
            alu<y>(fetch8(c));
        } else {
            push16(c, c.pc);
            c.pc = uint16_t(y * 8);
        }
    }
}

// ---- CB opcodes --------------------------------------------------------------------------

template <int Op> Z80_INLINE void op_cb(Core &c) {
    constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    if constexpr (z == 6) {
        uint16_t address = cpu.HL.w;
        uint8_t v = rd(c, address);
        if constexpr (x == 0)
            wr(c, address, rotate<y>(v));
        else if constexpr (x == 1)
            bit_test<y>(v);
        else if constexpr (x == 2)
            wr(c, address, uint8_t(v & ~(1u << y)));
        else
            wr(c, address, uint8_t(v | (1u << y)));
    } else {
        uint8_t &r = reg8<z, 0>();
        if constexpr (x == 0)
            r = rotate<y>(r);
        else if constexpr (x == 1)
            bit_test<y>(r);
        else if constexpr (x == 2)
            r = uint8_t(r & ~(1u << y));
        else
            r = uint8_t(r | (1u << y));
    }
}

// DD CB d op and FD CB d op: the result goes to memory and, for a register code other than
// 6, to that register as well.
template <int Op> Z80_INLINE void op_xycb(Core &c, uint16_t address) {
    constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    uint8_t v = rd(c, address);
    if constexpr (x == 1) {
        bit_test<y>(v);
    } else {
        uint8_t r;
        if constexpr (x == 0)
            r = rotate<y>(v);
        else if constexpr (x == 2)
            r = uint8_t(v & ~(1u << y));
        else
            r = uint8_t(v | (1u << y));
        wr(c, address, r);
        if constexpr (z != 6) reg8<z, 0>() = r;
    }
}

// ---- ED opcodes --------------------------------------------------------------------------

template <int Op> Z80_INLINE void op_ed(Core &c) {
    constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    if constexpr (x == 1) {
        if constexpr (z == 0) {
            uint8_t v = io_read(c, cpu.BC.w);
            cpu.AF.l = uint8_t((cpu.AF.l & FLAG_C) | flags_szp[v]);
            if constexpr (y != 6) reg8<y, 0>() = v;
        } else if constexpr (z == 1) {
            if constexpr (y == 6)
                io_write(c, cpu.BC.w, 0);
            else
                io_write(c, cpu.BC.w, reg8<y, 0>());
        } else if constexpr (z == 2) {
            if constexpr (q == 0)
                sbc16(rp<p, 0>().w);
            else
                adc16(rp<p, 0>().w);
        } else if constexpr (z == 3) {
            uint16_t address = fetch16(c);
            if constexpr (q == 0)
                wr16(c, address, rp<p, 0>().w);
            else
                rp<p, 0>().w = rd16(c, address);
        } else if constexpr (z == 4) {
            uint8_t a = cpu.AF.h;
            cpu.AF.h = 0;
            alu<2>(a);
        } else if constexpr (z == 5) {
            cpu.IFF1 = cpu.IFF2;
            c.budget = push_for_attention(c.budget);
            c.pc = pop16(c);
        } else if constexpr (z == 6) {
            constexpr uint8_t modes[4] = {0, 0, 1, 2};
            cpu.IM = modes[y & 3];
        } else {
            if constexpr (y == 0) {
                cpu.I = cpu.AF.h;
                cpu.idle_tail = 1;
            } else if constexpr (y == 1) {
                flush_fetches(c);
                cpu.R = uint8_t(cpu.AF.h - m1_fetches);
                cpu.r_bit7 = cpu.AF.h & 0x80;
                cpu.idle_tail = 1;
            } else if constexpr (y == 2 || y == 3) {
                flush_fetches(c);
                uint8_t v = y == 2 ? cpu.I : uint8_t(((cpu.R + m1_fetches) & 0x7F) | cpu.r_bit7);
                cpu.AF.h = v;
                cpu.AF.l = uint8_t((cpu.AF.l & FLAG_C) | flags_sz[v] | cpu.IFF2);
                cpu.idle_tail = 1;
            } else if constexpr (y == 4 || y == 5) {
                uint8_t a = cpu.AF.h, m = rd(c, cpu.HL.w);
                if constexpr (y == 4) {
                    wr(c, cpu.HL.w, uint8_t(a << 4 | m >> 4));
                    a = uint8_t((a & 0xF0) | (m & 0x0F));
                } else {
                    wr(c, cpu.HL.w, uint8_t(m << 4 | (a & 0x0F)));
                    a = uint8_t((a & 0xF0) | m >> 4);
                }
                cpu.AF.h = a;
                cpu.AF.l = uint8_t((cpu.AF.l & FLAG_C) | flags_szp[a]);
            }
        }
    } else if constexpr (x == 2 && y >= 4 && z <= 3) {
        if constexpr (z == 0)
            block_ld<y, Op>(c);
        else if constexpr (z == 1)
            block_cp<y, Op>(c);
        else if constexpr (z == 2)
            block_in<y, Op>(c);
        else
            block_out<y, Op>(c);
    }
}

// attend with the loop's registers in Z80State.
Z80_INLINE bool attend_at_boundary(Core &c) {
    flush_fetches(c);
    cpu.PC.w = c.pc;
    cpu.instr_cycles = uint8_t(c.cycles);
    chip_budget = c.budget;
    bool stop = attend();
    c.budget = chip_budget;
    c.pc = cpu.PC.w;
    return stop;
}

// The interrupt check of a pushed budget; the budget is pushed again while attention still
// holds (the EI delay still running).
Z80_INLINE bool attend_now(Core &c) {
    c.budget = unforce(c.budget);
    if (attend_at_boundary(c)) return true;
    c.budget = push_for_attention(c.budget);
    return false;
}

// ---- The tables and the loop -------------------------------------------------------------

// The instructions whose handlers may set idle_tail. Only after them does the loop clear it
// again, so that every other instruction is spared the store.
constexpr bool main_may_idle(int op) {
    int x = op >> 6, z = op & 7;
    return (x == 0 && z == 3) || (x == 3 && z == 0) || op == 0xE3 || op == 0xF9;
}
constexpr bool ed_may_idle(int op) {
    return op == 0x47 || op == 0x4F || op == 0x57 || op == 0x5F || op == 0xA0 || op == 0xA8 ||
           op == 0xB0 || op == 0xB8 || op == 0xB1 || op == 0xB9;
}

// Every opcode of a table, by its two hexadecimal digits.
#define Z80_ROW(M, h)                                                                              \
    M(h##0)                                                                                        \
    M(h##1)                                                                                        \
    M(h##2)                                                                                        \
    M(h##3)                                                                                        \
    M(h##4) M(h##5) M(h##6) M(h##7) M(h##8) M(h##9) M(h##A) M(h##B) M(h##C) M(h##D) M(h##E) M(h##F)
#define Z80_ALL(M)                                                                                 \
    Z80_ROW(M, 0)                                                                                  \
    Z80_ROW(M, 1)                                                                                  \
    Z80_ROW(M, 2)                                                                                  \
    Z80_ROW(M, 3)                                                                                  \
    Z80_ROW(M, 4)                                                                                  \
    Z80_ROW(M, 5)                                                                                  \
    Z80_ROW(M, 6)                                                                                  \
    Z80_ROW(M, 7)                                                                                  \
    Z80_ROW(M, 8)                                                                                  \
    Z80_ROW(M, 9)                                                                                  \
    Z80_ROW(M, A) Z80_ROW(M, B) Z80_ROW(M, C) Z80_ROW(M, D) Z80_ROW(M, E) Z80_ROW(M, F)

#define Z80_MAIN_LABEL(hl) &&main_##hl,
#define Z80_DD_LABEL(hl) &&dd_##hl,
#define Z80_FD_LABEL(hl) &&fd_##hl,
#define Z80_CB_LABEL(hl) &&cb_##hl,
#define Z80_ED_LABEL(hl) &&ed_##hl,
#define Z80_XYCB_LABEL(hl) &&xycb_##hl,

// The end of an instruction: its cycles towards the chips' next event, the interrupt check and
// the dispatch of the next instruction (whose fetch counts), written out at the end of every
// handler so that each has a jump of its own to the next (better predicted than one shared jump).
#define Z80_NEXT(may_idle)                                                                         \
    if constexpr (One) {                                                                           \
        goto finish;                                                                               \
    } else {                                                                                       \
        c.budget -= int32_t(c.cycles);                                                             \
        if (__builtin_expect(c.budget < 0, 0)) {                                                   \
            flush_fetches(c);                                                                      \
            c.budget = settle(c.budget);                                                           \
            if (forced(c.budget) && attend_now(c)) goto leave;                                     \
        }                                                                                          \
        if constexpr (may_idle) cpu.idle_tail = 0;                                                 \
        op = fetch8(c);                                                                            \
        ++c.fetches;                                                                               \
        goto *main_labels[op];                                                                     \
    }

#define Z80_MAIN_CASE(hl)                                                                          \
    main_##hl : if constexpr (0x##hl == 0xED) ed_prefix_cycles = cycles_main[0xED];                \
    if constexpr (0x##hl == 0xCB)                                                                  \
        goto prefix_cb;                                                                            \
    else if constexpr (0x##hl == 0xDD)                                                             \
        goto prefix_dd;                                                                            \
    else if constexpr (0x##hl == 0xED)                                                             \
        goto prefix_ed;                                                                            \
    else if constexpr (0x##hl == 0xFD)                                                             \
        goto prefix_fd;                                                                            \
    else {                                                                                         \
        c.cycles = cycles_main[0x##hl];                                                            \
        op_main<0x##hl, 0>(c);                                                                     \
        Z80_NEXT(main_may_idle(0x##hl))                                                            \
    }

#define Z80_XY_CASE(name, X, hl)                                                                   \
    name##_##hl : if constexpr (0x##hl == 0xCB) goto prefix_##name##cb;                            \
    else if constexpr (0x##hl == 0xDD || 0x##hl == 0xFD) {                                         \
        c.cycles = cycles_main[X == 1 ? 0xDD : 0xFD] + cycles_xy[0x##hl];                          \
        goto prefix_again;                                                                         \
    }                                                                                              \
    else if constexpr (0x##hl == 0xED) {                                                           \
        ed_prefix_cycles = cycles_main[X == 1 ? 0xDD : 0xFD] + cycles_xy[0xED];                    \
        goto prefix_ed;                                                                            \
    }                                                                                              \
    else {                                                                                         \
        c.cycles = cycles_main[X == 1 ? 0xDD : 0xFD] + cycles_xy[0x##hl];                          \
        op_main<0x##hl, X>(c);                                                                     \
        Z80_NEXT(main_may_idle(0x##hl))                                                            \
    }
#define Z80_DD_CASE(hl) Z80_XY_CASE(dd, 1, hl)
#define Z80_FD_CASE(hl) Z80_XY_CASE(fd, 2, hl)

#define Z80_CB_CASE(hl)                                                                            \
    cb_##hl : c.cycles = cycles_main[0xCB] + cycles_cb[0x##hl];                                    \
    op_cb<0x##hl>(c);                                                                              \
    Z80_NEXT(false)

#define Z80_ED_CASE(hl)                                                                            \
    ed_##hl : c.cycles = ed_prefix_cycles + cycles_ed[0x##hl];                                     \
    op_ed<0x##hl>(c);                                                                              \
    Z80_NEXT(ed_may_idle(0x##hl))

// The DD CB and FD CB handlers are shared: both prefixes cost the same.
static_assert(cycles_main[0xDD] == cycles_main[0xFD]);
#define Z80_XYCB_CASE(hl)                                                                          \
    xycb_##hl : c.cycles = cycles_main[0xDD] + cycles_xy[0xCB] + cycles_xycb[0x##hl];              \
    op_xycb<0x##hl>(c, xy_address);                                                                \
    Z80_NEXT(false)

// GCC's global common subexpression elimination merges work of unrelated handlers of the
// one function below into shared registers and jumps; its manual advises against it for
// computed gotos, and the loop runs about 3 host instructions per instruction faster
// without it.
#if defined(__GNUC__) && !defined(__clang__)
#define Z80_LOOP_ATTRIBUTES __attribute__((optimize("no-gcse")))
#else
#define Z80_LOOP_ATTRIBUTES
#endif

// The execution loop, or (One) a single instruction without the chip step and the interrupt
// check. One function holds every handler, so that the dispatch is one indirect jump through
// the prefix's table of labels and the end of an instruction is no return.
template <bool One> Z80_LOOP_ATTRIBUTES void run() {
    static const void *const handlers_main[256] = {Z80_ALL(Z80_MAIN_LABEL)};
    static const void *const handlers_cb[256] = {Z80_ALL(Z80_CB_LABEL)};
    static const void *const handlers_ed[256] = {Z80_ALL(Z80_ED_LABEL)};
    static const void *const handlers_dd[256] = {Z80_ALL(Z80_DD_LABEL)};
    static const void *const handlers_fd[256] = {Z80_ALL(Z80_FD_LABEL)};
    // The two indexed CB tables run the same code: the prefix has already formed the address.
    static const void *const handlers_ddcb[256] = {Z80_ALL(Z80_XYCB_LABEL)};
    static const void *const handlers_fdcb[256] = {Z80_ALL(Z80_XYCB_LABEL)};

    uint8_t op = 0;
    uint16_t xy_address = 0;
    // Each handler sets the cost of its whole instruction, prefixes included, so that no cost
    // stays live from one dispatch to the next (every handler is a possible target of each).
    // An ED instruction is reached with or without a DD or FD before it: its prefixes' part.
    unsigned ed_prefix_cycles = 0;
    registers_from_record();
    loop_running = true;
    copy_memory_map();
    Core c{cpu.PC.w, 0, 0, plan(), read_base, write_base, cpu_write_sync};
    // The bases of what every dispatch and memory access reads, held in registers: without
    // this the compiler forms each address afresh in every handler.
    const void *const *main_labels = handlers_main;
    asm("" : "+r"(c.read), "+r"(c.write), "+r"(main_labels), "+r"(c.write_sync));
    if constexpr (!One) {
        // The interrupt check of the instruction the last call ended with.
        if (forced(c.budget) && attend_now(c)) goto leave;
    }
    // idle_tail is 0 when an instruction starts: only those that may set it clear it again.
    cpu.idle_tail = 0;

    // A single instruction is not counted as one.
    if constexpr (One) m1_not_instructions = 1;
    op = fetch8(c);
    ++c.fetches;
    goto *main_labels[op];

prefix_cb:
    op = fetch8(c);
    ++c.fetches;
    ++m1_not_instructions;
    goto *handlers_cb[op];

prefix_ed:
    op = fetch8(c);
    ++c.fetches;
    ++m1_not_instructions;
    goto *handlers_ed[op];

prefix_dd:
    op = fetch8(c);
    ++c.fetches;
    ++m1_not_instructions;
    goto *handlers_dd[op];

prefix_fd:
    op = fetch8(c);
    ++c.fetches;
    ++m1_not_instructions;
    goto *handlers_fd[op];

prefix_ddcb:
    xy_address = uint16_t(cpu.IX.w + int8_t(fetch8(c)));
    op = fetch8(c);
    goto *handlers_ddcb[op];

prefix_fdcb:
    xy_address = uint16_t(cpu.IY.w + int8_t(fetch8(c)));
    op = fetch8(c);
    goto *handlers_fdcb[op];

// DD or FD after DD or FD: the earlier prefix ends here as an instruction of its own 4
// cycles, and the loop fetches the later one again. Chaining them inside one instruction
// would let a memory area full of prefixes hold the processor (and the chips) for ever.
prefix_again:
    c.pc--;
    c.cycles -= 4;
    --c.fetches;
    --m1_not_instructions;
    Z80_NEXT(false)

    Z80_ALL(Z80_MAIN_CASE)
    Z80_ALL(Z80_CB_CASE)
    Z80_ALL(Z80_ED_CASE)
    Z80_ALL(Z80_DD_CASE)
    Z80_ALL(Z80_FD_CASE)
    Z80_ALL(Z80_XYCB_CASE)

finish:
    __attribute__((unused));
    // One instruction only (cpu_execute_one): its cycles stay with the caller.
    cpu.PC.w = c.pc;
    cpu.instr_cycles = uint8_t(c.cycles);
    chip_budget = forced(c.budget) ? unforce(c.budget) : c.budget;
    flush_fetches(c);
    update_counts();
    registers_to_record();
    loop_running = false;
    return;

leave:
    __attribute__((unused));
    // idle_tail stays for the interrupt check that the next call begins with.
    cpu.PC.w = c.pc;
    z80.stop_request = 0;
    if (forced(c.budget)) c.budget = unforce(c.budget);
    flush_fetches(c);
    update_counts();
    registers_to_record();
    loop_running = false;
    // The chips see every cycle run before the front end does anything.
    if (owed(c.budget)) chips_catch_up(owed(c.budget));
    chip_budget = int32_t(chip_due) - 1;
}

} // namespace

void cpu_run() {
    run<false>();
    move_marks();
}

void cpu_execute_one() {
    run<true>();
    move_marks();
}
