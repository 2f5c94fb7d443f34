// SPDX-License-Identifier: GPL-2.0-or-later
// Decodes the CPC screen to text. Each character cell is read through the CRTC's addressing
// (start address, characters per row, rows, the page carry), turned into pens in the
// current screen mode, and compared with the 256 glyphs of the system ROM's font, the
// least used pen of the cell taken as ink. A cell of one pen is blank; a cell that only
// matches with its pens swapped (the cursor) reads as the glyph beneath.
#include "core/screen_text.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "core/core.h"
#include "video/renderer.h"

namespace {

constexpr int FONT_OFFSET = 0x3800; // in the lower ROM: 256 glyphs of 8 bytes

// The pens of the 8 pixels of one text character's scan line, in the given mode, decoded as
// the renderer decodes them (mode 2 at its full resolution).
void cell_line_pens(int mode, uint32_t row_address, int text_column, int raster, uint8_t pens[8]) {
    const uint8_t *video = core_ram();
    auto byte_at = [&](int byte_index) {
        // byte_index counts bytes along the row; each CRTC character holds two.
        const uint32_t a = core_char_address(row_address, static_cast<uint32_t>(byte_index / 2),
                                             static_cast<uint32_t>(raster & 7) << 11);
        return video[static_cast<uint16_t>(a + (byte_index & 1))];
    };
    if (mode == 2) {
        uint8_t b = byte_at(text_column);
        for (int i = 0; i < 8; ++i)
            pens[i] = (b >> (7 - i)) & 1;
    } else if (mode == 1) {
        for (int k = 0; k < 2; ++k)
            std::memcpy(pens + k * 4, mode1_pens[byte_at(text_column * 2 + k)], 4);
    } else {
        for (int k = 0; k < 4; ++k)
            std::memcpy(pens + k * 2, mode0_pens[byte_at(text_column * 4 + k)], 2);
    }
}

uint64_t pattern_key(const uint8_t rows[8]) {
    uint64_t key = 0;
    for (int i = 0; i < 8; ++i)
        key = key << 8 | rows[i];
    return key;
}

std::map<uint64_t, char> font_patterns() {
    std::map<uint64_t, char> patterns;
    const uint8_t *font = core_system_rom() + FONT_OFFSET;
    // Printable ASCII first, so that its glyphs win over look-alikes elsewhere in the font.
    for (int code = 0x20; code < 0x7F; ++code)
        patterns.emplace(pattern_key(font + code * 8), static_cast<char>(code));
    for (int code = 0; code < 256; ++code)
        patterns.emplace(pattern_key(font + code * 8), '?');
    return patterns;
}

} // namespace

std::string screen_text() {
    if (!core_ram() || !core_system_rom()) return {};
    const CoreScreen screen = core_screen();
    const uint8_t *r = screen.registers;
    const int chars_per_row = r[1];
    const int rows = r[6] & 0x7F;
    const int lines_per_row = (r[9] & 0x1F) + 1;
    const int mode = screen.mode;
    const int columns = mode == 2   ? chars_per_row * 2
                        : mode == 1 ? chars_per_row
                                    : chars_per_row / 2;
    if (lines_per_row < 8 || columns == 0 || rows == 0) return {};

    static const std::map<uint64_t, char> patterns = font_patterns();
    const uint32_t start = screen.start_address;

    std::string out;
    for (int row = 0; row < rows; ++row) {
        uint32_t row_address = start + row * chars_per_row * 2;
        std::string line;
        for (int col = 0; col < columns; ++col) {
            uint8_t pens[8][8];
            int count[16] = {};
            for (int k = 0; k < 8; ++k) {
                cell_line_pens(mode, row_address, col, k, pens[k]);
                for (int i = 0; i < 8; ++i)
                    ++count[pens[k][i] & 15];
            }
            int used = 0, first = -1, second = -1;
            for (int p = 0; p < 16; ++p) {
                if (!count[p]) continue;
                ++used;
                if (first < 0 || count[p] > count[first]) {
                    second = first;
                    first = p;
                } else if (second < 0 || count[p] > count[second]) {
                    second = p;
                }
            }
            char c = '?';
            if (used == 1) {
                c = ' ';
            } else if (used == 2) {
                // The rarer pen is the ink; failing that, the cell may be shown inverted.
                for (int ink : {second, first}) {
                    uint8_t glyph[8];
                    for (int k = 0; k < 8; ++k) {
                        glyph[k] = 0;
                        for (int i = 0; i < 8; ++i)
                            if (pens[k][i] == ink) glyph[k] |= 0x80 >> i;
                    }
                    auto it = patterns.find(pattern_key(glyph));
                    if (it != patterns.end()) {
                        c = it->second;
                        break;
                    }
                }
            }
            line += c;
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line;
        out += '\n';
    }
    return out;
}

const std::string &screen_text_cached() {
    constexpr size_t RAM_BYTES = 65536, FONT_BYTES = 256 * 8;
    struct Seen {
        std::vector<uint8_t> memory; // the base RAM, then the font
        uint8_t registers[CORE_CRTC_REGISTERS];
        uint32_t start_address;
        int32_t screen_mode;
        std::string text;
    };
    static Seen seen;
    const uint8_t *ram = core_ram(), *system_rom = core_system_rom();
    if (!ram || !system_rom) {
        seen.memory.clear();
        seen.text.clear();
        return seen.text;
    }
    // Only the 16 KB blocks the rows are read from count (the firmware's variables change
    // every frame): bit 13 of an address carries into the next block, as the CRTC reads it.
    const CoreScreen screen = core_screen();
    const uint32_t from = screen.start_address & 0xFFFF;
    const uint32_t span = uint32_t(screen.registers[6] & 0x7F) * screen.registers[1] * 2u;
    bool blocks[4] = {};
    for (uint32_t half = from >> 13; half <= (from + span) >> 13; ++half)
        blocks[(((half >> 1) & 3) + (half & 1)) & 3] = true;
    auto screen_same = [&] {
        for (uint32_t b = 0; b < 4; ++b)
            if (blocks[b] &&
                std::memcmp(seen.memory.data() + b * 16384, ram + b * 16384, 16384) != 0)
                return false;
        return true;
    };
    const bool same =
        !seen.memory.empty() && screen_same() &&
        std::memcmp(seen.memory.data() + RAM_BYTES, system_rom + FONT_OFFSET, FONT_BYTES) == 0 &&
        std::memcmp(seen.registers, screen.registers, sizeof seen.registers) == 0 &&
        seen.start_address == screen.start_address && seen.screen_mode == screen.mode;
    if (same) return seen.text;
    seen.memory.assign(ram, ram + RAM_BYTES);
    seen.memory.insert(seen.memory.end(), system_rom + FONT_OFFSET,
                       system_rom + FONT_OFFSET + FONT_BYTES);
    std::memcpy(seen.registers, screen.registers, sizeof seen.registers);
    seen.start_address = screen.start_address;
    seen.screen_mode = screen.mode;
    seen.text = screen_text();
    return seen.text;
}
