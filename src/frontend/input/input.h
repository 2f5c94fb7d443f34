// Run-time input: turns the console's buttons into CPC key presses, joystick lines and
// emulator hotkeys once per frame, types command lines automatically and runs auto-fire.
#pragma once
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

// True from start-up until the first poll, which opens the main menu.
extern bool menu_on_start;
// The virtual keyboard is shown and takes the buttons.
extern bool vkbd_active;

// The pages the buttons open, set by the front end at start-up. Without a main menu, SELECT
// and the first frame only release every key; without a virtual keyboard START does the
// same. The navigation returns a character code (> 2), 2 to close the keyboard, 1 to close
// it and open the main menu, 0 for nothing.
extern void (*main_menu_handler)();
extern int (*vkbd_navigate_handler)(uint32_t buttons);
// Runs a hotkey when it is pressed; the hotkeys act on the frame loop, the save slots and the
// machine, whose room sets this at start-up. Without one a hotkey does nothing.
extern void (*hotkey_handler)(int id);
// Told when a hotkey is let go (the rewind key acts while it is held). Without one a release
// does nothing.
extern void (*hotkey_release_handler)(int id);

// Start-up's check of the input; always 0. It leaves menu_on_start alone, so a runner that
// cleared it before start-up keeps the first frame free of the menu.
int input_init();
// The run-time state as at start-up (menu_on_start true, nothing pending, held or typed);
// the layers and the auto-fire settings are left alone. For tests.
void input_reset();
// Once per frame end, also in skipped frames.
void input_poll();

// Presses or releases a key id or combined id on the matrix; a hotkey runs on press.
void cpc_key_event(int id, bool pressed);
// Releases every key place of ids 0-142, then SHIFT and CONTROL.
void release_all_keys();

// Starts typing at most 127 bytes of text (the rest is cut) on the machine's typing
// (core/typing.h), whose typing_active() says whether it is under way: each character is held
// one step and followed by a step without it, a step being the frames over 0.1 s (six); a
// delay of d (>= 1) postpones the first one by d - 1 steps.
void start_typing(const char *text, int delay);

void set_auto_fire(bool on);
// Copies each default hotkey back into its slot of the three layers.
void restore_hotkeys();
// The three layers take their defaults.
void reset_key_maps();
// Reads the buttons until none is held.
void wait_buttons_released();
