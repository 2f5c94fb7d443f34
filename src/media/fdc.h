// SPDX-License-Identifier: GPL-2.0-or-later
// The uPD765 floppy disk controller.
//
// Commands emulated: SPECIFY, SENSE DRIVE STATUS, RECALIBRATE, SENSE INTERRUPT STATUS, SEEK,
// READ TRACK, READ DATA, READ DELETED DATA, WRITE DATA, WRITE DELETED DATA, READ ID, FORMAT
// TRACK and the three SCAN commands; any other byte is an invalid command (ST0 0x80). Sectors
// pass under the head in their track's order, one byte per controller byte time, with the
// status bytes an image records for each sector. Not emulated: DMA mode (the CPC uses none)
// and the step and head load times that SPECIFY sets. A disk whose write-protect tab is set
// (disk_write_protected, media/disk.h) reports it in SENSE DRIVE STATUS (ST3 bit 6) and ends a
// WRITE DATA, WRITE DELETED DATA or FORMAT TRACK at once with Not Writable (ST1 bit 1).
#pragma once
#include <cstdint>
#include <type_traits>

#include "machine/chips.h"

struct DiskDrive;

// Bits of FdcState::pending.
enum : uint32_t {
    FDC_SKIP = 0x001,
    FDC_SEEK_END_A = 0x002,
    FDC_SEEK_END_B = 0x004,
    FDC_OVERRUN = 0x010,
    FDC_SCAN = 0x020,
    FDC_READY_CHANGE_A = 0x080,
    FDC_READY_CHANGE_B = 0x100,
};

enum : uint32_t { FDC_PHASE_COMMAND = 0, FDC_PHASE_EXECUTION = 1, FDC_PHASE_RESULT = 2 };

// FdcState::transfer_kind: what the execution phase is doing, so that the end of a sector
// knows how to go on.
enum : uint32_t {
    FDC_TRANSFER_READ = 0,
    FDC_TRANSFER_READ_DELETED = 1,
    FDC_TRANSFER_READ_TRACK = 2,
    FDC_TRANSFER_WRITE = 3,
    FDC_TRANSFER_WRITE_DELETED = 4,
    FDC_TRANSFER_SCAN = 5,
    FDC_TRANSFER_FORMAT = 6, // the sector ids of a FORMAT TRACK, into format_ids
};

// Sector ids a FORMAT TRACK can receive: 4 bytes for each of up to 255 sectors.
constexpr uint32_t FDC_FORMAT_IDS = 255 * 4;
// The rows of the controller's command table (FdcState::handler is one of them).
constexpr uint32_t FDC_COMMANDS = 15;

struct FdcState {
    int32_t byte_timer; // cycles before the next data byte is overdue
    uint32_t motor_on;
    uint32_t pending;
    uint32_t phase;
    uint32_t command_index; // bytes received (command phase), next byte out (result phase)
    uint32_t transfer_left;
    uint32_t command_length;
    uint32_t result_length;
    uint32_t direction; // 0 controller to CPU, 1 CPU to controller
    uint32_t handler;   // row of the command table whose operation runs the command
    // The next byte of the transfer: an offset into the active track side's data, or into
    // format_ids for a FORMAT TRACK. On reaching transfer_end it goes back to 0, the start
    // of the track's data.
    uint32_t transfer_offset;
    uint32_t transfer_end;
    uint8_t command_bytes[12];
    uint8_t result_bytes[8];
    int32_t status_delay;   // status reads left that say the data is not ready yet
    uint32_t transfer_kind; // FDC_TRANSFER_*
    // The drive the last command chose (its unit bit: 0 A, 1 B), and the track side of that
    // drive the data commands work on.
    uint32_t active_drive;
    uint32_t active_track;
    uint32_t active_side;
    uint8_t format_ids[FDC_FORMAT_IDS];
};

// The machine's state is saved and restored by copying its records (the ground for rewind),
// so the controller's record holds positions, never pointers.
static_assert(std::is_trivially_copyable_v<FdcState>);

extern FdcState &fdc; // in the machine's record (core/machine_record.h)

// The head of each drive, by its unit bit (0 drive A, 1 drive B): the track it stands on, the
// side the last command chose and the sector that passes under it next. Machine, not media:
// in the machine's record (core/machine_record.h), so a disk taken out or put in leaves the
// head on its track (the side and the sector start again at 0).
struct DriveHead {
    uint32_t track;
    uint32_t side;
    uint32_t sector; // index in the track's sector table
};
using DriveHeads = DriveHead[2];
extern DriveHeads &drive_heads;
// The head of drive_a or drive_b.
DriveHead &drive_head(const DiskDrive &drive);

// The controller's byte timer, advanced by the cycles run since the last catch-up; and the
// cycles until it next runs out (0xFFFFFFFF while no transfer runs).
void fdc_tick(int cycles);
uint32_t fdc_next_event();
// Cleared state: command phase, ready changes of both drives pending.
void fdc_reset();
uint8_t fdc_read_status();
uint8_t fdc_read_data();
void fdc_write_data(uint8_t value);
void fdc_motor(uint8_t value);
// Called when a drive's image is released: a transfer from or into its buffers ends as
// "not ready" instead of touching freed memory, and the head's side and sector start again.
void fdc_drive_released(const DiskDrive &drive);
