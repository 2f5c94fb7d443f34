// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the DSK image loader, then drives the controller over whatever it loaded: every
// track side is read by id, read whole and written, so a sector table that points anywhere
// it should not shows up under the sanitizers. The bytes are a file named .dsk, or, built as
// fuzz_dsz_load, one named .dsz that the loader reads through gzip.
#include "fuzz_home.h"
#include "media/settings.h"
#include "media/disk.h"
#include "media/fdc.h"

#include <cstdint>
#include <initializer_list>
#include <cstdio>

#ifndef FUZZ_IMAGE_NAME
#define FUZZ_IMAGE_NAME "input.dsk"
#endif

namespace {

void command(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        fdc_write_data(b);
}

// Moves data bytes both ways until the command is over (bounded: a sector is at most 32 KB).
void finish() {
    for (int i = 0; i < 1 << 20 && fdc.phase == FDC_PHASE_EXECUTION; ++i) {
        if (fdc.direction)
            fdc_write_data(uint8_t(i));
        else
            fdc_read_data();
        if ((i & 0x3FF) == 0) fdc_tick(600);
    }
    while (fdc.phase == FDC_PHASE_RESULT)
        fdc_read_data();
}

void exercise(const DiskDrive &drive) {
    uint32_t tracks = drive.tracks < 4 ? drive.tracks : 4;
    for (uint32_t t = 0; t < tracks; ++t) {
        command({0x0F, 0x00, uint8_t(t)});
        command({0x08});
        finish();
        for (uint8_t head : {0x00, 0x04}) {
            const DiskTrack &track = drive.track[t][head >> 2 & drive.sides];
            for (uint32_t k = 0; k < track.sectors && k < 4; ++k) {
                const DiskSector &s = track.sector[k];
                command({0x46, head, s.id[0], s.id[1], s.id[2], s.id[3], s.id[2], 0x2A, 0x80});
                finish();
                command({0x45, head, s.id[0], s.id[1], s.id[2], s.id[3], s.id[2], 0x2A, 0x80});
                finish();
            }
            command({0x42, head, 0, 0, 1, 2, 3, 0x2A, 0xFF});
            finish();
            command({0x4A, head});
            finish();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        config_set_defaults();
        fuzz_home::enter_scratch(FUZZ_TARGET_NAME);
        ready = true;
    }
    if (!fuzz_home::write_input(FUZZ_IMAGE_NAME, data, size)) return 0;
    fdc_reset();
    fdc_motor(1);
    if (dsk_load(FUZZ_IMAGE_NAME, drive_a) == RESULT_OK) exercise(drive_a);
    dsk_release(drive_a);
    drive_heads[0].track = 0;
    return 0;
}
