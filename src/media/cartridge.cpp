// SPDX-License-Identifier: GPL-2.0-or-later
// The .cpr reader: the RIFF header, then chunk after chunk, each bounded by the file.
#include "media/cartridge.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "machine/config.h"
#include "machine/machine.h"
#include "media/safe_file.h"
#include "media/zip.h"

namespace {

// Built byte by byte with the low byte first, so the result doesn't depend on the host's byte
// order or on the alignment of p.
uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int refuse(std::string *why, const std::string &reason) {
    *why = reason;
    return RESULT_BAD_CARTRIDGE;
}

// The page of a chunk "cbNN" (NN two decimal digits, 00-31), or -1 for another chunk.
int chunk_page(const uint8_t *id) {
    // The digits are tested left to right, so the result runs from 0 to 99; cb32 to cb99 also
    // count as pages here and are left to the caller to refuse.
    if (id[0] != 'c' || id[1] != 'b' || id[2] < '0' || id[2] > '9' || id[3] < '0' || id[3] > '9')
        return -1;
    return (id[2] - '0') * 10 + (id[3] - '0');
}

} // namespace

int cartridge_read(const uint8_t *data, size_t size, std::string *why) {
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "AMS!", 4) != 0)
        return refuse(why, "it is not a cartridge (no RIFF AMS! header)");
    if (size > CARTRIDGE_LARGEST_FILE)
        return refuse(why,
                      "it is longer than " + std::to_string(CARTRIDGE_LARGEST_FILE) + " bytes");
    // The RIFF size counts from the form on; a file cut short of it still gives the chunks it
    // holds whole, one longer holds nothing more.
    size_t end = size;
    const uint32_t riff_size = le32(data + 4);
    // With one full page the RIFF size is 4 + 8 + 16384 = 16396, so end is 16404. A size below 4
    // could not even cover the form and is ignored, leaving the file's own length as the bound.
    if (riff_size >= 4 && size_t(riff_size) + 8 < end) end = size_t(riff_size) + 8;

    // Pages are gathered here and not in cartridge_rom, so a refusal at a later chunk leaves the
    // inserted cartridge untouched.
    std::vector<uint8_t> pages(size_t(CARTRIDGE_MAX_PAGES) * CARTRIDGE_PAGE_BYTES, 0xFF);
    uint32_t given = 0;
    int highest = -1;
    size_t at = 12;
    // Fewer than 8 bytes left over cannot hold a chunk header and are ignored. An odd last chunk
    // without its pad byte puts at one past end, which simply ends the loop.
    for (int chunks = 0; at + 8 <= end; ++chunks) {
        if (chunks == CARTRIDGE_MAX_CHUNKS)
            return refuse(why,
                          "it has more than " + std::to_string(CARTRIDGE_MAX_CHUNKS) + " chunks");
        const uint8_t *id = data + at;
        const uint32_t length = le32(data + at + 4);
        at += 8;
        // The loop condition keeps at no greater than end here, so the subtraction cannot wrap,
        // whereas adding a huge length to at might.
        if (length > end - at)
            return refuse(why, "its chunk " + std::string(reinterpret_cast<const char *>(id), 4) +
                                   " runs past the end of the file");
        const int page = chunk_page(id);
        if (page >= CARTRIDGE_MAX_PAGES)
            return refuse(why, "it names page " + std::to_string(page) +
                                   ", beyond the 32 pages of a cartridge");
        if (page >= 0) {
            if (length > CARTRIDGE_PAGE_BYTES)
                return refuse(why, "its page " + std::to_string(page) + " is longer than 16 KB");
            // A second chunk for the same page is copied over the first.
            std::memcpy(pages.data() + size_t(page) * CARTRIDGE_PAGE_BYTES, data + at, length);
            given |= 1u << page;
            if (page > highest) highest = page;
        }
        // RIFF chunks are padded to an even length.
        at += length + (length & 1);
    }
    if (!(given & 1)) return refuse(why, "it has no page 0 (cb00) to start from");
    if (!cartridge_make_room()) return RESULT_NO_MEMORY;
    std::memcpy(cartridge_rom, pages.data(), pages.size());
    // Counts up to the highest page, gaps included: cb00 and cb05 alone give 6, with pages 1 to 4
    // all 0xFF.
    cartridge_page_count = highest + 1;
    cartridge_inserted = true;
    why->clear();
    return RESULT_OK;
}

int cartridge_load(const char *path, std::string *why) {
    FILE *file = open_regular(path, "rb");
    if (!file) {
        *why = std::string("cannot open ") + path;
        return RESULT_CANT_OPEN;
    }
    // The extra byte makes an oversized file show: it reads as one byte over the limit and
    // cartridge_read refuses it, instead of parsing a silently truncated copy.
    std::vector<uint8_t> bytes(CARTRIDGE_LARGEST_FILE + 1);
    const size_t length = std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return cartridge_read(bytes.data(), length, why);
}

int cartridge_load_zip(const char *archive, std::string *why) {
    const char *entry = zip_find_first(archive, "cpr");
    if (!entry) {
        *why = std::string("no cartridge (.cpr) in ") + archive;
        return RESULT_CANT_OPEN;
    }
    // The finder's buffer is reused by the next call: the name is copied first.
    const std::string name = entry;
    size_t length = 0;
    uint8_t *data = zip_read_entry(archive, name.c_str(), &length, CARTRIDGE_LARGEST_FILE);
    if (!data) {
        *why = zip_entry_too_large() ? name + " unpacks to more than " +
                                           std::to_string(CARTRIDGE_LARGEST_FILE) + " bytes"
                                     : "cannot read " + name + " in " + archive;
        return RESULT_CANT_OPEN;
    }
    const int result = cartridge_read(data, length, why);
    // cartridge_read keeps no pointer into the data, so the buffer is freed whatever the result.
    std::free(data);
    return result;
}
