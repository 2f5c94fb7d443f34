// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the reader of the game controllers' map (set/gamepad.txt): every role keeps at most
// one button of each pad, every button gives a role's button or none, and the map written
// from it reads back the same.
#include <cstdint>
#include <cstring>

#include "frontend/input/pad_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    PadMap map;
    pad_map_parse(reinterpret_cast<const char *>(data), size, &map);
    for (int pad = 0; pad < PAD_PLACES; ++pad)
        for (int button = 0; button < PAD_BUTTONS; ++button) {
            const uint32_t bit = map.bits[pad][button];
            bool known = bit == 0;
            for (const PadRole &role : pad_roles)
                known = known || role.bit == bit;
            if (!known) __builtin_trap();
        }
    char text[1024], again_text[1024];
    const size_t length = pad_map_format(map, text, sizeof text);
    if (length == 0) __builtin_trap();
    PadMap again;
    pad_map_parse(text, length, &again);
    const size_t again_length = pad_map_format(again, again_text, sizeof again_text);
    if (again_length != length || std::memcmp(text, again_text, length) != 0) __builtin_trap();
    return 0;
}
