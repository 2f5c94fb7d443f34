// SPDX-License-Identifier: GPL-2.0-or-later
// A file read as it is or through a gzip stream (.dsz disks, .snz snapshots): the one reader
// of both kinds for the disk and the snapshot loaders.
#pragma once
#include <cstddef>
#include <cstdio>
#include <zlib.h>

struct PackedFile {
    FILE *plain = nullptr;
    gzFile packed = nullptr;

    // Opens a regular file (a named pipe or a directory is refused before anything waits on
    // it), through gzip when compressed; false when it cannot be opened.
    bool open(const char *path, bool compressed);
    // The number of bytes that arrived: n unless the file ended or failed first.
    size_t read(void *into, size_t n);
    void close();
};
