// SPDX-License-Identifier: GPL-2.0-or-later
// The disk directory reader's gzip branch: the same target as fuzz_disk_directory with the
// bytes in a file named .dsz.
#define FUZZ_IMAGE_NAME "input.dsz"
#include "fuzz_disk_directory.cpp"
