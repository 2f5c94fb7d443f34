// Finding and extracting the first disk image or snapshot of a zip archive with minizip.
#include "media/zip.h"

#include <unzip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

constexpr int NAME_SIZE = 256;
constexpr int PIECE_SIZE = 8192;

char found_name[NAME_SIZE];

unzFile open_archive(const char *archive) {
    unzFile zip = unzOpen(archive);
    if (zip) return zip;
    char with_suffix[2 * NAME_SIZE];
    std::snprintf(with_suffix, sizeof with_suffix, "%s.zip", archive);
    return unzOpen(with_suffix);
}

// Case-insensitive search of `piece` (length n) inside `text`.
bool contains_piece(const char *text, const char *piece, size_t n) {
    if (n == 0) return false;
    for (const char *p = text; *p; ++p)
        if (strncasecmp(p, piece, n) == 0) return true;
    return false;
}

bool matches(const char *name, const char *extensions) {
    const char *piece = extensions;
    for (;;) {
        const char *dot = std::strchr(piece, '.');
        size_t n = dot ? size_t(dot - piece) : std::strlen(piece);
        if (contains_piece(name, piece, n)) return true;
        if (!dot) return false;
        piece = dot + 1;
    }
}

} // namespace

const char *zip_find_first(const char *archive, const char *extensions) {
    unzFile zip = open_archive(archive);
    if (!zip) return nullptr;
    const char *result = nullptr;
    unz_global_info global;
    if (unzGetGlobalInfo(zip, &global) == UNZ_OK && unzGoToFirstFile(zip) == UNZ_OK) {
        for (uLong i = 0; i < global.number_entry; ++i) {
            char name[NAME_SIZE];
            unz_file_info info;
            if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK)
                break;
            name[NAME_SIZE - 1] = 0;
            if (matches(name, extensions)) {
                std::memcpy(found_name, name, sizeof found_name);
                result = found_name;
                break;
            }
            if (i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK) break;
        }
    }
    unzClose(zip);
    return result;
}

uint8_t *zip_read_entry(const char *archive, const char *name, size_t *length) {
    *length = 0;
    unzFile zip = open_archive(archive);
    if (!zip) return nullptr;
    uint8_t *data = nullptr;
    char entry[NAME_SIZE];
    unz_file_info info;
    if (unzLocateFile(zip, name, 1) == UNZ_OK &&
        unzGetCurrentFileInfo(zip, &info, entry, sizeof entry, nullptr, 0, nullptr, 0) == UNZ_OK) {
        entry[NAME_SIZE - 1] = 0;
        const char *base = entry;
        for (const char *p = entry; *p; ++p)
            if (*p == '/' || *p == '\\') base = p + 1;
        if (*base && unzOpenCurrentFile(zip) == UNZ_OK) {
            uint8_t *piece = static_cast<uint8_t *>(std::malloc(PIECE_SIZE));
            // At least one byte, so that an empty entry still yields a buffer.
            data = static_cast<uint8_t *>(std::malloc(1));
            size_t total = 0;
            while (piece && data) {
                int got = unzReadCurrentFile(zip, piece, PIECE_SIZE);
                if (got <= 0) break;
                uint8_t *grown = static_cast<uint8_t *>(std::realloc(data, total + got));
                if (!grown) {
                    std::free(data);
                    data = nullptr;
                    break;
                }
                data = grown;
                std::memcpy(data + total, piece, size_t(got));
                total += size_t(got);
            }
            if (!piece) {
                std::free(data);
                data = nullptr;
            }
            std::free(piece);
            unzCloseCurrentFile(zip);
            if (data) *length = total;
        }
    }
    unzClose(zip);
    return data;
}
