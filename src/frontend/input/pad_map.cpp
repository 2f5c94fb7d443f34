// SPDX-License-Identifier: GPL-2.0-or-later
// The game controllers' map of buttons to console buttons, its file in the home and its
// handing to the platform.
#include "frontend/input/pad_map.h"

#include <cstdio>
#include <cstring>

#include "media/safe_file.h"
#include "media/settings.h"
#include "platform/console.h"

// Keeps, for each pad, a table saying which console button each controller button gives, and moves
// it between memory, a text file and the platform. Loading starts from the defaults, applies the
// file's lines over them one by one, and then hands both pads' tables to the platform. Saving
// turns the table back into text, one line per role and pad, and writes that. Edits through
// pad_map_set change only the map passed in, so the platform sees them after pad_map_apply.
const PadRole pad_roles[PAD_ROLES] = {
    {"Fire 1", "fire1", BUTTON_B},
    {"Fire 2", "fire2", BUTTON_X},
    {"Menu", "menu", BUTTON_SELECT},
    {"Keyboard", "keyboard", BUTTON_START},
    {"Hot keys L", "hotkeys_l", BUTTON_LTRIGGER},
    {"Hot keys R", "hotkeys_r", BUTTON_RTRIGGER},
    {"Return", "return", BUTTON_Y},
    {"Del", "del", BUTTON_A},
};

// The position here is the button index used everywhere else, so pad_button_labels and the face
// table in pad_map_defaults must keep the same order.
const char *const pad_button_keys[PAD_BUTTONS] = {"a",
                                                  "b",
                                                  "x",
                                                  "y",
                                                  "back",
                                                  "guide",
                                                  "start",
                                                  "leftstick",
                                                  "rightstick",
                                                  "leftshoulder",
                                                  "rightshoulder"};
const char *const pad_button_labels[PAD_BUTTONS] = {
    "A", "B", "X", "Y", "Back", "Guide", "Start", "L stick", "R stick", "L shoulder", "R shoulder"};

PadMap pad_map = pad_map_defaults();

namespace {

constexpr const char *PAD_MAP_FILE_NAME = "gamepad.txt";
constexpr size_t LINE_LIMIT = 64;

bool file_path(char *out, size_t size) {
    return path_format(out, size, "%s/set/%s", paths.home_dir, PAD_MAP_FILE_NAME);
}

int role_of(const char *key) {
    for (int i = 0; i < PAD_ROLES; ++i)
        if (std::strcmp(pad_roles[i].key, key) == 0) return i;
    return -1;
}

// A button's index by its file name, PAD_BUTTONS for "none", -1 for an unknown name.
int button_of(const char *name) {
    if (std::strcmp(name, "none") == 0) return PAD_BUTTONS;
    for (int i = 0; i < PAD_BUTTONS; ++i)
        if (std::strcmp(pad_button_keys[i], name) == 0) return i;
    return -1;
}

// One line "padN_role=button" into map.
void parse_line(const char *line, PadMap *map) {
    // The checks stop at the first mismatch, so a short line is never read past its zero; once
    // line[4] is '_', line + 5 points at worst at that zero.
    if (std::strncmp(line, "pad", 3) != 0 || (line[3] != '1' && line[3] != '2') || line[4] != '_')
        return;
    const int pad = line[3] - '1';
    const char *equals = std::strchr(line + 5, '=');
    if (!equals) return;
    char key[LINE_LIMIT];
    const size_t key_length = static_cast<size_t>(equals - (line + 5));
    if (key_length >= sizeof key) return;
    std::memcpy(key, line + 5, key_length);
    key[key_length] = 0;
    const int role = role_of(key);
    const int button = button_of(equals + 1);
    if (role < 0 || button < 0) return;
    const uint32_t bit = pad_roles[role].bit;
    // Clears every button giving the role, so "pad1_menu=none" empties both Back and Guide of the
    // defaults.
    if (button == PAD_BUTTONS) {
        for (uint32_t &b : map->bits[pad])
            if (b == bit) b = 0;
        return;
    }
    // The role's first button already: the others that share it (Guide beside Back) stay.
    if (pad_map_button(*map, pad, bit) == button) return;
    // With the defaults, "pad1_menu=guide" gets here because the first SELECT button is Back (4):
    // both are cleared and Guide (5) alone gets it.
    pad_map_set(map, pad, bit, button);
}

} // namespace

PadMap pad_map_defaults() {
    PadMap map = {};
    const uint32_t face[PAD_BUTTONS] = {
        BUTTON_B,     BUTTON_A, BUTTON_Y, BUTTON_X,        BUTTON_SELECT,  BUTTON_SELECT,
        BUTTON_START, 0,        0,        BUTTON_LTRIGGER, BUTTON_RTRIGGER};
    for (auto &pad : map.bits)
        for (int i = 0; i < PAD_BUTTONS; ++i)
            pad[i] = face[i];
    return map;
}

// The bit must be a role's: 0 would match the first button without a role, index 7 in the
// defaults.
int pad_map_button(const PadMap &map, int pad, uint32_t bit) {
    if (pad < 0 || pad >= PAD_PLACES) return -1;
    for (int i = 0; i < PAD_BUTTONS; ++i)
        if (map.bits[pad][i] == bit) return i;
    return -1;
}

void pad_map_set(PadMap *map, int pad, uint32_t bit, int button) {
    if (pad < 0 || pad >= PAD_PLACES || button < 0 || button >= PAD_BUTTONS) return;
    // Clearing comes before setting, or the loop would wipe the new place too. Giving BUTTON_B to
    // button 1 of the defaults empties button 0, and BUTTON_A, which stood on 1, is left without a
    // button.
    for (uint32_t &b : map->bits[pad])
        if (b == bit) b = 0;
    map->bits[pad][button] = bit;
}

// The text needs no closing zero, since length bounds the scan. Lines apply in order over the
// defaults, so a role without a line keeps its default unless another line takes its button.
void pad_map_parse(const char *text, size_t length, PadMap *map) {
    *map = pad_map_defaults();
    if (length > PAD_MAP_FILE_LIMIT) length = PAD_MAP_FILE_LIMIT;
    size_t at = 0;
    while (at < length) {
        size_t end = at;
        while (end < length && text[end] != '\n' && text[end] != '\r' && text[end] != 0)
            ++end;
        const size_t line_length = end - at;
        // At most 63 characters, leaving room for the zero.
        if (line_length > 0 && line_length < LINE_LIMIT) {
            char line[LINE_LIMIT];
            std::memcpy(line, text + at, line_length);
            line[line_length] = 0;
            parse_line(line, map);
        }
        // Steps over one separator; "\r\n" therefore yields an empty line, which is skipped.
        at = end + 1;
    }
}

size_t pad_map_format(const PadMap &map, char *out, size_t size) {
    size_t at = 0;
    for (int pad = 0; pad < PAD_PLACES; ++pad)
        for (const PadRole &role : pad_roles) {
            const int button = pad_map_button(map, pad, role.bit);
            const int n = std::snprintf(out + at, size - at, "pad%d_%s=%s\n", pad + 1, role.key,
                                        button < 0 ? "none" : pad_button_keys[button]);
            // snprintf returns the length it wanted without the zero: "pad1_fire1=a\n" gives 13
            // and needs 14 bytes left.
            if (n < 0 || static_cast<size_t>(n) >= size - at) return 0;
            at += static_cast<size_t>(n);
        }
    return at;
}

void pad_map_apply() {
    for (int pad = 0; pad < PAD_PLACES; ++pad)
        platform_set_pad_map(pad, pad_map.bits[pad]);
}

void pad_map_load() {
    // Set first, so a file that is absent or does not open still leaves a whole map to apply.
    pad_map = pad_map_defaults();
    char path[PATH_SIZE];
    if (file_path(path, sizeof path) && file_exists(path)) {
        if (FILE *f = open_regular(path, "rb")) {
            char text[PAD_MAP_FILE_LIMIT];
            const size_t length = std::fread(text, 1, sizeof text, f);
            std::fclose(f);
            pad_map_parse(text, length, &pad_map);
        }
    }
    pad_map_apply();
}

bool pad_map_save() {
    char path[PATH_SIZE], text[1024];
    // Formatted before the file is opened, so a failure here leaves it untouched. The longest line
    // is 29 bytes, so the sixteen take at most 464 of the 1024.
    const size_t length = pad_map_format(pad_map, text, sizeof text);
    if (length == 0 || !file_path(path, sizeof path)) return false;
    SafeFile sf;
    if (!safe_open(&sf, path)) return false;
    std::fwrite(text, 1, length, sf.file);
    return safe_close(&sf);
}
