// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard mapping files: the standard, left and right button layers as 51 name=value
// lines ("UP=80", "L_UP=129", "R_UP=129", ...). Reading starts from the defaults, so a
// file names only what differs from them.
#include "frontend/play/kbd_file.h"

#include <cstdio>
#include <cstring>

#include "frontend/input/input.h"
#include "media/safe_file.h"

namespace {

constexpr const char *layer_prefix[3] = {"", "L_", "R_"};

int32_t *const live_layers[3] = {key_map_standard, key_map_left, key_map_right};

// The layer and slot a name stands for; false for an unknown name (compared exactly).
bool find_entry(const char *name, int *layer, int *slot) {
    for (int l = 0; l < 3; ++l) {
        const size_t n = std::strlen(layer_prefix[l]);
        if (std::strncmp(name, layer_prefix[l], n) != 0) continue;
        for (int s = 0; s < BUTTON_SLOT_COUNT; ++s) {
            if (std::strcmp(name + n, button_slot_names[s]) == 0) {
                *layer = l;
                *slot = s;
                return true;
            }
        }
    }
    return false;
}

} // namespace

int kbd_file_write(const char *path) {
    SafeFile out;
    if (!safe_open(&out, path)) return 1;
    for (int l = 0; l < 3; ++l)
        for (int s = 0; s < BUTTON_SLOT_COUNT; ++s)
            std::fprintf(out.file, "%s%s=%d\n", layer_prefix[l], button_slot_names[s],
                         live_layers[l][s]);
    return safe_close(&out) ? 0 : 1;
}

int kbd_file_read(const char *path) {
    layer_left_active = false;
    layer_right_active = false;
    FILE *f = open_text_capped(path, KEY_FILE_MAX_BYTES, "keyboard file");
    if (!f) return 1;
    int32_t layers[3][BUTTON_SLOT_COUNT];
    std::memcpy(layers, key_map_defaults, sizeof layers);
    char line[TEXT_LINE_SIZE];
    char *value;
    while (next_key_value(f, line, sizeof line, &value)) {
        int layer, slot;
        if (find_entry(line, &layer, &slot)) layers[layer][slot] = parse_int(value);
    }
    std::fclose(f);
    for (int l = 0; l < 3; ++l)
        std::memcpy(live_layers[l], layers[l], sizeof layers[l]);
    return 0;
}
