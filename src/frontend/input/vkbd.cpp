// SPDX-License-Identifier: GPL-2.0-or-later
// The on-screen keyboard: its layout, the navigation of one step with its edge detection,
// drawing from the skin's images, and listing and loading the skins below the installation's
// "graphics/".
#include "frontend/input/vkbd.h"

#include <dirent.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "frontend/files/directory.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "media/safe_file.h"
#include "platform/console.h"
#include "platform/platform.h"

// clang-format off
const char vkbd_layout[2][2][3][3][VKBD_CELL_BYTES] = {
    { // letters
        {
            {{',', 'a', 'b', 'c', 0}, {'.', 'd', 'e', 'f', 0}, {'!', 'g', 'h', 'i', 0}},
            {{'-', 'j', 'k', 'l', 0}, {0x09, 'm', ' ', 'n', 0}, {'?', 'o', 'p', 'q', 0}},
            {{'(', 'r', 's', 't', 0}, {':', 'u', 'v', 'w', 0}, {')', 'x', 'y', 'z', 0}},
        },
        {
            {{'^', 'A', 'B', 'C', 0}, {'@', 'D', 'E', 'F', 0}, {'*', 'G', 'H', 'I', 0}},
            {{'_', 'J', 'K', 'L', 0}, {0x09, 'M', ' ', 'N', 0}, {'"', 'O', 'P', 'Q', 0}},
            {{'=', 'R', 'S', 'T', 0}, {';', 'U', 'V', 'W', 0}, {'/', 'X', 'Y', 'Z', 0}},
        },
    },
    { // numbers and control keys
        {
            {{0x03, 0x0D, 0x16, '1', 0}, {0x0B, 0x0E, 0x1B, '2', 0}, {0x04, 0x0F, 0x18, '3', 0}},
            {{0x19, 0x10, 0x1C, '4', 0}, {0x09, 0x11, ' ', '5', 0}, {0x17, 0x12, 0x0A, '6', 0}},
            {{0x08, 0x13, 0x06, '7', 0}, {0x05, 0x14, 0x07, '8', 0}, {0x1A, 0x15, '0', '9', 0}},
        },
        {
            {{',', '(', '.', ')', 0}, {'"', '<', '\'', '>', 0}, {'-', '[', '_', ']', 0}},
            {{'!', '{', '?', '}', 0}, {0x08, 0x00, ' ', 0x00, 0}, {'+', '\\', '=', '/', 0}},
            {{':', '@', ';', '#', 0}, {'~', '$', '`', '%', 0}, {'*', '^', '|', '&', 0}},
        },
    },
};
// clang-format on

const char *const vkbd_image_files[VKBD_IMAGE_COUNT] = {
    "keys.png", "keys_t.png", "keys_s.png", "keys_c.png", "keys_c_t.png", "keys_s_c.png",
    "nums.png", "nums_t.png", "nums_s.png", "nums_c.png", "nums_c_t.png", "nums_s_c.png",
};

int vkbd_column = 1;
int vkbd_row = 1;
bool vkbd_shift = false;
int vkbd_page = 0;
uint32_t vkbd_previous_buttons = 0;
bool vkbd_dirty = true;
int vkbd_x = 0;
int vkbd_y = 0;

namespace {

constexpr uint32_t DPAD = BUTTON_UP | BUTTON_RIGHT | BUTTON_DOWN | BUTTON_LEFT;
// What chooses the cell and the set rather than pressing.
constexpr uint32_t CHOOSERS = DPAD | BUTTON_RTRIGGER;
// Bytes for a name with its "/" and the closing zero, so a directory name may have at most 254
// characters.
constexpr int NAME_SIZE = 256;

// A press kept for the next step: the buttons that came down, and the d-pad and RTRIGGER held
// when they did.
struct KeptPress {
    uint32_t buttons;
    uint32_t choosers;
};
constexpr int KEPT_MAX = 16;
KeptPress kept[KEPT_MAX];
int kept_count = 0;
// The newest kept press is still held and not taken by a step yet.
bool newest_held = false;

void forget_presses() {
    kept_count = 0;
    newest_held = false;
}

KeptPress take_press() {
    const KeptPress press = kept[0];
    --kept_count;
    for (int i = 0; i < kept_count; ++i)
        kept[i] = kept[i + 1];
    if (kept_count == 0) newest_held = false;
    return press;
}

// Fixed-size rows let qsort move whole names; a skin number is an index into this array and counts
// only for the last listing.
char skin_names[VKBD_MAX_SKINS][NAME_SIZE];
int skin_count = 0;
// Owned here. Outside a load the slots are either all filled or all null, which is why a check of
// images[0] can stand for the whole set.
Surface *images[VKBD_IMAGE_COUNT] = {};
int loaded_skin = -1;
// The psp_kbd_skin the loaded images answer; a different value asks for another skin.
int followed_setting = INT_MIN;

// The skin directory, with its "/".
const char *skin_dir() {
    static char dir[PATH_SIZE];
    if (!asset_path(dir, PATH_SIZE, VKBD_SKIN_DIR)) dir[0] = 0;
    return dir;
}

// The sub-directories of the skin directory, sorted by name; false when it cannot be read.
bool list_skins() {
    skin_count = 0;
    if (!skin_dir()[0]) return false;
    DIR *dir = opendir(skin_dir());
    if (!dir) return false;
    while (const dirent *entry = readdir(dir)) {
        if (skin_count == VKBD_MAX_SKINS) break;
        if (entry->d_name[0] == '.') continue;
        char path[PATH_SIZE];
        if (!path_format(path, sizeof path, "%s%s", skin_dir(), entry->d_name)) continue;
        if (!is_directory(path)) continue;
        // The name and its "/" must fit, or the skin could not be loaded by it.
        if (std::strlen(entry->d_name) + 2 > NAME_SIZE) continue;
        std::snprintf(skin_names[skin_count++], NAME_SIZE, "%s/", entry->d_name);
    }
    closedir(dir);
    std::qsort(skin_names, static_cast<size_t>(skin_count), NAME_SIZE,
               [](const void *a, const void *b) {
                   return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
               });
    return true;
}

// The skin a setting asks for: the entry "default/" (else the first) for -1 or one out of
// range.
int resolve(int setting) {
    if (setting >= 0 && setting < skin_count) return setting;
    for (int i = 0; i < skin_count; ++i)
        if (std::strcmp(skin_names[i], "default/") == 0) return i;
    // Also reached with an empty list, where 0 is no valid skin; the callers check skin_count
    // first.
    return 0;
}

// Nulls each slot after freeing it, so a set can be passed again without a double free.
void free_images(Surface **set) {
    for (int i = 0; i < VKBD_IMAGE_COUNT; ++i) {
        surface_free(set[i]);
        set[i] = nullptr;
    }
}

// The twelve images of a skin into set; false with the path of the one that failed.
bool load_images(int skin, Surface **set, char *failed, size_t failed_size) {
    for (int i = 0; i < VKBD_IMAGE_COUNT; ++i) {
        char path[PATH_SIZE];
        const bool fits = path_format(path, sizeof path, "%s%s%s", skin_dir(), skin_names[skin],
                                      vkbd_image_files[i]);
        set[i] = fits ? ui_load_image(path) : nullptr;
        if (!set[i]) {
            std::snprintf(failed, failed_size, "%s", path);
            free_images(set);
            return false;
        }
    }
    return true;
}

[[noreturn]] void fatal_no_skin() {
    std::fprintf(stderr, "no keyboard skin in %s directory !\n", skin_dir());
    ui_quit(1);
}

[[noreturn]] void fatal_image(const char *path) {
    std::fprintf(stderr, "can't load image %s\n", path);
    ui_quit(1);
}

// Loads the skin of psp_kbd_skin, ending the program when it cannot.
void load_or_end(bool force) {
    // The listing is refreshed on each call. Only a directory that cannot be opened gets the
    // headless exception; one that opens but holds no skin is fatal on any platform.
    if (!list_skins() && !platform_display_watched()) {
        // A headless run in a home without skins: the keyboard works, without a picture.
        free_images(images);
        loaded_skin = -1;
        followed_setting = settings.psp_kbd_skin;
        return;
    }
    if (skin_count == 0) fatal_no_skin();
    const int skin = resolve(settings.psp_kbd_skin);
    // Keeps the raw setting, not the resolved number: -1 stays -1, so vkbd_draw does not take it
    // for a change.
    followed_setting = settings.psp_kbd_skin;
    if (!force && skin == loaded_skin && images[0]) return;
    // The old images go before the new ones load, so there is nothing to fall back on and a
    // failure has to end the program.
    free_images(images);
    loaded_skin = -1;
    char failed[PATH_SIZE];
    if (!load_images(skin, images, failed, sizeof failed)) fatal_image(failed);
    loaded_skin = skin;
}

// Copies the w x h rectangle at (sx, sy) of image to (x, y) of the screen, clipped by both.
void blit_part(const Surface *image, int sx, int sy, int w, int h, int x, int y) {
    if (!ui_screen || !image) return;
    // Only the right and bottom edges of the image are clipped, so sx and sy must not be negative.
    // A start beyond the edge makes the size negative and the loops copy nothing.
    w = std::min(w, image->width - sx);
    h = std::min(h, image->height - sy);
    for (int row = 0; row < h; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= ui_screen->height) continue;
        // The pitch counts bytes while pixels are 16 bits wide, so the row is found through a byte
        // pointer.
        const auto *in = reinterpret_cast<const uint16_t *>(
            reinterpret_cast<const uint8_t *>(image->pixels) + (sy + row) * image->pitch);
        auto *out = reinterpret_cast<uint16_t *>(reinterpret_cast<uint8_t *>(ui_screen->pixels) +
                                                 ty * ui_screen->pitch);
        for (int col = 0; col < w; ++col) {
            const int tx = x + col;
            if (tx >= 0 && tx < ui_screen->width) out[tx] = in[sx + col];
        }
    }
}

} // namespace

void vkbd_watch(uint32_t buttons) {
    const uint32_t pressing = buttons & ~CHOOSERS;
    if (pressing != 0 && vkbd_previous_buttons == 0) {
        if (kept_count < KEPT_MAX) {
            kept[kept_count++] = KeptPress{pressing, buttons & CHOOSERS};
            newest_held = true;
        }
    } else if (pressing != 0 && newest_held) {
        kept[kept_count - 1].buttons |= pressing;
    }
    if (pressing == 0) newest_held = false;
    vkbd_previous_buttons = pressing;
}

void vkbd_begin(uint32_t held) {
    forget_presses();
    vkbd_previous_buttons = held & ~CHOOSERS;
}

int vkbd_navigate(uint32_t buttons) {
    vkbd_watch(buttons);
    int column = buttons & BUTTON_LEFT ? 0 : 1;
    if (buttons & BUTTON_RIGHT) ++column;
    int row = buttons & BUTTON_UP ? 0 : 1;
    if (buttons & BUTTON_DOWN) ++row;
    if (column != vkbd_column || row != vkbd_row) vkbd_dirty = true;
    vkbd_column = column;
    vkbd_row = row;
    const bool shift = buttons & BUTTON_RTRIGGER;
    if (shift != vkbd_shift) vkbd_dirty = true;
    vkbd_shift = shift;
    if (kept_count == 0) return 0;

    const KeptPress press = take_press();
    const uint32_t at = press.choosers;
    int choice = -1;
    if (press.buttons & BUTTON_Y)
        choice = 0;
    else if (press.buttons & BUTTON_A)
        choice = 1;
    else if (press.buttons & BUTTON_X)
        choice = 2;
    else if (press.buttons & BUTTON_B)
        choice = 3;
    if (choice >= 0) {
        const int c = (at & BUTTON_LEFT ? 0 : 1) + (at & BUTTON_RIGHT ? 1 : 0);
        const int r = (at & BUTTON_UP ? 0 : 1) + (at & BUTTON_DOWN ? 1 : 0);
        const int set = at & BUTTON_RTRIGGER ? 1 : 0;
        return static_cast<unsigned char>(vkbd_layout[vkbd_page][set][r][c][choice]);
    }
    if (press.buttons & BUTTON_LTRIGGER) {
        vkbd_page = 1 - vkbd_page;
        vkbd_dirty = true;
        return 0;
    }
    // Leaving the keyboard: what was pressed after it is no press on the next one.
    if (press.buttons & BUTTON_SELECT) {
        forget_presses();
        return 1;
    }
    if (press.buttons & BUTTON_START) {
        forget_presses();
        return 2;
    }
    return 0;
}

void vkbd_draw() {
    if (settings.psp_kbd_skin != followed_setting && skin_count > 0) {
        // Noted before the attempt, so a skin that fails to load is not tried again at every draw.
        followed_setting = settings.psp_kbd_skin;
        const int wanted = resolve(settings.psp_kbd_skin);
        if (wanted != loaded_skin) vkbd_select_skin(wanted);
    }
    vkbd_dirty = false;
    if (loaded_skin < 0) return;
    const int shift = vkbd_shift ? 1 : 0;
    const bool centre = vkbd_column == 1 && vkbd_row == 1;
    // The centre is the cell without a direction, hence kind 0 there and kind 1 elsewhere.
    ui_blit_image(vkbd_x, vkbd_y, images[vkbd_image_slot(vkbd_page, shift, centre ? 0 : 1)]);
    // Drawn last, because a 64-pixel cell at a pitch of 43 overlaps its neighbours by 21. Column
    // 2, row 1 copies from (128, 64) of the sheet to an offset of (86, 43), ending at 86 + 64 =
    // 150, the keyboard's right edge.
    blit_part(images[vkbd_image_slot(vkbd_page, shift, 2)], VKBD_CELL_SIZE * vkbd_column,
              VKBD_CELL_SIZE * vkbd_row, VKBD_CELL_SIZE, VKBD_CELL_SIZE,
              vkbd_x + VKBD_CELL_PITCH * vkbd_column, vkbd_y + VKBD_CELL_PITCH * vkbd_row);
}

void vkbd_set_default_position() {
    vkbd_x = UI_SCREEN_WIDTH - VKBD_SIZE;
    vkbd_y = UI_SCREEN_HEIGHT - VKBD_SIZE;
}

// The offsets count from the default corner, not from the current position, so repeated calls do
// not add up.
void vkbd_set_position(int dx, int dy) {
    vkbd_x = UI_SCREEN_WIDTH + dx - VKBD_SIZE;
    vkbd_y = UI_SCREEN_HEIGHT + dy - VKBD_SIZE;
}

void vkbd_load_skin() {
    load_or_end(false);
}

void vkbd_init() {
    static bool ready = false;
    if (ready) return;
    // Later calls return early and leave a position set in the meantime alone.
    ready = true;
    vkbd_load_skin();
    vkbd_set_default_position();
}

void vkbd_reload_skin() {
    load_or_end(true);
}

bool vkbd_select_skin(int index) {
    // Checked against the last listing; the directory is not read again here.
    if (index < 0 || index >= skin_count) return false;
    Surface *fresh[VKBD_IMAGE_COUNT] = {};
    char failed[PATH_SIZE];
    // Loads into a separate set first, so the shown images stay untouched on failure; both sets
    // are in memory for a moment.
    if (!load_images(index, fresh, failed, sizeof failed)) {
        std::fprintf(stderr, "can't load image %s\n", failed);
        return false;
    }
    free_images(images);
    // The pointers move to images, which now owns the surfaces; fresh must not be freed.
    std::memcpy(images, fresh, sizeof images);
    loaded_skin = index;
    settings.psp_kbd_skin = index;
    // Keeps the next vkbd_draw from seeing this change as a new request.
    followed_setting = index;
    return true;
}

int vkbd_skin_count() {
    return skin_count;
}

const char *vkbd_skin_name(int index) {
    // The pointer leads into the list itself, so the next listing may change the text behind it.
    return index >= 0 && index < skin_count ? skin_names[index] : "";
}

int vkbd_loaded_skin() {
    return loaded_skin;
}

void vkbd_reset() {
    vkbd_column = 1;
    vkbd_row = 1;
    vkbd_shift = false;
    vkbd_page = 0;
    vkbd_previous_buttons = 0;
    forget_presses();
    vkbd_dirty = true;
}
