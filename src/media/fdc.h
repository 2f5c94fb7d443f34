// The uPD765 floppy disk controller.
#pragma once
#include <cstdint>

#include "machine/chips.h"

struct DiskDrive;
struct DiskTrack;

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

using FdcHandler = void (*)();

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
    FdcHandler handler;
    uint8_t *transfer_ptr;
    uint8_t *transfer_end;
    uint8_t command_bytes[12];
    uint8_t result_bytes[8];
};

extern FdcState fdc;

// The controller's byte timer, advanced by the instruction's cycles.
void fdc_tick(int cycles);
// Cleared state: command phase, ready changes of both drives pending.
void fdc_reset();
uint8_t fdc_read_status();
uint8_t fdc_read_data();
void fdc_write_data(uint8_t value);
void fdc_motor(uint8_t value);
// Called when a drive's image is released: a transfer into its buffers ends as "not ready"
// instead of touching freed memory.
void fdc_drive_released(const DiskDrive &drive);
