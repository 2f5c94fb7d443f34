// SPDX-License-Identifier: GPL-2.0-or-later
// A page's redraw while a button is held: the page is drawn once per act, not again while the
// button waits for its repeat, and a move of the cursor redraws only the row it left and the
// row it reached, with a picture the same as the whole page's.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontend/pages/page_runner.h"
#include "frontend/ui/surface.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "support.h"

namespace {

int cursor = 0;
bool flags[6] = {false, true, false, true, false, true};
std::vector<uint16_t> left_picture;
uint32_t flips_at_start = 0, flips_at_leave = 0;

// A row that no move reaches: the dot put there after the first draw stays when only the
// moved rows are redrawn.
constexpr int UNTOUCHED_ROW = 5;
constexpr int DOT_X = 11;
constexpr uint16_t DOT = 0xF81F;

extern const Page page;

void put_dot() {
    ui_screen->pixels[page_row_y(page, UNTOUCHED_ROW) * (ui_screen->pitch / 2) + DOT_X] = DOT;
}

void keep_picture() {
    flips_at_leave = ui_flip_count();
    const size_t pixels = static_cast<size_t>(ui_screen->pitch / 2) * ui_screen->height;
    left_picture.assign(ui_screen->pixels, ui_screen->pixels + pixels);
}

void no_decoration() {}

const PageRow rows[] = {
    page_toggle("Row 0 :", &flags[0]), page_toggle("Row 1 :", &flags[1]),
    page_toggle("Row 2 :", &flags[2]), page_toggle("Row 3 :", &flags[3]),
    page_toggle("Row 4 :", &flags[4]), page_toggle("Row 5 :", &flags[5]),
};

const Page page = {
    .rows = rows,
    .cursor = &cursor,
    .value_x = 100,
    .message_x = 10,
    .message_y = 200,
    .decorate = no_decoration,
    .leave = keep_picture,
};

TEST(Redraw, AHeldMoveRedrawsOnlyTheRowsItChanged) {
    CpcHome home;
    const ChildRun run = run_in_program_child(home.path, [&](FILE *out) {
        // DOWN held for 0.5 s: four moves, from row 0 to row 4; then SELECT leaves.
        static const TimedButtonEvent script[] = {{20000, BUTTON_DOWN, true},
                                                  {20500, BUTTON_DOWN, false},
                                                  {21000, BUTTON_SELECT, true},
                                                  {21100, BUTTON_SELECT, false}};
        headless_set_button_script(script, 4);
        headless_set_deadline(19900, put_dot);
        flips_at_start = ui_flip_count();
        page_run(page);
        std::fprintf(out, "cursor %d, pictures %u\n", cursor, flips_at_leave - flips_at_start);
        const std::vector<uint16_t> moved = left_picture;
        // The same page drawn whole, on the same cursor.
        page_draw(page);
        keep_picture();
        size_t differing = 0, at = 0;
        for (size_t i = 0; i < moved.size(); ++i)
            if (moved[i] != left_picture[i]) {
                ++differing;
                at = i;
            }
        const size_t dot = page_row_y(page, UNTOUCHED_ROW) * (ui_screen->pitch / 2) + DOT_X;
        std::fprintf(out, "differing %zu, at the dot %d\n", differing,
                     differing == 1 && at == dot && moved[dot] == DOT);
    });
    ASSERT_TRUE(run.ok()) << run.found_or_status();
    // One picture at the opening, one after each move (SELECT leaves without one).
    EXPECT_NE(run.found.find("cursor 4, pictures 5\n"), std::string::npos) << run.found;
    EXPECT_NE(run.found.find("differing 1, at the dot 1\n"), std::string::npos) << run.found;
}

} // namespace
