// SPDX-License-Identifier: GPL-2.0-or-later
// Disk images built byte by byte for the disk tests: standard and extended DSK files with
// any sector layout, and AMSDOS data/system disks with a chosen directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SectorSpec {
    uint8_t c = 0, h = 0, r = 0xC1, n = 2;
    uint8_t st1 = 0, st2 = 0;
    int length = -1; // extended images: stored data length; -1 means 128 << n
    uint8_t fill = 0;
};

struct TrackSpec {
    bool present = true; // extended images: false writes a table entry of 0
    std::vector<SectorSpec> sectors;
    uint8_t size_code = 2;   // Track-Info byte 0x14
    int entry = -1;          // extended table entry override (units of 256 bytes)
    int count_override = -1; // Track-Info sector count override
    bool bad_signature = false;
};

// A track of 9 sectors R = first..first+8 on cylinder c, each filled with fill.
TrackSpec nine_sectors(uint8_t c, uint8_t first = 0xC1, uint8_t fill = 0xE5);

// Image bytes. Tracks are listed track by track, side 0 then side 1.
std::string extended_image(int tracks, int sides, const std::vector<TrackSpec> &list,
                           uint8_t side_byte_extra = 0);
// Standard image: every track side has track_size bytes (with its Track-Info block).
std::string standard_image(int tracks, int sides, int track_size,
                           const std::vector<TrackSpec> &list);

// 32-byte CP/M directory entry.
std::string dir_entry(uint8_t user, const std::string &name8, const std::string &ext3,
                      uint8_t extent = 0, uint8_t records = 0x80);

// An AMSDOS disk of `tracks` tracks: data format (sectors C1-C9, directory on track 0) or
// system format (41-49, directory on track 2), with the entries placed from the start of
// the directory and the rest unused (0xE5). With two sides, side 1 carries the same sector
// numbers with head 1, and the directory is on side 0.
std::string amsdos_disk(const std::vector<std::string> &entries, bool system_format = false,
                        int tracks = 40, bool extended = true, int sides = 1);

void write_bytes(const std::string &path, const std::string &bytes);
std::string gzip_bytes(const std::string &bytes);
