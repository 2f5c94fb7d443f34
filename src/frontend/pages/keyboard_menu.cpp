// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard menu page as rows for the page runner: which button slot each item edits, the values
// shown with the key names, the layer view with its sync, typing a key on the virtual keyboard, and
// loading, saving, the hotkeys and the reset of the mappings.
#include "frontend/pages/keyboard_menu.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "frontend/play/game_files.h"
#include "frontend/input/input.h"
#include "frontend/play/kbd_file.h"
#include "frontend/pages/menu.h"
#include "frontend/pages/page_runner.h"
#include "frontend/ui/surface.h"
#include "frontend/input/vkbd.h"
#include "machine/machine_config.h"
#include "core/content.h"
#include "platform/console.h"
#include "platform/platform.h"

KeyboardMenuPage keyboard_page;

namespace {

constexpr KeyboardMenuPage &kbd = keyboard_page;
static_assert(KeyboardMenuPage{}.layer == KEY_MAP_UNASSIGNED); // the standard layer

// Rows 2-16 edit a button slot each.
constexpr int ITEM_FIRST_SLOT = 2;
constexpr int ITEM_LAST_SLOT = 16;

// Indexed by row minus ITEM_FIRST_SLOT, so the order must follow the labels in rows: row 2 is Up,
// row 6 is X, row 16 is JoyRight. A row moved there without its entry here would edit another
// button.
const int item_slot[ITEM_LAST_SLOT - ITEM_FIRST_SLOT + 1] = {
    BUTTON_SLOT_UP,       BUTTON_SLOT_DOWN,     BUTTON_SLOT_LEFT,      BUTTON_SLOT_RIGHT,
    BUTTON_SLOT_X,        BUTTON_SLOT_A,        BUTTON_SLOT_Y,         BUTTON_SLOT_B,
    BUTTON_SLOT_LTRIGGER, BUTTON_SLOT_RTRIGGER, BUTTON_SLOT_JOY_FIRE,  BUTTON_SLOT_JOY_UP,
    BUTTON_SLOT_JOY_DOWN, BUTTON_SLOT_JOY_LEFT, BUTTON_SLOT_JOY_RIGHT,
};

bool is_slot_item(int item) {
    return item >= ITEM_FIRST_SLOT && item <= ITEM_LAST_SLOT;
}

int32_t *edit_layer(int layer) {
    if (layer == KEY_MAP_LEFT_LAYER) return kbd.left;
    if (layer == KEY_MAP_RIGHT_LAYER) return kbd.right;
    return kbd.standard;
}

int32_t &slot_value(int item) {
    return edit_layer(kbd.layer)[item_slot[item - ITEM_FIRST_SLOT]];
}

void fill_edit_copies() {
    std::memcpy(kbd.standard, key_map_standard, sizeof kbd.standard);
    std::memcpy(kbd.left, key_map_left, sizeof kbd.left);
    std::memcpy(kbd.right, key_map_right, sizeof kbd.right);
}

// A layer button stays a layer button inside the layers.
void sync_layers() {
    for (int slot = 0; slot < BUTTON_SLOT_COUNT; ++slot) {
        const int32_t value = kbd.standard[slot];
        if (value == KEY_MAP_LEFT_LAYER || value == KEY_MAP_RIGHT_LAYER) {
            kbd.left[slot] = value;
            kbd.right[slot] = value;
        }
    }
}

void apply() {
    sync_layers();
    std::memcpy(key_map_standard, kbd.standard, sizeof key_map_standard);
    std::memcpy(key_map_left, kbd.left, sizeof key_map_left);
    std::memcpy(key_map_right, kbd.right, sizeof key_map_right);
}

const char *layer_name(int layer) {
    if (layer == KEY_MAP_LEFT_LAYER) return "left";
    if (layer == KEY_MAP_RIGHT_LAYER) return "right";
    return "standard";
}

// Names exist for 0 to CPC_KEY_COUNT - 1. A value outside them that is not one of the three
// special ones is printed as a number, so the name table is not read past its ends.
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

// The red notice of an action drawn before the action runs, then a second's pause.
void notice_then(const char *text, void (*action)()) {
    page_notice(text, MENU_ERROR);
    action();
    platform_delay(1000);
    // The copies still hold the mappings from before the action; reading the live maps again makes
    // the page show them as they now are and drops pending edits.
    fill_edit_copies();
}

// standard -> left -> right -> standard, or the other way round.
int next_layer(int layer, int direction) {
    static const int order[3] = {KEY_MAP_UNASSIGNED, KEY_MAP_LEFT_LAYER, KEY_MAP_RIGHT_LAYER};
    int at = 0;
    for (int i = 0; i < 3; ++i)
        if (order[i] == layer) at = i;
    // Adding 2 modulo 3 is one step back without a negative operand: from left (1) back gives 3 %
    // 3 = 0, standard; from standard (0) back gives 2, right. An unknown layer counts as standard.
    return order[(at + (direction > 0 ? 1 : 2)) % 3];
}

void change_layer(int direction) {
    kbd.layer = next_layer(kbd.layer, direction);
    sync_layers();
}

void step_skin(int direction) {
    const int count = vkbd_skin_count();
    // Also keeps the modulo below from dividing by zero.
    if (count == 0) return;
    int skin = vkbd_loaded_skin();
    if (skin < 0) skin = 0;
    // With 4 skins, a step forward from 3 gives 4 % 4 = 0 and a step back from 0 gives 3 % 4 = 3.
    // A direction of 0 counts as back.
    skin = direction > 0 ? (skin + 1) % count : (skin + count - 1) % count;
    // A skin that does not load must not end the program and lose the running game.
    if (!vkbd_select_skin(skin)) page_message("Can't load skin !", MENU_ERROR);
}

// The values form a ring from KEY_MAP_RIGHT_LAYER (-3) over -2 and -1 to the keys and on to
// CPC_LAST_HOTKEY. A step down from -3 gives -4, which becomes CPC_LAST_HOTKEY; a step up from
// there comes back to -3.
void step_slot_value(int item, int direction) {
    if (direction == 0) return;
    int32_t &value = slot_value(item);
    value += direction;
    if (value > CPC_LAST_HOTKEY) value = KEY_MAP_RIGHT_LAYER;
    if (value < KEY_MAP_RIGHT_LAYER) value = CPC_LAST_HOTKEY;
}

// Typing on the virtual keyboard: a character assigns its key to the selected slot;
// SELECT or START ends typing.
void typing_step(uint32_t word) {
    const int result = vkbd_navigate(word);
    if (result > 2) {
        const int id = char_to_key_id(result);
        if (id != -1 && is_slot_item(kbd.cursor)) slot_value(kbd.cursor) = id;
    } else if (result == 1 || result == 2) {
        wait_buttons_released();
        kbd.typing = false;
    }
}

void start_typing_keys() {
    if (!is_slot_item(kbd.cursor)) kbd.cursor = ITEM_FIRST_SLOT;
    kbd.typing = true;
    // START, which asked for the keyboard, is still held: it must not end typing at once.
    vkbd_begin(BUTTON_START);
}

// The skin's directory name without its "/".
void show_skin(int, char *out, size_t size) {
    std::snprintf(out, size, "%s", vkbd_skin_name(vkbd_loaded_skin()));
    const size_t n = std::strlen(out);
    if (n > 0 && out[n - 1] == '/') out[n - 1] = 0;
}

void show_layer(int, char *out, size_t size) {
    std::snprintf(out, size, "%s", layer_name(kbd.layer));
}

void show_slot(int row, char *out, size_t size) {
    value_text(slot_value(row), out, size);
}

PageStep skin_row(int, const PagePress &press) {
    step_skin(press.step);
    return PageStep::STAY;
}

PageStep layer_row(int, const PagePress &press) {
    change_layer(press.step > 0 ? 1 : -1);
    return PageStep::STAY;
}

PageStep slot_row(int row, const PagePress &press) {
    step_slot_value(row, press.step);
    return PageStep::STAY;
}

PageStep load_keyboard(int, const PagePress &) {
    page_load(PURPOSE_KEYBOARD, 'A');
    fill_edit_copies();
    kbd.layer = KEY_MAP_UNASSIGNED;
    return PageStep::STAY;
}

PageStep save_keyboard(int, const PagePress &) {
    apply();
    page_saved_for("Keyboard", game_file_save(GAME_FILE_KEYBOARD) == 0);
    return PageStep::STAY;
}

PageStep hotkeys_row(int, const PagePress &) {
    notice_then("Set Hotkeys !", restore_hotkeys);
    return PageStep::STAY;
}

PageStep reset_row(int, const PagePress &) {
    notice_then("Reset Keyboard !", reset_key_maps);
    return PageStep::STAY;
}

constexpr PageRow slot_row_at(const char *text) {
    return page_action(text, slot_row).shown(show_slot, 12);
}

const PageRow rows[] = {
    page_action("Skin     :", skin_row).shown(show_skin, 29),
    page_action("Mapping  :", layer_row, MENU_GREEN).shown(show_layer, 20),
    slot_row_at("Up       :"),
    slot_row_at("Down     :"),
    slot_row_at("Left     :"),
    slot_row_at("Right    :"),
    slot_row_at("X        :"),
    slot_row_at("A        :"),
    slot_row_at("Y        :"),
    slot_row_at("B        :"),
    slot_row_at("LTrigger :"),
    slot_row_at("RTrigger :"),
    slot_row_at("JoyFire  :"),
    slot_row_at("JoyUp    :"),
    slot_row_at("JoyDown  :"),
    slot_row_at("JoyLeft  :"),
    slot_row_at("JoyRight :"),
    page_action("Load Keyboard", load_keyboard).spaced(1),
    page_action("Save Keyboard", save_keyboard),
    page_action("Set Hotkeys", hotkeys_row),
    page_action("Reset Keyboard", reset_row),
    page_back("Back to Menu"),
};
static_assert(std::size(rows) == KBD_MENU_ITEMS);

// While typing every word goes to the virtual keyboard; the triggers change the layer.
PageStep page_buttons(uint32_t word) {
    if (kbd.typing) {
        typing_step(word);
        return PageStep::STAY;
    }
    if (!(word & (BUTTON_LTRIGGER | BUTTON_RTRIGGER))) return PageStep::PASS;
    change_layer(word & BUTTON_LTRIGGER ? -1 : 1);
    wait_buttons_released();
    return PageStep::STAY;
}

// Gets the words the runner has no use for, among them the 0 that menu_poll returns on a release,
// hence the test of the bit.
PageStep start_row(uint32_t word) {
    if (word & BUTTON_START) start_typing_keys();
    return PageStep::STAY;
}

void decorate() {
    draw_game_title();
    if (kbd.typing) {
        vkbd_set_position(-10, -50);
        vkbd_draw();
    }
}

const Page page = {
    .rows = rows,
    .cursor = &kbd.cursor,
    .value_x = 80,
    .message_x = 180,
    .message_y = 80,
    .decorate = decorate,
    .read = menu_poll,
    .buttons = page_buttons,
    .apply = apply,
    .other = start_row,
};

} // namespace

void keyboard_menu() {
    wait_buttons_released();
    fill_edit_copies();
    kbd.typing = false;
    page_run(page);
}
