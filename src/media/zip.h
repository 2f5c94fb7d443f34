// SPDX-License-Identifier: GPL-2.0-or-later
// Reading disk images and snapshots out of zip archives.
#pragma once
#include <cstddef>
#include <cstdint>

// The name of the entry of the archive to take for the "."-separated pieces of `extensions`
// ("dsk", "sna"): the first entry whose extension is one of them (".dsk"), else the first
// whose name contains one of them anywhere, both without regard to case; nullptr when none
// does. The name lives in a 256-byte buffer that the next call overwrites. When `archive`
// cannot be opened, the same path with ".zip" appended is tried once. Only regular files
// are opened as archives.
const char *zip_find_first(const char *archive, const char *extensions);

// The uncompressed bytes of the named entry in a newly allocated buffer (release it with
// free()), with their number in `length`; nullptr when the archive, the entry or its data
// cannot be read, the entry is a directory, or it holds more than max_length bytes (by its
// declared size or by what inflating it gives: a small archive cannot make the reader hold
// more). A read error part way keeps the bytes read so far. The entry name is only looked up
// in the archive, never used as a path.
uint8_t *zip_read_entry(const char *archive, const char *name, size_t *length, size_t max_length);

// The uncompressed size the archive declares for the named entry, or -1 when it cannot be
// read.
long long zip_entry_size(const char *archive, const char *name);

// The same entry streamed into a new file at `destination` (whatever stood there is
// replaced), without holding it in memory. false, and no file left, on the failures above
// or when the file cannot be written.
bool zip_extract_entry(const char *archive, const char *name, const char *destination,
                       size_t max_length);

// Whether the last zip_read_entry or zip_extract_entry failed because the entry holds more
// than its max_length (declared so, or found so while inflating): for saying why it was not
// read.
bool zip_entry_too_large();
