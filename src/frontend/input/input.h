// SPDX-License-Identifier: GPL-2.0-or-later
// Run-time input: turns the console's buttons into CPC key presses, joystick lines and
// emulator hotkeys once per frame, types command lines automatically and runs auto-fire.
#pragma once
#include <cstddef>
#include <cstdint>
#include "core/typing.h"
#include "frontend/input/keys.h"

// Mapping layer values other than key ids.
constexpr int32_t KEY_MAP_UNASSIGNED = -1;  // "UNASSIGNED"
constexpr int32_t KEY_MAP_LEFT_LAYER = -2;  // "L MAPPING": the left layer while held
constexpr int32_t KEY_MAP_RIGHT_LAYER = -3; // "R MAPPING": the right layer while held

// The three layers, indexed by button slot.
extern int32_t key_map_standard[BUTTON_SLOT_COUNT];
extern int32_t key_map_left[BUTTON_SLOT_COUNT];
extern int32_t key_map_right[BUTTON_SLOT_COUNT];
// Defaults of the layers: [0] standard, [1] left, [2] right.
extern const int32_t key_map_defaults[3][BUTTON_SLOT_COUNT];
// Never both true; a mapping file load or the menu makes both inactive.
extern bool layer_left_active;
extern bool layer_right_active;

// Auto-fire settings (the joystick file and menu read and write these).
extern bool auto_fire_enabled;
extern int cpc_auto_fire_period; // 0-19
extern int active_joystick;      // 0 player 1, 1 player 2
extern int psp_reverse_analog;   // 0: the d-pad drives the analog slots' mappings
extern bool auto_fire_phase;

// Per slot, the key id its press sent; the release sends the same, whatever layer is active
// by then.
extern int32_t pressed_key[BUTTON_SLOT_COUNT];

// True from start-up until the first poll, which asks for the main menu.
extern bool menu_on_start;
// The virtual keyboard is shown and takes the buttons.
extern bool vkbd_active;

// What the polls asked of the loop above the input, which runs it after the poll, between two
// frames: the main menu (SELECT, the PC's menu key, SELECT on the virtual keyboard, the first
// poll) and the hotkeys pressed and let go, in order.
struct HotkeyEvent {
    int id;
    bool pressed;
};
constexpr int ASKED_HOTKEYS_SIZE = 64;
struct InputAsks {
    bool any; // something below was asked since the frame end last looked
    bool main_menu;
    // The virtual keyboard asked for the menu: the buttons are let go before play goes on.
    bool wait_after_menu;
    HotkeyEvent hotkeys[ASKED_HOTKEYS_SIZE]; // beyond the last one, events are dropped
    int hotkey_count;
    int hotkeys_taken;
};
extern InputAsks input_asks;

// Takes the oldest hotkey event not yet taken; false when none is left.
bool input_take_hotkey(HotkeyEvent *event);
// True, once, when a poll asked for the main menu. The loop then opens it and calls
// input_menu_closed afterwards; a loop without a menu calls input_menu_closed alone.
bool input_take_menu_request();
// After the main menu: nothing stays pressed across it and no layer stays active.
void input_menu_closed();

// Start-up's check of the input; always 0. It leaves menu_on_start alone, so a runner that
// cleared it before start-up keeps the first frame free of the menu.
int input_init();
// The run-time state as at start-up (menu_on_start true, nothing pending, held, typed or
// asked);
// the layers and the auto-fire settings are left alone. For tests.
void input_reset();
// Once per frame end, also in skipped frames.
void input_poll();

// Presses or releases a key id or combined id on the matrix; a hotkey's press and release
// are noted in input_asks for the loop to run.
void cpc_key_event(int id, bool pressed);
// Releases every key place of ids 0-142, then SHIFT and CONTROL.
void release_all_keys();

// Starts typing at most 127 bytes of text (the rest is cut) on the machine's typing
// (core/typing.h), whose typing_active() says whether it is under way: each character is held
// one step and followed by a step without it, a step being the frames over 0.1 s (six); a
// delay of d (>= 1) postpones the first one by d - 1 steps.
void start_typing(const char *text, int delay);

// The text of a paste as the typing takes it, into out (at most size - 1 characters and the
// end): CR LF, LF and CR each become one '\n', a tab a space, and characters the CPC's keys do
// not type are left out. Returns the length.
int clipboard_to_typing(const char *text, char *out, size_t size);

void set_auto_fire(bool on);
// Copies each default hotkey back into its slot of the three layers.
void restore_hotkeys();
// The three layers take their defaults.
void reset_key_maps();
// Reads the buttons until none is held.
void wait_buttons_released();
