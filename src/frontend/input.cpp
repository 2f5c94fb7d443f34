// Run-time input mapping: buttons to CPC keys, hotkeys, auto-fire and automatic typing.
#include "frontend/input.h"

// Holds the key maps and input state as plain globals, the maps all zero, beside functions that
// leave the CPC keyboard untouched.
int32_t key_map_standard[BUTTON_SLOT_COUNT];
int32_t key_map_left[BUTTON_SLOT_COUNT];
int32_t key_map_right[BUTTON_SLOT_COUNT];
const int32_t key_map_defaults[3][BUTTON_SLOT_COUNT] = {};
bool layer_left_active;
bool layer_right_active;
bool auto_fire_enabled;
int cpc_auto_fire_period = 10;
int active_joystick;
int psp_reverse_analog;
bool auto_fire_phase;
bool menu_on_start = true;
bool vkbd_active;

int input_init() {
    return 0;
}
void input_poll() {}
void cpc_key_event(int, bool) {}
void release_all_keys() {}
void run_hotkey(int) {}
void start_typing(const char *, int) {}
// False even straight after start_typing, so a loop waiting for typing to end stops at once.
bool typing_active() {
    return false;
}
// Changes the flag alone; auto_fire_phase keeps its value.
void set_auto_fire(bool on) {
    auto_fire_enabled = on;
}
void restore_hotkeys() {}
void reset_key_maps() {}
void wait_buttons_released() {}
