// SPDX-License-Identifier: GPL-2.0-or-later
// Snapshots as other CPC tools write them: the header with a dump size of 0, then the memory
// in "MEM0" to "MEM8" chunks of 64 KB each, stored or run-length compressed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The run-length form of the chunks: 0xE5 n v for n copies of v (runs of 3 or more, and any
// 0xE5), every other byte as it stands.
inline std::string run_length(const std::string &bank) {
    std::string out;
    for (size_t i = 0; i < bank.size();) {
        size_t n = 1;
        while (i + n < bank.size() && bank[i + n] == bank[i] && n < 255)
            ++n;
        if (n >= 3 || uint8_t(bank[i]) == 0xE5) {
            out += char(0xE5);
            out += char(n);
            out += bank[i];
        } else {
            out.append(n, bank[i]);
        }
        i += n;
    }
    return out;
}

inline std::string chunk(const std::string &id, const std::string &data) {
    std::string out = id;
    for (int shift = 0; shift < 32; shift += 8)
        out += char(data.size() >> shift);
    return out + data;
}

struct Bank {
    int number;
    std::string bytes; // 64 KB
    bool packed;
};

// A version 3 header (taken from `header`) with the dump size cleared, then the chunks.
inline std::string chunked_snapshot(std::string header, const std::vector<Bank> &banks,
                                    const std::string &before = "", const std::string &after = "") {
    header.resize(256);
    header[0x10] = 3;
    header[0x6B] = header[0x6C] = 0;
    std::string out = header + before;
    for (const Bank &b : banks)
        out += chunk("MEM" + std::to_string(b.number), b.packed ? run_length(b.bytes) : b.bytes);
    return out + after;
}
