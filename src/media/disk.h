// SPDX-License-Identifier: GPL-2.0-or-later
// The two floppy drives and the disk images they hold in memory (records of sizes and
// offsets, the bytes in buffers beside them), the program's one reader of standard and
// extended DSK image files (plain, or gzip when named .dsz), and the writer of a drive as an
// extended image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "media/safe_file.h"

constexpr int DISK_MAX_TRACKS = 102;
constexpr int DISK_MAX_SIDES = 2;
constexpr int DISK_MAX_SECTORS = 29;
// The largest track a FORMAT may build, in bytes.
constexpr int FDC_MAX_TRACK_BYTES = 5990;
// The longest image file the reader takes in: the header and every track side at the
// largest size a standard header can give (65535 bytes with its Track-Info block); an
// extended image's sides are at most 255 x 256 bytes. Bytes past that are never read.
constexpr unsigned long DISK_LARGEST_FILE = 256ul + DISK_MAX_TRACKS * DISK_MAX_SIDES * 65535ul;

struct DiskSector {
    uint8_t id[4]; // C, H, R, N of the address mark
    uint8_t st1;   // status bits reported when the sector is read
    uint8_t st2;   // 0x40: deleted data
    uint32_t size;
    uint32_t offset; // where its bytes start in the track side's data
};

struct DiskTrack {
    uint32_t sectors; // 0: unformatted, no data
    uint32_t size;    // bytes of data: all sectors' bytes in table order
    DiskSector sector[DISK_MAX_SECTORS];
};

// A disk in a drive (the drive's head is the machine's: drive_heads, media/fdc.h).
struct DiskDrive {
    uint32_t tracks;       // 0: no disk
    uint32_t sides;        // sides minus one
    uint32_t header_flags; // bit 7 of byte 0x31 of an extended header
    DiskTrack track[DISK_MAX_TRACKS][DISK_MAX_SIDES];
};

// The machine's state is saved and restored by copying its records (the ground for rewind),
// so a drive record holds sizes and offsets only; the bytes live in its DiskBuffers.
static_assert(std::is_trivially_copyable_v<DiskDrive>);

// The bytes of one drive's image, kept beside its record: one buffer per track side,
// allocated to that side's size when the image is read or the side formatted, and owned by
// the drive until its image is released. A record copied back later finds the bytes as the
// buffers hold them then: a saved state that must bring back the disk's contents keeps them
// too.
struct DiskBuffers {
    uint8_t *data[DISK_MAX_TRACKS][DISK_MAX_SIDES];
    uint32_t size[DISK_MAX_TRACKS][DISK_MAX_SIDES]; // bytes allocated to data
};

extern DiskDrive drive_a;
extern DiskDrive drive_b;
// The buffers of drive_a (index 0) and drive_b (index 1), indexed by the unit bit.
extern DiskBuffers drive_buffers[2];

// The controller's writes into each drive's bytes (sector data and formatted tracks), by unit
// bit; only ever counted up, so that a change shows as a count that differs from one taken
// earlier.
extern uint32_t disk_writes[2];

// Each drive's write-protect tab, by unit bit: set while the disk's file may not be changed
// (read-only, or in use by another copy of the program) and its changes would go back to it.
// The controller then reports the disk write-protected and refuses to write to it. Media, not
// machine: it stays out of the machine's image. Cleared when the drive's disk is released.
extern bool disk_write_protected[2];

// The buffers of drive_a or drive_b (no other record has any).
DiskBuffers &disk_buffers(const DiskDrive &drive);
// A drive's bytes of track side (track, side), or nullptr when it holds none.
uint8_t *disk_track_data(const DiskDrive &drive, uint32_t track, uint32_t side);
// The first byte of sector k of a track side, inside the side's data.
uint8_t *disk_sector_data(const DiskDrive &drive, uint32_t track, uint32_t side, uint32_t k);
// Gives track side (track, side) a new buffer of `size` bytes in place of its old one;
// nullptr (and no buffer) when size is 0 or the memory is not there.
uint8_t *disk_track_allocate(DiskBuffers &buffers, uint32_t track, uint32_t side, uint32_t size);

// The functions below return the shared loader result codes (RESULT_OK, RESULT_BAD_DISK, ...).

// What a reader of an image file other than the drives asks of the image and learns from it.
struct DiskImageCheck {
    // Called with the header's track count and side count (1 or 2) before any track is read;
    // false refuses the image (RESULT_BAD_DISK) without reading further. nullptr: any.
    bool (*geometry)(uint32_t tracks, uint32_t sides);
    // Set by the reader: the largest sector size code (Track-Info byte 0x14) of all track
    // sides read.
    uint32_t largest_size_code;
};

// An image file to read: the file at path, or (when data is set) its bytes in memory, as they
// would be read from a plain file.
struct DiskSource {
    const char *path;
    const uint8_t *data = nullptr;
    size_t size = 0;
};

// The one reader of DSK image files: reads a standard or extended image, plain or gzip when
// named .dsz, into a record and its buffers, replacing what they held; on failure both are
// left empty, the head position kept. It does not involve the controller, so a reader of its
// own record and buffers leaves the drives alone. `check` may be nullptr.
int dsk_parse(const DiskSource &source, DiskDrive &drive, DiskBuffers &buffers,
              DiskImageCheck *check = nullptr);
inline int dsk_parse(const char *path, DiskDrive &drive, DiskBuffers &buffers,
                     DiskImageCheck *check = nullptr) {
    return dsk_parse(DiskSource{path}, drive, buffers, check);
}
// Frees the buffers and clears the record except its head position.
void dsk_free(DiskDrive &drive, DiskBuffers &buffers);

// dsk_parse into drive_a or drive_b, after the controller has let go of the drive's old
// image: replaces whatever the drive held; on failure the drive is left empty. The head
// position survives either way.
int dsk_load(const char *path, DiskDrive &drive);
// An image read whole before it goes into a drive, so that one the reader refuses changes
// nothing. Large: allocate it, do not put it on the stack.
struct DiskImage {
    DiskDrive drive;
    DiskBuffers buffers;
    DiskImage() : drive{}, buffers{} {}
    ~DiskImage() { dsk_free(drive, buffers); }
    DiskImage(const DiskImage &) = delete;
    DiskImage &operator=(const DiskImage &) = delete;
};
// Puts a read image into drive_a or drive_b in place of the disk it held, after the controller
// has let go of that one; the head stays where it stands. The image is left empty.
void dsk_insert(DiskDrive &drive, DiskImage &image);
// Writes the drive as an extended image, gzip-compressed when path is named .dsz, through a
// temporary file that replaces path (the file behind it when it is a link) only once it is
// complete: the old file stays whole when the write fails. commit says how the temporary
// becomes the file (never over an existing one, the new file's lock kept).
int dsk_save(const char *path, const DiskDrive &drive, const SafeCommit &commit = SafeCommit{});
// Frees the track buffers and clears the drive except its head position.
void dsk_release(DiskDrive &drive);
