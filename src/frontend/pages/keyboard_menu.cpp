// The keyboard menu page: which button slot each item edits, the values shown with the key
// names, the layer view with its sync, typing a key on the virtual keyboard, and loading,
// saving, the hotkeys and the reset of the mappings.
#include "frontend/pages/keyboard_menu.h"

#include <cstdio>
#include <cstring>

#include "frontend/pages/file_requester.h"
#include "frontend/play/game_files.h"
#include "frontend/input/input.h"
#include "frontend/play/kbd_file.h"
#include "frontend/pages/menu.h"
#include "frontend/ui/surface.h"
#include "frontend/input/vkbd.h"
#include "machine/config.h"
#include "media/loader.h"
#include "platform/console.h"
#include "platform/platform.h"

int kbd_cursor = 0;
int kbd_edit_layer = KEY_MAP_UNASSIGNED;
bool kbd_typing = false;
int32_t kbd_edit_standard[BUTTON_SLOT_COUNT];
int32_t kbd_edit_left[BUTTON_SLOT_COUNT];
int32_t kbd_edit_right[BUTTON_SLOT_COUNT];

namespace {

enum KeyboardItem : int {
    ITEM_SKIN,
    ITEM_MAPPING,
    ITEM_FIRST_SLOT,
    ITEM_LAST_SLOT = 16,
    ITEM_LOAD,
    ITEM_SAVE,
    ITEM_HOTKEYS,
    ITEM_RESET,
    ITEM_BACK,
};

const char *const item_texts[KBD_MENU_ITEMS] = {
    "Skin     :",    "Mapping  :",  "Up       :",     "Down     :",   "Left     :", "Right    :",
    "X        :",    "A        :",  "Y        :",     "B        :",   "LTrigger :", "RTrigger :",
    "JoyFire  :",    "JoyUp    :",  "JoyDown  :",     "JoyLeft  :",   "JoyRight :", "Load Keyboard",
    "Save Keyboard", "Set Hotkeys", "Reset Keyboard", "Back to Menu",
};

// The button slot items 2-16 edit.
const int item_slot[ITEM_LAST_SLOT - ITEM_FIRST_SLOT + 1] = {
    BUTTON_SLOT_UP,       BUTTON_SLOT_DOWN,     BUTTON_SLOT_LEFT,      BUTTON_SLOT_RIGHT,
    BUTTON_SLOT_X,        BUTTON_SLOT_A,        BUTTON_SLOT_Y,         BUTTON_SLOT_B,
    BUTTON_SLOT_LTRIGGER, BUTTON_SLOT_RTRIGGER, BUTTON_SLOT_JOY_FIRE,  BUTTON_SLOT_JOY_UP,
    BUTTON_SLOT_JOY_DOWN, BUTTON_SLOT_JOY_LEFT, BUTTON_SLOT_JOY_RIGHT,
};

constexpr int VALUE_X = 80;
constexpr int MESSAGE_X = 180;
constexpr int MESSAGE_Y = 80;
constexpr uint32_t WORD_MASK = 0x7FFF;
constexpr uint32_t REPEAT_US = 150001;
// The page polls the buttons; between two reads it gives the console this much time.
constexpr uint32_t POLL_MS = 10;

int item_y(int item) {
    return item <= ITEM_LAST_SLOT ? 5 + 10 * item : 15 + 10 * item;
}

bool is_slot_item(int item) {
    return item >= ITEM_FIRST_SLOT && item <= ITEM_LAST_SLOT;
}

int32_t *edit_layer(int layer) {
    if (layer == KEY_MAP_LEFT_LAYER) return kbd_edit_left;
    if (layer == KEY_MAP_RIGHT_LAYER) return kbd_edit_right;
    return kbd_edit_standard;
}

int32_t &slot_value(int item) {
    return edit_layer(kbd_edit_layer)[item_slot[item - ITEM_FIRST_SLOT]];
}

void fill_edit_copies() {
    std::memcpy(kbd_edit_standard, key_map_standard, sizeof kbd_edit_standard);
    std::memcpy(kbd_edit_left, key_map_left, sizeof kbd_edit_left);
    std::memcpy(kbd_edit_right, key_map_right, sizeof kbd_edit_right);
}

// A layer button stays a layer button inside the layers.
void sync_layers() {
    for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot) {
        const int32_t value = kbd_edit_standard[slot];
        if (value == KEY_MAP_LEFT_LAYER || value == KEY_MAP_RIGHT_LAYER) {
            kbd_edit_left[slot] = value;
            kbd_edit_right[slot] = value;
        }
    }
}

void apply() {
    sync_layers();
    std::memcpy(key_map_standard, kbd_edit_standard, sizeof key_map_standard);
    std::memcpy(key_map_left, kbd_edit_left, sizeof key_map_left);
    std::memcpy(key_map_right, kbd_edit_right, sizeof key_map_right);
}

const char *layer_name(int layer) {
    if (layer == KEY_MAP_LEFT_LAYER) return "left";
    if (layer == KEY_MAP_RIGHT_LAYER) return "right";
    return "standard";
}

void value_text(int32_t value, char *out, size_t size) {
    if (value >= 0 && value < CPC_KEY_COUNT)
        std::snprintf(out, size, "%s", cpc_key_names[value]);
    else if (value == KEY_MAP_UNASSIGNED)
        std::snprintf(out, size, "UNASSIGNED");
    else if (value == KEY_MAP_LEFT_LAYER)
        std::snprintf(out, size, "L MAPPING");
    else if (value == KEY_MAP_RIGHT_LAYER)
        std::snprintf(out, size, "R MAPPING");
    else
        std::snprintf(out, size, "KEY %d", value);
}

MenuColour item_colour(int item) {
    return item == ITEM_MAPPING ? MENU_GREEN : MENU_ITEM;
}

void print_value(int item, const char *text, int width) {
    char padded[40];
    pad_text(padded, sizeof padded, text, width);
    menu_print_item(VALUE_X, item_y(item), padded, item == kbd_cursor, item_colour(item));
}

void draw_keyboard_menu() {
    ui_draw_submenu_background();
    for (int i = 0; i < KBD_MENU_ITEMS; ++i)
        menu_print_item(10, item_y(i), item_texts[i], i == kbd_cursor, item_colour(i));
    char text[40];
    // The skin's directory name without its "/".
    std::snprintf(text, sizeof text, "%s", vkbd_skin_name(vkbd_loaded_skin()));
    const size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '/') text[n - 1] = 0;
    print_value(ITEM_SKIN, text, 29);
    print_value(ITEM_MAPPING, layer_name(kbd_edit_layer), 20);
    for (int item = ITEM_FIRST_SLOT; item <= ITEM_LAST_SLOT; ++item) {
        value_text(slot_value(item), text, sizeof text);
        print_value(item, text, 12);
    }
    draw_game_title();
    if (kbd_typing) {
        vkbd_set_position(-10, -50);
        vkbd_draw();
    }
}

void message(const char *text, MenuColour colour) {
    menu_message(draw_keyboard_menu, MESSAGE_X, MESSAGE_Y, text, colour);
}

// The red notice of an action drawn before the action runs, then a second's pause.
void notice_then(const char *text, void (*action)()) {
    draw_keyboard_menu();
    menu_print(MESSAGE_X, MESSAGE_Y, text, MENU_ERROR);
    ui_flip();
    action();
    platform_delay(1000);
    fill_edit_copies();
}

// standard -> left -> right -> standard, or the other way round.
int next_layer(int layer, int direction) {
    static const int order[3] = {KEY_MAP_UNASSIGNED, KEY_MAP_LEFT_LAYER, KEY_MAP_RIGHT_LAYER};
    int at = 0;
    for (int i = 0; i < 3; ++i)
        if (order[i] == layer) at = i;
    return order[(at + (direction > 0 ? 1 : 2)) % 3];
}

void change_layer(int direction) {
    kbd_edit_layer = next_layer(kbd_edit_layer, direction);
    sync_layers();
}

void step_skin(int direction) {
    const int count = vkbd_skin_count();
    if (count == 0) return;
    int skin = vkbd_loaded_skin();
    if (skin < 0) skin = 0;
    skin = direction > 0 ? (skin + 1) % count : (skin + count - 1) % count;
    // A skin that does not load must not end the program and lose the running game.
    if (!vkbd_select_skin(skin)) message("Can't load skin !", MENU_ERROR);
}

void step_slot_value(int item, int direction) {
    if (direction == 0) return;
    int32_t &value = slot_value(item);
    value += direction;
    if (value > CPC_LAST_HOTKEY) value = KEY_MAP_RIGHT_LAYER;
    if (value < KEY_MAP_RIGHT_LAYER) value = CPC_LAST_HOTKEY;
}

// An item's action with direction +1, -1 or 0; true when the menu is to be left.
bool run_item(int item, int direction) {
    switch (item) {
    case ITEM_SKIN: step_skin(direction); return false;
    case ITEM_MAPPING: change_layer(direction > 0 ? 1 : -1); return false;
    case ITEM_LOAD: {
        const int result = load_picked_file(PURPOSE_KEYBOARD, 'A');
        if (result > 0)
            message("File loaded !", MENU_SUCCESS);
        else if (result < 0)
            message("Can't load file !", MENU_ERROR);
        fill_edit_copies();
        kbd_edit_layer = KEY_MAP_UNASSIGNED;
        return false;
    }
    case ITEM_SAVE:
        apply();
        if (game_file_save(GAME_FILE_KEYBOARD) == 0)
            message("File saved !", MENU_SUCCESS);
        else
            message("Can't save file !", MENU_ERROR);
        return false;
    case ITEM_HOTKEYS: notice_then("Set Hotkeys !", restore_hotkeys); return false;
    case ITEM_RESET: notice_then("Reset Keyboard !", reset_key_maps); return false;
    case ITEM_BACK: apply(); return true;
    default: step_slot_value(item, direction); return false;
    }
}

// Typing on the virtual keyboard: a character assigns its key to the selected slot;
// SELECT or START ends typing.
void typing_step(uint32_t word) {
    const int result = vkbd_navigate(word);
    if (result > 2) {
        const int id = char_to_key_id(result);
        if (id != -1 && is_slot_item(kbd_cursor)) slot_value(kbd_cursor) = id;
    } else if (result == 1 || result == 2) {
        wait_buttons_released();
        kbd_typing = false;
    }
}

void start_typing_keys() {
    if (!is_slot_item(kbd_cursor)) kbd_cursor = ITEM_FIRST_SLOT;
    kbd_typing = true;
    // START, which asked for the keyboard, is still held: it must not end typing at once.
    vkbd_previous_buttons = BUTTON_START;
}

// The next word to act on: polled until it differs from the last one or the auto-repeat
// time has passed.
uint32_t poll_word(MenuReader &reader) {
    for (;;) {
        uint32_t word = 0, now = 0;
        read_buttons(&word, &now);
        word &= WORD_MASK;
        if (word != reader.last_word || now - reader.last_time_us >= REPEAT_US) {
            reader.last_word = word;
            reader.last_time_us = now;
            return word;
        }
        platform_delay(POLL_MS);
    }
}

} // namespace

void keyboard_menu() {
    wait_buttons_released();
    fill_edit_copies();
    kbd_typing = false;
    MenuReader reader = {0, 0};
    for (;;) {
        draw_keyboard_menu();
        ui_flip();
        const uint32_t word = poll_word(reader);
        if (kbd_typing) {
            typing_step(word);
            continue;
        }
        if (word == 0) continue;
        if (word & BUTTON_LTRIGGER) {
            change_layer(-1);
            wait_buttons_released();
            continue;
        }
        if (word & BUTTON_RTRIGGER) {
            change_layer(1);
            wait_buttons_released();
            continue;
        }
        int direction = 2; // no item action
        if (word == BUTTON_RIGHT) direction = 1;
        if (word == BUTTON_LEFT) direction = -1;
        if (word == BUTTON_B || word == BUTTON_X) direction = 0;
        if (direction != 2) {
            if (run_item(kbd_cursor, direction)) break;
            continue;
        }
        if (word & BUTTON_UP) {
            kbd_cursor = (kbd_cursor + KBD_MENU_ITEMS - 1) % KBD_MENU_ITEMS;
        } else if (word & BUTTON_DOWN) {
            kbd_cursor = (kbd_cursor + 1) % KBD_MENU_ITEMS;
        } else if (word & BUTTON_A) {
            menu_leave();
            return;
        } else if (word & BUTTON_SELECT) {
            apply();
            break;
        } else if (word & BUTTON_START) {
            start_typing_keys();
        }
    }
    menu_leave();
}
