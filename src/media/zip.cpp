// SPDX-License-Identifier: GPL-2.0-or-later
// Finding and extracting the disk image or snapshot of a zip archive with minizip, bounded by
// the largest file of its kind so that an archive's tiny compressed entry cannot unpack into
// gigabytes.
#include "media/zip.h"

#include "machine/machine_config.h"
#include "media/safe_file.h"

#include <unzip.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr int NAME_SIZE = 256;
constexpr int PIECE_SIZE = 8192;

char found_name[NAME_SIZE];

// minizip opens with fopen, which waits for ever on a named pipe: only regular files go to it.
unzFile open_one(const char *path) {
    if (!is_regular_file(path)) {
        if (file_exists(path))
            std::fprintf(stderr, "ERROR: %s is not a regular file - it was not read.\n", path);
        return nullptr;
    }
    return unzOpen(path);
}

unzFile open_archive(const char *archive) {
    unzFile zip = open_one(archive);
    if (zip) return zip;
    char with_suffix[PATH_SIZE + 8];
    if (!path_format(with_suffix, sizeof with_suffix, "%s.zip", archive)) return nullptr;
    return open_one(with_suffix);
}

// Case-insensitive search of `piece` (length n) inside `text`.
bool contains_piece(const char *text, const char *piece, size_t n) {
    if (n == 0) return false;
    for (const char *p = text; *p; ++p)
        if (strncasecmp(p, piece, n) == 0) return true;
    return false;
}

// Whether the name's extension (from its last dot) is "." and the piece (length n).
bool extension_is(const char *name, const char *piece, size_t n) {
    const char *dot = std::strrchr(name, '.');
    return n > 0 && dot && std::strlen(dot + 1) == n && strncasecmp(dot + 1, piece, n) == 0;
}

bool matches(const char *name, const char *extensions, bool by_extension) {
    const char *piece = extensions;
    for (;;) {
        const char *dot = std::strchr(piece, '.');
        size_t n = dot ? size_t(dot - piece) : std::strlen(piece);
        if (by_extension ? extension_is(name, piece, n) : contains_piece(name, piece, n))
            return true;
        if (!dot) return false;
        piece = dot + 1;
    }
}

// The last read's or extraction's failure was an entry past its bound.
bool too_large = false;

// Positions the archive on the named entry and opens its data; false when it is missing,
// a directory, declared larger than max_length or unreadable.
bool open_entry(unzFile zip, const char *name, size_t max_length) {
    char entry[NAME_SIZE];
    unz_file_info info;
    if (unzLocateFile(zip, name, 1) != UNZ_OK ||
        unzGetCurrentFileInfo(zip, &info, entry, sizeof entry, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    entry[NAME_SIZE - 1] = 0;
    const char *base = entry;
    for (const char *p = entry; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    if (!*base) return false;
    if (info.uncompressed_size > max_length) {
        too_large = true;
        return false;
    }
    return unzOpenCurrentFile(zip) == UNZ_OK;
}

// Reads the open entry piece by piece into sink (a callable taking bytes and a count, false
// to stop), never past max_length: false when the entry turns out to hold more, or the sink
// fails.
template <typename Sink> bool read_entry(unzFile zip, size_t max_length, Sink sink) {
    uint8_t *piece = static_cast<uint8_t *>(std::malloc(PIECE_SIZE));
    if (!piece) return false;
    size_t total = 0;
    bool ok = true;
    for (;;) {
        // One byte more than is left tells an entry that reaches past the bound.
        size_t want = PIECE_SIZE;
        if (max_length - total < want) want = max_length - total + 1;
        int got = unzReadCurrentFile(zip, piece, unsigned(want));
        if (got <= 0) break;
        total += size_t(got);
        if (total > max_length) too_large = true;
        if (total > max_length || !sink(piece, size_t(got))) {
            ok = false;
            break;
        }
    }
    std::free(piece);
    unzCloseCurrentFile(zip);
    return ok;
}

} // namespace

const char *zip_find_first(const char *archive, const char *extensions) {
    unzFile zip = open_archive(archive);
    if (!zip) return nullptr;
    bool by_extension = false, by_content = false;
    char first_containing[NAME_SIZE] = {};
    unz_global_info global;
    if (unzGetGlobalInfo(zip, &global) == UNZ_OK && unzGoToFirstFile(zip) == UNZ_OK) {
        for (uLong i = 0; i < global.number_entry; ++i) {
            char name[NAME_SIZE];
            unz_file_info info;
            if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) !=
                UNZ_OK)
                break;
            name[NAME_SIZE - 1] = 0;
            if (matches(name, extensions, true)) {
                std::memcpy(found_name, name, sizeof found_name);
                by_extension = true;
                break;
            }
            if (!by_content && matches(name, extensions, false)) {
                std::memcpy(first_containing, name, sizeof first_containing);
                by_content = true;
            }
            if (i + 1 < global.number_entry && unzGoToNextFile(zip) != UNZ_OK) break;
        }
    }
    unzClose(zip);
    if (by_extension) return found_name;
    if (!by_content) return nullptr;
    std::memcpy(found_name, first_containing, sizeof found_name);
    return found_name;
}

uint8_t *zip_read_entry(const char *archive, const char *name, size_t *length, size_t max_length) {
    *length = 0;
    too_large = false;
    unzFile zip = open_archive(archive);
    if (!zip) return nullptr;
    uint8_t *data = nullptr;
    unz_file_info info;
    if (open_entry(zip, name, max_length) &&
        unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK) {
        // The declared size at once (at least one byte, so that an empty entry still yields a
        // buffer); an entry that inflates to more grows it.
        size_t room = info.uncompressed_size ? size_t(info.uncompressed_size) : 1;
        data = static_cast<uint8_t *>(std::malloc(room));
        size_t total = 0;
        bool ok = data && read_entry(zip, max_length, [&](const uint8_t *bytes, size_t n) {
                      if (total + n > room) {
                          room = total + n;
                          uint8_t *grown = static_cast<uint8_t *>(std::realloc(data, room));
                          if (!grown) return false;
                          data = grown;
                      }
                      std::memcpy(data + total, bytes, n);
                      total += n;
                      return true;
                  });
        if (ok) {
            *length = total;
        } else {
            std::free(data);
            data = nullptr;
        }
    }
    unzClose(zip);
    return data;
}

long long zip_entry_size(const char *archive, const char *name) {
    unzFile zip = open_archive(archive);
    if (!zip) return -1;
    unz_file_info info;
    long long size = -1;
    if (unzLocateFile(zip, name, 1) == UNZ_OK &&
        unzGetCurrentFileInfo(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK)
        size = static_cast<long long>(info.uncompressed_size);
    unzClose(zip);
    return size;
}

bool zip_extract_entry(const char *archive, const char *name, const char *destination,
                       size_t max_length) {
    too_large = false;
    unzFile zip = open_archive(archive);
    if (!zip) return false;
    bool ok = false;
    if (open_entry(zip, name, max_length)) {
        // A new file of our own, never one that a link or pipe at the name leads to.
        unlink(destination);
        int fd = open(destination, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        FILE *out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
        if (!out && fd >= 0) close(fd);
        if (out) {
            ok = read_entry(zip, max_length, [&](const uint8_t *bytes, size_t n) {
                return std::fwrite(bytes, 1, n, out) == n;
            });
            if (std::fclose(out) != 0) ok = false;
            if (!ok) unlink(destination);
        } else {
            unzCloseCurrentFile(zip);
        }
    }
    unzClose(zip);
    return ok;
}

bool zip_entry_too_large() {
    return too_large;
}
