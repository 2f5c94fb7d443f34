// SPDX-License-Identifier: GPL-2.0-or-later
// Small files for the hostile-file tests and the fuzz seeds: a one-track disk image and PNG
// pictures of any size made of one-bit grey pixels.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <string>

// A one-track extended disk image with one 256-byte sector.
inline std::string tiny_disk() {
    std::string header(256, '\0');
    header.replace(0, 34, "EXTENDED CPC DSK File\r\nDisk-Info\r\n");
    header[0x30] = 1;
    header[0x31] = 1;
    header[0x34] = 2; // Track-Info block and 256 data bytes
    std::string info(256, '\0');
    info.replace(0, 12, "Track-Info\r\n");
    info[0x14] = 1;
    info[0x15] = 1;
    info[0x18 + 2] = char(0xC1);
    info[0x18 + 3] = 1;
    info[0x18 + 7] = 1; // data length 256
    return header + info + std::string(256, char(0xE5));
}

inline std::string png_chunk(const char *type, const std::string &data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(data.size() >> shift);
    const std::string body = type + data;
    out += body;
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        out += char(crc >> shift);
    return out;
}

// A black grey-scale PNG of one bit per pixel: 4096x4096 pixels in a few KB of file, 48 MB
// once expanded to RGB.
inline std::string png_bomb(uint32_t side) {
    std::string ihdr;
    for (uint32_t v : {side, side})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += char(v >> shift);
    ihdr += std::string("\x01\x00\x00\x00\x00", 5); // depth 1, grey, no interlace
    std::string raw(size_t(side) * (side / 8 + 1), '\0');
    uLongf packed_size = compressBound(uLong(raw.size()));
    std::string packed(packed_size, '\0');
    compress2(reinterpret_cast<Bytef *>(packed.data()), &packed_size,
              reinterpret_cast<const Bytef *>(raw.data()), uLong(raw.size()), 9);
    packed.resize(packed_size);
    return std::string("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", ihdr) +
           png_chunk("IDAT", packed) + png_chunk("IEND", "");
}
