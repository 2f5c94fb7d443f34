// SPDX-License-Identifier: GPL-2.0-or-later
// Tape images into the deck's segments, and the deck's tape back into a CDT file.
#include "media/tape.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/machine_config.h"
#include "media/safe_file.h"
#include "media/zip.h"

namespace {

constexpr char TZX_SIGNATURE[8] = {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A};
// The image's work, counted in pulses and data bytes over every block played: a tape of
// zero-length pulses makes no segments but must still end.
constexpr uint64_t MAX_WORK = 32u << 20;

uint32_t u16(const uint8_t *p) {
    return uint32_t(p[0] | p[1] << 8);
}
uint32_t u24(const uint8_t *p) {
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16);
}
uint32_t u32(const uint8_t *p) {
    return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24;
}

// Builds the segments. Times come in the image's clock and leave in the CPC's: the whole
// tape's time so far is converted at every step, so no remainder is lost.
struct Builder {
    Tape *tape;
    uint64_t num = 8, den = 7; // CPC cycles per unit of the image's clock
    uint64_t units = 0;        // the image's time so far
    uint64_t cycles = 0;       // the same in CPC cycles, as segments were made
    bool level = false;
    bool full = false;
    uint64_t work = 0;

    void push(bool high, uint64_t length) {
        const uint32_t bit = high ? TAPE_LEVEL : 0;
        while (length && !full) {
            if (tape->segments.size() >= TAPE_MAX_SEGMENTS) {
                full = true;
                return;
            }
            const uint64_t part = length > TAPE_LENGTH ? TAPE_LENGTH : length;
            tape->segments.push_back(bit | uint32_t(part));
            length -= part;
        }
    }
    // The level held for t units.
    void hold(uint64_t t) {
        if (!t || full) return;
        units += t;
        const uint64_t now = units / den * num + units % den * num / den;
        push(level, now - cycles);
        cycles = now;
    }
    // A pulse: an edge, then its level for t units (none for 0, which still is an edge).
    void pulse(uint64_t t) {
        level = !level;
        hold(t);
    }
    // A pause of ms milliseconds: the last pulse ends with an edge (one millisecond high when
    // it ended low), then the level is low.
    void pause_ms(uint32_t ms, uint64_t units_per_ms) {
        if (!ms) return;
        if (!level) {
            level = true;
            hold(units_per_ms);
            --ms;
        }
        level = false;
        hold(uint64_t(ms) * units_per_ms);
    }
    // The tape stops after what was played so far.
    void stop() {
        if (tape->segments.empty()) push(false, 1);
        if (!tape->segments.empty()) tape->segments.back() |= TAPE_STOP;
    }
    void mark(const std::string &name) {
        tape->blocks.push_back(TapeBlock{uint32_t(tape->segments.size()), name});
    }
    // Data bits, most significant first, as two pulses each; used_bits of the last byte.
    void data(const uint8_t *bytes, size_t length, uint32_t zero, uint32_t one, int used_bits) {
        if (used_bits < 1 || used_bits > 8) used_bits = 8;
        work += length;
        for (size_t i = 0; i < length && !full; ++i) {
            const int bits = i + 1 == length ? used_bits : 8;
            for (int b = 0; b < bits; ++b) {
                const uint32_t t = (bytes[i] << b) & 0x80 ? one : zero;
                pulse(t);
                pulse(t);
            }
        }
    }
};

// The name a data block gets in the block list: a file's name and block number when it is a
// header record of the CPC's firmware (sync byte &2C), else what it is.
std::string data_name(const uint8_t *data, size_t length, const char *kind) {
    if (length >= 19 && data[0] == 0x2C) {
        std::string name;
        for (int i = 1; i <= 16 && data[i]; ++i)
            name += data[i] >= 32 && data[i] < 127 ? char(data[i]) : '?';
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (name.empty()) name = "Unnamed";
        return name + " block " + std::to_string(data[17]);
    }
    if (length >= 1 && data[0] == 0x16) return "Data";
    return kind;
}

std::string text_of(const uint8_t *p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && s.size() < 60; ++i)
        s += p[i] >= 32 && p[i] < 127 ? char(p[i]) : ' ';
    return s;
}

// The length of a block's body after its ID, or false when it does not fit in the image.
bool block_body(const uint8_t *p, size_t left, uint8_t id, uint64_t *length) {
    auto need = [&](size_t n) { return left >= n; };
    switch (id) {
    case 0x10:
        if (!need(4)) return false;
        *length = 4 + uint64_t(u16(p + 2));
        break;
    case 0x11:
        if (!need(0x12)) return false;
        *length = 0x12 + uint64_t(u24(p + 0x0F));
        break;
    case 0x12: *length = 4; break;
    case 0x13:
        if (!need(1)) return false;
        *length = 1 + 2 * uint64_t(p[0]);
        break;
    case 0x14:
        if (!need(0x0A)) return false;
        *length = 0x0A + uint64_t(u24(p + 7));
        break;
    case 0x15:
        if (!need(8)) return false;
        *length = 8 + uint64_t(u24(p + 5));
        break;
    case 0x20:
    case 0x23:
    case 0x24: *length = 2; break;
    case 0x21:
    case 0x30:
        if (!need(1)) return false;
        *length = 1 + uint64_t(p[0]);
        break;
    case 0x22:
    case 0x25:
    case 0x27: *length = 0; break;
    case 0x26:
        if (!need(2)) return false;
        *length = 2 + 2 * uint64_t(u16(p));
        break;
    case 0x28:
    case 0x32:
        if (!need(2)) return false;
        *length = 2 + uint64_t(u16(p));
        break;
    case 0x31:
        if (!need(2)) return false;
        *length = 2 + uint64_t(p[1]);
        break;
    case 0x33:
        if (!need(1)) return false;
        *length = 1 + 3 * uint64_t(p[0]);
        break;
    case 0x35:
        if (!need(0x14)) return false;
        *length = 0x14 + uint64_t(u32(p + 0x10));
        break;
    case 0x5A: *length = 9; break;
    default: // 0x18, 0x19, 0x2A, 0x2B and every later kind: a 32-bit length first
        if (!need(4)) return false;
        *length = 4 + uint64_t(u32(p));
        break;
    }
    return *length <= left;
}

bool refuse(Tape *out, std::string *why, const std::string &reason) {
    *out = Tape{};
    *why = reason;
    return false;
}

bool read_tzx(const uint8_t *d, size_t size, Tape *out, std::string *why) {
    if (size < 10) return refuse(out, why, "the tape image is cut short in its header");
    if (d[8] != 1)
        return refuse(out, why,
                      "the tape image is of TZX version " + std::to_string(d[8]) + ", not 1");
    struct Block {
        size_t at; // the body, after the ID
        uint8_t id;
    };
    std::vector<Block> blocks;
    for (size_t at = 10; at < size;) {
        const uint8_t id = d[at];
        uint64_t length = 0;
        if (!block_body(d + at + 1, size - at - 1, id, &length))
            return refuse(out, why,
                          "block " + std::to_string(blocks.size() + 1) +
                              " of the tape image runs past its end");
        blocks.push_back(Block{at + 1, id});
        at += 1 + size_t(length);
    }
    Builder b{out};
    constexpr uint64_t MS = 3500; // units (3.5 MHz) a millisecond
    size_t loop_start = 0;
    uint32_t loop_left = 0;
    bool in_loop = false;
    uint32_t played = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        if (++played > TAPE_MAX_BLOCKS_PLAYED)
            return refuse(out, why, "the tape image's jumps and loops never end");
        if (b.full || b.work > MAX_WORK)
            return refuse(out, why,
                          "the tape image is longer than " + std::to_string(TAPE_MAX_SEGMENTS) +
                              " pulses");
        const uint8_t *p = d + blocks[i].at;
        switch (blocks[i].id) {
        case 0x10: {
            const uint32_t length = u16(p + 2);
            const uint8_t *data = p + 4;
            b.mark(data_name(data, length, "Standard speed data"));
            const uint32_t pilots = length && data[0] < 128 ? 8063 : 3223;
            b.work += pilots;
            for (uint32_t k = 0; k < pilots && !b.full; ++k)
                b.pulse(2168);
            b.pulse(667);
            b.pulse(735);
            b.data(data, length, 855, 1710, 8);
            b.pause_ms(u16(p), MS);
            break;
        }
        case 0x11: {
            const uint32_t length = u24(p + 0x0F);
            const uint8_t *data = p + 0x12;
            b.mark(data_name(data, length, "Turbo speed data"));
            const uint32_t pilot = u16(p), pilots = u16(p + 0x0A);
            b.work += pilots;
            if (pilot) {
                for (uint32_t k = 0; k < pilots && !b.full; ++k)
                    b.pulse(pilot);
            } else if (pilots & 1) {
                b.pulse(0);
            }
            b.pulse(u16(p + 2));
            b.pulse(u16(p + 4));
            b.data(data, length, u16(p + 6), u16(p + 8), p[0x0C]);
            b.pause_ms(u16(p + 0x0D), MS);
            break;
        }
        case 0x12: {
            const uint32_t length = u16(p), count = u16(p + 2);
            b.work += count;
            if (length) {
                for (uint32_t k = 0; k < count && !b.full; ++k)
                    b.pulse(length);
            } else if (count & 1) {
                b.pulse(0);
            }
            break;
        }
        case 0x13:
            b.work += p[0];
            for (uint32_t k = 0; k < p[0]; ++k)
                b.pulse(u16(p + 1 + 2 * k));
            break;
        case 0x14: {
            const uint32_t length = u24(p + 7);
            b.mark(data_name(p + 0x0A, length, "Pure data"));
            b.data(p + 0x0A, length, u16(p), u16(p + 2), p[4]);
            b.pause_ms(u16(p + 5), MS);
            break;
        }
        case 0x15: {
            const uint32_t per_sample = u16(p), length = u24(p + 5);
            int used = p[4];
            if (used < 1 || used > 8) used = 8;
            b.mark("Direct recording");
            b.work += length;
            // Runs of equal samples make one segment each.
            bool run_level = b.level;
            uint64_t run = 0;
            for (uint32_t k = 0; k < length && !b.full; ++k) {
                const int bits = k + 1 == length ? used : 8;
                for (int bit = 0; bit < bits; ++bit) {
                    const bool high = (p[8 + k] << bit) & 0x80;
                    if (high != run_level && run) {
                        b.level = run_level;
                        b.hold(run * per_sample);
                        run = 0;
                    }
                    run_level = high;
                    ++run;
                }
            }
            b.level = run_level;
            b.hold(run * per_sample);
            b.pause_ms(u16(p + 2), MS);
            break;
        }
        case 0x18: b.mark("CSW recording (not played)"); break;
        case 0x19: b.mark("Generalised data (not played)"); break;
        case 0x20:
            if (u16(p) == 0) {
                b.mark("Stop the tape");
                b.stop();
            } else {
                b.pause_ms(u16(p), MS);
            }
            break;
        case 0x21: b.mark(text_of(p + 1, p[0])); break;
        case 0x23: {
            const int16_t offset = int16_t(u16(p));
            const long long target = (long long)(i) + offset;
            if (offset == 0 || target < 0 || target >= (long long)(blocks.size()))
                return refuse(out, why,
                              "block " + std::to_string(i + 1) +
                                  " of the tape image jumps outside the tape");
            i = size_t(target) - 1;
            break;
        }
        case 0x24:
            loop_start = i + 1;
            loop_left = u16(p);
            in_loop = true;
            break;
        case 0x25:
            if (in_loop && loop_left > 1) {
                --loop_left;
                i = loop_start - 1;
            } else {
                in_loop = false;
            }
            break;
        case 0x2B:
            if (u32(p) >= 1) b.level = p[4] & 1;
            break;
        case 0x30: b.mark(text_of(p + 1, p[0])); break;
        case 0x31: b.mark(text_of(p + 2, p[1])); break;
        case 0x32: {
            // The title (text 0) names the place.
            const uint32_t length = u16(p);
            if (length < 1) break;
            size_t at = 3;
            for (uint32_t k = 0; k < p[2]; ++k) {
                if (at + 2 > 2 + size_t(length)) break;
                const uint8_t kind = p[at], n = p[at + 1];
                if (at + 2 + n > 2 + size_t(length)) break;
                if (kind == 0) b.mark(text_of(p + at + 2, n));
                at += 2 + size_t(n);
            }
            break;
        }
        default: break; // information, glue, and what a CPC does not use
        }
    }
    if (b.full || b.work > MAX_WORK)
        return refuse(out, why,
                      "the tape image is longer than " + std::to_string(TAPE_MAX_SEGMENTS) +
                          " pulses");
    if (out->segments.empty()) return refuse(out, why, "the tape image holds no sound");
    return true;
}

// Samples into levels: a threshold with hysteresis around the middle.
struct Sampler {
    Builder *b;
    uint32_t rate = 0;
    bool high = false;
    uint64_t run = 0; // samples at the level since the last change
    void flush() {
        if (!run || !rate) return;
        b->level = high;
        b->num = 4000000;
        b->den = rate;
        b->hold(run);
        run = 0;
    }
    void set_rate(uint32_t r) {
        if (r == rate) return;
        flush();
        // The builder carries its time in one clock: a new clock starts from where it is.
        b->units = 0;
        b->cycles = 0;
        rate = r;
    }
    void sample(int value) { // -32768..32767
        constexpr int THRESHOLD = 768;
        const bool now = high ? value > -THRESHOLD : value > THRESHOLD;
        if (now != high && run) flush();
        high = now;
        ++run;
    }
};

bool read_wav(const uint8_t *d, size_t size, Tape *out, std::string *why) {
    if (size < 12) return refuse(out, why, "the WAV file is cut short");
    uint32_t channels = 0, rate = 0, bits = 0, format = 0;
    const uint8_t *samples = nullptr;
    size_t sample_bytes = 0;
    int chunks = 0;
    for (size_t at = 12; at + 8 <= size;) {
        if (++chunks > 4096) return refuse(out, why, "the WAV file holds too many chunks");
        const uint32_t length = u32(d + at + 4);
        const uint8_t *body = d + at + 8;
        const size_t left = size - at - 8;
        if (std::memcmp(d + at, "fmt ", 4) == 0) {
            if (length < 16 || length > left)
                return refuse(out, why, "the WAV file's format is cut short");
            format = u16(body);
            channels = u16(body + 2);
            rate = u32(body + 4);
            bits = u16(body + 14);
        } else if (std::memcmp(d + at, "data", 4) == 0) {
            samples = body;
            sample_bytes = length < left ? length : left; // a recording cut short plays its part
        }
        if (length > left) break;
        at += 8 + size_t(length) + (length & 1);
    }
    if (!format) return refuse(out, why, "the WAV file has no format");
    if (format != 1 && format != 0xFFFE)
        return refuse(out, why,
                      "the WAV file is compressed (format " + std::to_string(format) +
                          "); only PCM is read");
    if (channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate < 4000 || rate > 192000)
        return refuse(out, why,
                      "the WAV file is " + std::to_string(bits) + "-bit, " +
                          std::to_string(channels) + " channels at " + std::to_string(rate) +
                          " Hz; 8 or 16 bits, 1 or 2 channels at 4-192 kHz are read");
    if (!samples) return refuse(out, why, "the WAV file has no sound data");
    Builder b{out};
    Sampler s{&b};
    s.set_rate(rate);
    const size_t frame = channels * (bits / 8);
    const size_t frames = sample_bytes / frame;
    for (size_t f = 0; f < frames && !b.full; ++f) {
        int sum = 0;
        for (uint32_t c = 0; c < channels; ++c) {
            const uint8_t *at = samples + f * frame + c * (bits / 8);
            sum += bits == 8 ? (int(at[0]) - 128) * 256 : int(int16_t(u16(at)));
        }
        s.sample(sum / int(channels));
    }
    s.flush();
    if (b.full)
        return refuse(out, why,
                      "the recording is longer than " + std::to_string(TAPE_MAX_SEGMENTS) +
                          " pulses");
    if (out->segments.empty()) return refuse(out, why, "the WAV file holds no sound");
    b.mark("Recording");
    out->blocks.back().segment = 0;
    return true;
}

bool read_voc(const uint8_t *d, size_t size, Tape *out, std::string *why) {
    if (size < 26) return refuse(out, why, "the VOC file is cut short");
    Builder b{out};
    Sampler s{&b};
    uint32_t rate = 0, bits = 8, channels = 1;
    int blocks = 0;
    for (size_t at = u16(d + 20); at < size && !b.full;) {
        if (++blocks > 65536) return refuse(out, why, "the VOC file holds too many blocks");
        const uint8_t type = d[at];
        if (type == 0) break;
        if (at + 4 > size) break;
        const size_t length = u24(d + at + 1);
        const uint8_t *body = d + at + 4;
        if (length > size - at - 4)
            return refuse(out, why, "a block of the VOC file runs past its end");
        const uint8_t *sound = nullptr;
        size_t sound_bytes = 0;
        if (type == 1 && length >= 2) {
            if (body[1] != 0) return refuse(out, why, "the VOC file's sound is compressed");
            rate = 1000000 / (256 - body[0]);
            bits = 8;
            channels = 1;
            sound = body + 2;
            sound_bytes = length - 2;
        } else if (type == 2) {
            sound = body;
            sound_bytes = length;
        } else if (type == 3 && length >= 3) {
            const uint32_t silence_rate = 1000000 / (256 - body[2]);
            s.set_rate(silence_rate);
            for (uint32_t k = 0; k <= u16(body) && !b.full; ++k)
                s.sample(0);
        } else if (type == 9 && length >= 12) {
            rate = u32(body);
            bits = body[4];
            channels = body[5];
            const uint32_t codec = u16(body + 6);
            if ((codec != 0 && codec != 4) || (bits != 8 && bits != 16) || channels < 1 ||
                channels > 2)
                return refuse(out, why, "the VOC file's sound is not 8 or 16-bit PCM");
            sound = body + 12;
            sound_bytes = length - 12;
        }
        if (sound) {
            if (rate < 4000 || rate > 192000)
                return refuse(out, why,
                              "the VOC file's rate of " + std::to_string(rate) +
                                  " Hz is not read (4-192 kHz)");
            s.set_rate(rate);
            const size_t frame = channels * (bits / 8);
            for (size_t f = 0; f + frame <= sound_bytes && !b.full; f += frame) {
                int sum = 0;
                for (uint32_t c = 0; c < channels; ++c) {
                    const uint8_t *p = sound + f + c * (bits / 8);
                    sum += bits == 8 ? (int(p[0]) - 128) * 256 : int(int16_t(u16(p)));
                }
                s.sample(sum / int(channels));
            }
        }
        at += 4 + length;
    }
    s.flush();
    if (b.full)
        return refuse(out, why,
                      "the recording is longer than " + std::to_string(TAPE_MAX_SEGMENTS) +
                          " pulses");
    if (out->segments.empty()) return refuse(out, why, "the VOC file holds no sound");
    b.mark("Recording");
    out->blocks.back().segment = 0;
    return true;
}

} // namespace

bool tape_read(const uint8_t *data, size_t size, Tape *out, std::string *why) {
    *out = Tape{};
    if (size >= 8 && std::memcmp(data, TZX_SIGNATURE, 8) == 0)
        return read_tzx(data, size, out, why);
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0)
        return read_wav(data, size, out, why);
    if (size >= 20 && std::memcmp(data, "Creative Voice File\x1A", 20) == 0)
        return read_voc(data, size, out, why);
    return refuse(out, why, "it is not a tape image (CDT, TZX, WAV or VOC)");
}

bool tape_read_file(const char *path, bool from_zip, Tape *out, std::string *why) {
    uint8_t *bytes = nullptr;
    size_t length = 0;
    if (from_zip) {
        const char *entry = zip_find_first(path, "cdt.tzx.wav.voc");
        if (!entry) return refuse(out, why, "the zip archive holds no tape image");
        char name[PATH_SIZE];
        std::snprintf(name, sizeof name, "%s", entry);
        bytes = zip_read_entry(path, name, &length, TAPE_LARGEST_FILE);
        if (!bytes) return refuse(out, why, "the tape image in the zip archive cannot be read");
    } else {
        const int fd = open_regular_fd(path);
        if (fd < 0) return refuse(out, why, "the file cannot be opened");
        std::string data;
        char buffer[65536];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            data.append(buffer, size_t(got));
            if (data.size() > TAPE_LARGEST_FILE) {
                close(fd);
                return refuse(out, why,
                              "the file is larger than " + std::to_string(TAPE_LARGEST_FILE >> 20) +
                                  " MB");
            }
        }
        close(fd);
        bytes = static_cast<uint8_t *>(std::malloc(data.size() ? data.size() : 1));
        if (!bytes) return refuse(out, why, "there is no memory for it");
        std::memcpy(bytes, data.data(), data.size());
        length = data.size();
    }
    const bool ok = tape_read(bytes, length, out, why);
    std::free(bytes);
    return ok;
}

namespace {

// The tape in the file's clock: runs of one level, each its length in units of 3.5 MHz (bit 31
// the level, bit 30 a stop after it, bits 0-29 the length), converted from the CPC's cycles
// over the whole tape so that no remainder is lost. A level shorter than a unit is lost in its
// neighbours; a level longer than a run holds goes on in the next.
std::vector<uint32_t> file_runs(const Tape &t) {
    std::vector<uint32_t> runs;
    uint64_t cycles = 0, units = 0;
    for (const uint32_t s : t.segments) {
        cycles += s & TAPE_LENGTH;
        const uint64_t now = cycles / 8 * 7 + cycles % 8 * 7 / 8;
        uint64_t left = now - units;
        units = now;
        const uint32_t level = s & TAPE_LEVEL;
        while (left) {
            const uint32_t last = runs.empty() ? 0 : runs.back();
            if (!runs.empty() && (last & TAPE_LEVEL) == level && !(last & TAPE_STOP) &&
                (last & TAPE_LENGTH) < TAPE_LENGTH) {
                const uint64_t room = TAPE_LENGTH - (last & TAPE_LENGTH);
                const uint64_t part = left < room ? left : room;
                runs.back() += uint32_t(part);
                left -= part;
            } else {
                const uint64_t part = left < TAPE_LENGTH ? left : TAPE_LENGTH;
                runs.push_back(level | uint32_t(part));
                left -= part;
            }
        }
        if (s & TAPE_STOP) {
            if (runs.empty()) runs.push_back(level | 1);
            runs.back() |= TAPE_STOP;
        }
    }
    return runs;
}

constexpr uint64_t UNITS_PER_MS = 3500;
// A level this long is written as itself (a pulse), a low one this long as a pause.
constexpr uint32_t LONG_LEVEL = UNITS_PER_MS;
constexpr uint32_t SILENCE = 10 * UNITS_PER_MS;
// The direct recording's sample: 79 units (44.3 kHz).
constexpr uint32_t SAMPLE_UNITS = 79;
// A record's leader: at least this many pulses of one length within a fifth, between these.
constexpr uint32_t LEADER_PULSES = 256;
constexpr uint32_t SHORTEST_PILOT = 300, LONGEST_PILOT = 8000;

// A record the CPC's firmware wrote (or any of its kind): a leader of pulses of one length, a
// sync bit of two short pulses, then bits of two pulses each, short for a 0 and long for a 1,
// most significant first. The lengths are the measured means.
struct Record {
    size_t end = 0; // the run after its last pulse
    uint32_t pilot = 0, pilots = 0, sync1 = 0, sync2 = 0, zero = 0, one = 0;
    std::string bytes;
    int used_bits = 8; // of the last byte
    uint64_t bits = 0;
};

// Whether a record begins at runs[at]; else *skip is how many runs cannot begin one.
bool recognise(const std::vector<uint32_t> &runs, size_t at, Record *r, size_t *skip) {
    const size_t n = runs.size();
    auto length = [&](size_t k) { return uint64_t(runs[k] & TAPE_LENGTH); };
    auto stopped = [&](size_t k) { return (runs[k] & TAPE_STOP) != 0; };
    *skip = 1;
    if (length(at) < SHORTEST_PILOT || length(at) > LONGEST_PILOT) return false;
    uint64_t sum = 0, count = 0;
    for (size_t k = at; k < n && !stopped(k); ++k) {
        const uint64_t mean = count ? sum / count : length(k);
        if (length(k) * 5 < mean * 4 || length(k) * 5 > mean * 6) break;
        sum += length(k);
        ++count;
    }
    *skip = count ? size_t(count) : 1;
    if (count < LEADER_PULSES) return false;
    const uint64_t pilot = (sum + count / 2) / count;
    // Short: a quarter to three quarters of the leader's pulse; long: up to one and a half.
    auto kind = [&](size_t k) {
        const uint64_t l = length(k) * 4;
        if (stopped(k) || l < pilot || l > pilot * 6) return -1;
        return l < pilot * 3 ? 0 : 1;
    };
    const size_t sync = at + size_t(count);
    if (sync + 1 >= n || kind(sync) != 0 || kind(sync + 1) != 0) return false;
    uint64_t zeros = 0, zero_sum = 0, ones = 0, one_sum = 0, bits = 0;
    uint8_t byte = 0;
    std::string bytes;
    size_t k = sync + 2;
    for (; k + 1 < n; k += 2) {
        const int bit = kind(k);
        if (bit < 0 || kind(k + 1) != bit) break;
        (bit ? one_sum : zero_sum) += length(k) + length(k + 1);
        (bit ? ones : zeros) += 2;
        byte = uint8_t(byte << 1 | bit);
        if (++bits % 8 == 0) {
            bytes += char(byte);
            byte = 0;
        }
    }
    if (bits < 8 || bits / 8 > 0xFFFFFF) return false;
    r->used_bits = int(bits % 8 ? bits % 8 : 8);
    if (bits % 8) bytes += char(byte << (8 - bits % 8));
    r->end = k;
    r->bits = bits;
    r->pilot = uint32_t(pilot);
    r->pilots = uint32_t(count > 65535 ? 65535 : count);
    r->sync1 = uint32_t(length(sync));
    r->sync2 = uint32_t(length(sync + 1));
    r->zero = uint32_t(zeros ? (zero_sum + zeros / 2) / zeros : (r->sync1 + r->sync2 + 1) / 2);
    r->one = uint32_t(ones ? (one_sum + ones / 2) / ones : pilot);
    r->bytes = std::move(bytes);
    return true;
}

// Within a twentieth of the standard speed block's length.
bool near(uint32_t value, uint32_t standard) {
    return uint64_t(value > standard ? value - standard : standard - value) * 20 <= standard;
}

void put_u16(std::string &out, uint64_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void put_u24(std::string &out, uint64_t v) {
    put_u16(out, v & 0xFFFF);
    out += char((v >> 16) & 0xFF);
}

// Writes the blocks, keeping the level the player has after each, as the reader plays them,
// and what reading them back will take: blocks, segments and work, each bounded as the reader
// bounds them, and the file's size. Past any of them the writer is full and writes no more.
struct CdtWriter {
    std::string out;
    bool level = false;
    bool sound = false; // a block that plays was written
    bool full = false;
    uint64_t blocks = 0, segments = 0, work = 0;
    std::string pulse_lengths; // the pulse sequence being gathered
    int pulse_count = 0;

    // A block of `n` segments and `w` work begins.
    void block(uint64_t n, uint64_t w) {
        ++blocks;
        segments += n;
        work += w;
        if (blocks >= TAPE_MAX_BLOCKS_PLAYED || segments > TAPE_MAX_SEGMENTS || work > MAX_WORK ||
            out.size() > TAPE_LARGEST_FILE)
            full = true;
    }
    void flush_pulses() {
        if (!pulse_count) return;
        block(uint64_t(pulse_count), uint64_t(pulse_count));
        out += char(0x13);
        out += char(pulse_count);
        out += pulse_lengths;
        pulse_lengths.clear();
        pulse_count = 0;
    }
    void set_level(bool high) {
        if (level == high) return;
        flush_pulses();
        block(0, 0);
        out += char(0x2B);
        out += std::string("\x01\x00\x00\x00", 4);
        out += char(high ? 1 : 0);
        level = high;
    }
    void stop() {
        flush_pulses();
        block(1, 0);
        out += char(0x20);
        put_u16(out, 0);
    }
    // A low level in whole milliseconds (at least one): pauses, which begin with the edge
    // to low, so the level is high before each.
    void silence(uint64_t units) {
        uint64_t ms = (units + UNITS_PER_MS / 2) / UNITS_PER_MS;
        if (!ms) ms = 1;
        while (ms && !full) {
            const uint64_t part = ms > 65535 ? 65535 : ms;
            set_level(true);
            flush_pulses();
            block(1, 0);
            out += char(0x20);
            put_u16(out, part);
            level = false;
            sound = true;
            ms -= part;
        }
    }
    // A level as pulses of at most 65535 units, each of which begins with an edge, gathered
    // into pulse sequences.
    void pulses(bool high, uint64_t units) {
        while (units && !full) {
            const uint64_t part = units > 65535 ? 65535 : units;
            set_level(!high);
            put_u16(pulse_lengths, part);
            if (++pulse_count == 255) flush_pulses();
            level = high;
            sound = true;
            units -= part;
        }
    }
    // Levels as direct recording blocks, a bit a sample (the sample's level).
    void direct(const std::vector<uint32_t> &runs, size_t from, size_t to) {
        std::string data;
        uint64_t units = 0, samples = 0, changes = 0;
        uint8_t byte = 0;
        int bits = 0;
        bool last = level;
        auto write = [&](int used) {
            flush_pulses();
            block(changes + 1, data.size());
            out += char(0x15);
            put_u16(out, SAMPLE_UNITS);
            put_u16(out, 0);
            out += char(used);
            put_u24(out, data.size());
            out += data;
            data.clear();
            changes = 0;
            level = last;
            sound = true;
        };
        for (size_t k = from; k < to && !full; ++k) {
            const bool high = runs[k] & TAPE_LEVEL;
            units += runs[k] & TAPE_LENGTH;
            const uint64_t until = (units + SAMPLE_UNITS / 2) / SAMPLE_UNITS;
            if (samples < until && high != last) ++changes;
            for (; samples < until && !full; ++samples) {
                byte = uint8_t(byte << 1 | (high ? 1 : 0));
                last = high;
                if (++bits == 8) {
                    data += char(byte);
                    byte = 0;
                    bits = 0;
                    if (data.size() == 0xFFFFFF || out.size() + data.size() > TAPE_LARGEST_FILE)
                        write(8);
                }
            }
        }
        if (bits) data += char(byte << (8 - bits));
        if (!data.empty()) write(bits ? bits : 8);
    }
    // A record as a standard speed data block when its lengths are that block's, else a turbo
    // speed data block of its own; pause_ms after it.
    void record(const Record &r, bool first_high, uint64_t pause_ms) {
        const bool standard = r.used_bits == 8 && r.bytes.size() <= 65535 && near(r.pilot, 2168) &&
                              near(r.sync1, 667) && near(r.sync2, 735) && near(r.zero, 855) &&
                              near(r.one, 1710) &&
                              r.pilots * 10 >= (uint8_t(r.bytes[0]) < 128 ? 8063u : 3223u) * 9;
        // The player's edge begins the first pulse.
        set_level(!first_high);
        flush_pulses();
        uint64_t pilots = r.pilots;
        if (standard) {
            pilots = uint8_t(r.bytes[0]) < 128 ? 8063 : 3223;
            out += char(0x10);
            put_u16(out, pause_ms);
            put_u16(out, r.bytes.size());
        } else {
            out += char(0x11);
            for (const uint32_t v : {r.pilot, r.sync1, r.sync2, r.zero, r.one, r.pilots})
                put_u16(out, v);
            out += char(r.used_bits);
            put_u16(out, pause_ms);
            put_u24(out, r.bytes.size());
        }
        out += r.bytes;
        block(pilots + 2 + 2 * r.bits + 2, pilots + r.bytes.size());
        sound = true;
        if ((pilots + 2 + 2 * r.bits) & 1) level = !level;
        if (pause_ms) level = false;
    }
};

} // namespace

std::string tape_cdt_bytes(const Tape &t) {
    CdtWriter w;
    w.out = std::string(TZX_SIGNATURE, 8);
    w.out += char(1);
    w.out += char(20);
    const std::string text = "Recorded by handcpc";
    w.out += char(0x30);
    w.out += char(text.size());
    w.out += text;
    const std::vector<uint32_t> runs = file_runs(t);
    const size_t n = runs.size();
    auto length = [&](size_t k) { return uint64_t(runs[k] & TAPE_LENGTH); };
    size_t from = 0; // the first run not yet written
    for (size_t i = 0; i < n && !w.full;) {
        Record r;
        size_t skip = 1;
        if (recognise(runs, i, &r, &skip)) {
            w.direct(runs, from, i);
            // The low level after it, up to a minute, is its pause.
            uint64_t pause_ms = 0;
            bool stop = false;
            size_t next = r.end;
            if (next < n && !(runs[next] & TAPE_LEVEL) && length(next) >= LONG_LEVEL &&
                length(next) < 60000 * UNITS_PER_MS) {
                pause_ms = (length(next) + UNITS_PER_MS / 2) / UNITS_PER_MS;
                stop = runs[next] & TAPE_STOP;
                ++next;
            }
            w.record(r, runs[i] & TAPE_LEVEL, pause_ms);
            if (stop) w.stop();
            i = from = next;
            continue;
        }
        // What is not a record: short levels as direct recording, long ones as themselves,
        // a long low one as a pause; a stop ends what comes before it.
        const size_t until = i + skip < n ? i + skip : n;
        for (; i < until; ++i) {
            const bool high = runs[i] & TAPE_LEVEL;
            if (length(i) >= LONG_LEVEL) {
                w.direct(runs, from, i);
                if (!high && length(i) >= SILENCE)
                    w.silence(length(i));
                else
                    w.pulses(high, length(i));
                from = i + 1;
            }
            if (runs[i] & TAPE_STOP) {
                w.direct(runs, from, i + 1);
                w.stop();
                from = i + 1;
            }
        }
    }
    w.direct(runs, from, n);
    // A tape of levels all shorter than a sample is kept as its pulses: a file of no sound
    // would not read.
    if (!w.sound && !t.segments.empty()) {
        for (const uint32_t run : runs)
            w.pulses(run & TAPE_LEVEL, run & TAPE_LENGTH);
        if (runs.empty()) w.pulses(t.segments[0] & TAPE_LEVEL, 1);
    }
    w.flush_pulses();
    return w.full ? std::string() : w.out;
}

bool tape_write_cdt(const char *path, const Tape &t, std::string *why) {
    const std::string bytes = tape_cdt_bytes(t);
    if (bytes.empty()) {
        *why = "the tape is too long for a CDT file that can be read again";
        return false;
    }
    SafeFile sf;
    if (!safe_open(&sf, path)) {
        *why = std::string("cannot create a file beside ") + path;
        return false;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), sf.file) != bytes.size()) {
        std::fclose(sf.file);
        safe_finish(sf.temp, path, false);
        *why = std::string("cannot write ") + path;
        return false;
    }
    if (!safe_close(&sf)) {
        *why = std::string("cannot write ") + path;
        return false;
    }
    return true;
}
