// SPDX-License-Identifier: GPL-2.0-or-later
// Snapshots of the whole machine in the SNA format (version 3 written, 1 to 3 read, plain or
// gzip-compressed as .snz).
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/config.h"
#include "media/safe_file.h"

constexpr int SNAPSHOT_HEADER_SIZE = 256;
// The longest snapshot file read: the header, the largest memory (576 KB), and room for the
// chunk headers and the small chunks of other kinds that other tools put after it.
constexpr size_t SNAPSHOT_LARGEST_FILE = SNAPSHOT_HEADER_SIZE + 640 * 1024;

// Fills a 256-byte header from the machine as it stands.
void snapshot_build_header(uint8_t header[SNAPSHOT_HEADER_SIZE]);
// Writes the machine to a snapshot file: gzip when the extension is .snz, else plain. The
// file is replaced only once it is complete (commit: how, media/safe_file.h). 0, or 20 when it
// cannot be written.
int snapshot_write_file(const char *path, const SafeCommit &commit = SafeCommit{});
// Reads a snapshot file into the machine (gzip for .snz, any case). The memory is the dump
// after the header, or, in a version 3 file whose dump size reads 0, the 64 KB banks of its
// "MEM0" to "MEM8" chunks (stored or run-length compressed). Result code.
int snapshot_load(const char *path);
// The same from a snapshot held in memory (header and dump, as found inside a zip archive).
int snapshot_load_memory(const uint8_t *data, size_t size);
// Restores every chip from the header, after the RAM dump is in place. Result code.
int snapshot_restore(const uint8_t header[SNAPSHOT_HEADER_SIZE]);
