// SPDX-License-Identifier: GPL-2.0-or-later
// The disk explorer's list on the submenu background, run by the list runner: every file of
// the disk's directory, the selected one in cyan, UP and DOWN with the menus' repeat, X to
// start the selected file.
#include "frontend/pages/explorer_screen.h"

#include "frontend/input/input.h"
#include "frontend/pages/list_runner.h"
#include "frontend/pages/menu.h"
#include "frontend/ui/surface.h"
#include "media/explorer.h"
#include "platform/console.h"

namespace {

// The page's record: the selected file, the first one shown, and whether X chose it.
struct ExplorerPage {
    int selected = 0;
    int top = 0;
    bool chosen = false;
};
ExplorerPage explorer;

int listed_count() {
    return disk_directory.count;
}

const char *listed_name(int index) {
    return disk_directory.names[index];
}

ListStep start_file(int, uint32_t) {
    explorer.chosen = true;
    return ListStep::LEAVE;
}

// 20 names of 32 characters from (10, 5), 10 pixels apart; X starts the selected file, A and
// SELECT leave without one.
constexpr ListPage EXPLORER_PAGE = {
    .selected = &explorer.selected,
    .top = &explorer.top,
    .count = listed_count,
    .line = listed_name,
    .visible = 20,
    .layout = {.x = 10, .first_y = 5, .line_height = 10, .columns = 32},
    .choose = BUTTON_X,
    .leave = BUTTON_A | BUTTON_SELECT,
    .chosen = start_file,
};

void draw_explorer() {
    list_draw(EXPLORER_PAGE);
}

} // namespace

int disk_explorer_screen() {
    if (disk_directory.count == 0) {
        menu_message(draw_explorer, 10, 5, explorer_empty_message(), MENU_ERROR);
        return -1;
    }
    explorer = ExplorerPage{};
    wait_buttons_released();
    list_run(EXPLORER_PAGE);
    menu_leave();
    return explorer.chosen ? explorer.selected : -1;
}
