// SPDX-License-Identifier: GPL-2.0-or-later
// The machine's configuration.
#include "machine/config.h"

// Holds the single configuration record that machine start-up reads and partly writes back (a ROM
// slot that fails to load has its name cleared), and separately turns shared result codes into
// message text.
MachineConfig machine_config;

// The phrases are string literals: valid for the whole run, never to be freed. As code is a plain
// int, an enumerator added without a case here still compiles.
const char *result_words(int code) {
    switch (code) {
    case RESULT_OK: return "done";
    case RESULT_FAILED: return "it holds nothing that can be loaded";
    case RESULT_NO_MEMORY: return "not enough memory";
    case RESULT_NO_SYSTEM_ROM: return "the system ROM it needs is missing or unusable";
    case RESULT_CANT_OPEN: return "the file cannot be opened";
    case RESULT_NOT_SNAPSHOT: return "not a snapshot";
    case RESULT_EMPTY_DUMP: return "a snapshot without memory";
    case RESULT_UNKNOWN_MODEL: return "a snapshot of an unknown CPC model";
    case RESULT_CANT_WRITE_SNAPSHOT: return "the snapshot cannot be written";
    case RESULT_BAD_DISK: return "not a disk image";
    case RESULT_BAD_SIDES: return "a disk image of other than one or two sides";
    case RESULT_TOO_MANY_SECTORS: return "a disk image with a track of too many sectors";
    case RESULT_CANT_WRITE_DISK: return "the disk image cannot be written";
    case RESULT_BAD_TAPE: return "not a tape image";
    case RESULT_CANT_WRITE_TAPE: return "the tape cannot be written";
    case RESULT_BAD_CARTRIDGE: return "not a Plus cartridge";
    // The codes have gaps, so 2 or 11 lands here; callers never get null.
    default: return "an unknown failure";
    }
}
