// SPDX-License-Identifier: GPL-2.0-or-later
// Which button of a desktop's game controller gives each of the console's buttons, per pad:
// fire 1 and fire 2 (B and X of the console, the CPC joystick's fire buttons), the menu
// (SELECT), the on-screen keyboard (START), the hot key layers (the triggers) and Return and
// Del (Y and A). The second pad's fire buttons are its CPC joystick's, its other roles act as
// the first pad's do. The map is kept in set/gamepad.txt of the home ("pad1_fire1=a", one
// role a line, SDL's names of the buttons, "none" for a role left without one) and handed to
// the platform, which reads the pads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// A role of the map: its name on the page and in the file, and the console button it gives.
struct PadRole {
    const char *label; // on the page
    const char *key;   // in the file, after "pad1_" or "pad2_"
    uint32_t bit;
};
constexpr int PAD_ROLES = 8;
extern const PadRole pad_roles[PAD_ROLES];

// The pad's buttons a role may take, in SDL's order of a standard controller's buttons: the
// file's names ("a", "leftshoulder") and the page's ("A", "L shoulder").
extern const char *const pad_button_keys[PAD_BUTTONS];
extern const char *const pad_button_labels[PAD_BUTTONS];

// The map of both pads: for each pad button the console button it gives (0 none).
struct PadMap {
    uint32_t bits[PAD_PLACES][PAD_BUTTONS];
};
extern PadMap pad_map;

// The map as a controller's face buttons stand on the console: the bottom one fire 1, the top
// one fire 2, Back and Guide the menu, Start the keyboard, the shoulders the layers.
PadMap pad_map_defaults();
// The first button of the pad that gives the role's bit, -1 for none.
int pad_map_button(const PadMap &map, int pad, uint32_t bit);
// The role's bit given by button alone: taken from the pad's other buttons, and the button's
// own role before it let go.
void pad_map_set(PadMap *map, int pad, uint32_t bit, int button);

// The file's text into map, from the defaults: unknown lines, names and overlong lines are
// passed over; at most PAD_MAP_FILE_LIMIT bytes are looked at.
constexpr size_t PAD_MAP_FILE_LIMIT = 4096;
void pad_map_parse(const char *text, size_t length, PadMap *map);
// The map as the file's text (every role of both pads); the bytes written, 0 when out is too
// small.
size_t pad_map_format(const PadMap &map, char *out, size_t size);

// The home's file read into pad_map (the defaults without one) and handed to the platform;
// written from pad_map. False when the file could not be written.
void pad_map_load();
bool pad_map_save();
// pad_map handed to the platform.
void pad_map_apply();
