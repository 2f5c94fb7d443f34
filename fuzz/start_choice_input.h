// SPDX-License-Identifier: GPL-2.0-or-later
// The input of fuzz_start_choice and the disk it stands for, shared with the test that writes
// its seeds: a byte of flags (bit 0: the system format, whose directory lies on track 2 below
// a boot sector), the game's name in 16 bytes, the directory's 64 entries (2048 bytes) and the
// data area after them. What the input lacks is unused (0xE5); what the disk has no room for is
// left out. The disk is an extended image of 8 tracks of nine 512-byte sectors.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace start_choice_input {

constexpr size_t FLAGS = 0, GAME = 1, GAME_SIZE = 16, AREA = GAME + GAME_SIZE;
constexpr size_t DIRECTORY_SIZE = 2048;
constexpr int TRACKS = 8, SECTORS = 9, SECTOR_SIZE = 512;
constexpr int TRACK_BLOCK = 256 + SECTORS * SECTOR_SIZE;

inline bool system_format(const uint8_t *data, size_t size) {
    return size > FLAGS && (data[FLAGS] & 1);
}

// The game's name: the bytes up to the first 0, at most GAME_SIZE of them.
inline std::string game(const uint8_t *data, size_t size) {
    std::string name;
    for (size_t i = GAME; i < AREA && i < size && data[i]; ++i)
        name += char(data[i]);
    return name;
}

// The image's bytes.
inline std::vector<uint8_t> image(const uint8_t *data, size_t size) {
    const bool system = system_format(data, size);
    const uint8_t first = system ? 0x41 : 0xC1;
    const int reserved = system ? 2 : 0;
    std::vector<uint8_t> out(256 + size_t(TRACKS) * TRACK_BLOCK, 0xE5);
    uint8_t *header = out.data();
    std::memset(header, 0, 256);
    std::memcpy(header, "EXTENDED CPC DSK File\r\nDisk-Info\r\n", 34);
    header[0x30] = TRACKS;
    header[0x31] = 1;
    for (int t = 0; t < TRACKS; ++t)
        header[0x34 + t] = TRACK_BLOCK / 256;
    const uint8_t *area = size > AREA ? data + AREA : nullptr;
    size_t area_left = size > AREA ? size - AREA : 0;
    for (int t = 0; t < TRACKS; ++t) {
        uint8_t *info = out.data() + 256 + size_t(t) * TRACK_BLOCK;
        std::memset(info, 0, 256);
        std::memcpy(info, "Track-Info\r\n", 12);
        info[0x10] = uint8_t(t);
        info[0x14] = 2;
        info[0x15] = SECTORS;
        info[0x16] = 0x4E;
        info[0x17] = 0xE5;
        for (int k = 0; k < SECTORS; ++k) {
            uint8_t *sector = info + 0x18 + 8 * k;
            sector[0] = uint8_t(t);
            sector[2] = uint8_t(first + k);
            sector[3] = 2;
            sector[6] = SECTOR_SIZE & 0xFF;
            sector[7] = SECTOR_SIZE >> 8;
        }
        if (t < reserved || !area) continue;
        const size_t part = std::min<size_t>(area_left, SECTORS * SECTOR_SIZE);
        std::memcpy(info + 256, area, part);
        area += part;
        area_left -= part;
    }
    return out;
}

} // namespace start_choice_input
