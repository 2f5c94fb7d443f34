// SPDX-License-Identifier: GPL-2.0-or-later
// The help page: the installation's help.txt read once, 24 lines at a time in cyan, scrolled by one
// line with UP and DOWN and by a page with LEFT and RIGHT; SELECT goes back.
#include "frontend/pages/help_page.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/files/line_list.h"
#include "frontend/input/input.h"
#include "frontend/pages/list_runner.h"
#include "frontend/pages/menu.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "platform/console.h"

namespace {

// The page's record: the file's lines, read on the first opening, and the first line shown.
struct HelpPage {
    char **lines = nullptr;
    int count = 0;
    bool read = false;
    int top = 0; // kept between openings
};
HelpPage help;

void read_help_file() {
    help.read = true;
    char path[PATH_SIZE];
    const LineList list =
        line_list_read(asset_path(path, PATH_SIZE, "help.txt") ? std::fopen(path, "r") : nullptr,
                       HELP_MAX_LINES, "no help file found !", nullptr);
    help.lines = list.lines;
    help.count = list.count;
}

int help_count() {
    return help.count;
}

const char *help_line(int index) {
    return help.lines[index];
}

// 24 lines of 53 characters in cyan from the top of the screen, 10 pixels apart.
constexpr ListPage HELP_PAGE = {
    .selected = nullptr,
    .top = &help.top,
    .count = help_count,
    .line = help_line,
    .visible = HELP_VISIBLE_LINES,
    .layout = {.x = 0, .first_y = 0, .line_height = 10, .columns = 53},
    .look = ListLook::COLOURS,
    .colour = MENU_SELECTED,
    .background = ui_draw_menu_background,
    .page_step = HELP_VISIBLE_LINES,
    .paging_alone = false,
    .quit = false,
    .leave_first = BUTTON_SELECT,
};

} // namespace

int help_line_count() {
    return help.count;
}

void help_page() {
    wait_buttons_released();
    if (!help.read) read_help_file();
    list_run(HELP_PAGE);
    wait_buttons_released();
}
