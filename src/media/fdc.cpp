// The uPD765 floppy disk controller.
#include "media/fdc.h"

FdcState fdc;

void fdc_tick(int) {}
void fdc_reset() {
    fdc = FdcState{};
    fdc.pending = FDC_READY_CHANGE_A | FDC_READY_CHANGE_B;
}
uint8_t fdc_read_status() {
    return 0x80;
}
uint8_t fdc_read_data() {
    return 0xFF;
}
void fdc_write_data(uint8_t) {}
void fdc_motor(uint8_t value) {
    fdc.motor_on = value & 1;
    fdc.pending |= FDC_READY_CHANGE_A | FDC_READY_CHANGE_B;
}
