// SPDX-License-Identifier: GPL-2.0-or-later
// The on-screen keyboard's navigation step by step: cells from the d-pad, the shifted set
// while RTRIGGER is held, the page switch, and the edge detection that types a held face
// button once.
#include <gtest/gtest.h>

#include <vector>

#include "frontend/input/keys.h"
#include "frontend/input/vkbd.h"
#include "platform/console.h"

namespace {

// Feeds made-up button words to the on-screen keyboard and checks both the code each step returns
// and the globals it leaves behind. Cell, page, shift and redraw flag are shared state, and a
// step's outcome depends on the buttons of the step before, so the navigation tests reset first
// and send their words in order. The layout table is also walked against the key lookup, and
// positions are checked apart from navigation.
constexpr uint32_t U = BUTTON_UP, D = BUTTON_DOWN, L = BUTTON_LEFT, R = BUTTON_RIGHT;
constexpr uint32_t Y = BUTTON_Y, A = BUTTON_A, X = BUTTON_X, B = BUTTON_B;
constexpr uint32_t LT = BUTTON_LTRIGGER, RT = BUTTON_RTRIGGER;

struct Case {
    const char *what;
    std::vector<uint32_t> words; // one navigation step each, from the start-up state
    // One result per word: 0 for nothing, the code of a typed character, 1 for SELECT or 2 for
    // START.
    std::vector<int> results;
    int page_after;
};

TEST(Vkbd, NavigateSteps) {
    const Case cases[] = {
        {"up-left cell, A types a", {U | L | A}, {'a'}, 0},
        {"shifted down-right cell, B types Z", {RT | D | R | B}, {'Z'}, 0},
        {"both directions of an axis give the middle", {U | D | L | R | A}, {'m'}, 0},
        {"a held Y types once", {Y, Y, Y, 0, Y}, {0x09, 0, 0, 0, 0x09}, 0},
        {"the d-pad may stay held", {R | B, R | B, R, R | X}, {'q', 0, 0, 'p'}, 0},
        {"LTRIGGER switches the page and types nothing", {LT, LT, 0}, {0, 0, 0}, 1},
        {"and again switches back", {LT, 0, LT, 0}, {0, 0, 0, 0}, 0},
        {"number page centre: DEL for Y, space for X", {LT, 0, Y, 0, X}, {0, 0, 0x09, 0, ' '}, 1},
        {"number page shifted centre: empty choices", {LT, 0, RT | A, RT}, {0, 0, 0, 0}, 1},
        {"Y wins over the other face buttons", {Y | A | X | B}, {0x09}, 0},
        {"a face button beats LTRIGGER", {LT | A}, {'m'}, 0},
        {"START closes, SELECT opens the menu", {BUTTON_START, 0, BUTTON_SELECT}, {2, 0, 1}, 0},
        {"nothing new while another button is still held",
         {BUTTON_START, BUTTON_START | A},
         {2, 0},
         0},
        {"RTRIGGER alone does not hold back a face button", {RT, RT | Y}, {0, 0x09}, 0},
    };
    for (const Case &c : cases) {
        // Page and held buttons outlive a case: the first ends with A down, which would swallow
        // the B of the second.
        vkbd_reset();
        std::vector<int> got;
        for (uint32_t w : c.words)
            got.push_back(vkbd_navigate(w));
        EXPECT_EQ(got, c.results) << c.what;
        EXPECT_EQ(vkbd_page, c.page_after) << c.what;
    }
}

// Between two steps the buttons are only watched: a press that came and went there is typed
// by the next step, with the cell and the set held when it came, one press per step.
TEST(Vkbd, PressesBetweenStepsAreKept) {
    struct Look {
        bool step; // a navigation step, else a look between steps
        uint32_t word;
    };
    struct Latched {
        const char *what;
        std::vector<Look> looks;
        std::vector<int> results; // of the steps
        int page_after;
    };
    const Latched cases[] = {
        {"a tap with its cell", {{false, U | L | A}, {false, 0}, {true, 0}}, {'a'}, 0},
        {"a shifted tap", {{false, RT | D | R | B}, {false, 0}, {true, 0}}, {'Z'}, 0},
        {"two taps, two steps",
         {{false, B}, {false, 0}, {false, B}, {false, 0}, {true, 0}, {true, 0}, {true, 0}},
         {'n', 'n', 0},
         0},
        {"a page tap", {{false, LT}, {false, 0}, {true, 0}, {true, 0}}, {0, 0}, 1},
        {"a held button is one press",
         {{false, Y}, {false, Y}, {true, Y}, {true, Y}},
         {0x09, 0},
         0},
        {"a button joining a held one is part of its press",
         {{false, A}, {false, A | Y}, {false, 0}, {true, 0}},
         {0x09},
         0},
        {"leaving forgets the presses after it",
         {{false, BUTTON_START}, {false, 0}, {false, B}, {false, 0}, {true, 0}, {true, 0}},
         {2, 0},
         0},
    };
    for (const Latched &c : cases) {
        vkbd_reset();
        std::vector<int> got;
        for (const Look &look : c.looks) {
            if (look.step)
                got.push_back(vkbd_navigate(look.word));
            else
                vkbd_watch(look.word);
        }
        EXPECT_EQ(got, c.results) << c.what;
        EXPECT_EQ(vkbd_page, c.page_after) << c.what;
    }
    // The press that opened the keyboard is none on it.
    vkbd_reset();
    vkbd_begin(BUTTON_START);
    vkbd_watch(BUTTON_START);
    EXPECT_EQ(vkbd_navigate(BUTTON_START), 0);
}

TEST(Vkbd, CellAndShiftFollowTheButtons) {
    vkbd_reset();
    // Cleared by hand, so that the flag checked below can only come from the step.
    vkbd_dirty = false;
    vkbd_navigate(D | L);
    EXPECT_EQ(vkbd_column, 0);
    EXPECT_EQ(vkbd_row, 2);
    EXPECT_TRUE(vkbd_dirty);
    vkbd_dirty = false;
    // The same word again moves nothing, so no redraw is asked for.
    vkbd_navigate(D | L);
    EXPECT_FALSE(vkbd_dirty);
    // The cell stays; the change of shift alone must ask for a redraw.
    vkbd_navigate(D | L | RT);
    EXPECT_TRUE(vkbd_shift);
    EXPECT_TRUE(vkbd_dirty);
    // With the d-pad released the selection falls back to the centre cell.
    vkbd_navigate(0);
    EXPECT_EQ(vkbd_column, 1);
    EXPECT_EQ(vkbd_row, 1);
    EXPECT_FALSE(vkbd_shift);
}

// Every character of the layout types a key, apart from the empty choices and the tilde,
// which the CPC has no key for.
TEST(Vkbd, EveryCellTypesAKey) {
    for (int page = 0; page < 2; ++page)
        for (int shift = 0; shift < 2; ++shift)
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 3; ++column)
                    for (int k = 0; k < VKBD_CHOICES; ++k) {
                        const unsigned char c = vkbd_layout[page][shift][row][column][k];
                        if (c == 0 || c == '~') continue;
                        EXPECT_NE(char_to_key_id(c), -1)
                            << "page " << page << " shift " << shift << " cell " << row << ","
                            << column << " choice " << k << " code " << int(c);
                    }
    // Choice 3 is the B button, as in the step case that types Z.
    EXPECT_EQ(char_to_key_id(vkbd_layout[0][1][2][2][3]), CPC_Z);
    EXPECT_EQ(char_to_key_id(vkbd_layout[1][0][2][2][0]), CPC_CONTROL_ENTER);
}

TEST(Vkbd, Positions) {
    vkbd_set_default_position();
    EXPECT_EQ(vkbd_x, 170);
    EXPECT_EQ(vkbd_y, 90);
    vkbd_set_position(-48, -48);
    EXPECT_EQ(vkbd_x, 122);
    EXPECT_EQ(vkbd_y, 42);
    // Offsets count from the default position, not the last one: 170 - 10 = 160, where adding to
    // 122 would give 112.
    vkbd_set_position(-10, -50);
    EXPECT_EQ(vkbd_x, 160);
    EXPECT_EQ(vkbd_y, 40);
}

} // namespace
