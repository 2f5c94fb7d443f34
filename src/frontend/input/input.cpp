// SPDX-License-Identifier: GPL-2.0-or-later
// Run-time input mapping: once per frame end the buttons become CPC key presses and joystick
// lines through three mapping layers, a few of them emulator hotkeys; command lines are
// typed into the keyboard matrix automatically, and auto-fire beats the fire button.
#include "frontend/input/input.h"

#include <cstring>

#include "core/core.h"
#include "core/typing.h"
#include "frontend/ui/surface.h"
#include "frontend/input/vkbd.h"
#include "machine/machine_config.h"
#include "platform/console.h"
#include "platform/platform.h"

// clang-format off
#define KEY_MAP_STANDARD_DEFAULTS                                                             \
    {CPC_CUR_UP, CPC_CUR_RIGHT, CPC_CUR_DOWN, CPC_CUR_LEFT,                                   \
     CPC_RETURN, CPC_J0_FIRE1, CPC_J0_FIRE2, CPC_DEL,                                         \
     KEY_MAP_UNASSIGNED, KEY_MAP_UNASSIGNED, KEY_MAP_LEFT_LAYER, KEY_MAP_RIGHT_LAYER,         \
     CPC_J0_FIRE2, CPC_J0_UP, CPC_J0_RIGHT, CPC_J0_DOWN, CPC_J0_LEFT}
#define KEY_MAP_LEFT_DEFAULTS                                                                 \
    {CPC_J0_UP, CPC_J0_RIGHT, CPC_J0_DOWN, CPC_J0_LEFT,                                       \
     CPC_C_LOAD, CPC_C_RENDER, CPC_C_SAVE, CPC_C_FPS,                                         \
     KEY_MAP_UNASSIGNED, KEY_MAP_UNASSIGNED, KEY_MAP_LEFT_LAYER, KEY_MAP_RIGHT_LAYER,         \
     CPC_J0_FIRE2, CPC_CUR_UP, CPC_CUR_RIGHT, CPC_CUR_DOWN, CPC_CUR_LEFT}
#define KEY_MAP_RIGHT_DEFAULTS                                                                \
    {CPC_J0_UP, CPC_C_INCFIRE, CPC_J0_DOWN, CPC_C_DECFIRE,                                    \
     CPC_SPACE, CPC_ESC, CPC_C_AUTOFIRE, CPC_DEL,                                             \
     KEY_MAP_UNASSIGNED, KEY_MAP_UNASSIGNED, KEY_MAP_LEFT_LAYER, KEY_MAP_RIGHT_LAYER,         \
     CPC_J0_FIRE2, CPC_CUR_UP, CPC_CUR_RIGHT, CPC_CUR_DOWN, CPC_CUR_LEFT}
// clang-format on

// Slots in order UP RIGHT DOWN LEFT, Y B X A, SELECT START LTRIGGER RTRIGGER, JOY_FIRE and
// the analog directions. Y is the main RETURN, the key games that wait for a press read.
const int32_t key_map_defaults[3][BUTTON_SLOT_COUNT] = {
    KEY_MAP_STANDARD_DEFAULTS, KEY_MAP_LEFT_DEFAULTS, KEY_MAP_RIGHT_DEFAULTS};

int32_t key_map_standard[BUTTON_SLOT_COUNT] = KEY_MAP_STANDARD_DEFAULTS;
int32_t key_map_left[BUTTON_SLOT_COUNT] = KEY_MAP_LEFT_DEFAULTS;
int32_t key_map_right[BUTTON_SLOT_COUNT] = KEY_MAP_RIGHT_DEFAULTS;

bool layer_left_active;
bool layer_right_active;
bool auto_fire_enabled;
int cpc_auto_fire_period = 10;
int active_joystick;
int psp_reverse_analog;
bool auto_fire_phase;
bool menu_on_start = true;
bool vkbd_active;
int32_t pressed_key[BUTTON_SLOT_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1};
InputAsks input_asks;

namespace {

// A typing step waits until more than 0.1 s went by since the one before: six frames of
// 20 ms, counted in machine time.
constexpr int TYPING_STEP_FRAMES = 6;
constexpr uint32_t VKBD_HOLD_US = 300000;
constexpr uint32_t VKBD_STEP_US = 150000;

uint32_t previous_buttons;
bool press_flag[BUTTON_BIT_COUNT];
bool release_flag[BUTTON_BIT_COUNT];
bool release_pending;

uint32_t last_auto_fire_time;
// The fire key auto-fire pressed last, or -1 while it holds none.
int auto_fire_held_key = -1;

bool vkbd_holding;
int vkbd_held_key;

// Both triggers held together, while both are the layer keys (as by default), hold the
// rewind key: a chord that takes no mapping away.
constexpr uint32_t BOTH_TRIGGERS = BUTTON_LTRIGGER | BUTTON_RTRIGGER;
bool trigger_chord;

// The PC keyboard: the CPC key each held PC key pressed plus one (by the key's code, 0 for
// none), the order they were pressed in, and the events still to apply. An event that changes
// the matrix waits until the change before it was held PC_HOLD_FRAMES frames and a frame has
// read the keyboard since it was made, so the firmware's scan sees every key pressed and
// released however fast the events came, also when it was not scanning yet (while it starts
// up, for some 45 frames, the screen may already show the Ready prompt). A program that
// leaves the keyboard unread for PC_READ_WAIT_FRAMES frames gets the changes PC_HOLD_FRAMES
// apart, without the wait, until it reads it again.
bool pc_console_layout;
int32_t pc_held[PC_KEY_CODES];
int pc_held_order[16];
int pc_held_count;
constexpr int PC_PENDING_SIZE = 256;
constexpr uint32_t PC_HOLD_FRAMES = 2;
constexpr uint32_t PC_READ_WAIT_FRAMES = 100;
uint32_t pc_frame;
uint32_t pc_last_change;
bool pc_change_read;   // a frame read the keyboard since the last change
bool pc_reads_stopped; // the last wait for a read ran out
PcKeyEvent pc_pending[PC_PENDING_SIZE];
int pc_pending_head;
int pc_pending_count;
// The virtual keyboard's last step.
uint32_t last_step_time;

// Differences of the wrapping microsecond clock; a clock that went back reads as a long time.
inline uint32_t elapsed(uint32_t now, uint32_t since) {
    return now - since;
}

inline void matrix_press(uint32_t place) {
    core_keyboard_matrix[place >> 4] &= static_cast<uint8_t>(~(1u << (place & 7)));
}

inline void matrix_release(uint32_t place) {
    core_keyboard_matrix[place >> 4] |= static_cast<uint8_t>(1u << (place & 7));
}

constexpr uint32_t SHIFT_PLACE = MATRIX_SHIFT_ROW * 16 + MATRIX_SHIFT_BIT;
constexpr uint32_t CONTROL_PLACE = MATRIX_CONTROL_ROW * 16 + MATRIX_CONTROL_BIT;

inline void set_modifier(uint32_t place, bool pressed) {
    if (pressed)
        matrix_press(place);
    else
        matrix_release(place);
}

void deactivate_layers() {
    layer_left_active = false;
    layer_right_active = false;
}

void set_pc_keyboard(bool cpc_runs) {
    if (!cpc_runs)
        platform_pc_keyboard_mode(PC_KEYBOARD_OFF);
    else
        platform_pc_keyboard_mode(pc_console_layout ? PC_KEYBOARD_BUTTONS : PC_KEYBOARD_TYPING);
}

void ask_hotkey(int id, bool pressed) {
    if (input_asks.hotkey_count < ASKED_HOTKEYS_SIZE)
        input_asks.hotkeys[input_asks.hotkey_count++] = HotkeyEvent{id, pressed};
    input_asks.any = true;
}

void let_go_rewind() {
    trigger_chord = false;
    ask_hotkey(CPC_C_REWIND, false);
}

// Every way into the main menu starts the same: the rewind key is let go and the PC keyboard
// types nothing while the menu is open; input_menu_closed ends it.
void ask_main_menu() {
    let_go_rewind();
    set_pc_keyboard(false);
    input_asks.main_menu = true;
    input_asks.any = true;
}

void close_vkbd() {
    vkbd_active = false;
    vkbd_holding = false;
}

void vkbd_step() {
    uint32_t buttons = 0, now = 0;
    read_buttons(&buttons, &now);
    // Every frame: a press shorter than the time between two steps still counts.
    vkbd_watch(buttons);
    if (vkbd_holding) {
        if (elapsed(now, last_step_time) > VKBD_HOLD_US) {
            cpc_key_event(vkbd_held_key, false);
            vkbd_holding = false;
            last_step_time = now;
        }
        return;
    }
    if (elapsed(now, last_step_time) <= VKBD_STEP_US) return;
    last_step_time = now;
    read_buttons(&buttons, &now);
    const int result = vkbd_navigate(buttons);
    if (result > 2) {
        const int id = char_to_key_id(result);
        if (id != -1) {
            cpc_key_event(id, true);
            vkbd_held_key = id;
            vkbd_holding = true;
        }
    } else if (result == 2) {
        close_vkbd();
        wait_buttons_released();
    } else if (result == 1) {
        close_vkbd();
        ask_main_menu();
        input_asks.wait_after_menu = true;
    }
}

void enter_vkbd() {
    let_go_rewind();
    set_pc_keyboard(false);
    release_all_keys();
    deactivate_layers();
    vkbd_active = true;
    // The press that opened the keyboard is no press on it: START held now must not close
    // it again at the first step.
    vkbd_begin(button_state());
    vkbd_step();
}

// A poll while typing: the buttons are read (their events are taken as ever) and not acted on.
void typing_poll() {
    uint32_t buttons = 0, now = 0;
    set_pc_keyboard(true);
    read_buttons(&buttons, &now);
    typing_frame(core_keyboard_matrix);
}

// The matrix key a key id presses, as cpc_key_event presses it; no place for -1.
TypedKey typed_key(int id) {
    uint32_t entry = KEY_NO_PLACE;
    if (id >= 0 && id <= CPC_LAST_NATIONAL_KEY) {
        entry = key_matrix_table[id];
    } else if (id > CPC_LAST_HOTKEY && (id & KEY_WITH_CONTROL)) {
        const int inner = id & ~KEY_WITH_CONTROL;
        if (inner <= CPC_LAST_COMBINABLE_KEY) entry = key_matrix_table[inner] | KEY_MOD_CONTROL;
    } else if (id > CPC_LAST_HOTKEY && (id & KEY_WITH_SHIFT)) {
        const int inner = id & ~KEY_WITH_SHIFT;
        if (inner <= CPC_LAST_COMBINABLE_KEY) entry = key_matrix_table[inner] | KEY_MOD_SHIFT;
    }
    const uint32_t place = entry & KEY_PLACE_MASK;
    if (place == KEY_NO_PLACE) return TypedKey{KEY_INPUT_NO_PLACE, 0};
    return TypedKey{static_cast<uint8_t>(place),
                    static_cast<uint8_t>((entry & KEY_MOD_SHIFT ? KEY_INPUT_SHIFT : 0) |
                                         (entry & KEY_MOD_CONTROL ? KEY_INPUT_CONTROL : 0))};
}

void auto_fire_step(uint32_t now) {
    if (!auto_fire_enabled) return;
    // The period comes from files and menus; one below 0 must not divide by zero.
    const int setting = cpc_auto_fire_period < 0 ? 0 : cpc_auto_fire_period;
    const uint32_t period = 1000000u / static_cast<uint32_t>(setting + 1);
    if (elapsed(now, last_auto_fire_time) <= period) return;
    last_auto_fire_time = now;
    // The main fire button: fire 1, the one a game that reads a single button reads.
    const int fire = active_joystick == 1 ? CPC_J1_FIRE1 : CPC_J0_FIRE1;
    const bool press = auto_fire_phase;
    if (!press && auto_fire_held_key >= 0) {
        cpc_key_event(auto_fire_held_key, false);
    } else {
        cpc_key_event(fire, press);
    }
    auto_fire_held_key = press ? fire : -1;
    auto_fire_phase = !auto_fire_phase;
}

// A desktop's second game controller is the CPC's other joystick (the second, or the first
// when the buttons play the second): its d-pad or stick and its bottom and top buttons (B and
// X of the console's places) are the joystick's directions and fire 1 and fire 2.
uint32_t second_pad_held = 0;

void second_pad_change(uint32_t held) {
    const uint32_t changed = held ^ second_pad_held;
    if (changed == 0) return;
    second_pad_held = held;
    const bool second = active_joystick != 1;
    const struct {
        uint32_t bit;
        int first, second;
    } lines[] = {
        {BUTTON_UP, CPC_J0_UP, CPC_J1_UP},       {BUTTON_DOWN, CPC_J0_DOWN, CPC_J1_DOWN},
        {BUTTON_LEFT, CPC_J0_LEFT, CPC_J1_LEFT}, {BUTTON_RIGHT, CPC_J0_RIGHT, CPC_J1_RIGHT},
        {BUTTON_B, CPC_J0_FIRE1, CPC_J1_FIRE1},  {BUTTON_X, CPC_J0_FIRE2, CPC_J1_FIRE2},
    };
    for (const auto &line : lines)
        if (changed & line.bit) cpc_key_event(second ? line.second : line.first, held & line.bit);
}

void dispatch(int slot, bool pressed) {
    // The d-pad normally takes the analog slots' mappings (the CPC joystick by default);
    // "Swap Analog/Cursor" gives it its own.
    if (psp_reverse_analog == 0) {
        if (slot <= BUTTON_SLOT_LEFT)
            slot += BUTTON_SLOT_JOY_UP;
        else if (slot >= BUTTON_SLOT_JOY_UP)
            slot -= BUTTON_SLOT_JOY_UP;
    }
    if (slot == BUTTON_SLOT_START) {
        if (pressed) enter_vkbd();
        return;
    }
    if (slot == BUTTON_SLOT_SELECT) {
        if (pressed) ask_main_menu();
        return;
    }
    const int32_t value = key_map_standard[slot];
    if (value == KEY_MAP_LEFT_LAYER) {
        layer_left_active = pressed;
        layer_right_active = false;
        return;
    }
    if (value == KEY_MAP_RIGHT_LAYER) {
        layer_right_active = pressed;
        layer_left_active = false;
        return;
    }
    if (value < 0) return;
    if (pressed) {
        int32_t key = value;
        if (layer_left_active)
            key = key_map_left[slot];
        else if (layer_right_active)
            key = key_map_right[slot];
        // The release must undo this press even if the layers change in between.
        pressed_key[slot] = key;
        if (key >= 0) cpc_key_event(key, true);
    } else {
        cpc_key_event(pressed_key[slot], false);
    }
}

// The CPC key a PC key types, or -1. A character types the key of that character, as
// automatic typing does; Ctrl held adds CONTROL, and Shift or Ctrl held with a key that is no
// character (the cursor keys, ENTER, ...) hold the modifier with it.
int pc_key_id(const PcKeyEvent &e) {
    int id = -1;
    switch (e.key) {
    case PC_KEY_CHARACTER:
        id = char_to_key_id(e.character);
        if (id >= 0 && id <= CPC_LAST_COMBINABLE_KEY && e.control) id |= KEY_WITH_CONTROL;
        return id;
    case PC_KEY_LSHIFT: return CPC_LSHIFT;
    case PC_KEY_RSHIFT: return CPC_RSHIFT;
    case PC_KEY_CONTROL: return CPC_CONTROL;
    case PC_KEY_CAPSLOCK: return CPC_CAPSLOCK;
    case PC_KEY_ALT: return CPC_COPY;
    case PC_KEY_REWIND: return CPC_C_REWIND;
    // Games that ask for ENTER often read the main RETURN key: the keyboard's two keys stay
    // apart as on the CPC.
    case PC_KEY_RETURN: id = CPC_RETURN; break;
    case PC_KEY_KP_ENTER: id = CPC_ENTER; break;
    case PC_KEY_BACKSPACE: id = CPC_DEL; break;
    case PC_KEY_ESCAPE: id = CPC_ESC; break;
    case PC_KEY_TAB: id = CPC_TAB; break;
    case PC_KEY_DELETE: id = CPC_CLR; break;
    case PC_KEY_UP: id = CPC_CUR_UP; break;
    case PC_KEY_DOWN: id = CPC_CUR_DOWN; break;
    case PC_KEY_LEFT: id = CPC_CUR_LEFT; break;
    case PC_KEY_RIGHT: id = CPC_CUR_RIGHT; break;
    case PC_KEY_KP_PERIOD: id = CPC_FPERIOD; break;
    default:
        if (e.key >= PC_KEY_KP_0 && e.key <= PC_KEY_KP_9) id = CPC_F0 + (e.key - PC_KEY_KP_0);
        break;
    }
    if (id < 0) return id;
    if (e.control) return id | KEY_WITH_CONTROL;
    if (e.shift) return id | KEY_WITH_SHIFT;
    return id;
}

// The modifiers a key id presses with it: KEY_MOD_SHIFT and KEY_MOD_CONTROL.
uint32_t id_modifiers(int id) {
    const uint32_t mods = KEY_MOD_SHIFT | KEY_MOD_CONTROL;
    if (id <= CPC_LAST_NATIONAL_KEY) return key_matrix_table[id] & mods;
    const int inner = id & ~(KEY_WITH_CONTROL | KEY_WITH_SHIFT);
    if (inner > CPC_LAST_COMBINABLE_KEY) return 0;
    return (key_matrix_table[inner] & mods) |
           (id & KEY_WITH_CONTROL ? KEY_MOD_CONTROL : (id & KEY_WITH_SHIFT ? KEY_MOD_SHIFT : 0));
}

bool matrix_pressed(uint32_t place) {
    return !(core_keyboard_matrix[place >> 4] & (1u << (place & 7)));
}

// The firmware takes a key with the modifiers of the scan before it: a key that wants SHIFT
// or CONTROL otherwise than they are (a colon typed with the PC's Shift held) gets them set
// first, and itself a little later. True when they were right already.
bool pc_modifiers_ready(const PcKeyEvent &e) {
    const int id = pc_key_id(e);
    if (id < 0 || (id >= CPC_FIRST_HOTKEY && id <= CPC_LAST_HOTKEY)) return true;
    const uint32_t want = id_modifiers(id);
    const bool shift = want & KEY_MOD_SHIFT, control = want & KEY_MOD_CONTROL;
    if (matrix_pressed(SHIFT_PLACE) == shift && matrix_pressed(CONTROL_PLACE) == control)
        return true;
    set_modifier(SHIFT_PLACE, shift);
    set_modifier(CONTROL_PLACE, control);
    return false;
}

bool pc_code_valid(int code) {
    return code >= 0 && code < PC_KEY_CODES;
}

// Each gives the key id it pressed or let go, -1 when it did nothing.
int pc_press(const PcKeyEvent &e) {
    if (!pc_code_valid(e.code) || pc_held[e.code] != 0) return -1;
    const int id = pc_key_id(e);
    if (id < 0 || pc_held_count == static_cast<int>(sizeof pc_held_order / sizeof(int))) return -1;
    cpc_key_event(id, true);
    pc_held[e.code] = id + 1;
    pc_held_order[pc_held_count++] = e.code;
    return id;
}

int pc_release(const PcKeyEvent &e) {
    if (!pc_code_valid(e.code) || pc_held[e.code] == 0) return -1;
    const int id = pc_held[e.code] - 1;
    cpc_key_event(id, false);
    pc_held[e.code] = 0;
    int kept = 0;
    for (int i = 0; i < pc_held_count; ++i)
        if (pc_held_order[i] != e.code) pc_held_order[kept++] = pc_held_order[i];
    pc_held_count = kept;
    // A release lets go of SHIFT and CONTROL: the keys still held press theirs again, in the
    // order they were pressed, so that the last one decides as it did.
    for (int i = 0; i < pc_held_count; ++i)
        cpc_key_event(pc_held[pc_held_order[i]] - 1, true);
    return id;
}

void pc_keyboard_clear_held() {
    for (int i = 0; i < pc_held_count; ++i)
        pc_held[pc_held_order[i]] = 0;
    pc_held_count = 0;
}

void pc_release_all() {
    for (int i = 0; i < pc_held_count; ++i)
        cpc_key_event(pc_held[pc_held_order[i]] - 1, false);
    pc_keyboard_clear_held();
}

void pc_keyboard_clear() {
    pc_keyboard_clear_held();
    pc_pending_head = 0;
    pc_pending_count = 0;
    pc_last_change = pc_frame - PC_HOLD_FRAMES; // the next key goes in at once
    pc_change_read = true;
    pc_reads_stopped = false;
}

// A hotkey (F5's rewind) changes nothing the program reads: it waits for no read.
void pc_changed(bool matrix = true) {
    pc_last_change = pc_frame;
    if (matrix) pc_change_read = false;
}

// Whether the next event may change the matrix now.
bool pc_change_may_follow() {
    const uint32_t held = pc_frame - pc_last_change;
    if (held < PC_HOLD_FRAMES) return false;
    if (pc_change_read || pc_reads_stopped) return true;
    if (held < PC_READ_WAIT_FRAMES) return false;
    pc_reads_stopped = true;
    return true;
}

// Ctrl+V: the clipboard's first line or lines typed, as much as one typing takes. The keys
// held for it (Ctrl) are let go first, or the letters would come out as control codes.
void paste_clipboard() {
    char text[4096];
    if (!platform_clipboard_text(text, sizeof text)) return;
    char typed[TYPING_MAX_KEYS + 1];
    const int length = clipboard_to_typing(text, typed, sizeof typed);
    if (length == 0) return;
    pc_release_all();
    start_typing(typed, 1);
}

// The PC keyboard's events of this frame; true when one of them opened a page, which then
// had the buttons.
bool pc_keyboard_step() {
    PcKeyEvent e;
    while (pc_pending_count < PC_PENDING_SIZE && platform_poll_pc_key(&e)) {
        // The second controller's joystick moves at once, past the typing's pace.
        if (e.key == PC_KEY_PAD2) {
            second_pad_change(static_cast<uint32_t>(e.code));
            continue;
        }
        pc_pending[(pc_pending_head + pc_pending_count++) % PC_PENDING_SIZE] = e;
    }
    ++pc_frame;
    // The frame that just ran saw the matrix as the last change left it.
    if (!pc_change_read && core_keyboard_read()) {
        pc_change_read = true;
        pc_reads_stopped = false;
    }
    while (pc_pending_count > 0) {
        e = pc_pending[pc_pending_head];
        const bool command =
            e.key == PC_KEY_MENU || e.key == PC_KEY_KEYBOARD || e.key == PC_KEY_LAYOUT;
        if (!pc_change_may_follow()) return false;
        if (e.down && !command && !pc_console_layout && pc_code_valid(e.code) &&
            pc_held[e.code] == 0 && !pc_modifiers_ready(e)) {
            pc_changed();
            return false;
        }
        pc_pending_head = (pc_pending_head + 1) % PC_PENDING_SIZE;
        --pc_pending_count;
        if (pc_console_layout && e.key != PC_KEY_LAYOUT) continue;
        if (command) {
            if (!e.down) continue;
            pc_release_all();
            if (e.key == PC_KEY_LAYOUT) {
                pc_console_layout = !pc_console_layout;
                set_pc_keyboard(true);
                return false;
            }
            // What was typed before the page opened is not typed after it.
            pc_pending_count = 0;
            if (e.key == PC_KEY_MENU)
                ask_main_menu();
            else
                enter_vkbd();
            return true;
        }
        if (e.key == PC_KEY_PASTE) {
            if (e.down) paste_clipboard();
            continue;
        }
        const int id = e.down ? pc_press(e) : pc_release(e);
        if (id >= 0) pc_changed(id < CPC_FIRST_HOTKEY || id > CPC_LAST_HOTKEY);
    }
    return false;
}

void button_step() {
    if (release_pending) {
        for (int slot = 0; slot < BUTTON_BIT_COUNT; ++slot) {
            if (!release_flag[slot]) continue;
            release_flag[slot] = false;
            dispatch(slot, false);
        }
    }
    uint32_t buttons = 0, now = 0;
    set_pc_keyboard(true);
    read_buttons(&buttons, &now);
    if (pc_keyboard_step()) return;
    auto_fire_step(now);
    const bool chord = (buttons & BOTH_TRIGGERS) == BOTH_TRIGGERS &&
                       key_map_standard[BUTTON_SLOT_LTRIGGER] == KEY_MAP_LEFT_LAYER &&
                       key_map_standard[BUTTON_SLOT_RTRIGGER] == KEY_MAP_RIGHT_LAYER;
    if (chord != trigger_chord) {
        trigger_chord = chord;
        cpc_key_event(CPC_C_REWIND, chord);
    }
    const uint32_t changed = buttons ^ previous_buttons;
    previous_buttons = buttons;
    // The releases above were all sent; most polls see the buttons as they were and have no
    // press to send.
    release_pending = false;
    if (changed == 0) return;
    bool pressing = false;
    for (int slot = 0; slot < BUTTON_BIT_COUNT; ++slot) {
        const uint32_t bit = 1u << slot;
        if (!(changed & bit)) continue;
        if (buttons & bit) {
            press_flag[slot] = true;
            pressing = true;
        } else {
            // A press and release seen in one poll still give the CPC a press of one frame:
            // the release goes out at the next frame end.
            release_flag[slot] = true;
            press_flag[slot] = false;
            release_pending = true;
        }
    }
    if (!pressing) return;
    for (int slot = 0; slot < BUTTON_BIT_COUNT; ++slot) {
        if (!press_flag[slot]) continue;
        press_flag[slot] = false;
        dispatch(slot, true);
    }
}

void clear_button_flags() {
    for (int slot = 0; slot < BUTTON_BIT_COUNT; ++slot) {
        press_flag[slot] = false;
        release_flag[slot] = false;
    }
    release_pending = false;
}

} // namespace

// The buttons are read by the platform layer and the state starts out ready: nothing to do.
int input_init() {
    return 0;
}

void input_reset() {
    clear_button_flags();
    previous_buttons = 0;
    for (int32_t &key : pressed_key)
        key = KEY_MAP_UNASSIGNED;
    deactivate_layers();
    menu_on_start = true;
    key_input_reset();
    close_vkbd();
    pc_console_layout = false;
    pc_keyboard_clear();
    last_step_time = 0;
    last_auto_fire_time = 0;
    auto_fire_phase = false;
    auto_fire_held_key = -1;
    trigger_chord = false;
    second_pad_held = 0;
    input_asks = InputAsks{};
}

bool input_take_hotkey(HotkeyEvent *event) {
    if (input_asks.hotkeys_taken >= input_asks.hotkey_count) {
        input_asks.hotkey_count = input_asks.hotkeys_taken = 0;
        return false;
    }
    *event = input_asks.hotkeys[input_asks.hotkeys_taken++];
    return true;
}

bool input_take_menu_request() {
    const bool asked = input_asks.main_menu;
    input_asks.main_menu = false;
    return asked;
}

void input_menu_closed() {
    release_all_keys();
    // The second pad's lines still held are pressed again.
    const uint32_t still_held = second_pad_held;
    second_pad_held = 0;
    second_pad_change(still_held);
    deactivate_layers();
    if (input_asks.wait_after_menu) wait_buttons_released();
    input_asks.wait_after_menu = false;
}

void input_poll() {
    bool typing_now = false;
    if (typing_pending()) {
        typing_now = typing_active();
        // Idle, the typing's countdown runs on: a text typed within 0.1 s of the last one's
        // end keeps the steps' pace.
        if (!typing_now) typing_frame_step(core_keyboard_matrix);
    }
    // While a text is typed the PC keyboard's keys wait in their queue (F1 among them) and
    // are taken once the text is in.
    if (menu_on_start || vkbd_active) set_pc_keyboard(false);
    if (menu_on_start) {
        uint32_t buttons = 0, now = 0;
        read_buttons(&buttons, &now);
        clear_button_flags();
        previous_buttons = buttons;
        menu_on_start = false;
        ask_main_menu();
        return;
    }
    if (typing_now) {
        typing_poll();
        return;
    }
    if (vkbd_active) {
        vkbd_step();
        return;
    }
    button_step();
}

void cpc_key_event(int id, bool pressed) {
    if (id < 0) return;
    uint32_t entry;
    bool joystick_line = false;
    if (id <= CPC_LAST_NATIONAL_KEY) {
        entry = key_matrix_table[id];
        joystick_line = id >= CPC_J0_UP && id <= CPC_LAST_MATRIX_KEY;
    } else if (id & KEY_WITH_CONTROL) {
        const int inner = id & ~KEY_WITH_CONTROL;
        if (inner > CPC_LAST_COMBINABLE_KEY) return;
        entry = key_matrix_table[inner] | KEY_MOD_CONTROL;
    } else if (id & KEY_WITH_SHIFT) {
        const int inner = id & ~KEY_WITH_SHIFT;
        if (inner > CPC_LAST_COMBINABLE_KEY) return;
        entry = key_matrix_table[inner] | KEY_MOD_SHIFT;
    } else {
        if (id >= CPC_FIRST_HOTKEY && id <= CPC_LAST_HOTKEY) ask_hotkey(id, pressed);
        return;
    }
    const uint32_t place = entry & KEY_PLACE_MASK;
    if (place == KEY_NO_PLACE) return;
    if (pressed) {
        matrix_press(place);
        // The modifiers follow the last key pressed, so a letter pressed while another button
        // holds SHIFT comes out plain, and a capital presses SHIFT itself.
        if (!joystick_line) {
            set_modifier(SHIFT_PLACE, entry & KEY_MOD_SHIFT);
            set_modifier(CONTROL_PLACE, entry & KEY_MOD_CONTROL);
        }
    } else {
        matrix_release(place);
        if (!joystick_line) {
            matrix_release(SHIFT_PLACE);
            matrix_release(CONTROL_PLACE);
        }
    }
}

void release_all_keys() {
    // The PC keys that pressed something are let go with it.
    pc_keyboard_clear_held();
    for (int id = 0; id <= CPC_LAST_COMBINABLE_KEY; ++id) {
        const uint32_t place = key_matrix_table[id] & KEY_PLACE_MASK;
        if (place != KEY_NO_PLACE) matrix_release(place);
    }
    matrix_release(SHIFT_PLACE);
    matrix_release(CONTROL_PLACE);
}

int clipboard_to_typing(const char *text, char *out, size_t size) {
    if (size == 0) return 0;
    size_t n = 0;
    for (size_t i = 0; text[i] && n + 1 < size; ++i) {
        char c = text[i];
        // A line ends with CR LF, LF or CR alike: each is one RETURN.
        if (c == '\r') {
            if (text[i + 1] == '\n') ++i;
            c = '\n';
        } else if (c == '\t') {
            c = ' ';
        }
        if (c != '\n' &&
            (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E))
            continue;
        out[n++] = c;
    }
    out[n] = 0;
    return static_cast<int>(n);
}

void start_typing(const char *text, int delay) {
    TypedKey keys[TYPING_MAX_KEYS];
    const int length = static_cast<int>(strnlen(text, TYPING_MAX_KEYS));
    for (int i = 0; i < length; ++i)
        keys[i] = typed_key(char_to_key_id(static_cast<unsigned char>(text[i])));
    typing_start_keys(keys, length, delay, TYPING_STEP_FRAMES, true);
}

void set_auto_fire(bool on) {
    auto_fire_enabled = on;
    if (auto_fire_held_key >= 0) {
        cpc_key_event(auto_fire_held_key, false);
        auto_fire_held_key = -1;
        auto_fire_phase = false;
    }
}

void restore_hotkeys() {
    int32_t *const layers[3] = {key_map_standard, key_map_left, key_map_right};
    for (int layer = 0; layer < 3; ++layer) {
        for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot) {
            const int32_t value = key_map_defaults[layer][slot];
            if (value >= CPC_FIRST_HOTKEY && value <= CPC_LAST_HOTKEY) layers[layer][slot] = value;
        }
    }
}

void reset_key_maps() {
    memcpy(key_map_standard, key_map_defaults[0], sizeof key_map_standard);
    memcpy(key_map_left, key_map_defaults[1], sizeof key_map_left);
    memcpy(key_map_right, key_map_defaults[2], sizeof key_map_right);
}

void wait_buttons_released() {
    uint32_t buttons = 0, now = 0;
    // Each read takes one event; the millisecond lets a virtual clock bring the release and
    // keeps a real one from spinning a core while a button is held.
    while (read_buttons(&buttons, &now))
        platform_delay(1);
}
