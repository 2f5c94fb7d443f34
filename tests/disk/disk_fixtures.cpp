// SPDX-License-Identifier: GPL-2.0-or-later
// Builders of DSK images for the disk tests.
#include "disk_fixtures.h"

#include <zlib.h>

#include <cstring>
#include <fstream>

namespace {

// A length of 0 or more wins, so 0 stores no data; a negative one falls back to the size code,
// e.g. n = 2 gives 128 << 2 = 512 bytes.
uint32_t sector_length(const SectorSpec &s) {
    return s.length >= 0 ? uint32_t(s.length) : 128u << s.n;
}

std::string track_info(int t, int s, const TrackSpec &layout) {
    std::string b(256, '\0');
    std::memcpy(b.data(), layout.bad_signature ? "Trick-Info\r\n" : "Track-Info\r\n", 12);
    b[0x10] = char(t);
    b[0x11] = char(s);
    b[0x14] = char(layout.size_code);
    // An override changes only this byte; the sector list below and the stored data still follow
    // the layout, so the two can disagree on purpose.
    b[0x15] = char(layout.count_override >= 0 ? layout.count_override : int(layout.sectors.size()));
    b[0x16] = 0x4E;
    b[0x17] = char(0xE5);
    // The block has room for 29 entries: 0x18 + 8 * 29 = 256. Further sectors still count in byte
    // 0x15 and still get their data.
    for (size_t k = 0; k < layout.sectors.size() && k < 29; ++k) {
        const SectorSpec &sec = layout.sectors[k];
        char *e = b.data() + 0x18 + 8 * k;
        e[0] = char(sec.c);
        e[1] = char(sec.h);
        e[2] = char(sec.r);
        e[3] = char(sec.n);
        e[4] = char(sec.st1);
        e[5] = char(sec.st2);
        // Low byte first: 512 is stored as 0x00, 0x02.
        e[6] = char(sector_length(sec) & 0xFF);
        e[7] = char(sector_length(sec) >> 8);
    }
    return b;
}

std::string sector_data(const TrackSpec &layout) {
    std::string d;
    for (const SectorSpec &sec : layout.sectors)
        d += std::string(sector_length(sec), char(sec.fill));
    return d;
}

} // namespace

// Only c, r and fill are set, so head stays 0 and n stays 2, which makes 9 * 512 = 4608 data bytes
// per track.
TrackSpec nine_sectors(uint8_t c, uint8_t first, uint8_t fill) {
    TrackSpec t;
    for (int k = 0; k < 9; ++k) {
        SectorSpec s;
        s.c = c;
        s.r = uint8_t(first + k);
        s.fill = fill;
        t.sectors.push_back(s);
    }
    return t;
}

std::string extended_image(int tracks, int sides, const std::vector<TrackSpec> &list,
                           uint8_t side_byte_extra) {
    std::string header(256, '\0');
    std::memcpy(header.data(), "EXTENDED CPC DSK File\r\nDisk-Info\r\n", 34);
    header[0x30] = char(tracks);
    header[0x31] = char(sides | side_byte_extra);
    std::string body;
    for (size_t i = 0; i < list.size(); ++i) {
        const TrackSpec &layout = list[i];
        // The list position alone gives track and side: with two sides, item 5 is track 2, side 1.
        // A side count of 0 divides as 1.
        int t = int(i) / (sides ? sides : 1), s = int(i) % (sides ? sides : 1);
        // A track left out keeps its table entry of 0 and adds no bytes, but still uses up its
        // list position.
        if (!layout.present) continue;
        std::string data = sector_data(layout);
        // Rounds block plus data up to whole 256-byte units: 256 + 4608 gives 19, and 256 + 100
        // gives 2.
        size_t units = (256 + data.size() + 255) / 256;
        // The table from 0x34 to the header's end holds 204 entries. An override changes the entry
        // but not the bytes written.
        if (i < 204) header[0x34 + i] = char(layout.entry >= 0 ? layout.entry : int(units));
        std::string whole = track_info(t, s, layout) + data;
        whole.resize(units * 256, '\0');
        body += whole;
    }
    return header + body;
}

std::string standard_image(int tracks, int sides, int track_size,
                           const std::vector<TrackSpec> &list) {
    std::string header(256, '\0');
    std::memcpy(header.data(), "MV - CPCEMU Disk-File\r\nDisk-Info\r\n", 34);
    header[0x30] = char(tracks);
    header[0x31] = char(sides);
    header[0x32] = char(track_size & 0xFF);
    header[0x33] = char(track_size >> 8);
    std::string body;
    for (size_t i = 0; i < list.size(); ++i) {
        int t = int(i) / (sides ? sides : 1), s = int(i) % (sides ? sides : 1);
        std::string whole = track_info(t, s, list[i]) + sector_data(list[i]);
        // Pads a short track with zeros and cuts a long one; the fields present and entry have no
        // effect here.
        whole.resize(size_t(track_size), '\0');
        body += whole;
    }
    return header + body;
}

std::string dir_entry(uint8_t user, const std::string &name8, const std::string &ext3,
                      uint8_t extent, uint8_t records) {
    std::string e(32, '\0');
    e[0] = char(user);
    // Pads with spaces and cuts to the fixed widths; bytes with the top bit set pass through
    // unchanged.
    std::string n = (name8 + "        ").substr(0, 8), x = (ext3 + "   ").substr(0, 3);
    std::memcpy(e.data() + 1, n.data(), 8);
    std::memcpy(e.data() + 9, x.data(), 3);
    e[12] = char(extent);
    e[15] = char(records);
    e[16] = 2;
    return e;
}

std::string amsdos_disk(const std::vector<std::string> &entries, bool system_format, int tracks,
                        bool extended, int sides) {
    uint8_t first = system_format ? 0x41 : 0xC1;
    int dir_track = system_format ? 2 : 0;
    std::string directory(2048, char(0xE5));
    // The 2048 bytes hold 64 entries of 32 bytes; later ones are dropped. Each string must be
    // exactly 32 bytes, or replace would shift what follows.
    for (size_t i = 0; i < entries.size() && i < 64; ++i)
        directory.replace(i * 32, 32, entries[i]);
    std::vector<TrackSpec> list;
    for (int t = 0; t < tracks; ++t)
        for (int s = 0; s < sides; ++s) {
            list.push_back(nine_sectors(uint8_t(t), first));
            for (SectorSpec &sector : list.back().sectors)
                sector.h = uint8_t(s);
        }
    std::string image = extended ? extended_image(tracks, sides, list)
                                 : standard_image(tracks, sides, 256 + 9 * 512, list);
    // Track side i starts at 256 + i * (256 + 4608); its sectors follow the block in order.
    // An image too short for the directory's track has no directory.
    size_t at = 256 + size_t(dir_track * sides) * (256 + 9 * 512) + 256;
    // On one side, the data format gives at = 512 and the system format 256 + 2 * 4864 + 256 =
    // 10240. A two-track system image has 9984 bytes, so it is left unchanged.
    if (at + directory.size() <= image.size()) image.replace(at, directory.size(), directory);
    return image;
}

void write_bytes(const std::string &path, const std::string &bytes) {
    // Binary mode keeps newline bytes as they are, and the temporary stream closes at the end of
    // the statement, so the file is complete on return.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string gzip_bytes(const std::string &bytes) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib write a gzip wrapper instead of its own.
    deflateInit2(&zs, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the stream's settings, so it is asked for after the init; the room lets
    // a single Z_FINISH call do all the work, and total_out then trims the rest.
    std::string out(deflateBound(&zs, bytes.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data()));
    zs.avail_in = uInt(bytes.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}
