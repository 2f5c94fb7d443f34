// The two floppy drives and the disk images they hold in memory: loading standard and
// extended DSK images (plain, or gzip when named .dsz) and writing a drive back as an
// extended image.
#pragma once
#include <cstdint>

constexpr int DISK_MAX_TRACKS = 102;
constexpr int DISK_MAX_SIDES = 2;
constexpr int DISK_MAX_SECTORS = 29;

struct DiskSector {
    uint8_t id[4]; // C, H, R, N of the address mark
    uint8_t st1;   // status bits reported when the sector is read
    uint8_t st2;   // 0x40: deleted data
    uint32_t size;
    uint8_t *data; // inside the owning track's buffer
};

struct DiskTrack {
    uint32_t sectors; // 0: unformatted, no buffer
    uint32_t size;    // bytes held in data
    uint8_t *data;    // owned; all sectors' bytes in table order
    DiskSector sector[DISK_MAX_SECTORS];
};

struct DiskDrive {
    uint32_t tracks; // 0: no disk
    uint32_t current_track;
    uint32_t sides; // sides minus one
    uint32_t current_side;
    uint32_t current_sector; // index of the sector that passes under the head next
    uint32_t header_flags;   // bit 7 of byte 0x31 of an extended header
    DiskTrack track[DISK_MAX_TRACKS][DISK_MAX_SIDES];
};

extern DiskDrive drive_a;
extern DiskDrive drive_b;

// The functions below return the shared loader result codes (RESULT_OK, RESULT_BAD_DISK, ...).

// Replaces whatever the drive held; on failure the drive is left empty. The head position
// survives either way.
int dsk_load(const char *path, DiskDrive &drive);
// Writes the drive as an extended image.
int dsk_save(const char *path, const DiskDrive &drive);
// Frees the track buffers and clears the drive except its head position.
void dsk_release(DiskDrive &drive);
