// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes what a paste types of the clipboard's text: never more than its place, only the
// characters the CPC's keys type and line feeds.
#include <cstdint>
#include <cstring>
#include <string>

#include "frontend/input/input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size); // cut at a NUL
    char out[128];
    const int n = clipboard_to_typing(text.c_str(), out, sizeof out);
    if (n < 0 || n >= int(sizeof out) || out[n] != 0 || int(strlen(out)) != n) __builtin_trap();
    for (int i = 0; i < n; ++i)
        if (out[i] != '\n' && (out[i] < 0x20 || out[i] > 0x7E)) __builtin_trap();
    return 0;
}
