// SPDX-License-Identifier: GPL-2.0-or-later
// Files as a CPC saves them, for the automatic start's tests: AMSDOS headers before the bytes,
// Locomotive BASIC programs in tokens, and directory art.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "disk_fixtures.h"

// A file as AMSDOS saves it: the 128-byte header (type, load and entry address, length, the
// checksum of its first 67 bytes) before the bytes.
inline std::string amsdos_file(const std::string &name8, const std::string &ext3, uint8_t type,
                               uint16_t load, uint16_t entry, const std::string &body) {
    std::string h(128, '\0');
    std::string n = (name8 + "        ").substr(0, 8), x = (ext3 + "   ").substr(0, 3);
    std::memcpy(h.data() + 1, n.data(), 8);
    std::memcpy(h.data() + 9, x.data(), 3);
    h[18] = char(type);
    const size_t length = body.size();
    h[19] = h[24] = h[64] = char(length & 0xFF);
    h[20] = h[25] = h[65] = char(length >> 8);
    h[21] = char(load & 0xFF);
    h[22] = char(load >> 8);
    h[26] = char(entry & 0xFF);
    h[27] = char(entry >> 8);
    unsigned sum = 0;
    for (int i = 0; i < 67; ++i)
        sum += uint8_t(h[i]);
    h[67] = char(sum & 0xFF);
    h[68] = char(sum >> 8);
    return h + body;
}

// Tokens of Locomotive BASIC used below.
inline const std::string RUN = "\xCA", LOAD = "\xA8", SAVE = "\xCB", PRINT = "\xBF",
                         OPENOUT = "\xB7", CALL = "\x83";
inline const std::string HEX_4000 = std::string("\x1C\x00\x40", 3);

// A tokenised program: its lines (line length, number, tokens, a 0) and the 0 that ends it.
inline std::string basic(const std::vector<std::string> &lines) {
    std::string program;
    int number = 10;
    for (const std::string &tokens : lines) {
        const size_t length = tokens.size() + 5;
        program += char(length & 0xFF);
        program += char(length >> 8);
        program += char(number & 0xFF);
        program += char(number >> 8);
        program += tokens;
        program += '\0';
        number += 10;
    }
    return program + std::string(2, '\0');
}

inline std::string basic_file(const std::string &name, const std::vector<std::string> &lines) {
    return amsdos_file(name, "BAS", 0, 0x170, 0, basic(lines));
}

inline std::string binary_file(const std::string &name8, const std::string &ext3, uint16_t entry) {
    return amsdos_file(name8, ext3, 2, 0x4000, entry, std::string(256, '\xC9'));
}

// Names whose control codes draw when CAT prints them. The first three spell RUN"-bloc.us
// on row 5: the first places RUN"- and, its full stop stepped back over, "bl"; the second
// "oc", the full stop CAT prints, "us" and clears the rest of the row (the size CAT prints
// after it too, through the third, which then goes elsewhere). Twenty more draw stars.
inline std::vector<std::string> art_entries(bool spelled) {
    std::vector<std::string> v;
    if (spelled) {
        v.push_back(dir_entry(0, "\x1F\x05\x05RUN\"-",
                              "\x08"
                              "bl",
                              0, 0));
        v.push_back(dir_entry(0, "\x1F\x0C\x05oc\x03\x03\x03", "us\x12", 0, 0));
        v.push_back(dir_entry(0, "\x1F\x11\x05\x12\x1F\x01\x14\x03", "\x03\x03\x03", 0, 0));
    }
    for (int k = 0; k < 20; ++k)
        v.push_back(dir_entry(0, std::string("\x1F") + char(2 + k) + "\x0C*\x03\x03\x03\x03",
                              "\x03\x03\x03", 0, 0));
    return v;
}
