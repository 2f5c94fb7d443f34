// SPDX-License-Identifier: GPL-2.0-or-later
// The uPD765 floppy disk controller as the CPC's disk operating system sees it: the main
// status register, the data register that carries command, data and result bytes one at a
// time, the motor switch and the byte timer that catches a CPU too slow to keep up. There is
// no DMA and no interrupt line; the CPU polls.
#include "media/fdc.h"

#include "machine/machine_config.h"
#include "media/disk.h"

#include <cstring>

namespace {

enum : uint8_t {
    ST0_ABNORMAL = 0x40,
    ST0_INVALID = 0x80,
    ST0_NOT_READY = 0x08,
    ST1_END_OF_CYLINDER = 0x80,
    ST1_DATA_ERROR = 0x20,
    ST1_OVERRUN = 0x10,
    ST1_NO_DATA = 0x04,
    ST1_NOT_WRITABLE = 0x02,
    ST1_MISSING_MARK = 0x01,
    ST2_CONTROL_MARK = 0x40,
    ST2_DATA_ERROR = 0x20,
    ST2_WRONG_CYLINDER = 0x10,
    ST2_SCAN_HIT = 0x08,
    ST2_BAD_CYLINDER = 0x02,
    ST3_WRITE_PROTECTED = 0x40,
};

constexpr int32_t FIRST_BYTE_TIME = 2048;
constexpr int32_t NEXT_BYTE_TIME = 512;

using FdcHandler = void (*)();

uint8_t &st0 = fdc.result_bytes[0];
uint8_t &st1 = fdc.result_bytes[1];
uint8_t &st2 = fdc.result_bytes[2];
uint8_t &cmd_r = fdc.command_bytes[4];
uint8_t &cmd_n = fdc.command_bytes[5];
uint8_t &cmd_eot = fdc.command_bytes[6];

void to_result() {
    fdc.phase = FDC_PHASE_RESULT;
    fdc.command_index = 0;
}

// Result bytes 3-6 echo C, H, R, N of the command.
void finish_with_command_id() {
    std::memcpy(fdc.result_bytes + 3, fdc.command_bytes + 2, 4);
    to_result();
}

uint32_t sector_bytes(uint8_t n) {
    return 128u << (n > 8 ? 8 : n);
}

// Bit 0 of a unit number chooses drive B.
DiskDrive &drive_of(uint32_t unit) {
    return (unit & 1) ? drive_b : drive_a;
}

DiskDrive &unit_drive() {
    return drive_of(fdc.command_bytes[1]);
}

DiskDrive &active_drive() {
    return drive_of(fdc.active_drive);
}

DriveHead &active_head() {
    return drive_heads[fdc.active_drive & 1];
}

// The record positions held in FdcState are always inside the records: they are set from the
// drive's head and side, which select_drive_and_track keeps within the tables.
DiskTrack &active_track() {
    return active_drive().track[fdc.active_track][fdc.active_side];
}

// The byte at the transfer's position, or nullptr when the position lies outside what the
// buffer holds. Records that belong with their buffers never point outside them; the check
// guards a record restored over buffers that have changed since (another disk, a track
// formatted anew).
uint8_t *transfer_byte() {
    uint32_t at = fdc.transfer_offset;
    if (fdc.transfer_kind == FDC_TRANSFER_FORMAT)
        return at < FDC_FORMAT_IDS ? fdc.format_ids + at : nullptr;
    const DiskBuffers &buffers = drive_buffers[fdc.active_drive & 1];
    uint32_t t = fdc.active_track, s = fdc.active_side;
    if (t >= DISK_MAX_TRACKS || s >= DISK_MAX_SIDES || at >= buffers.size[t][s]) return nullptr;
    return buffers.data[t][s] + at;
}

// The first step of the data commands, READ ID and FORMAT TRACK. False when the drive is
// not ready, after the command has been ended.
bool select_drive_and_track(bool echo_id) {
    fdc.active_drive = fdc.command_bytes[1] & 1;
    DiskDrive &drive = active_drive();
    std::memset(fdc.result_bytes, 0, sizeof fdc.result_bytes);
    st0 = fdc.command_bytes[1] & 7;
    if (drive.tracks == 0 || fdc.motor_on != 1) {
        st0 |= ST0_ABNORMAL | ST0_NOT_READY;
        if (echo_id)
            finish_with_command_id();
        else
            to_result();
        return false;
    }
    DriveHead &head = active_head();
    head.side = (fdc.command_bytes[1] >> 2) & 1;
    uint32_t side = drive.sides ? head.side : 0;
    // The head never stands beyond the last track record, whatever a snapshot said.
    if (head.track >= DISK_MAX_TRACKS) head.track = DISK_MAX_TRACKS - 1;
    fdc.active_track = head.track;
    fdc.active_side = side;
    return true;
}

// A disk whose tab is set (its file may not be changed while its changes would go back to it)
// takes no write: the command ends at once with Not Writable.
bool write_protected(uint32_t unit) {
    return disk_write_protected[unit & 1] && machine_config.disk_write_back;
}

bool refused_as_protected() {
    if (!write_protected(fdc.active_drive)) return false;
    st0 |= ST0_ABNORMAL;
    st1 |= ST1_NOT_WRITABLE;
    finish_with_command_id();
    return true;
}

// An unformatted track side has no address marks to find.
bool missing_address_mark() {
    if (active_track().sectors != 0) return false;
    st0 |= ST0_ABNORMAL;
    st1 |= ST1_MISSING_MARK;
    finish_with_command_id();
    return true;
}

// Looks for the sector whose id is the command's C, H, R, N within the rest of this
// revolution and one more; -1 (after ending the command with "no data") when it is absent.
int search_sector() {
    const DiskTrack &track = active_track();
    uint32_t i = active_head().sector;
    if (i >= track.sectors) i = 0;
    int passes = 0;
    bool found = false;
    while (passes < 2) {
        const DiskSector &sector = track.sector[i];
        if (std::memcmp(sector.id, fdc.command_bytes + 2, 4) == 0) {
            found = true;
            break;
        }
        if (sector.id[0] == 0xFF)
            st2 |= ST2_BAD_CYLINDER;
        else if (sector.id[0] != fdc.command_bytes[2])
            st2 |= ST2_WRONG_CYLINDER;
        if (++i >= track.sectors) {
            i = 0;
            ++passes;
        }
    }
    if (found)
        st2 &= uint8_t(~(ST2_BAD_CYLINDER | ST2_WRONG_CYLINDER));
    else if (st2 & ST2_BAD_CYLINDER)
        st2 &= uint8_t(~ST2_WRONG_CYLINDER);
    active_head().sector = found ? i : 0;
    if (!found) {
        st0 |= ST0_ABNORMAL;
        st1 |= ST1_NO_DATA;
        finish_with_command_id();
        return -1;
    }
    return int(i);
}

void end_of_cylinder() {
    st1 = uint8_t((st1 & 0x7F) | ST1_END_OF_CYLINDER);
    st0 |= ST0_ABNORMAL;
    if (fdc.transfer_kind != FDC_TRANSFER_READ_TRACK) {
        if ((st1 & 0x7F) || (st2 & 0x7F)) st1 &= uint8_t(~ST1_END_OF_CYLINDER);
        if ((st1 & ST1_DATA_ERROR) || (st2 & ST2_DATA_ERROR))
            st2 &= uint8_t(~ST2_CONTROL_MARK);
        else if (st2 & ST2_CONTROL_MARK)
            st0 &= 0x3F;
    }
    finish_with_command_id();
}

// The end of a write that reached EOT.
void end_of_write() {
    st0 |= ST0_ABNORMAL;
    st1 |= ST1_END_OF_CYLINDER;
    finish_with_command_id();
}

// A sector of no bytes (N = 0 with DTL = 0) moves nothing, so the command ends at once as if
// its last sector had been transferred.
void end_of_empty_transfer() {
    switch (fdc.transfer_kind) {
    case FDC_TRANSFER_WRITE:
    case FDC_TRANSFER_WRITE_DELETED: end_of_write(); break;
    case FDC_TRANSFER_SCAN: finish_with_command_id(); break;
    default: end_of_cylinder(); break;
    }
}

// Bytes of one sector of a read or write: DTL stands in for the size when N is 0.
uint32_t data_length() {
    if (cmd_n != 0) return sector_bytes(cmd_n);
    return fdc.command_bytes[8] <= 128 ? fdc.command_bytes[8] : 128;
}

// Starts moving the bytes of a sector; false when there are none to move.
bool start_transfer(const DiskSector &sector, uint32_t length) {
    if (length == 0) {
        end_of_empty_transfer();
        return false;
    }
    fdc.transfer_left = length;
    fdc.transfer_end = active_track().size;
    fdc.transfer_offset = sector.offset;
    // A sector of no stored bytes at the very end of its track starts at the end; the
    // transfer wraps to the track's first byte as it does on running off the end.
    if (fdc.transfer_offset >= fdc.transfer_end) fdc.transfer_offset = 0;
    fdc.byte_timer = FIRST_BYTE_TIME;
    fdc.status_delay = 1;
    return true;
}

// Steps 2-5 of READ DATA and READ DELETED DATA: find the sector R, decide on its data mark,
// start it. A skipped sector moves on to the next R; the walk is bounded so that no id
// pattern can keep the controller searching for ever.
void read_next_sector() {
    for (int guard = 0; guard < 256; ++guard) {
        int i = search_sector();
        if (i < 0) return;
        const DiskSector &sector = active_track().sector[i];
        st1 = sector.st1 & 0x25;
        st2 = sector.st2 & 0x61;
        if (fdc.transfer_kind == FDC_TRANSFER_READ_DELETED) st2 ^= ST2_CONTROL_MARK;
        st2 &= ST2_CONTROL_MARK;
        if (fdc.pending & FDC_SKIP) {
            if (st2 & ST2_CONTROL_MARK) {
                if (cmd_r == cmd_eot) {
                    end_of_cylinder();
                    return;
                }
                ++cmd_r;
                continue;
            }
            st2 = 0;
        } else if (st2 & ST2_CONTROL_MARK) {
            cmd_eot = cmd_r;
        }
        start_transfer(sector, data_length());
        return;
    }
    end_of_cylinder();
}

void read_track_sector() {
    const DiskSector &sector = active_track().sector[active_head().sector];
    if (std::memcmp(sector.id, fdc.command_bytes + 2, 4) != 0) st1 |= ST1_NO_DATA;
    st2 &= uint8_t(~ST2_CONTROL_MARK);
    st1 |= sector.st1 & 0x25;
    st2 |= sector.st2 & 0x61;
    start_transfer(sector, data_length());
}

void write_next_sector() {
    int i = search_sector();
    if (i < 0) return;
    DiskSector &sector = active_track().sector[i];
    sector.st1 = 0;
    sector.st2 = fdc.transfer_kind == FDC_TRANSFER_WRITE_DELETED ? ST2_CONTROL_MARK : 0;
    start_transfer(sector, data_length());
}

void scan_next_sector() {
    for (int guard = 0; guard < 256; ++guard) {
        int i = search_sector();
        if (i < 0) return;
        const DiskSector &sector = active_track().sector[i];
        st1 = sector.st1 & 0x25;
        st2 = sector.st2 & ST2_CONTROL_MARK;
        if (st2 & ST2_CONTROL_MARK) {
            if (fdc.pending & FDC_SKIP) {
                if (cmd_r == cmd_eot) {
                    end_of_cylinder();
                    return;
                }
                cmd_r = uint8_t(cmd_r + fdc.command_bytes[8]);
                continue;
            }
            cmd_eot = cmd_r;
        }
        st2 |= ST2_SCAN_HIT;
        // Byte 8 is the step here, not DTL: the scan always moves 128 << N bytes.
        start_transfer(sector, sector_bytes(cmd_n));
        return;
    }
    end_of_cylinder();
}

void finish_format() {
    DiskTrack &track = active_track();
    DiskBuffers &buffers = drive_buffers[fdc.active_drive & 1];
    disk_track_allocate(buffers, fdc.active_track, fdc.active_side, 0);
    track.sectors = 0;
    track.size = 0;
    uint32_t count = fdc.command_bytes[3];
    uint32_t size = sector_bytes(fdc.command_bytes[2]);
    uint64_t needed = (uint64_t(fdc.command_bytes[4]) + 62 + size) * count;
    // A track record holds at most 29 sectors; more ids than that do not fit either.
    if (count > 0 && count <= DISK_MAX_SECTORS && needed <= uint64_t(FDC_MAX_TRACK_BYTES)) {
        uint8_t *data =
            disk_track_allocate(buffers, fdc.active_track, fdc.active_side, count * size);
        if (data) {
            std::memset(data, fdc.command_bytes[5], count * size);
            track.sectors = count;
            track.size = count * size;
            for (uint32_t k = 0; k < count; ++k) {
                DiskSector &sector = track.sector[k];
                std::memcpy(sector.id, fdc.format_ids + 4 * k, 4);
                sector.st1 = sector.st2 = 0;
                sector.size = size;
                sector.offset = k * size;
            }
        }
    }
    ++disk_writes[fdc.active_drive & 1];
    if (count > 0) std::memcpy(fdc.result_bytes + 3, fdc.format_ids + 4 * (count - 1), 3);
    fdc.result_bytes[6] = fdc.command_bytes[2];
    to_result();
}

// --- Command handlers ----------------------------------------------------------------------

void cmd_specify() {
    fdc.phase = FDC_PHASE_COMMAND;
}

void cmd_sense_drive_status() {
    const DiskDrive &drive = unit_drive();
    fdc.active_drive = fdc.command_bytes[1] & 1;
    uint8_t st3 = fdc.command_bytes[1] & 7;
    if (drive.tracks == 0)
        st3 |= 0x48;
    else if (fdc.motor_on)
        st3 |= 0x20;
    if (drive.tracks != 0 && write_protected(fdc.active_drive)) st3 |= ST3_WRITE_PROTECTED;
    if (drive_heads[fdc.active_drive & 1].track == 0) st3 |= 0x10;
    fdc.result_bytes[0] = st3;
    to_result();
}

void seek_to(uint8_t track) {
    DiskDrive &drive = unit_drive();
    fdc.active_drive = fdc.command_bytes[1] & 1;
    std::memset(fdc.result_bytes, 0, sizeof fdc.result_bytes);
    st0 = fdc.command_bytes[1] & 7;
    if (drive.tracks == 0 || fdc.motor_on != 1)
        st0 |= ST0_ABNORMAL | ST0_NOT_READY;
    else
        drive_heads[fdc.active_drive & 1].track =
            track < DISK_MAX_TRACKS ? track : DISK_MAX_TRACKS - 1;
    fdc.pending |= (fdc.command_bytes[1] & 1) ? FDC_SEEK_END_B : FDC_SEEK_END_A;
    fdc.phase = FDC_PHASE_COMMAND;
    fdc.command_index = 0;
}

void cmd_recalibrate() {
    fdc.command_bytes[2] = 0;
    seek_to(0);
}

void cmd_seek() {
    seek_to(fdc.command_bytes[2]);
}

void cmd_sense_interrupt_status() {
    uint8_t &pcn = fdc.result_bytes[1];
    if (fdc.pending & FDC_SEEK_END_A) {
        st0 = uint8_t((st0 & 0xF8) | 0x20);
        pcn = uint8_t(drive_heads[0].track);
        fdc.pending &= ~(FDC_SEEK_END_A | FDC_READY_CHANGE_A);
    } else if (fdc.pending & FDC_SEEK_END_B) {
        st0 = uint8_t((st0 & 0xF8) | 0x21);
        pcn = uint8_t(drive_heads[1].track);
        fdc.pending &= ~(FDC_SEEK_END_B | FDC_READY_CHANGE_B);
    } else if (fdc.pending & FDC_READY_CHANGE_A) {
        st0 = (drive_a.tracks && fdc.motor_on) ? 0xC0 : 0xC8;
        pcn = uint8_t(drive_heads[0].track);
        fdc.pending &= ~FDC_READY_CHANGE_A;
    } else if (fdc.pending & FDC_READY_CHANGE_B) {
        st0 = (drive_b.tracks && fdc.motor_on) ? 0xC1 : 0xC9;
        pcn = uint8_t(drive_heads[1].track);
        fdc.pending &= ~FDC_READY_CHANGE_B;
    } else {
        st0 = ST0_INVALID;
        fdc.result_length = 1;
    }
    to_result();
}

void read_command(uint32_t kind) {
    fdc.transfer_kind = kind;
    if (!select_drive_and_track(true) || missing_address_mark()) return;
    read_next_sector();
}

void cmd_read_data() {
    read_command(FDC_TRANSFER_READ);
}
void cmd_read_deleted_data() {
    read_command(FDC_TRANSFER_READ_DELETED);
}

void cmd_read_track() {
    fdc.transfer_kind = FDC_TRANSFER_READ_TRACK;
    if (!select_drive_and_track(true) || missing_address_mark()) return;
    cmd_r = 1;
    active_head().sector = 0;
    read_track_sector();
}

void write_command(uint32_t kind) {
    fdc.transfer_kind = kind;
    if (!select_drive_and_track(true) || refused_as_protected() || missing_address_mark()) return;
    write_next_sector();
}

void cmd_write_data() {
    write_command(FDC_TRANSFER_WRITE);
}
void cmd_write_deleted_data() {
    write_command(FDC_TRANSFER_WRITE_DELETED);
}

void cmd_read_id() {
    if (!select_drive_and_track(false)) return;
    DiskTrack &track = active_track();
    if (track.sectors == 0) {
        st0 |= ST0_ABNORMAL;
        st1 |= ST1_MISSING_MARK;
        finish_with_command_id();
        return;
    }
    uint32_t i = active_head().sector;
    if (i >= track.sectors) i = 0;
    std::memcpy(fdc.result_bytes + 3, track.sector[i].id, 4);
    active_head().sector = i + 1;
    to_result();
}

void cmd_format_track() {
    fdc.transfer_kind = FDC_TRANSFER_FORMAT;
    if (!select_drive_and_track(true) || refused_as_protected()) return;
    uint32_t count = fdc.command_bytes[3];
    if (count == 0) {
        finish_format();
        return;
    }
    fdc.transfer_offset = 0;
    fdc.transfer_left = count * 4;
    fdc.transfer_end = count * 4;
    fdc.byte_timer = FIRST_BYTE_TIME;
    fdc.status_delay = 1;
}

void cmd_scan() {
    fdc.transfer_kind = FDC_TRANSFER_SCAN;
    if (!select_drive_and_track(true) || missing_address_mark()) return;
    if (fdc.command_bytes[8] > 2) fdc.command_bytes[8] = 2;
    fdc.pending |= FDC_SCAN;
    scan_next_sector();
}

struct CommandRow {
    uint8_t code;
    uint8_t command_length;
    uint8_t result_length;
    uint8_t direction;
    FdcHandler handler;
};

const CommandRow command_table[] = {
    {0x03, 3, 0, 0, cmd_specify},
    {0x04, 2, 1, 0, cmd_sense_drive_status},
    {0x07, 2, 0, 0, cmd_recalibrate},
    {0x08, 1, 2, 0, cmd_sense_interrupt_status},
    {0x0F, 3, 0, 0, cmd_seek},
    {0x42, 9, 7, 0, cmd_read_track},
    {0x45, 9, 7, 1, cmd_write_data},
    {0x46, 9, 7, 0, cmd_read_data},
    {0x49, 9, 7, 1, cmd_write_deleted_data},
    {0x4A, 2, 7, 0, cmd_read_id},
    {0x4C, 9, 7, 0, cmd_read_deleted_data},
    {0x4D, 6, 7, 1, cmd_format_track},
    {0x51, 9, 7, 1, cmd_scan},
    {0x59, 9, 7, 1, cmd_scan},
    {0x5D, 9, 7, 1, cmd_scan},
};
static_assert(sizeof command_table / sizeof command_table[0] == FDC_COMMANDS);

void run_command() {
    fdc.phase = FDC_PHASE_EXECUTION;
    fdc.command_index = 0;
    command_table[fdc.handler].handler();
}

// The end of a sector the CPU read.
void read_sector_done() {
    ++active_head().sector;
    if (fdc.pending & FDC_OVERRUN) {
        fdc.pending &= ~FDC_OVERRUN;
        st0 |= ST0_ABNORMAL;
        st1 |= ST1_OVERRUN;
        finish_with_command_id();
        return;
    }
    if (fdc.transfer_kind == FDC_TRANSFER_READ_TRACK) {
        if (--cmd_eot == 0) {
            st1 = uint8_t((st1 & 0x7F) | ST1_END_OF_CYLINDER);
            st0 |= ST0_ABNORMAL;
            finish_with_command_id();
            return;
        }
        if (active_head().sector >= active_track().sectors) active_head().sector = 0;
        ++cmd_r;
        read_track_sector();
        return;
    }
    if ((st1 & 0x31) || (st2 & 0x21) || cmd_r == cmd_eot) {
        end_of_cylinder();
        return;
    }
    ++cmd_r;
    read_next_sector();
}

// The end of a sector (or of the ids of a format) the CPU wrote.
void write_sector_done() {
    switch (fdc.transfer_kind) {
    case FDC_TRANSFER_SCAN: finish_with_command_id(); break;
    case FDC_TRANSFER_FORMAT: finish_format(); break;
    default:
        if (cmd_r == cmd_eot) {
            end_of_write();
            return;
        }
        ++cmd_r;
        write_next_sector();
        break;
    }
}

} // namespace

void fdc_reset() {
    std::memset(&fdc, 0, sizeof fdc);
    fdc.pending = FDC_READY_CHANGE_A | FDC_READY_CHANGE_B;
}

void fdc_motor(uint8_t value) {
    fdc.motor_on = value & 1;
    fdc.pending |= FDC_READY_CHANGE_A | FDC_READY_CHANGE_B;
}

uint8_t fdc_read_status() {
    switch (fdc.phase) {
    case FDC_PHASE_COMMAND: return fdc.command_index == 0 ? 0x80 : 0x90;
    case FDC_PHASE_EXECUTION:
        if (fdc.status_delay) {
            --fdc.status_delay;
            return fdc.direction ? 0x10 : 0x50;
        }
        return fdc.direction ? 0xB0 : 0xF0;
    default: return 0xD0;
    }
}

uint8_t fdc_read_data() {
    if (fdc.phase == FDC_PHASE_RESULT) {
        uint8_t value = fdc.command_index < sizeof fdc.result_bytes
                            ? fdc.result_bytes[fdc.command_index]
                            : 0xFF;
        if (++fdc.command_index >= fdc.result_length) {
            fdc.pending &= ~FDC_SCAN;
            fdc.command_index = 0;
            fdc.phase = FDC_PHASE_COMMAND;
        }
        return value;
    }
    if (fdc.phase != FDC_PHASE_EXECUTION || fdc.direction != 0) return 0xFF;
    fdc.byte_timer = NEXT_BYTE_TIME;
    const uint8_t *byte = transfer_byte();
    uint8_t value = byte ? *byte : 0xFF;
    if (++fdc.transfer_offset >= fdc.transfer_end) fdc.transfer_offset = 0;
    if (--fdc.transfer_left == 0) read_sector_done();
    return value;
}

void fdc_write_data(uint8_t value) {
    if (fdc.phase == FDC_PHASE_COMMAND) {
        if (fdc.command_index == 0) {
            if (value & 0x20) {
                fdc.pending |= FDC_SKIP;
                value &= uint8_t(~0x20);
            } else {
                fdc.pending &= ~FDC_SKIP;
            }
            // A missed byte belongs to the command it happened in.
            fdc.pending &= ~FDC_OVERRUN;
            const CommandRow *row = nullptr;
            for (const CommandRow &r : command_table)
                if (r.code == value) row = &r;
            if (!row) {
                fdc.result_bytes[0] = ST0_INVALID;
                fdc.result_length = 1;
                to_result();
                return;
            }
            fdc.command_length = row->command_length;
            fdc.result_length = row->result_length;
            fdc.direction = row->direction;
            fdc.handler = uint32_t(row - command_table);
            fdc.command_bytes[0] = value;
            fdc.command_index = 1;
            if (fdc.command_length == 1) run_command();
            return;
        }
        fdc.command_bytes[fdc.command_index++] = value;
        if (fdc.command_index >= fdc.command_length) run_command();
        return;
    }
    if (fdc.phase != FDC_PHASE_EXECUTION || fdc.direction != 1) return;
    fdc.byte_timer = NEXT_BYTE_TIME;
    if (fdc.transfer_kind != FDC_TRANSFER_SCAN) {
        uint8_t *byte = transfer_byte();
        if (byte) *byte = value;
        // A format's ids change the disk only once its track is built.
        if (byte && fdc.transfer_kind != FDC_TRANSFER_FORMAT) ++disk_writes[fdc.active_drive & 1];
    }
    if (++fdc.transfer_offset >= fdc.transfer_end) fdc.transfer_offset = 0;
    if (--fdc.transfer_left == 0) write_sector_done();
}

void fdc_tick(int cycles) {
    if (fdc.phase != FDC_PHASE_EXECUTION) return;
    fdc.byte_timer -= cycles;
    if (fdc.byte_timer > 0) return;
    fdc.pending |= FDC_OVERRUN;
    if (fdc.direction)
        fdc_write_data(0xFF);
    else
        fdc_read_data();
}

// Only a transfer runs against time: its next byte is overdue once the timer runs out.
uint32_t fdc_next_event() {
    if (fdc.phase != FDC_PHASE_EXECUTION) return 0xFFFFFFFFu;
    return fdc.byte_timer > 0 ? uint32_t(fdc.byte_timer) : 1;
}

DriveHead &drive_head(const DiskDrive &drive) {
    return drive_heads[&drive == &drive_b ? 1 : 0];
}

void fdc_drive_released(const DiskDrive &drive) {
    if (&drive == &drive_a || &drive == &drive_b) {
        DriveHead &head = drive_head(drive);
        head.side = 0;
        head.sector = 0;
    }
    if (&active_drive() != &drive) return;
    if (fdc.phase == FDC_PHASE_EXECUTION) {
        st0 = uint8_t((fdc.command_bytes[1] & 7) | ST0_ABNORMAL | ST0_NOT_READY);
        finish_with_command_id();
    }
    fdc.transfer_offset = fdc.transfer_end = 0;
}
