// SPDX-License-Identifier: GPL-2.0-or-later
// The list runner in this process on the headless platform: moving, turning pages, choosing
// and leaving on a page of 30 lines, 5 shown at once, and the lines drawn where the layout
// puts them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/pages/list_runner.h"
#include "frontend/ui/surface.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

constexpr int LINES = 30;

struct Fixture {
    int selected = 0;
    int top = 0;
    int chosen = -1;
    std::string names[LINES];
};
Fixture fixture;

int count() {
    return LINES;
}
const char *line(int index) {
    return fixture.names[index].c_str();
}
ListStep choose(int index, uint32_t) {
    fixture.chosen = index;
    return ListStep::LEAVE;
}

constexpr ListPage SELECTING = {
    .selected = &fixture.selected,
    .top = &fixture.top,
    .count = count,
    .line = line,
    .visible = 5,
    .layout = {.x = 7, .first_y = 12, .line_height = 11, .columns = 10},
    .page_step = 4,
    .choose = BUTTON_X,
    .leave = BUTTON_A,
    .chosen = choose,
};

ListPage scrolling() {
    ListPage page = SELECTING;
    page.selected = nullptr;
    return page;
}

struct ListRunnerTest : ::testing::Test {
    std::vector<TimedButtonEvent> script;
    void SetUp() override {
        headless_reset();
        console_reset_for_test();
        ASSERT_TRUE(ui_init());
        ui_text_log_enable();
        fixture = Fixture{};
        for (int i = 0; i < LINES; ++i)
            fixture.names[i] = "line " + std::to_string(i);
    }
    // Each word pressed and let go, 200 ms apart.
    void run(const ListPage &page, const std::vector<uint32_t> &words) {
        script.clear();
        uint32_t at = 1000;
        for (uint32_t word : words) {
            script.push_back({at, word, true});
            script.push_back({at + 100, word, false});
            at += 200;
        }
        headless_set_ticks(500);
        headless_set_button_script(script.data(), static_cast<int>(script.size()));
        list_run(page);
        // The rest of the script (the last release) is taken, so that the next run starts
        // with nothing held.
        uint32_t word = 0, now = 0;
        for (int i = 0; i < 100 && !headless_button_script_done(); ++i) {
            read_buttons(&word, &now);
            platform_delay(20);
        }
    }
};

TEST_F(ListRunnerTest, MovesPagesAndChoices) {
    constexpr uint32_t D = BUTTON_DOWN, U = BUTTON_UP, L = BUTTON_LEFT, R = BUTTON_RIGHT;
    struct Case {
        std::vector<uint32_t> words; // the last one leaves
        int selected, top, chosen;
    };
    const Case cases[] = {
        {{D, D, D, D, D, D, BUTTON_X}, 6, 2, 6},
        {{U, BUTTON_X}, 0, 0, 0},                         // nothing above the first line
        {{R, R, R, R, R, R, R, R, BUTTON_X}, 29, 25, 29}, // a page on stops at the last line
        {{R, R, R, R, R, R, R, R, L, BUTTON_X}, 25, 25, 25},
        {{R, L, L, BUTTON_X}, 0, 0, 0},
        {{R | BUTTON_B, BUTTON_A}, 0, 0, -1}, // a page turns with LEFT or RIGHT alone
        {{D, BUTTON_A}, 1, 0, -1},            // A leaves without a choice
    };
    for (const Case &c : cases) {
        fixture.selected = fixture.top = 0;
        fixture.chosen = -1;
        run(SELECTING, c.words);
        EXPECT_EQ(fixture.selected, c.selected) << c.words.size();
        EXPECT_EQ(fixture.top, c.top) << c.words.size();
        EXPECT_EQ(fixture.chosen, c.chosen) << c.words.size();
    }
}

// Without a selection UP and DOWN move the first line shown, and a page turns on only while
// a line below the next page's first is left.
TEST_F(ListRunnerTest, APageWithoutASelectionScrolls) {
    ListPage page = scrolling();
    page.leave_first = BUTTON_SELECT;
    fixture.top = 24;
    run(page, {BUTTON_DOWN, BUTTON_RIGHT, BUTTON_SELECT});
    EXPECT_EQ(fixture.top, 25); // 25 + 4 + 1 is no line: no page on
    run(page, {BUTTON_LEFT, BUTTON_UP, BUTTON_RIGHT, BUTTON_SELECT});
    EXPECT_EQ(fixture.top, 24);
    run(page, {BUTTON_DOWN, BUTTON_DOWN, BUTTON_DOWN, BUTTON_DOWN, BUTTON_DOWN, BUTTON_DOWN,
               BUTTON_SELECT});
    EXPECT_EQ(fixture.top, 29); // down to the last line, no further
}

TEST_F(ListRunnerTest, TheVisibleLinesStandWhereTheLayoutPutsThem) {
    fixture.selected = 9;
    fixture.top = 7;
    ui_text_log_forget();
    list_draw(SELECTING);
    const UiText *texts = nullptr;
    std::vector<std::string> shown;
    for (int i = 0, n = ui_text_log(&texts); i < n; ++i)
        shown.push_back(std::to_string(texts[i].x) + " " + std::to_string(texts[i].y) + " " +
                        texts[i].text);
    const std::vector<std::string> expected = {"7 12 line 7", "7 23 line 8", "7 34 line 9",
                                               "7 45 line 10", "7 56 line 11"};
    ASSERT_EQ(ui_text_log(&texts), 5);
    // The selected line alone in its own colour.
    EXPECT_NE(texts[2].rgb, texts[0].rgb);
    EXPECT_EQ(texts[1].rgb, texts[0].rgb);
    EXPECT_EQ(shown, expected);
}

} // namespace
