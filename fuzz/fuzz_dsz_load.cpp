// SPDX-License-Identifier: GPL-2.0-or-later
// The DSK image loader's gzip branch: the same target as fuzz_dsk_load with the bytes in a
// file named .dsz.
#define FUZZ_IMAGE_NAME "input.dsz"
#include "fuzz_dsk_load.cpp"
