// The help page: the installation's help.txt read once, 24 lines at a time in cyan, scrolled by one
// line with UP and DOWN and by a page with LEFT and RIGHT; SELECT goes back.
#include "frontend/pages/help_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/files/line_list.h"
#include "frontend/input/input.h"
#include "frontend/pages/menu.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "platform/console.h"

int help_top = 0;

namespace {

constexpr int HELP_COLUMNS = 53;

char **help_lines = nullptr;
int help_count = 0;
bool help_read = false;

void read_help_file() {
    help_read = true;
    char path[PATH_SIZE];
    const LineList list =
        line_list_read(asset_path(path, PATH_SIZE, "help.txt") ? std::fopen(path, "r") : nullptr,
                       HELP_MAX_LINES, "no help file found !", nullptr);
    help_lines = list.lines;
    help_count = list.count;
}

void draw_help_page() {
    ui_draw_menu_background();
    for (int row = 0; row < HELP_VISIBLE_LINES; ++row) {
        const int index = help_top + row;
        char padded[HELP_COLUMNS + 1];
        pad_text(padded, sizeof padded, index < help_count ? help_lines[index] : "", HELP_COLUMNS);
        menu_print(0, 10 * row, padded, MENU_SELECTED);
    }
}

} // namespace

int help_line_count() {
    return help_count;
}

void help_page() {
    wait_buttons_released();
    if (!help_read) read_help_file();
    MenuReader reader = {0, 0};
    for (;;) {
        const uint32_t word = menu_read(reader, draw_help_page);
        if (word & BUTTON_SELECT) break;
        if (word & BUTTON_UP) {
            if (help_top > 0) --help_top;
        } else if (word & BUTTON_DOWN) {
            if (help_top + 1 < help_count) ++help_top;
        } else if (word & BUTTON_LEFT) {
            help_top = help_top < 25 ? 0 : help_top - HELP_VISIBLE_LINES;
        } else if (word & BUTTON_RIGHT) {
            if (help_top + 25 < help_count) help_top += HELP_VISIBLE_LINES;
        }
    }
    wait_buttons_released();
}
