// The Z80 execution loop, interrupt acceptance and the instruction handlers, one table of 256
// handlers per opcode prefix. Every instruction is generated from its opcode's bit fields by
// the templates below, so the tables stay complete and the decoding costs nothing at run time.
#include "machine/z80.h"

#include "machine/machine.h"
#include "machine/ports.h"
#include "media/fdc.h"
#include "sound/sound.h"
#include "video/crtc.h"

#include <cstddef>
#include <cstring>
#include <utility>

Z80State z80;
static_assert(offsetof(Z80State, irq_pending) == offsetof(Z80State, ei_delay) + 1);
uint8_t instr_cycles;
uint8_t idle_tail;

// Set by cpu_request_stop; bit 7 of ei_delay is raised with it so that the loop's existing
// test of ei_delay notices the request and the loop needs no test of its own.
static uint8_t stop_requested;
constexpr uint8_t EI_DELAY_STOP = 0x80;

// The helpers are small and must melt into each handler.
#define Z80_INLINE inline __attribute__((always_inline))

namespace {

using Handler = void (*)();
using IndexedHandler = void (*)(uint16_t address);

extern const std::array<Handler, 256> handlers_main;
extern const std::array<Handler, 256> handlers_cb;
extern const std::array<Handler, 256> handlers_ed;
extern const std::array<Handler, 256> handlers_dd;
extern const std::array<Handler, 256> handlers_fd;
extern const std::array<IndexedHandler, 256> handlers_ddcb;
extern const std::array<IndexedHandler, 256> handlers_fdcb;

// ---- Machine access --------------------------------------------------------------------

// Z80 words are little-endian in memory.
Z80_INLINE uint16_t little_endian(uint16_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap16(v);
#else
    return v;
#endif
}

Z80_INLINE uint8_t rd(uint16_t address) {
    unsigned a = address;
    return read_page[a >> 14][a & 0x3FFF];
}
Z80_INLINE void wr(uint16_t address, uint8_t value) {
    unsigned a = address;
    write_page[a >> 14][a & 0x3FFF] = value;
}
// A word that does not straddle two pages is one access.
Z80_INLINE uint16_t rd16(uint16_t address) {
    unsigned a = address;
    if (__builtin_expect((a & 0x3FFF) != 0x3FFF, 1)) {
        uint16_t v;
        std::memcpy(&v, read_page[a >> 14] + (a & 0x3FFF), sizeof v);
        return little_endian(v);
    }
    return uint16_t(rd(address) | rd(uint16_t(address + 1)) << 8);
}
Z80_INLINE void wr16(uint16_t address, uint16_t value) {
    unsigned a = address;
    if (__builtin_expect((a & 0x3FFF) != 0x3FFF, 1)) {
        uint16_t v = little_endian(value);
        std::memcpy(write_page[a >> 14] + (a & 0x3FFF), &v, sizeof v);
        return;
    }
    wr(address, uint8_t(value));
    wr(uint16_t(address + 1), uint8_t(value >> 8));
}
Z80_INLINE uint8_t fetch8() {
    return rd(z80.PC.w++);
}
Z80_INLINE uint16_t fetch16() {
    uint16_t v = rd16(z80.PC.w);
    z80.PC.w += 2;
    return v;
}
Z80_INLINE void push16(uint16_t value) {
    z80.SP.w -= 2;
    wr16(z80.SP.w, value);
}
Z80_INLINE uint16_t pop16() {
    uint16_t v = rd16(z80.SP.w);
    z80.SP.w += 2;
    return v;
}

// Advances the CRTC (in microseconds), the sound sample clock and the FDC timer by the
// cycles counted so far.
Z80_INLINE void chip_step() {
    if (unsigned cycles = instr_cycles) {
        crtc_step(int(cycles >> 2));
        sound_clock(int(cycles));
        fdc_tick(int(cycles));
    }
}

// Port accesses happen at the end of the instruction's time (input) or 4 cycles before it
// (output): the chips are brought up to that moment first.
Z80_INLINE uint8_t io_read(uint16_t port) {
    chip_step();
    instr_cycles = 0;
    return port_in(port);
}
Z80_INLINE void io_write(uint16_t port, uint8_t value) {
    chip_step();
    instr_cycles = 4;
    port_out(port, value);
}

// ---- Registers by their codes in the opcode ---------------------------------------------

// X selects what HL means: 0 HL, 1 IX (DD prefix), 2 IY (FD prefix).
template <int X> Z80_INLINE Z80Pair &idx() {
    if constexpr (X == 0)
        return z80.HL;
    else if constexpr (X == 1)
        return z80.IX;
    else
        return z80.IY;
}

// 8-bit register code R (never 6, the memory operand); under DD/FD, H and L are the halves
// of the index register.
template <int R, int X> Z80_INLINE uint8_t &reg8() {
    static_assert(R != 6);
    if constexpr (R == 0)
        return z80.BC.h;
    else if constexpr (R == 1)
        return z80.BC.l;
    else if constexpr (R == 2)
        return z80.DE.h;
    else if constexpr (R == 3)
        return z80.DE.l;
    else if constexpr (R == 4)
        return idx<X>().h;
    else if constexpr (R == 5)
        return idx<X>().l;
    else
        return z80.AF.h;
}

template <int P, int X> Z80_INLINE Z80Pair &rp() {
    if constexpr (P == 0)
        return z80.BC;
    else if constexpr (P == 1)
        return z80.DE;
    else if constexpr (P == 2)
        return idx<X>();
    else
        return z80.SP;
}

template <int P, int X> Z80_INLINE Z80Pair &rp2() {
    if constexpr (P == 3)
        return z80.AF;
    else
        return rp<P, X>();
}

// The address of the memory operand: (HL), or (IX+d) / (IY+d) with d read from the stream.
template <int X> Z80_INLINE uint16_t operand_address() {
    if constexpr (X == 0) {
        return z80.HL.w;
    } else {
        int8_t d = int8_t(fetch8());
        return uint16_t(idx<X>().w + d);
    }
}

template <int C> Z80_INLINE bool condition() {
    uint8_t f = z80.AF.l;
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
    uint8_t a = z80.AF.h;
    if constexpr (Y == 0 || Y == 1) {
        unsigned r = unsigned(a) + v;
        if constexpr (Y == 1) r += z80.AF.l & FLAG_C;
        z80.AF.l = uint8_t(flags_sz[r & 0xFF] | flags_hvc[((a ^ v ^ r) >> 4) & 0x1F]);
        z80.AF.h = uint8_t(r);
    } else if constexpr (Y == 2 || Y == 3 || Y == 7) {
        unsigned r = unsigned(a) - v;
        if constexpr (Y == 3) r -= z80.AF.l & FLAG_C;
        uint8_t f = uint8_t(FLAG_N | flags_hvc[((a ^ v ^ r) >> 4) & 0x1F]);
        if constexpr (Y == 7) {
            // CP takes flags 5 and 3 from the operand: the result is thrown away.
            z80.AF.l =
                uint8_t(f | (flags_sz[r & 0xFF] & (FLAG_S | FLAG_Z)) | (v & (FLAG_5 | FLAG_3)));
        } else {
            z80.AF.l = uint8_t(f | flags_sz[r & 0xFF]);
            z80.AF.h = uint8_t(r);
        }
    } else if constexpr (Y == 4) {
        a &= v;
        z80.AF.h = a;
        z80.AF.l = uint8_t(flags_szp[a] | FLAG_H);
    } else if constexpr (Y == 5) {
        a ^= v;
        z80.AF.h = a;
        z80.AF.l = flags_szp[a];
    } else {
        a |= v;
        z80.AF.h = a;
        z80.AF.l = flags_szp[a];
    }
}

Z80_INLINE uint8_t inc8(uint8_t v) {
    v++;
    z80.AF.l = uint8_t((z80.AF.l & FLAG_C) | flags_inc[v]);
    return v;
}
Z80_INLINE uint8_t dec8(uint8_t v) {
    v--;
    z80.AF.l = uint8_t((z80.AF.l & FLAG_C) | flags_dec[v]);
    return v;
}

Z80_INLINE void add16(Z80Pair &dst, uint16_t v) {
    unsigned d = dst.w;
    unsigned r = d + v;
    z80.AF.l = uint8_t((z80.AF.l & (FLAG_S | FLAG_Z | FLAG_PV)) | ((r >> 16) & FLAG_C) |
                       (((d ^ v ^ r) >> 8) & FLAG_H) | ((r >> 8) & (FLAG_5 | FLAG_3)));
    dst.w = uint16_t(r);
}

Z80_INLINE void adc16(uint16_t v) {
    unsigned d = z80.HL.w;
    unsigned r = d + v + (z80.AF.l & FLAG_C);
    z80.AF.l = uint8_t(((r >> 8) & (FLAG_S | FLAG_5 | FLAG_3)) | ((r & 0xFFFF) ? 0 : FLAG_Z) |
                       ((r >> 16) & FLAG_C) | (((d ^ v ^ r) >> 8) & FLAG_H) |
                       (((d ^ v ^ 0x8000) & (v ^ r) & 0x8000) >> 13));
    z80.HL.w = uint16_t(r);
}

Z80_INLINE void sbc16(uint16_t v) {
    unsigned d = z80.HL.w;
    unsigned r = d - v - (z80.AF.l & FLAG_C);
    z80.AF.l = uint8_t(FLAG_N | ((r >> 8) & (FLAG_S | FLAG_5 | FLAG_3)) |
                       ((r & 0xFFFF) ? 0 : FLAG_Z) | ((r >> 16) & FLAG_C) |
                       (((d ^ v ^ r) >> 8) & FLAG_H) | (((d ^ v) & (d ^ r) & 0x8000) >> 13));
    z80.HL.w = uint16_t(r);
}

// Rotate or shift Y of the CB group (RLC RRC RL RR SLA SRA SLL SRL).
template <int Y> Z80_INLINE uint8_t rotate(uint8_t v) {
    unsigned c, r;
    if constexpr (Y == 0)
        c = v >> 7, r = unsigned(v << 1) | c;
    else if constexpr (Y == 1)
        c = v & 1u, r = (v >> 1) | (c << 7);
    else if constexpr (Y == 2)
        c = v >> 7, r = unsigned(v << 1) | (z80.AF.l & FLAG_C);
    else if constexpr (Y == 3)
        c = v & 1u, r = (v >> 1) | unsigned((z80.AF.l & FLAG_C) << 7);
    else if constexpr (Y == 4)
        c = v >> 7, r = unsigned(v << 1);
    else if constexpr (Y == 5)
        c = v & 1u, r = (v >> 1) | (v & 0x80u);
    else if constexpr (Y == 6)
        c = v >> 7, r = unsigned(v << 1) | 1u;
    else
        c = v & 1u, r = v >> 1;
    uint8_t result = uint8_t(r);
    z80.AF.l = uint8_t(flags_szp[result] | c);
    return result;
}

template <int B> Z80_INLINE void bit_test(uint8_t v) {
    z80.AF.l = uint8_t((z80.AF.l & FLAG_C) | FLAG_H | flags_sz_bit[v & (1u << B)]);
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
    uint8_t b = z80.BC.h, c = z80.BC.l;
    uint8_t f = uint8_t(flags_sz[b] | ((v >> 6) & FLAG_N));
    unsigned k = v + uint8_t(Decrement ? c - 1 : c + 1);
    if (k > 255) f |= FLAG_H | FLAG_C;
    uint8_t t = Decrement ? io_pv_decrement[c & 3][v & 3] : io_pv_increment[c & 3][v & 3];
    if ((t ^ (io_pv_b_bits[b] - '0') ^ ((c >> 2) & 1) ^ ((v >> 2) & 1)) & 1) f |= FLAG_PV;
    z80.AF.l = f;
}

// Moves PC back onto the ED prefix so that the loop fetches the instruction again.
Z80_INLINE void block_repeat(uint8_t op) {
    z80.PC.w -= 2;
    instr_cycles += cycles_extra[op];
}

// Y: 4 increment, 5 decrement, 6 increment and repeat, 7 decrement and repeat.
template <int Y, int Op> Z80_INLINE void block_ld() {
    constexpr int step = (Y & 1) ? -1 : 1;
    uint8_t v = rd(z80.HL.w);
    wr(z80.DE.w, v);
    z80.HL.w += step;
    z80.DE.w += step;
    z80.BC.w--;
    unsigned n = unsigned(v) + z80.AF.h;
    z80.AF.l = uint8_t((z80.AF.l & (FLAG_S | FLAG_Z | FLAG_C)) | (z80.BC.w ? FLAG_PV : 0) |
                       (n & FLAG_3) | ((n << 4) & FLAG_5));
    idle_tail = 1;
    if constexpr (Y >= 6) {
        if (z80.BC.w) block_repeat(Op);
    }
}

template <int Y, int Op> Z80_INLINE void block_cp() {
    constexpr int step = (Y & 1) ? -1 : 1;
    uint8_t a = z80.AF.h;
    uint8_t v = rd(z80.HL.w);
    unsigned r = unsigned(a) - v;
    z80.HL.w += step;
    z80.BC.w--;
    uint8_t h = uint8_t((a ^ v ^ r) & FLAG_H);
    unsigned n = r - (h >> 4);
    z80.AF.l = uint8_t((z80.AF.l & FLAG_C) | FLAG_N | (flags_sz[r & 0xFF] & (FLAG_S | FLAG_Z)) | h |
                       (z80.BC.w ? FLAG_PV : 0) | (n & FLAG_3) | ((n << 4) & FLAG_5));
    if constexpr (Y >= 6) {
        if (z80.BC.w && (r & 0xFF)) {
            block_repeat(Op);
            idle_tail = 1;
        }
    }
}

template <int Y, int Op> Z80_INLINE void block_in() {
    constexpr int step = (Y & 1) ? -1 : 1;
    uint8_t v = io_read(z80.BC.w);
    wr(z80.HL.w, v);
    z80.HL.w += step;
    z80.BC.h--;
    block_io_flags<(Y & 1) != 0>(v);
    if constexpr (Y >= 6) {
        if (z80.BC.h) block_repeat(Op);
    }
}

template <int Y, int Op> Z80_INLINE void block_out() {
    constexpr int step = (Y & 1) ? -1 : 1;
    uint8_t v = rd(z80.HL.w);
    z80.BC.h--;
    io_write(z80.BC.w, v);
    z80.HL.w += step;
    block_io_flags<(Y & 1) != 0>(v);
    if constexpr (Y >= 6) {
        if (z80.BC.h) block_repeat(Op);
    }
}

// ---- Unprefixed opcodes, and the same under DD (X = 1) and FD (X = 2) ---------------------

template <int Op, int X> void op_main() {
    constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    if constexpr (x == 0) {
        if constexpr (z == 0) {
            if constexpr (y == 1) {
                std::swap(z80.AF, z80.AF2);
            } else if constexpr (y == 2) {
                int8_t d = int8_t(fetch8());
                if (--z80.BC.h) {
                    z80.PC.w = uint16_t(z80.PC.w + d);
                    instr_cycles += cycles_extra[Op];
                }
            } else if constexpr (y == 3) {
                int8_t d = int8_t(fetch8());
                z80.PC.w = uint16_t(z80.PC.w + d);
            } else if constexpr (y >= 4) {
                int8_t d = int8_t(fetch8());
                if (condition<y - 4>()) {
                    z80.PC.w = uint16_t(z80.PC.w + d);
                    instr_cycles += cycles_extra[Op];
                }
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0)
                rp<p, X>().w = fetch16();
            else
                add16(idx<X>(), rp<p, X>().w);
        } else if constexpr (z == 2) {
            if constexpr (p == 0 || p == 1) {
                if constexpr (q == 0)
                    wr(rp<p, X>().w, z80.AF.h);
                else
                    z80.AF.h = rd(rp<p, X>().w);
            } else if constexpr (p == 2) {
                uint16_t address = fetch16();
                if constexpr (q == 0)
                    wr16(address, idx<X>().w);
                else
                    idx<X>().w = rd16(address);
            } else {
                uint16_t address = fetch16();
                if constexpr (q == 0)
                    wr(address, z80.AF.h);
                else
                    z80.AF.h = rd(address);
            }
        } else if constexpr (z == 3) {
            if constexpr (q == 0)
                rp<p, X>().w++;
            else
                rp<p, X>().w--;
            idle_tail = 1;
        } else if constexpr (z == 4 || z == 5 || z == 6) {
            if constexpr (y == 6) {
                uint16_t address = operand_address<X>();
                if constexpr (z == 4)
                    wr(address, inc8(rd(address)));
                else if constexpr (z == 5)
                    wr(address, dec8(rd(address)));
                else
                    wr(address, fetch8());
            } else {
                uint8_t &r = reg8<y, X>();
                if constexpr (z == 4)
                    r = inc8(r);
                else if constexpr (z == 5)
                    r = dec8(r);
                else
                    r = fetch8();
            }
        } else {
            uint8_t a = z80.AF.h, f = z80.AF.l;
            constexpr uint8_t keep = FLAG_S | FLAG_Z | FLAG_PV;
            if constexpr (y == 0) {
                a = uint8_t(a << 1 | a >> 7);
                z80.AF.l = uint8_t((f & keep) | (a & (FLAG_5 | FLAG_3 | FLAG_C)));
            } else if constexpr (y == 1) {
                uint8_t c = a & 1;
                a = uint8_t(a >> 1 | a << 7);
                z80.AF.l = uint8_t((f & keep) | (a & (FLAG_5 | FLAG_3)) | c);
            } else if constexpr (y == 2) {
                uint8_t c = a >> 7;
                a = uint8_t(a << 1 | (f & FLAG_C));
                z80.AF.l = uint8_t((f & keep) | (a & (FLAG_5 | FLAG_3)) | c);
            } else if constexpr (y == 3) {
                uint8_t c = a & 1;
                a = uint8_t(a >> 1 | (f & FLAG_C) << 7);
                z80.AF.l = uint8_t((f & keep) | (a & (FLAG_5 | FLAG_3)) | c);
            } else if constexpr (y == 4) {
                z80.AF.w = daa_table[a | (f & FLAG_C) << 8 | (f & FLAG_H) << 5 | (f & FLAG_N) << 9];
                return;
            } else if constexpr (y == 5) {
                a = uint8_t(~a);
                z80.AF.l =
                    uint8_t((f & (keep | FLAG_C)) | FLAG_H | FLAG_N | (a & (FLAG_5 | FLAG_3)));
            } else if constexpr (y == 6) {
                z80.AF.l = uint8_t((f & keep) | FLAG_C | (a & (FLAG_5 | FLAG_3)));
            } else {
                z80.AF.l = uint8_t(
                    ((f & (keep | FLAG_C)) | ((f & FLAG_C) << 4) | (a & (FLAG_5 | FLAG_3))) ^
                    FLAG_C);
            }
            z80.AF.h = a;
        }
    } else if constexpr (x == 1) {
        if constexpr (y == 6 && z == 6) {
            // HALT repeats itself until an interrupt takes the processor past it.
            z80.halted = 1;
            z80.PC.w--;
        } else if constexpr (y == 6) {
            wr(operand_address<X>(), reg8<z, 0>());
        } else if constexpr (z == 6) {
            reg8<y, 0>() = rd(operand_address<X>());
        } else {
            reg8<y, X>() = reg8<z, X>();
        }
    } else if constexpr (x == 2) {
        if constexpr (z == 6)
            alu<y>(rd(operand_address<X>()));
        else
            alu<y>(reg8<z, X>());
    } else {
        if constexpr (z == 0) {
            if (condition<y>()) {
                z80.PC.w = pop16();
                instr_cycles += cycles_extra[Op];
            } else {
                idle_tail = 1;
            }
        } else if constexpr (z == 1) {
            if constexpr (q == 0) {
                rp2<p, X>().w = pop16();
            } else if constexpr (p == 0) {
                z80.PC.w = pop16();
            } else if constexpr (p == 1) {
                std::swap(z80.BC, z80.BC2);
                std::swap(z80.DE, z80.DE2);
                std::swap(z80.HL, z80.HL2);
            } else if constexpr (p == 2) {
                z80.PC.w = idx<X>().w;
            } else {
                z80.SP.w = idx<X>().w;
                idle_tail = 1;
            }
        } else if constexpr (z == 2) {
            if (condition<y>())
                z80.PC.w = fetch16();
            else
                z80.PC.w += 2;
        } else if constexpr (z == 3) {
            if constexpr (y == 0) {
                z80.PC.w = fetch16();
            } else if constexpr (y == 2) {
                uint8_t n = fetch8();
                io_write(uint16_t(z80.AF.h << 8 | n), z80.AF.h);
            } else if constexpr (y == 3) {
                uint8_t n = fetch8();
                z80.AF.h = io_read(uint16_t(z80.AF.h << 8 | n));
            } else if constexpr (y == 4) {
                uint16_t v = rd16(z80.SP.w);
                wr16(z80.SP.w, idx<X>().w);
                idx<X>().w = v;
                idle_tail = 1;
            } else if constexpr (y == 5) {
                std::swap(z80.DE, z80.HL);
            } else if constexpr (y == 6) {
                z80.IFF1 = z80.IFF2 = 0;
                z80.ei_delay = 0;
            } else if constexpr (y == 7) {
                z80.ei_delay = 2;
            }
        } else if constexpr (z == 4) {
            if (condition<y>()) {
                uint16_t address = fetch16();
                push16(z80.PC.w);
                z80.PC.w = address;
                instr_cycles += cycles_extra[Op];
            } else {
                z80.PC.w += 2;
            }
        } else if constexpr (z == 5) {
            if constexpr (q == 0) {
                push16(rp2<p, X>().w);
            } else if constexpr (p == 0) {
                uint16_t address = fetch16();
                push16(z80.PC.w);
                z80.PC.w = address;
            }
        } else if constexpr (z == 6) {
            alu<y>(fetch8());
        } else {
            push16(z80.PC.w);
            z80.PC.w = uint16_t(y * 8);
        }
    }
}

// ---- CB opcodes --------------------------------------------------------------------------

template <int Op> void op_cb() {
    constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    if constexpr (z == 6) {
        uint16_t address = z80.HL.w;
        uint8_t v = rd(address);
        if constexpr (x == 0)
            wr(address, rotate<y>(v));
        else if constexpr (x == 1)
            bit_test<y>(v);
        else if constexpr (x == 2)
            wr(address, uint8_t(v & ~(1u << y)));
        else
            wr(address, uint8_t(v | (1u << y)));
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
template <int Op> void op_xycb(uint16_t address) {
    constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7;
    uint8_t v = rd(address);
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
        wr(address, r);
        if constexpr (z != 6) reg8<z, 0>() = r;
    }
}

// ---- ED opcodes --------------------------------------------------------------------------

template <int Op> void op_ed() {
    constexpr int x = Op >> 6, y = (Op >> 3) & 7, z = Op & 7, p = y >> 1, q = y & 1;
    if constexpr (x == 1) {
        if constexpr (z == 0) {
            uint8_t v = io_read(z80.BC.w);
            z80.AF.l = uint8_t((z80.AF.l & FLAG_C) | flags_szp[v]);
            if constexpr (y != 6) reg8<y, 0>() = v;
        } else if constexpr (z == 1) {
            if constexpr (y == 6)
                io_write(z80.BC.w, 0);
            else
                io_write(z80.BC.w, reg8<y, 0>());
        } else if constexpr (z == 2) {
            if constexpr (q == 0)
                sbc16(rp<p, 0>().w);
            else
                adc16(rp<p, 0>().w);
        } else if constexpr (z == 3) {
            uint16_t address = fetch16();
            if constexpr (q == 0)
                wr16(address, rp<p, 0>().w);
            else
                rp<p, 0>().w = rd16(address);
        } else if constexpr (z == 4) {
            uint8_t a = z80.AF.h;
            z80.AF.h = 0;
            alu<2>(a);
        } else if constexpr (z == 5) {
            z80.IFF1 = z80.IFF2;
            z80.PC.w = pop16();
        } else if constexpr (z == 6) {
            constexpr uint8_t modes[4] = {0, 0, 1, 2};
            z80.IM = modes[y & 3];
        } else {
            if constexpr (y == 0) {
                z80.I = z80.AF.h;
                idle_tail = 1;
            } else if constexpr (y == 1) {
                z80.R = z80.AF.h;
                z80.r_bit7 = z80.AF.h & 0x80;
                idle_tail = 1;
            } else if constexpr (y == 2 || y == 3) {
                uint8_t v = y == 2 ? z80.I : uint8_t((z80.R & 0x7F) | z80.r_bit7);
                z80.AF.h = v;
                z80.AF.l = uint8_t((z80.AF.l & FLAG_C) | flags_sz[v] | z80.IFF2);
                idle_tail = 1;
            } else if constexpr (y == 4 || y == 5) {
                uint8_t a = z80.AF.h, m = rd(z80.HL.w);
                if constexpr (y == 4) {
                    wr(z80.HL.w, uint8_t(a << 4 | m >> 4));
                    a = uint8_t((a & 0xF0) | (m & 0x0F));
                } else {
                    wr(z80.HL.w, uint8_t(m << 4 | (a & 0x0F)));
                    a = uint8_t((a & 0xF0) | m >> 4);
                }
                z80.AF.h = a;
                z80.AF.l = uint8_t((z80.AF.l & FLAG_C) | flags_szp[a]);
            }
        }
    } else if constexpr (x == 2 && y >= 4 && z <= 3) {
        if constexpr (z == 0)
            block_ld<y, Op>();
        else if constexpr (z == 1)
            block_cp<y, Op>();
        else if constexpr (z == 2)
            block_in<y, Op>();
        else
            block_out<y, Op>();
    }
}

// ---- Prefixes ----------------------------------------------------------------------------

void prefix_cb() {
    uint8_t op = fetch8();
    instr_cycles += cycles_cb[op];
    z80.R++;
    handlers_cb[op]();
}

void prefix_ed() {
    uint8_t op = fetch8();
    instr_cycles += cycles_ed[op];
    z80.R++;
    handlers_ed[op]();
}

template <int X> void prefix_xy() {
    uint8_t op = fetch8();
    instr_cycles += cycles_xy[op];
    z80.R++;
    if constexpr (X == 1)
        handlers_dd[op]();
    else
        handlers_fd[op]();
}

template <int X> void prefix_xycb() {
    uint16_t address = uint16_t(idx<X>().w + int8_t(fetch8()));
    uint8_t op = fetch8();
    instr_cycles += cycles_xycb[op];
    if constexpr (X == 1)
        handlers_ddcb[op](address);
    else
        handlers_fdcb[op](address);
}

// DD or FD after DD or FD: the earlier prefix ends here as an instruction of its own 4
// cycles, and the loop fetches the later one again. Chaining them inside one instruction
// would let a memory area full of prefixes hold the processor (and the chips) for ever.
void prefix_again() {
    z80.PC.w--;
    instr_cycles -= 4;
    z80.R--;
}

// ---- The tables --------------------------------------------------------------------------

template <int Op> constexpr Handler pick_main() {
    if constexpr (Op == 0xCB)
        return &prefix_cb;
    else if constexpr (Op == 0xDD)
        return &prefix_xy<1>;
    else if constexpr (Op == 0xED)
        return &prefix_ed;
    else if constexpr (Op == 0xFD)
        return &prefix_xy<2>;
    else
        return &op_main<Op, 0>;
}

template <int Op, int X> constexpr Handler pick_xy() {
    if constexpr (Op == 0xCB)
        return &prefix_xycb<X>;
    else if constexpr (Op == 0xDD || Op == 0xFD)
        return &prefix_again;
    else if constexpr (Op == 0xED)
        return &prefix_ed;
    else
        return &op_main<Op, X>;
}

template <std::size_t... I>
constexpr std::array<Handler, 256> make_main(std::index_sequence<I...>) {
    return {{pick_main<int(I)>()...}};
}
template <int X, std::size_t... I>
constexpr std::array<Handler, 256> make_xy(std::index_sequence<I...>) {
    return {{pick_xy<int(I), X>()...}};
}
template <std::size_t... I> constexpr std::array<Handler, 256> make_cb(std::index_sequence<I...>) {
    return {{&op_cb<int(I)>...}};
}
template <std::size_t... I> constexpr std::array<Handler, 256> make_ed(std::index_sequence<I...>) {
    return {{&op_ed<int(I)>...}};
}
template <std::size_t... I>
constexpr std::array<IndexedHandler, 256> make_xycb(std::index_sequence<I...>) {
    return {{&op_xycb<int(I)>...}};
}

constexpr auto all_opcodes = std::make_index_sequence<256>{};
const std::array<Handler, 256> handlers_main = make_main(all_opcodes);
const std::array<Handler, 256> handlers_cb = make_cb(all_opcodes);
const std::array<Handler, 256> handlers_ed = make_ed(all_opcodes);
const std::array<Handler, 256> handlers_dd = make_xy<1>(all_opcodes);
const std::array<Handler, 256> handlers_fd = make_xy<2>(all_opcodes);
// The two indexed CB tables run the same code: the prefix has already formed the address.
const std::array<IndexedHandler, 256> handlers_ddcb = make_xycb(all_opcodes);
const std::array<IndexedHandler, 256> handlers_fdcb = make_xycb(all_opcodes);

// ---- The loop ----------------------------------------------------------------------------

Z80_INLINE void execute_instruction() {
    uint8_t op = fetch8();
    instr_cycles = cycles_main[op];
    z80.R++;
    handlers_main[op]();
}

void accept_interrupt() {
    z80.R++;
    gate_array.line_counter &= uint8_t(~0x20);
    z80.IFF1 = z80.IFF2 = 0;
    z80.irq_pending = 0;
    if (z80.halted) {
        z80.halted = 0;
        z80.PC.w++;
    }
    push16(z80.PC.w);
    if (z80.IM == 2) {
        instr_cycles = idle_tail ? 24 : 28;
        z80.PC.w = rd16(uint16_t(z80.I << 8 | 0xFF));
    } else {
        instr_cycles = idle_tail ? 16 : 20;
        z80.PC.w = 0x0038;
    }
    chip_step();
}

// The interrupt check when ei_delay is non-zero: the EI delay running out, or a stop
// request. Returns true when the loop is to return.
bool ei_delay_check() {
    uint8_t delay = z80.ei_delay & uint8_t(~EI_DELAY_STOP);
    if (delay) {
        z80.ei_delay = --delay;
        if (delay == 0) {
            z80.IFF1 = z80.IFF2 = FLAG_PV;
            if (z80.irq_pending) accept_interrupt();
        }
    } else {
        z80.ei_delay = 0;
        if (z80.irq_pending && z80.IFF1) accept_interrupt();
    }
    return stop_requested;
}

} // namespace

void cpu_request_stop() {
    stop_requested = 1;
    z80.ei_delay |= EI_DELAY_STOP;
}

void cpu_run_until_stopped() {
    for (;;) {
        execute_instruction();
        chip_step();
        // ei_delay and irq_pending lie side by side: one test of both for the common case.
        uint16_t attention;
        std::memcpy(&attention, &z80.ei_delay, sizeof attention);
        if (__builtin_expect(attention != 0, 0)) {
            if (z80.ei_delay) {
                if (ei_delay_check()) break;
            } else if (z80.IFF1) {
                accept_interrupt();
                if (stop_requested) break;
            }
        }
        idle_tail = 0;
    }
    idle_tail = 0;
    stop_requested = 0;
}

void cpu_run() {
    for (;;)
        cpu_run_until_stopped();
}

void cpu_execute_one() {
    idle_tail = 0;
    execute_instruction();
}
