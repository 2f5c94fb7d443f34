// SPDX-License-Identifier: GPL-2.0-or-later
// Snapshots of the whole machine in the SNA format (version 3 written, 1 to 3 read, plain or
// gzip-compressed as .snz), with the Plus's ASIC in a "CPC+" chunk after the memory.
//
// The "CPC+" chunk (written for a Plus; read from a snapshot whose model byte names one) holds
// SNAPSHOT_PLUS_CHUNK_BYTES in the layout other tools use, offsets from the chunk's data:
//   &000-&7FF  the sprites' pixels: 16 sprites of 16 lines of 16 pens, two pens a byte (the
//              left one in bits 7-4), sprite 0's first line first;
//   &800-&87F  the sprites' positions and magnifications as at &6000-&607F (x and y low byte
//              first, the magnification, 3 bytes unused: 8 bytes a sprite);
//   &880-&8BF  the palette as at &6400-&643F (32 entries of two bytes, the border's at &8A0);
//   &8C0-&8C5  the raster interrupt's line, the split's line, the split's address (&6802 then
//              &6803), the soft scroll, the interrupt vector (&6800-&6805);
//   &8C6-&8C7  unused;
//   &8C8-&8CF  the analogue inputs (&6808-&680F);
//   &8D0-&8DB  the three DMA channels: the address of the next instruction (low byte first),
//              the prescaler, a byte unused;
//   &8DC-&8DE  unused;
//   &8DF       the DMA control and status register (&6C0F: channels on, their interrupts);
//   &8E0-&8F4  the DMA channels' state, 7 bytes each: REPEAT's repetitions left (2), the
//              address LOOP goes back to (2), the PAUSE's counts left (2), the lines left of
//              the prescaler's current count (1);
//   &8F5       the second ROM mapping register (RMR2, &A0-&BF; 0 at reset);
//   &8F6       1 while the ASIC is unlocked, else 0;
//   &8F7       unused.
// This program adds SNAPSHOT_PLUS_OWN_BYTES after them, which a shorter chunk goes without:
//   +0-1  the scan lines since the CRTC's frame start (else worked out from the CRTC's
//         counters); +2 1 while the raster interrupt is pending; +3 the bytes of the unlock
//         sequence matched; +4-7 bit e set where palette entry e (0-16) was written through
//         the register page, not the ink port (else: where it differs from the ink's colour);
//         +8-13 the three DMA address registers as the program wrote them (else the address of
//         the next instruction); +14-15 unused.
// The register page's other bytes are not kept. A chunk shorter than the layout, or in a
// snapshot of a CPC, is passed over: the snapshot then loads as one without it (a Plus's
// program on the nearest CPC, with a message).
#pragma once
#include <cstddef>
#include <cstdint>

#include "machine/config.h"
#include "media/safe_file.h"

constexpr int SNAPSHOT_HEADER_SIZE = 256;
constexpr size_t SNAPSHOT_PLUS_CHUNK_BYTES = 0x8F8;
constexpr size_t SNAPSHOT_PLUS_OWN_BYTES = 16;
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
// Restores every chip from the header, after the RAM dump is in place, and the ASIC from the
// "CPC+" chunk's data when it is given (plus_size bytes) for a snapshot of a Plus. Result code.
int snapshot_restore(const uint8_t header[SNAPSHOT_HEADER_SIZE], const uint8_t *plus = nullptr,
                     size_t plus_size = 0);
// The "CPC+" chunk's data for the ASIC as it stands: SNAPSHOT_PLUS_CHUNK_BYTES +
// SNAPSHOT_PLUS_OWN_BYTES bytes.
void snapshot_build_plus_chunk(uint8_t *out);
