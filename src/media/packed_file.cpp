// SPDX-License-Identifier: GPL-2.0-or-later
// The reader of plain and gzip-compressed files.
#include "media/packed_file.h"

#include <unistd.h>

#include <cstdint>

#include "media/safe_file.h"

// Opens a file into one of two handles, stdio or zlib, and whichever is set routes read and close;
// after close both are null, so read returns 0.
bool PackedFile::open(const char *path, bool compressed) {
    int fd = open_regular_fd(path);
    if (fd < 0) return false;
    if (compressed)
        packed = gzdopen(fd, "rb");
    else
        plain = fdopen(fd, "rb");
    // Neither library took the descriptor, so it is still ours; the :: avoids the member close.
    if (!plain && !packed) ::close(fd);
    return plain || packed;
}

size_t PackedFile::read(void *into, size_t n) {
    if (plain) return std::fread(into, 1, n, plain);
    if (!packed) return 0;
    size_t got = 0;
    auto *p = static_cast<uint8_t *>(into);
    // A request of 0x60000000 bytes takes pieces of 0x40000000 and 0x20000000.
    while (got < n) {
        // gzread counts in an int.
        const unsigned piece = n - got > 0x40000000 ? 0x40000000u : unsigned(n - got);
        const int r = gzread(packed, p + got, piece);
        // Zero is the end, negative an error; bytes already read still count.
        if (r <= 0) break;
        got += size_t(r);
    }
    return got;
}

void PackedFile::close() {
    if (plain) std::fclose(plain);
    if (packed) gzclose(packed);
    plain = nullptr;
    packed = nullptr;
}
