// The disk explorer's list on the submenu background: every file of the disk's directory, the
// selected one in cyan, UP and DOWN with the menus' repeat, X to start the selected file.
#include "frontend/pages/explorer_screen.h"

#include "frontend/input/input.h"
#include "frontend/pages/menu.h"
#include "frontend/ui/surface.h"
#include "media/explorer.h"
#include "platform/console.h"

namespace {

constexpr int VISIBLE_LINES = 20;
constexpr int NAME_COLUMNS = 32;

int selection = 0;
int top = 0;

void draw_explorer() {
    ui_draw_submenu_background();
    for (int line = 0; line < VISIBLE_LINES; ++line) {
        const int index = top + line;
        const bool listed = index < disk_directory.count;
        char padded[NAME_COLUMNS + 1];
        pad_text(padded, sizeof padded, listed ? disk_directory.names[index] : "", NAME_COLUMNS);
        menu_print_item(10, 5 + 10 * line, padded, listed && index == selection);
    }
}

} // namespace

int disk_explorer_screen() {
    if (disk_directory.count == 0) {
        menu_message(draw_explorer, 10, 5, explorer_empty_message(), MENU_ERROR);
        return -1;
    }
    selection = 0;
    top = 0;
    wait_buttons_released();
    MenuReader reader = {0, 0};
    constexpr uint32_t QUIT = BUTTON_START | BUTTON_LTRIGGER | BUTTON_RTRIGGER;
    for (;;) {
        const uint32_t word = menu_read(reader, draw_explorer);
        if ((word & QUIT) == QUIT) {
            ui_clear_both_buffers();
            ui_quit(0);
        }
        if (word & BUTTON_UP) {
            if (selection > 0) --selection;
            if (selection < top) top = selection;
        } else if (word & BUTTON_DOWN) {
            if (selection + 1 < disk_directory.count) ++selection;
            if (selection >= top + VISIBLE_LINES) top = selection - VISIBLE_LINES + 1;
        } else if (word & BUTTON_X) {
            menu_leave();
            return selection;
        } else if (word & (BUTTON_A | BUTTON_SELECT)) {
            menu_leave();
            return -1;
        }
    }
}
