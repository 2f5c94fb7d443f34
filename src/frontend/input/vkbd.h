// SPDX-License-Identifier: GPL-2.0-or-later
// The on-screen CPC keyboard: a 3x3 grid of cells with four characters each. The d-pad
// selects a cell, the face buttons pick one of its characters (Y, A, X, B), RTRIGGER held
// gives the shifted set and LTRIGGER switches between the letter page and the page of
// numbers and control keys. It is drawn from the images of an exchangeable skin.
//
// Any page that types with it passes its button word to vkbd_navigate and turns the
// character it returns into a key with char_to_key_id; a page that shows it sets its
// position with vkbd_set_position and calls vkbd_draw after drawing itself.
#pragma once
#include <cstdint>

// Layout: [page][shift][row][column] cells of the characters for Y, A, X, B and a zero;
// 0x00 is an empty choice, control codes stand for special keys (see char_to_key_id).
constexpr int VKBD_CHOICES = 4;
constexpr int VKBD_CELL_BYTES = 5;
extern const char vkbd_layout[2][2][3][3][VKBD_CELL_BYTES];

// The keyboard picture is two cell pitches plus one cell; a cell sheet holds the nine
// selected-cell pictures in a 3x3 grid.
constexpr int VKBD_CELL_PITCH = 43;
constexpr int VKBD_CELL_SIZE = 64;
constexpr int VKBD_SIZE = 2 * VKBD_CELL_PITCH + VKBD_CELL_SIZE; // 150
constexpr int VKBD_SHEET_SIZE = 3 * VKBD_CELL_SIZE;             // 192

// The twelve images of a skin, in loading order: per page and shift the full keyboard
// (centre selected), the keyboard while a direction is held, and the cell sheet.
constexpr int VKBD_IMAGE_COUNT = 12;
extern const char *const vkbd_image_files[VKBD_IMAGE_COUNT];
// Image slot of (page, shift, kind) with kind 0 full, 1 direction held, 2 cell sheet.
inline int vkbd_image_slot(int page, int shift, int kind) {
    return 6 * page + 3 * shift + kind;
}

constexpr int VKBD_MAX_SKINS = 128;
// Where the skins are, below the installation's assets: one sub-directory per skin.
constexpr const char *VKBD_SKIN_DIR = "graphics/";

// Navigation state. Page, cell and shift persist between openings.
extern int vkbd_column;                // 0-2, 1 at start-up
extern int vkbd_row;                   // 0-2, 1 at start-up
extern bool vkbd_shift;                // RTRIGGER held at the last step
extern int vkbd_page;                  // 0 letters, 1 numbers and controls
extern uint32_t vkbd_previous_buttons; // held at the last look, without the d-pad and RTRIGGER
extern bool vkbd_dirty;                // cell, shift or page changed since the last draw
extern int vkbd_x;                     // top-left corner on the screen
extern int vkbd_y;

// One navigation step with the button word: 0 nothing, 1 open the main menu (SELECT), 2
// close the keyboard (START), or the character code (> 2) of the chosen cell. A face button
// types once; it must be released before it types again, while the d-pad may stay held. A
// step acts on the oldest press that vkbd_watch kept (the word's own press among them), with
// the cell and shift held when it came.
int vkbd_navigate(uint32_t buttons);
// Looks at the buttons between two steps, as often as they are read: a press that comes (and
// perhaps goes) before the next step is kept for it, up to sixteen of them. Buttons pressed
// while the last kept press is still held join it, as they would in one step's word.
void vkbd_watch(uint32_t buttons);
// The keyboard takes the buttons from now on: what is held (the press that opened it) is no
// press on it, and no press kept from before counts.
void vkbd_begin(uint32_t held);
// The keyboard at (vkbd_x, vkbd_y) into ui_screen; nothing while no skin is loaded. Takes
// up a skin change of psp_kbd_skin (a game's settings) first, keeping the old skin when the
// new one cannot be loaded.
void vkbd_draw();
// Bottom-right corner of the screen: (170, 90).
void vkbd_set_default_position();
// Top-left corner at (320 + dx - 150, 240 + dy - 150).
void vkbd_set_position(int dx, int dy);

// Chooses the skin of psp_kbd_skin ("default/" when -1 or out of range) and loads its twelve
// images; nothing when that skin is loaded already. Fatal with exit code 1 when there is no
// skin or an image does not load, except on a platform nobody looks at (the command-line
// runner and the tests) in a home without "./graphics/": the keyboard then has no picture.
void vkbd_load_skin();
// At start-up, once per run like the display's surfaces: the skin of psp_kbd_skin, and the
// keyboard in its default place.
void vkbd_init();
// Frees the images and loads the skin of psp_kbd_skin again, fatal on failure as above.
void vkbd_reload_skin();
// Loads skin number index and makes it psp_kbd_skin; false, with the previous skin kept
// loaded and selected, when one of its images does not load.
bool vkbd_select_skin(int index);

// The skins found by the last listing, each name with its trailing "/".
int vkbd_skin_count();
const char *vkbd_skin_name(int index);
// The skin whose images are loaded, -1 for none.
int vkbd_loaded_skin();

// The navigation state as at start-up (cell centre, letters, no shift); the skin stays.
void vkbd_reset();
