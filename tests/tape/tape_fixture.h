// SPDX-License-Identifier: GPL-2.0-or-later
// Tape fixtures: files in the CPC firmware's tape format (header and data records of 256-byte
// segments with their CRC, the sync bytes, the leader and trailer) as CDT turbo speed blocks
// at the firmware's default speed or any other, the same pulses as a WAV recording, and a
// tokenised BASIC program to put on them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The pulse lengths of a record, in the CDT clock (3.5 MHz T-states).
struct TapeSpeed {
    uint16_t zero = 1167; // half a zero bit: 333 us, the firmware's 1000 baud
    uint16_t one = 2333;  // half a one bit
    uint16_t leader_bits = 2048;
    uint16_t pause_ms = 15; // after each record, as the firmware leaves it
};

// A file as the firmware writes it: its name (up to 16 characters), its type (0 BASIC, 2
// binary), where it loads and where it starts.
struct CpcTapeFile {
    std::string name;
    uint8_t type = 0;
    uint16_t load = 0x0170;
    uint16_t entry = 0;
    std::string data;
};

// CRC-16 of the firmware's records: CCITT polynomial 0x1021 from 0xFFFF (stored inverted).
inline uint16_t tape_crc(const uint8_t *bytes, size_t n) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint16_t(bytes[i] << 8);
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x8000) ? uint16_t((crc << 1) ^ 0x1021) : uint16_t(crc << 1);
    }
    return crc;
}

// A record's bytes after its leader: the sync byte, each 256-byte segment (the last padded
// with zeros) and its inverted CRC high byte first, then the 32-bit trailer of ones.
inline std::string tape_record(uint8_t sync, const std::string &payload) {
    std::string out(1, char(sync));
    const size_t segments = payload.empty() ? 1 : (payload.size() + 255) / 256;
    for (size_t s = 0; s < segments; ++s) {
        std::string seg = payload.substr(std::min(payload.size(), s * 256), 256);
        seg.resize(256, '\0');
        const uint16_t crc =
            uint16_t(~tape_crc(reinterpret_cast<const uint8_t *>(seg.data()), 256));
        out += seg;
        out += char(crc >> 8);
        out += char(crc & 0xFF);
    }
    out += std::string(4, char(0xFF));
    return out;
}

inline void put16(std::string &s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
inline void put24(std::string &s, uint32_t v) {
    put16(s, v & 0xFFFF);
    s += char((v >> 16) & 0xFF);
}

// A turbo speed data block (0x11) of a record: the leader's one bits, a zero bit for sync.
inline std::string turbo_block(const std::string &record, const TapeSpeed &speed) {
    std::string b(1, char(0x11));
    put16(b, speed.one);
    put16(b, speed.zero);
    put16(b, speed.zero);
    put16(b, speed.zero);
    put16(b, speed.one);
    put16(b, uint32_t(speed.leader_bits) * 2);
    b += char(8);
    put16(b, speed.pause_ms);
    put24(b, uint32_t(record.size()));
    return b + record;
}

inline std::string cdt_header() {
    return std::string("ZXTape!\x1A\x01\x14", 10);
}

// The firmware's records of a file: for each 2 KB block a header record and a data record.
inline std::vector<std::string> firmware_records(const CpcTapeFile &file) {
    std::vector<std::string> records;
    const size_t blocks = file.data.empty() ? 1 : (file.data.size() + 2047) / 2048;
    for (size_t k = 0; k < blocks; ++k) {
        const std::string part = file.data.substr(std::min(file.data.size(), k * 2048), 2048);
        std::string h(64, '\0');
        for (size_t i = 0; i < 16 && i < file.name.size(); ++i)
            h[i] = file.name[i];
        h[16] = char(k + 1);
        h[17] = k + 1 == blocks ? char(0xFF) : 0;
        h[18] = char(file.type);
        h[19] = char(part.size() & 0xFF);
        h[20] = char(part.size() >> 8);
        const uint32_t at = file.load + uint32_t(k * 2048);
        h[21] = char(at & 0xFF);
        h[22] = char(at >> 8);
        h[23] = k == 0 ? char(0xFF) : 0;
        h[24] = char(file.data.size() & 0xFF);
        h[25] = char(file.data.size() >> 8);
        h[26] = char(file.entry & 0xFF);
        h[27] = char(file.entry >> 8);
        records.push_back(tape_record(0x2C, h));
        records.push_back(tape_record(0x16, part));
    }
    return records;
}

// A pause block (0x20): silence for ms milliseconds.
inline std::string pause_block(uint16_t ms) {
    std::string b(1, char(0x20));
    put16(b, ms);
    return b;
}

// A CDT file of the files, one after the other, at a speed. It begins with three seconds of
// silence, as a tape the firmware saved does: the firmware lets the motor run up to speed
// for some seconds after it starts it before it reads.
inline std::string cdt_of(const std::vector<CpcTapeFile> &files, const TapeSpeed &speed = {}) {
    std::string out = cdt_header() + pause_block(3000);
    for (const CpcTapeFile &f : files)
        for (const std::string &r : firmware_records(f))
            out += turbo_block(r, speed);
    return out;
}

// A block of a CDT file: its ID and its body (after the ID).
struct CdtBlock {
    uint8_t id;
    std::string body;
};
// The blocks of a CDT file of the kinds the writer makes (data, direct recording, pulses,
// pause, signal level, text); empty when the file holds another kind or is cut short.
inline std::vector<CdtBlock> cdt_blocks(const std::string &cdt) {
    auto at = [&](size_t i) { return i < cdt.size() ? uint32_t(uint8_t(cdt[i])) : 0u; };
    auto u16 = [&](size_t i) { return at(i) | at(i + 1) << 8; };
    std::vector<CdtBlock> blocks;
    for (size_t i = 10; i < cdt.size();) {
        const uint8_t id = uint8_t(cdt[i]);
        size_t length;
        switch (id) {
        case 0x10: length = 4 + u16(i + 3); break;
        case 0x11: length = 0x12 + (u16(i + 0x10) | at(i + 0x12) << 16); break;
        case 0x13: length = 1 + 2 * at(i + 1); break;
        case 0x15: length = 8 + (u16(i + 6) | at(i + 8) << 16); break;
        case 0x20: length = 2; break;
        case 0x2B: length = 5; break;
        case 0x30: length = 1 + at(i + 1); break;
        default: return {};
        }
        if (i + 1 + length > cdt.size()) return {};
        blocks.push_back(CdtBlock{id, cdt.substr(i + 1, length)});
        i += 1 + length;
    }
    return blocks;
}
// The data of a standard (0x10) or turbo (0x11) speed data block.
inline std::string block_data(const CdtBlock &b) {
    return b.body.substr(b.id == 0x10 ? 4 : 0x12);
}

// BASIC lines as the interpreter keeps them: each its length, number and tokens, a 0 after
// it; a 0 length ends the program. `lines` holds (number, tokenised text) pairs.
inline std::string basic_program(const std::vector<std::pair<int, std::string>> &lines) {
    std::string out;
    for (const auto &[number, tokens] : lines) {
        put16(out, uint32_t(tokens.size() + 5));
        put16(out, uint32_t(number));
        out += tokens;
        out += '\0';
    }
    put16(out, 0);
    return out;
}
// PRINT "text" as tokens.
inline std::string basic_print(const std::string &text) {
    return std::string("\xBF \"", 3) + text + "\"";
}

// The levels of a tape's segments as an 8-bit mono WAV at a rate, full swing.
inline std::string wav_of_levels(const std::vector<uint32_t> &segments, uint32_t rate,
                                 int channels = 1, int bits = 8) {
    std::string samples;
    uint64_t cycles = 0, done = 0;
    for (uint32_t s : segments) {
        cycles += s & 0x3FFFFFFFu;
        const uint64_t until = cycles * rate / 4000000;
        const bool high = s & 0x80000000u;
        for (; done < until; ++done)
            for (int c = 0; c < channels; ++c) {
                if (bits == 8)
                    samples += char(high ? 0xE0 : 0x20);
                else
                    put16(samples, high ? 0x6000 : 0xA000);
            }
    }
    std::string w = "RIFF";
    const uint32_t block = uint32_t(channels * bits / 8);
    std::string fmt;
    put16(fmt, 1);
    put16(fmt, uint32_t(channels));
    put16(fmt, rate & 0xFFFF);
    put16(fmt, rate >> 16);
    const uint32_t bps = rate * block;
    put16(fmt, bps & 0xFFFF);
    put16(fmt, bps >> 16);
    put16(fmt, block);
    put16(fmt, uint32_t(bits));
    const uint32_t total = uint32_t(4 + 8 + fmt.size() + 8 + samples.size());
    put16(w, total & 0xFFFF);
    put16(w, total >> 16);
    w += "WAVEfmt ";
    put16(w, uint32_t(fmt.size()));
    put16(w, 0);
    w += fmt + "data";
    put16(w, uint32_t(samples.size() & 0xFFFF));
    put16(w, uint32_t(samples.size() >> 16));
    return w + samples;
}
