// SPDX-License-Identifier: GPL-2.0-or-later
// Disk images in memory: the program's one reader of standard ("MV - CPC") and extended
// ("EXTENDED") DSK image files, plain or gzip-compressed (.dsz), the drives' track buffers,
// and the writer of extended images.
#include "media/disk.h"

#include "media/loader.h"

#include "machine/config.h"
#include "media/fdc.h"
#include "media/packed_file.h"
#include "media/safe_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <zlib.h>

DiskDrive drive_a;
DiskDrive drive_b;
DiskBuffers drive_buffers[2];
uint32_t disk_writes[2];
bool disk_write_protected[2];

namespace {

constexpr int BLOCK = 256;

// One image file, read either plainly, through a gzip stream or from its bytes in memory.
struct ImageFile : PackedFile {
    const uint8_t *memory = nullptr;
    size_t memory_left = 0;

    // True when exactly n bytes arrived.
    bool read(void *into, size_t n) {
        if (n == 0) return true;
        if (!memory) return PackedFile::read(into, n) == n;
        if (n > memory_left) return false;
        std::memcpy(into, memory, n);
        memory += n;
        memory_left -= n;
        return true;
    }
};

// Reads one track side: its Track-Info block, the sector table and the data. `length` is the
// number of data bytes that follow the block in the file; `extended` takes each sector's
// size from its own data length instead of the block's size code.
int read_track(ImageFile &file, uint8_t *info, DiskTrack &track, DiskBuffers &buffers, uint32_t t,
               uint32_t s, uint32_t length, bool extended, DiskImageCheck *check) {
    if (!file.read(info, BLOCK)) return RESULT_BAD_DISK;
    if (std::memcmp(info, "Track-Info", 10) != 0) return RESULT_BAD_DISK;
    if (check && info[0x14] > check->largest_size_code) check->largest_size_code = info[0x14];
    uint32_t count = info[0x15];
    if (count > DISK_MAX_SECTORS) return RESULT_TOO_MANY_SECTORS;
    if (length == 0) return RESULT_BAD_DISK;
    track.sectors = count;
    track.size = length;
    uint8_t *data = disk_track_allocate(buffers, t, s, length);
    if (!data) return RESULT_NO_MEMORY;
    // Sector data that would reach past the track's bytes refuses the image: the
    // controller must never be handed a sector outside the buffer.
    uint64_t offset = 0;
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t *entry = info + 0x18 + 8 * k;
        DiskSector &sector = track.sector[k];
        std::memcpy(sector.id, entry, 4);
        sector.st1 = entry[4];
        sector.st2 = entry[5];
        uint64_t size;
        if (extended)
            size = uint64_t(entry[6]) | uint64_t(entry[7]) << 8;
        else
            size = info[0x14] > 16 ? UINT64_MAX / 2 : uint64_t(128) << info[0x14];
        if (offset + size > length) return RESULT_BAD_DISK;
        sector.size = uint32_t(size);
        sector.offset = uint32_t(offset);
        offset += size;
    }
    if (!file.read(data, length)) return RESULT_BAD_DISK;
    return RESULT_OK;
}

int load_image(ImageFile &file, DiskDrive &drive, DiskBuffers &buffers, DiskImageCheck *check) {
    uint8_t block[2 * BLOCK];
    uint8_t *header = block;
    uint8_t *info = block + BLOCK;
    if (!file.read(header, BLOCK)) return RESULT_BAD_DISK;
    bool extended;
    if (std::memcmp(header, "MV - CPC", 8) == 0)
        extended = false;
    else if (std::memcmp(header, "EXTENDED", 8) == 0)
        extended = true;
    else
        return RESULT_BAD_DISK;

    uint32_t tracks = header[0x30];
    if (tracks > DISK_MAX_TRACKS) tracks = DISK_MAX_TRACKS;
    uint32_t sides = extended ? header[0x31] & 3u : header[0x31];
    if (sides != 1 && sides != 2) return RESULT_BAD_SIDES;
    if (check && check->geometry && !check->geometry(header[0x30], sides)) return RESULT_BAD_DISK;
    drive.tracks = tracks;
    drive.sides = sides - 1;
    if (extended) drive.header_flags = header[0x31] & 0x80u;
    int32_t standard_length = int32_t(header[0x32] | header[0x33] << 8) - BLOCK;

    const uint8_t *table = header + 0x34;
    for (uint32_t t = 0; t < tracks; ++t) {
        for (uint32_t s = 0; s < sides; ++s) {
            DiskTrack &track = drive.track[t][s];
            uint32_t length;
            if (extended) {
                uint32_t entry = *table++;
                if (entry == 0) continue; // absent: no block and no data in the file
                length = entry * BLOCK - BLOCK;
            } else {
                length = standard_length > 0 ? uint32_t(standard_length) : 0;
            }
            int result = read_track(file, info, track, buffers, t, s, length, extended, check);
            if (result != RESULT_OK) return result;
        }
    }
    return RESULT_OK;
}

// Where an image goes: a plain stream, or a gzip stream for a .dsz.
struct ImageOut {
    FILE *plain = nullptr;
    gzFile packed = nullptr;
};

bool write_all(ImageOut &out, const void *data, size_t n) {
    if (n == 0) return true;
    if (out.plain) return std::fwrite(data, 1, n, out.plain) == n;
    return gzwrite(out.packed, data, unsigned(n)) == int(n);
}

} // namespace

void dsk_free(DiskDrive &drive, DiskBuffers &buffers) {
    for (auto &cylinder : buffers.data)
        for (uint8_t *&side : cylinder)
            std::free(side);
    std::memset(&buffers, 0, sizeof buffers);
    std::memset(&drive, 0, sizeof drive);
}

DiskBuffers &disk_buffers(const DiskDrive &drive) {
    if (&drive == &drive_a) return drive_buffers[0];
    if (&drive == &drive_b) return drive_buffers[1];
    // Only the two drives own buffers; any other record would have its bytes land in theirs.
    std::abort();
}

uint8_t *disk_track_data(const DiskDrive &drive, uint32_t track, uint32_t side) {
    if (track >= DISK_MAX_TRACKS || side >= DISK_MAX_SIDES) return nullptr;
    return disk_buffers(drive).data[track][side];
}

uint8_t *disk_sector_data(const DiskDrive &drive, uint32_t track, uint32_t side, uint32_t k) {
    uint8_t *data = disk_track_data(drive, track, side);
    if (!data || k >= DISK_MAX_SECTORS) return nullptr;
    return data + drive.track[track][side].sector[k].offset;
}

uint8_t *disk_track_allocate(DiskBuffers &buffers, uint32_t track, uint32_t side, uint32_t size) {
    uint8_t *&data = buffers.data[track][side];
    std::free(data);
    data = size ? static_cast<uint8_t *>(std::malloc(size)) : nullptr;
    buffers.size[track][side] = data ? size : 0;
    return data;
}

void dsk_release(DiskDrive &drive) {
    fdc_drive_released(drive);
    dsk_free(drive, disk_buffers(drive));
    // The tab goes with the disk.
    disk_write_protected[&drive == &drive_b ? 1 : 0] = false;
}

int dsk_parse(const DiskSource &source, DiskDrive &drive, DiskBuffers &buffers,
              DiskImageCheck *check) {
    dsk_free(drive, buffers);
    if (check) check->largest_size_code = 0;
    ImageFile file;
    if (source.data) {
        file.memory = source.data;
        file.memory_left = source.size;
    } else if (!file.open(source.path, has_extension(source.path, ".dsz"))) {
        return RESULT_CANT_OPEN;
    }
    int result = load_image(file, drive, buffers, check);
    file.close();
    if (result != RESULT_OK) dsk_free(drive, buffers);
    return result;
}

int dsk_load(const char *path, DiskDrive &drive) {
    dsk_release(drive);
    int result = dsk_parse(path, drive, disk_buffers(drive));
    if (result != RESULT_OK) dsk_release(drive);
    return result;
}

void dsk_insert(DiskDrive &drive, DiskImage &image) {
    dsk_release(drive);
    DiskBuffers &buffers = disk_buffers(drive);
    std::memcpy(&drive, &image.drive, sizeof drive);
    std::memcpy(&buffers, &image.buffers, sizeof buffers);
    // The buffers belong to the drive now.
    std::memset(&image.buffers, 0, sizeof image.buffers);
    dsk_free(image.drive, image.buffers);
}

int dsk_save(const char *path, const DiskDrive &drive, const SafeCommit &commit) {
    // A track side is stored in whole 256-byte units; one whose bytes do not fill its last
    // unit is padded, and one too long for the table's byte cannot be written. Nor can a
    // side whose record claims more bytes than its buffer holds.
    constexpr uint32_t LARGEST = 255 * BLOCK - BLOCK;
    const DiskBuffers &buffers = disk_buffers(drive);
    for (int t = 0; t < DISK_MAX_TRACKS; ++t)
        for (int s = 0; s < DISK_MAX_SIDES; ++s) {
            uint32_t size = drive.track[t][s].size;
            if (size > LARGEST || size > buffers.size[t][s]) return RESULT_CANT_WRITE_DISK;
        }

    char temp[SAFE_TEMP_SIZE];
    if (!safe_begin(path, temp)) return RESULT_CANT_WRITE_DISK;
    ImageOut f;
    if (has_extension(path, ".dsz"))
        f.packed = gzopen(temp, "wb");
    else
        f.plain = std::fopen(temp, "wb");
    if (!f.plain && !f.packed) {
        safe_finish(temp, path, false);
        return RESULT_CANT_WRITE_DISK;
    }
    uint32_t tracks = drive.tracks > DISK_MAX_TRACKS ? DISK_MAX_TRACKS : drive.tracks;
    uint32_t sides = drive.sides ? 2 : 1;

    uint8_t header[BLOCK] = {};
    std::memcpy(header, "EXTENDED CPC DSK File\r\nDisk-Info\r\n", 34);
    std::memcpy(header + 0x22, "Brindlemo\r\n", 12);
    header[0x30] = uint8_t(tracks);
    header[0x31] = uint8_t(sides | drive.header_flags);
    uint8_t *table = header + 0x34;
    for (uint32_t t = 0; t < tracks; ++t)
        for (uint32_t s = 0; s < sides; ++s) {
            uint32_t size = drive.track[t][s].size;
            *table++ = size ? uint8_t((size + BLOCK + BLOCK - 1) / BLOCK) : 0;
        }
    bool ok = write_all(f, header, BLOCK);

    uint8_t info[BLOCK] = {};
    std::memcpy(info, "Track-Info\r\n", 13);
    static const uint8_t padding[BLOCK] = {};
    for (uint32_t t = 0; ok && t < tracks; ++t)
        for (uint32_t s = 0; ok && s < sides; ++s) {
            const DiskTrack &track = drive.track[t][s];
            if (track.size == 0) continue;
            uint32_t count = track.sectors > DISK_MAX_SECTORS ? DISK_MAX_SECTORS : track.sectors;
            info[0x10] = uint8_t(t);
            info[0x11] = uint8_t(s);
            info[0x14] = 2;
            info[0x15] = uint8_t(count);
            info[0x16] = 0x4E;
            info[0x17] = 0xE5;
            for (uint32_t k = 0; k < count; ++k) {
                const DiskSector &sector = track.sector[k];
                uint8_t *entry = info + 0x18 + 8 * k;
                std::memcpy(entry, sector.id, 4);
                entry[4] = sector.st1;
                entry[5] = sector.st2;
                entry[6] = uint8_t(sector.size);
                entry[7] = uint8_t(sector.size >> 8);
            }
            ok = write_all(f, info, BLOCK) && write_all(f, buffers.data[t][s], track.size) &&
                 write_all(f, padding, (BLOCK - track.size % BLOCK) % BLOCK);
        }
    if (f.plain && std::fclose(f.plain) != 0) ok = false;
    if (f.packed && gzclose(f.packed) != Z_OK) ok = false;
    return safe_finish(temp, path, ok, commit) ? RESULT_OK : RESULT_CANT_WRITE_DISK;
}
