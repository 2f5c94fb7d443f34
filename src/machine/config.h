// SPDX-License-Identifier: GPL-2.0-or-later
// The result codes every room shares, and the machine's configuration (machine_config.h).
// The user's settings and the program's paths are the settings room's (media/settings.h).
#pragma once

#include "machine/machine_config.h"

// Result codes shared by every loader and writer.
enum : int {
    RESULT_OK = 0,
    RESULT_FAILED = 1,
    RESULT_NO_MEMORY = 9,
    RESULT_NO_SYSTEM_ROM = 10,
    RESULT_CANT_OPEN = 13,
    RESULT_NOT_SNAPSHOT = 17,
    RESULT_EMPTY_DUMP = 18,
    RESULT_UNKNOWN_MODEL = 19,
    RESULT_CANT_WRITE_SNAPSHOT = 20,
    RESULT_BAD_DISK = 21,
    RESULT_BAD_SIDES = 22,
    RESULT_TOO_MANY_SECTORS = 23,
    RESULT_CANT_WRITE_DISK = 24,
    RESULT_BAD_TAPE = 25,
    RESULT_CANT_WRITE_TAPE = 26,
    RESULT_BAD_CARTRIDGE = 27,
};

// What a result code says, in words for a message to the user ("not a disk image"); the
// messages keep the number beside it ("(result code 21)") for those who look for it.
const char *result_words(int code);
