// Reading disk images and snapshots out of zip archives.
#pragma once
#include <cstddef>
#include <cstdint>

// The name of the first entry of the archive whose name contains one of the "."-separated
// pieces of `extensions` (without regard to case), or nullptr. The name lives in a
// 256-byte buffer that the next call overwrites. When `archive` cannot be opened, the same
// path with ".zip" appended is tried once.
const char *zip_find_first(const char *archive, const char *extensions);

// The uncompressed bytes of the named entry in a newly allocated buffer (release it with
// free()), with their number in `length`; nullptr when the archive, the entry or its data
// cannot be read, or the entry is a directory. A read error part way keeps the bytes read
// so far. The entry name is only looked up in the archive, never used as a path.
uint8_t *zip_read_entry(const char *archive, const char *name, size_t *length);
