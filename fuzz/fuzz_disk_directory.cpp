// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the disk directory reader and the autorun choice on arbitrary image files: a
// damaged directory must give an empty or short list, never a read outside the file. The
// bytes are a file named .dsk, or, built as fuzz_dsz_directory, one named .dsz that the
// reader takes through gzip.
#include "fuzz_home.h"
#include "media/settings.h"
#include "media/explorer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#ifndef FUZZ_IMAGE_NAME
#define FUZZ_IMAGE_NAME "input.dsk"
#endif

namespace {

void discard_typing(void *, const char *text, int) {
    if (std::strlen(text) > 600) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        config_set_defaults();
        explorer_hooks.type = discard_typing;
        fuzz_home::enter_scratch(FUZZ_TARGET_NAME);
        ready = true;
    }
    if (!fuzz_home::write_input(FUZZ_IMAGE_NAME, data, size)) return 0;
    autorun_scan(FUZZ_IMAGE_NAME);
    for (int i = 0; i < disk_directory.count; ++i)
        if (std::strlen(disk_directory.names[i]) > 12) __builtin_trap();
    autorun_start_mode(3);
    return 0;
}
