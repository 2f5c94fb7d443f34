// SPDX-License-Identifier: GPL-2.0-or-later
// Snapshots of the whole machine in the SNA format.
// A snapshot is a 256-byte header with every chip's registers, then a dump of the RAM from
// its start; .snz files hold the same bytes gzip-compressed. Restoring replays the Gate
// Array, CRTC, ROM select and PPI writes through the port decoder, so that every value
// derived from a register (memory map, colours, screen address) follows as it would on the
// machine itself.
#include "media/snapshot.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "machine/asic.h"
#include "machine/gate_array.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "machine/z80.h"
#include "media/disk.h"
#include "media/fdc.h"
#include "media/loader.h"
#include "media/packed_file.h"
#include "media/safe_file.h"
#include "sound/psg.h"
#include "video/crtc.h"

namespace {

constexpr char SNA_MAGIC[8] = {'M', 'V', ' ', '-', ' ', 'S', 'N', 'A'};
// The drives' heads can stand on tracks 0-101; the FDC indexes its track table with them.
constexpr uint8_t LAST_TRACK = DISK_MAX_TRACKS - 1;

uint16_t word_at(const uint8_t *h, int offset) {
    return h[offset] | h[offset + 1] << 8;
}

void put_word(uint8_t *h, int offset, uint32_t value) {
    h[offset] = value & 0xFF;
    h[offset + 1] = (value >> 8) & 0xFF;
}

bool is_snz(const char *path) {
    return has_extension(path, ".snz");
}

// The envelope's direction as the format stores it: 1 rising, 0xFF falling, 0 holding.
uint8_t envelope_direction() {
    const unsigned shape = psg.psg_registers[13];
    if (shape > 15) return 0;
    const unsigned bit = 1u << shape;
    if (psg.envelope_running) return (0xF0F0 & bit) ? 1 : 0xFF;
    if (0x1400 & bit) return 1;
    if (0x4100 & bit) return 0xFF;
    return 0;
}

// The largest RAM this machine has: a dump above it is no snapshot of a CPC it emulates, and
// taking it would let a small file claim megabytes.
constexpr unsigned MAX_DUMP_KB = 576;

// The model byte of a version 3 snapshot: 0-2 the CPCs, 4 the 6128 Plus, 5 the 464 Plus, 6 the
// GX4000 (3 is "unknown").
uint8_t snapshot_model_byte(int model) {
    switch (model) {
    case MODEL_464_PLUS: return 5;
    case MODEL_6128_PLUS: return 4;
    case MODEL_GX4000: return 6;
    default: return static_cast<uint8_t>(model);
    }
}

// The model a snapshot's byte runs on. A snapshot of a Plus with its "CPC+" chunk runs on that
// Plus; without the chunk its program runs on the nearest CPC, and one of an unknown model on
// the 6128 (the 464 for a 64 KB dump); each says so.
int snapshot_model(uint8_t byte, unsigned dump_kb, bool plus_chunk) {
    if (byte <= 2) return byte;
    if (plus_chunk && byte >= 4 && byte <= 6)
        return byte == 4 ? MODEL_6128_PLUS : byte == 5 ? MODEL_464_PLUS : MODEL_GX4000;
    static const char *const names[] = {"", "", "", "", "6128 Plus", "464 Plus", "GX4000"};
    const int model = byte == 5                ? MODEL_464
                      : byte == 4 || byte == 6 ? MODEL_6128
                      : dump_kb >= 128         ? MODEL_6128
                                               : MODEL_464;
    if (byte >= 4 && byte <= 6)
        std::fprintf(stderr,
                     "The snapshot is of a %s: its program runs on the %s, without the "
                     "Plus's own chip.\n",
                     names[byte], model == MODEL_464 ? "464" : "6128");
    else
        std::fprintf(stderr, "The snapshot's model (%d) is unknown: it runs on the %s.\n", byte,
                     model == MODEL_464 ? "464" : "6128");
    return model;
}

// The Plus's chunk: its offsets (snapshot.h has the layout) and those of the register page.
constexpr size_t PLUS_SPRITE_PLACES = 0x800, PLUS_PALETTE = 0x880, PLUS_CONTROL = 0x8C0,
                 PLUS_ANALOGUE = 0x8C8, PLUS_DMA = 0x8D0, PLUS_DMA_STATUS = 0x8DF,
                 PLUS_DMA_STATE = 0x8E0, PLUS_RMR2 = 0x8F5, PLUS_UNLOCKED = 0x8F6;
constexpr size_t PAGE_SPRITE_PLACES = 0x2000, PAGE_PALETTE = 0x2400, PAGE_CONTROL = 0x2800,
                 PAGE_ANALOGUE = 0x2808, PAGE_DMA = 0x2C00;
constexpr char PLUS_CHUNK_ID[4] = {'C', 'P', 'C', '+'};

// A DMA channel's prescaler as a count of lines (1-256).
uint32_t dma_lines_per_count(int n) {
    return asic.ram[PAGE_DMA + 4 * n + 2] + 1u;
}

void restore_plus(const uint8_t *c, size_t size) {
    AsicState &a = asic;
    for (int p = 0; p < 16 * 256; ++p)
        a.ram[p] = p & 1 ? c[p / 2] & 0x0F : c[p / 2] >> 4;
    std::memcpy(a.ram + PAGE_SPRITE_PLACES, c + PLUS_SPRITE_PLACES, 128);
    std::memcpy(a.ram + PAGE_PALETTE, c + PLUS_PALETTE, 64);
    std::memcpy(a.ram + PAGE_CONTROL, c + PLUS_CONTROL, 6);
    std::memcpy(a.ram + PAGE_ANALOGUE, c + PLUS_ANALOGUE, 8);
    for (int n = 0; n < 3; ++n) {
        const uint8_t *d = c + PLUS_DMA + 4 * n, *state = c + PLUS_DMA_STATE + 7 * n;
        a.ram[PAGE_DMA + 4 * n] = d[0];
        a.ram[PAGE_DMA + 4 * n + 1] = d[1];
        a.ram[PAGE_DMA + 4 * n + 2] = d[2];
        AsicDmaChannel &ch = a.dma[n];
        ch.address = word_at(d, 0);
        ch.loop_count = word_at(state, 0);
        ch.loop_start = word_at(state, 2);
        const uint32_t per_count = dma_lines_per_count(n);
        const uint32_t left = state[6] < per_count ? state[6] : per_count - 1;
        ch.pause_lines = word_at(state, 4) * per_count + left;
    }
    a.dma_status = c[PLUS_DMA_STATUS];
    a.rmr2 = c[PLUS_RMR2];
    a.unlocked = c[PLUS_UNLOCKED] ? 1 : 0;
    if (size >= SNAPSHOT_PLUS_CHUNK_BYTES + SNAPSHOT_PLUS_OWN_BYTES) {
        const uint8_t *own = c + SNAPSHOT_PLUS_CHUNK_BYTES;
        a.frame_line = word_at(own, 0);
        a.raster_irq = own[2] ? 1 : 0;
        a.unlock_step = own[3];
        a.pens_12bit = own[4] | own[5] << 8 | uint32_t(own[6]) << 16 | uint32_t(own[7]) << 24;
        for (int n = 0; n < 3; ++n) {
            a.ram[PAGE_DMA + 4 * n] = own[8 + 2 * n];
            a.ram[PAGE_DMA + 4 * n + 1] = own[9 + 2 * n];
        }
    } else {
        a.frame_line = crtc_frame_line();
        a.raster_irq = 0;
        a.unlock_step = a.unlocked ? 17 : 0;
        a.pens_12bit = 0;
    }
    // A pen's entry that differs from its ink's colour was written through the register page
    // (the restore's ink writes above changed the ones of the others).
    for (int pen = 0; pen <= 16; ++pen) {
        const uint16_t grb = asic_ink_grb(gate_array.inks[pen]);
        if (a.ram[PAGE_PALETTE + 2 * pen] != (grb & 0xFF) ||
            (a.ram[PAGE_PALETTE + 2 * pen + 1] & 0x0F) != grb >> 8)
            a.pens_12bit |= 1u << pen;
    }
    asic_state_written();
}

uint32_t ram_dump_bytes() {
    // The RAM the machine runs with, as the memory map sees it: a settings file can change
    // ram_size without rebuilding the RAM, and a dump of the configured size would then cut
    // off banks in use (or name more than there is).
    return ram_buffer_size < 128u * 1024u ? 64u * 1024u : ram_buffer_size;
}

// Steps shared by file and memory loading once the header is known: the dump size, more
// RAM when the snapshot needs it, the reset. Returns 0 and the dump's byte count, or a
// result code with the machine untouched.
int prepare_machine(const uint8_t *header, uint32_t *dump_bytes) {
    const unsigned dump = word_at(header, 0x6B) & ~63u;
    if (dump == 0) return RESULT_EMPTY_DUMP;
    if (dump > MAX_DUMP_KB) return RESULT_NOT_SNAPSHOT;
    const uint32_t bytes = dump * 1024u;
    if (static_cast<int>(dump) > machine_config.ram_kb || bytes > ram_buffer_size) {
        ram_buffer = machine_ram;
        ram_buffer_size = bytes;
        machine_config.ram_kb = static_cast<int>(dump);
        gate_array.ram_bank = 0;
    }
    machine_reset();
    *dump_bytes = bytes;
    return RESULT_OK;
}

} // namespace

void snapshot_build_header(uint8_t h[SNAPSHOT_HEADER_SIZE]) {
    std::memset(h, 0, SNAPSHOT_HEADER_SIZE);
    std::memcpy(h, SNA_MAGIC, sizeof SNA_MAGIC);
    h[0x10] = 3;
    h[0x11] = z80.AF.l;
    h[0x12] = z80.AF.h;
    h[0x13] = z80.BC.l;
    h[0x14] = z80.BC.h;
    h[0x15] = z80.DE.l;
    h[0x16] = z80.DE.h;
    h[0x17] = z80.HL.l;
    h[0x18] = z80.HL.h;
    h[0x19] = (z80.R & 0x7F) | (z80.r_bit7 & 0x80);
    h[0x1A] = z80.I;
    h[0x1B] = z80.IFF1 ? 1 : 0;
    h[0x1C] = z80.IFF2 ? 1 : 0;
    put_word(h, 0x1D, z80.IX.w);
    put_word(h, 0x1F, z80.IY.w);
    put_word(h, 0x21, z80.SP.w);
    put_word(h, 0x23, z80.PC.w);
    h[0x25] = z80.IM;
    put_word(h, 0x26, z80.AF2.w);
    put_word(h, 0x28, z80.BC2.w);
    put_word(h, 0x2A, z80.DE2.w);
    put_word(h, 0x2C, z80.HL2.w);

    h[0x2E] = gate_array.pen;
    std::memcpy(h + 0x2F, gate_array.inks, 17);
    // The mode the screen is in: the reset sets mode 1 without a write of the register.
    h[0x40] = uint8_t((gate_array.rom_config & ~3u) | (gate_array.requested_mode & 3));
    h[0x41] = gate_array.ram_config;
    h[0x42] = crtc.selected_register;
    std::memcpy(h + 0x43, crtc.registers, 18);
    h[0x55] = gate_array.upper_rom_number;
    h[0x56] = ppi.port_a;
    h[0x57] = ppi.port_b;
    h[0x58] = ppi.port_c;
    h[0x59] = ppi.control;
    h[0x5A] = psg.register_select;
    std::memcpy(h + 0x5B, psg.psg_registers, 16);
    put_word(h, 0x6B, ram_dump_bytes() / 1024);
    h[0x6D] = snapshot_model_byte(machine_model);

    h[0x9C] = static_cast<uint8_t>(fdc.motor_on);
    h[0x9D] = static_cast<uint8_t>(drive_heads[0].track);
    h[0x9E] = static_cast<uint8_t>(drive_heads[1].track);
    h[0xA2] = static_cast<uint8_t>(psg.envelope_step / 2);
    h[0xA3] = envelope_direction();
    put_word(h, 0xA5, crtc.row_address);
    put_word(h, 0xA7, monitor.hsync_total);
    h[0xA9] = crtc.char_count;
    h[0xAB] = crtc.row_count;
    h[0xAC] = crtc.raster / 8;
    h[0xAD] = crtc.adjust_count;
    h[0xAE] = crtc.hsync_count;
    h[0xAF] = crtc.vsync_count;
    put_word(h, 0xB0, crtc.flags);
    h[0xB2] = gate_array.irq_delay;
    h[0xB3] = gate_array.line_counter;
    h[0xB4] = z80.irq_pending;
}

void snapshot_build_plus_chunk(uint8_t *c) {
    const AsicState &a = asic;
    std::memset(c, 0, SNAPSHOT_PLUS_CHUNK_BYTES + SNAPSHOT_PLUS_OWN_BYTES);
    for (int p = 0; p < 16 * 256; p += 2)
        c[p / 2] = uint8_t((a.ram[p] & 0x0F) << 4 | (a.ram[p + 1] & 0x0F));
    std::memcpy(c + PLUS_SPRITE_PLACES, a.ram + PAGE_SPRITE_PLACES, 128);
    std::memcpy(c + PLUS_PALETTE, a.ram + PAGE_PALETTE, 64);
    std::memcpy(c + PLUS_CONTROL, a.ram + PAGE_CONTROL, 6);
    std::memcpy(c + PLUS_ANALOGUE, a.ram + PAGE_ANALOGUE, 8);
    uint8_t *own = c + SNAPSHOT_PLUS_CHUNK_BYTES;
    for (int n = 0; n < 3; ++n) {
        const AsicDmaChannel &ch = a.dma[n];
        uint8_t *d = c + PLUS_DMA + 4 * n, *state = c + PLUS_DMA_STATE + 7 * n;
        put_word(d, 0, ch.address);
        d[2] = a.ram[PAGE_DMA + 4 * n + 2];
        put_word(state, 0, ch.loop_count);
        put_word(state, 2, ch.loop_start);
        const uint32_t per_count = dma_lines_per_count(n);
        const uint32_t counts = ch.pause_lines / per_count;
        put_word(state, 4, counts > 0xFFFF ? 0xFFFF : counts);
        state[6] = uint8_t(ch.pause_lines % per_count);
        own[8 + 2 * n] = a.ram[PAGE_DMA + 4 * n];
        own[9 + 2 * n] = a.ram[PAGE_DMA + 4 * n + 1];
    }
    c[PLUS_DMA_STATUS] = a.dma_status & 0x77;
    c[PLUS_RMR2] = a.rmr2;
    c[PLUS_UNLOCKED] = a.unlocked ? 1 : 0;
    put_word(own, 0, a.frame_line);
    own[2] = a.raster_irq;
    own[3] = a.unlock_step;
    for (int k = 0; k < 4; ++k)
        own[4 + k] = uint8_t(a.pens_12bit >> (8 * k));
}

int snapshot_write_file(const char *path, const SafeCommit &commit) {
    uint8_t header[SNAPSHOT_HEADER_SIZE];
    snapshot_build_header(header);
    const uint32_t bytes = word_at(header, 0x6B) * 1024u;
    // A Plus's ASIC follows the memory in its chunk: the id, the length, the data.
    uint8_t plus[8 + SNAPSHOT_PLUS_CHUNK_BYTES + SNAPSHOT_PLUS_OWN_BYTES];
    const uint32_t plus_bytes = asic_present ? uint32_t(sizeof plus) : 0;
    if (asic_present) {
        std::memcpy(plus, PLUS_CHUNK_ID, 4);
        const uint32_t length = uint32_t(sizeof plus - 8);
        put_word(plus, 4, length & 0xFFFF);
        put_word(plus, 6, length >> 16);
        snapshot_build_plus_chunk(plus + 8);
    }

    char temp[SAFE_TEMP_SIZE];
    if (!safe_begin(path, temp)) return RESULT_CANT_WRITE_SNAPSHOT;
    bool ok;
    if (is_snz(path)) {
        gzFile gz = gzopen(temp, "wb");
        ok = gz != nullptr;
        if (ok) {
            ok = gzwrite(gz, header, SNAPSHOT_HEADER_SIZE) == SNAPSHOT_HEADER_SIZE &&
                 (bytes == 0 || gzwrite(gz, ram_buffer, bytes) == static_cast<int>(bytes)) &&
                 (plus_bytes == 0 || gzwrite(gz, plus, plus_bytes) == int(plus_bytes));
            if (gzclose(gz) != Z_OK) ok = false;
        }
    } else {
        FILE *f = std::fopen(temp, "wb");
        ok = f != nullptr;
        if (ok) {
            ok = std::fwrite(header, 1, SNAPSHOT_HEADER_SIZE, f) == SNAPSHOT_HEADER_SIZE &&
                 std::fwrite(ram_buffer, 1, bytes, f) == bytes &&
                 std::fwrite(plus, 1, plus_bytes, f) == plus_bytes;
            if (std::fclose(f) != 0) ok = false;
        }
    }
    return safe_finish(temp, path, ok, commit) ? RESULT_OK : RESULT_CANT_WRITE_SNAPSHOT;
}

int snapshot_restore(const uint8_t h[SNAPSHOT_HEADER_SIZE], const uint8_t *plus, size_t plus_size) {
    z80.AF.l = h[0x11];
    z80.AF.h = h[0x12];
    z80.BC.l = h[0x13];
    z80.BC.h = h[0x14];
    z80.DE.l = h[0x15];
    z80.DE.h = h[0x16];
    z80.HL.l = h[0x17];
    z80.HL.h = h[0x18];
    z80.R = h[0x19] & 0x7F;
    z80.r_bit7 = h[0x19] & 0x80;
    z80.I = h[0x1A];
    z80.IFF1 = h[0x1B] ? FLAG_PV : 0;
    z80.IFF2 = h[0x1C] ? FLAG_PV : 0;
    z80.IX.w = word_at(h, 0x1D);
    z80.IY.w = word_at(h, 0x1F);
    z80.SP.w = word_at(h, 0x21);
    z80.PC.w = word_at(h, 0x23);
    z80.IM = h[0x25];
    z80.AF2.w = word_at(h, 0x26);
    z80.BC2.w = word_at(h, 0x28);
    z80.DE2.w = word_at(h, 0x2A);
    z80.HL2.w = word_at(h, 0x2C);

    for (int n = 0; n <= 16; ++n) {
        gate_array.pen = static_cast<uint8_t>(n);
        port_out(0x7F00, h[0x2F + n] | 0x40);
    }
    port_out(0x7F00, h[0x2E] & 0x3F);
    port_out(0x7F00, (h[0x40] & 0x3F) | 0x80);
    port_out(0x7F00, (h[0x41] & 0x3F) | 0xC0);

    for (int r = 0; r < 18; ++r) {
        crtc.selected_register = static_cast<uint8_t>(r);
        port_out(0xBD00, h[0x43 + r]);
    }
    port_out(0xBC00, h[0x42]);

    port_out(0xDF00, h[0x55]);
    // A mode-set byte clears the three ports, so the control byte goes first; the ports
    // are then written as the program wrote them, and finally held exactly as saved.
    port_out(0xF700, h[0x59]);
    port_out(0xF400, h[0x56]);
    port_out(0xF500, h[0x57]);
    port_out(0xF600, h[0x58]);
    ppi.control = h[0x59];
    ppi.port_a = h[0x56];
    ppi.port_b = h[0x57];
    ppi.port_c = h[0x58];

    psg.control = ppi.port_c;
    psg.register_select = h[0x5A];
    for (int r = 0; r < 16; ++r)
        psg_write(r, h[0x5B + r]);
    psg.register_select = h[0x5A];

    const uint8_t version = h[0x10];
    // The snapshot runs on its own model; the model the user chose stays in the settings for
    // the next reset.
    if (plus_size < SNAPSHOT_PLUS_CHUNK_BYTES) plus = nullptr;
    const int model =
        version > 1 ? snapshot_model(h[0x6D], word_at(h, 0x6B), plus != nullptr) : machine_model;
    if (version > 1 && model != machine_model) {
        if (load_system_rom(model) != RESULT_OK) {
            machine_reset();
            return RESULT_NO_SYSTEM_ROM;
        }
    }

    if (version > 2) {
        fdc.motor_on = h[0x9C];
        drive_heads[0].track = h[0x9D] > LAST_TRACK ? LAST_TRACK : h[0x9D];
        drive_heads[1].track = h[0x9E] > LAST_TRACK ? LAST_TRACK : h[0x9E];
        // The level counter runs 0-31; a larger saved value would index past the level
        // tables.
        int level = h[0xA2] * 2;
        psg.envelope_step = level > 31 ? 31 : level;
        const unsigned shape = psg.psg_registers[13] & 15;
        const unsigned bit = 1u << shape;
        psg.envelope_running = 0;
        if ((h[0xA3] == 1 && (0xE0F0 & bit)) || (h[0xA3] == 0xFF && shape < 12 && (0x0E0F & bit)))
            psg.envelope_running = 1;
        crtc.row_address = word_at(h, 0xA5);
        monitor.hsync_total = word_at(h, 0xA7);
        crtc.char_count = h[0xA9];
        crtc.row_count = h[0xAB] & 0x7F;
        crtc.raster = static_cast<uint8_t>((h[0xAC] & 0x1F) * 8);
        crtc.hsync_count = h[0xAE] & 0x0F;
        crtc.vsync_count = h[0xAF] & 0x0F;
        // The flag of the Plus's lines is the machine's, not the file's.
        crtc.flags = word_at(h, 0xB0) & ~uint32_t(ASIC_LINES);
        crtc_asic_lines(asic_lines_wanted());
        // The Gate Array holds its interrupt delay (two syncs after a vertical sync starts)
        // and its line count in counters of that width; the machine image takes no more.
        gate_array.irq_delay = h[0xB2] > 2 ? 2 : h[0xB2];
        gate_array.line_counter = h[0xB3] & 0x3F;
        z80.irq_pending = h[0xB4];
    }
    if (plus && asic_present) restore_plus(plus, plus_size);
    return RESULT_OK;
}

namespace {

// Where a snapshot's bytes come from: a plain file, a gzip stream or memory (a zip entry).
struct SnapshotSource {
    PackedFile file;
    const uint8_t *memory = nullptr;
    size_t left = 0; // bytes of memory not yet read

    // The number of bytes that arrived, n unless the source ended first.
    size_t read(void *into, size_t n) {
        if (n == 0) return 0; // an empty chunk's data may have no buffer at all
        if (!memory) return file.read(into, n);
        if (n > left) n = left;
        std::memcpy(into, memory, n);
        memory += n;
        left -= n;
        return n;
    }
    void close() { file.close(); }
};

constexpr uint32_t BANK_BYTES = 65536;
constexpr int MEMORY_CHUNKS = 9; // MEM0 to MEM8: 576 KB
constexpr uint8_t RUN_MARK = 0xE5;

// One memory chunk's data into its 64 KB bank: stored as it is when the chunk holds exactly
// 64 KB, else run-length compressed (0xE5 n v: n copies of v, 0xE5 0: the byte 0xE5 itself,
// any other byte as it stands). false unless it fills the bank exactly.
bool unpack_bank(const uint8_t *in, uint32_t length, uint8_t *bank) {
    if (length == BANK_BYTES) {
        std::memcpy(bank, in, BANK_BYTES);
        return true;
    }
    uint32_t out = 0;
    for (uint32_t i = 0; i < length;) {
        const uint8_t b = in[i++];
        if (b != RUN_MARK) {
            if (out >= BANK_BYTES) return false;
            bank[out++] = b;
            continue;
        }
        if (i >= length) return false;
        const uint8_t count = in[i++];
        if (count == 0) {
            if (out >= BANK_BYTES) return false;
            bank[out++] = RUN_MARK;
            continue;
        }
        if (i >= length || BANK_BYTES - out < count) return false;
        std::memset(bank + out, in[i++], count);
        out += count;
    }
    return out == BANK_BYTES;
}

// The chunks after the header, or after the dump: the memory of a snapshot kept in chunks (the
// dump size then reads 0), "MEM0" to "MEM8", each one 64 KB bank by its number, and the Plus's
// "CPC+"; chunks of other kinds, and the memory chunks after a dump, are passed over by their
// length. The banks are gathered before the machine is touched, so that a damaged file leaves
// it as it was. Nothing past the largest snapshot file is read.
struct ChunkedMemory {
    uint8_t *banks = nullptr;  // MEMORY_CHUNKS banks, one after the other
    unsigned present = 0;      // bit n: MEMn was read
    std::vector<uint8_t> plus; // the "CPC+" chunk's data (the first one's)

    ~ChunkedMemory() { std::free(banks); }

    // The chunks from `consumed` bytes into the file on; with_banks: the memory is in them.
    int read(SnapshotSource &source, size_t consumed = SNAPSHOT_HEADER_SIZE,
             bool with_banks = true) {
        auto *chunk = static_cast<uint8_t *>(std::malloc(BANK_BYTES));
        if (with_banks) banks = static_cast<uint8_t *>(std::calloc(MEMORY_CHUNKS, BANK_BYTES));
        int result = chunk && (banks || !with_banks) ? RESULT_OK : RESULT_NO_MEMORY;
        while (result == RESULT_OK) {
            uint8_t head[8];
            if (consumed + sizeof head > SNAPSHOT_LARGEST_FILE) break;
            if (source.read(head, sizeof head) != sizeof head) break;
            consumed += sizeof head;
            const uint32_t length = uint32_t(head[4]) | uint32_t(head[5]) << 8 |
                                    uint32_t(head[6]) << 16 | uint32_t(head[7]) << 24;
            if (length > SNAPSHOT_LARGEST_FILE - consumed) break;
            const bool memory = with_banks && std::memcmp(head, "MEM", 3) == 0 && head[3] >= '0' &&
                                head[3] < '0' + MEMORY_CHUNKS;
            if (memory) {
                const int n = head[3] - '0';
                if (length > BANK_BYTES || source.read(chunk, length) != length ||
                    !unpack_bank(chunk, length, banks + size_t(n) * BANK_BYTES))
                    result = RESULT_NOT_SNAPSHOT;
                consumed += length;
                present |= 1u << n;
                continue;
            }
            // The Plus's chunk: its known bytes and this program's after them are kept.
            uint32_t skipped = 0;
            if (std::memcmp(head, PLUS_CHUNK_ID, 4) == 0 && plus.empty()) {
                const uint32_t kept = uint32_t(
                    std::min<size_t>(length, SNAPSHOT_PLUS_CHUNK_BYTES + SNAPSHOT_PLUS_OWN_BYTES));
                plus.resize(kept);
                if (source.read(plus.data(), kept) != kept) {
                    plus.clear();
                    break;
                }
                skipped = kept;
            }
            // Another chunk, or the rest of this one: skipped, and the end of the file if it
            // is cut short.
            while (skipped < length) {
                const uint32_t piece =
                    length - skipped < BANK_BYTES ? length - skipped : BANK_BYTES;
                if (source.read(chunk, piece) != piece) break;
                skipped += piece;
            }
            consumed += skipped;
            if (skipped < length) break;
        }
        std::free(chunk);
        if (result == RESULT_OK && with_banks && present == 0) result = RESULT_EMPTY_DUMP;
        return result;
    }

    // The dump size in KB that holds every bank read.
    unsigned dump_kb() const {
        unsigned highest = 0;
        for (int n = 0; n < MEMORY_CHUNKS; ++n)
            if (present & (1u << n)) highest = unsigned(n);
        return (highest + 1) * 64;
    }

    void place() const {
        for (int n = 0; n < MEMORY_CHUNKS; ++n)
            if (present & (1u << n))
                std::memcpy(ram_buffer + size_t(n) * BANK_BYTES, banks + size_t(n) * BANK_BYTES,
                            BANK_BYTES);
    }
};

bool memory_in_chunks(const uint8_t *header) {
    return (word_at(header, 0x6B) & ~63u) == 0 && header[0x10] > 2;
}

// A snapshot whose memory is in chunks, once its header is read: the banks, more RAM when
// they need it, the reset, the banks in place and the restore.
int load_chunked(SnapshotSource &source, uint8_t *header) {
    ChunkedMemory memory;
    int result = memory.read(source);
    source.close();
    if (result != RESULT_OK) return result;
    // The banks stand in for a dump of their size, and the RAM grows for them as for one.
    put_word(header, 0x6B, memory.dump_kb());
    uint32_t bytes = 0;
    result = prepare_machine(header, &bytes);
    if (result != RESULT_OK) return result;
    memory.place();
    return snapshot_restore(header, memory.plus.data(), memory.plus.size());
}

// The chunks after a dump (the Plus's among them), then the restore.
int restore_after_dump(SnapshotSource &source, const uint8_t *header, uint32_t dump_bytes) {
    ChunkedMemory chunks;
    const bool plus = header[0x10] > 2 &&
                      chunks.read(source, SNAPSHOT_HEADER_SIZE + dump_bytes, false) == RESULT_OK;
    source.close();
    return plus ? snapshot_restore(header, chunks.plus.data(), chunks.plus.size())
                : snapshot_restore(header);
}

} // namespace

int snapshot_load(const char *path) {
    // Only a regular file: a named pipe would keep the reader waiting for ever.
    SnapshotSource source;
    if (!source.file.open(path, is_snz(path))) return RESULT_CANT_OPEN;

    uint8_t header[SNAPSHOT_HEADER_SIZE] = {};
    source.read(header, SNAPSHOT_HEADER_SIZE);
    if (std::memcmp(header, SNA_MAGIC, sizeof SNA_MAGIC) != 0) {
        source.close();
        return RESULT_NOT_SNAPSHOT;
    }
    if (memory_in_chunks(header)) return load_chunked(source, header);
    uint32_t bytes = 0;
    int result = prepare_machine(header, &bytes);
    if (result != RESULT_OK) {
        source.close();
        return result;
    }
    // Also a compressed stream must hold the whole dump: a cut-off file would otherwise
    // load as a machine with part of its memory missing.
    size_t got = source.read(ram_buffer, bytes);
    if (got != bytes) {
        source.close();
        machine_reset();
        return RESULT_NOT_SNAPSHOT;
    }
    return restore_after_dump(source, header, bytes);
}

int snapshot_load_memory(const uint8_t *data, size_t size) {
    if (!data || size < SNAPSHOT_HEADER_SIZE || std::memcmp(data, SNA_MAGIC, sizeof SNA_MAGIC) != 0)
        return RESULT_NOT_SNAPSHOT;
    if (memory_in_chunks(data)) {
        uint8_t header[SNAPSHOT_HEADER_SIZE];
        std::memcpy(header, data, sizeof header);
        SnapshotSource source;
        source.memory = data + SNAPSHOT_HEADER_SIZE;
        source.left = size - SNAPSHOT_HEADER_SIZE;
        return load_chunked(source, header);
    }
    // A short entry is refused before the RAM grows for it.
    const uint32_t wanted = (word_at(data, 0x6B) & ~63u) * 1024u;
    if (wanted != 0 && wanted <= MAX_DUMP_KB * 1024u && size - SNAPSHOT_HEADER_SIZE < wanted) {
        machine_reset();
        return RESULT_NOT_SNAPSHOT;
    }
    uint32_t bytes = 0;
    int result = prepare_machine(data, &bytes);
    if (result != RESULT_OK) return result;
    std::memcpy(ram_buffer, data + SNAPSHOT_HEADER_SIZE, bytes);
    SnapshotSource source;
    source.memory = data + SNAPSHOT_HEADER_SIZE + bytes;
    source.left = size - SNAPSHOT_HEADER_SIZE - bytes;
    return restore_after_dump(source, data, bytes);
}
