// SPDX-License-Identifier: GPL-2.0-or-later
// Run-time input mapping driven through the headless button queue and virtual clock: button
// presses and releases on the keyboard matrix, modifiers, layers, automatic typing, auto-fire
// and the hotkeys that change settings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frontend/input/input.h"
#include "frontend/input/vkbd.h"
#include "frontend/play/hotkeys.h"
#include "media/settings.h"
#include "machine/ports.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "matrix.h"
#include "frontend/play/pacing.h"

namespace {

int menu_calls;

// One poll as the frame end makes it: the hotkeys it met run, and a menu it asked for is
// counted and closed again.
void poll() {
    input_poll();
    run_asked_hotkeys();
    if (input_take_menu_request()) {
        ++menu_calls;
        input_menu_closed();
    }
}

class InputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_reset();
        console_reset_for_test();
        memset(keyboard_matrix, 0xFF, sizeof keyboard_matrix);
        reset_key_maps();
        input_reset();
        menu_on_start = false;
        psp_reverse_analog = 0;
        auto_fire_enabled = false;
        cpc_auto_fire_period = 10;
        active_joystick = 0;
        vkbd_reset();
        menu_calls = 0;
    }

    // One frame end: the poll, then the 20 ms the headless clock moves per frame.
    static void frame() {
        poll();
        platform_frame_done();
    }
    static void button(uint32_t bit, bool down) { ASSERT_TRUE(headless_push_button(bit, down)); }
};

TEST_F(InputTest, ButtonAPressesDelAndReleasesOneFrameLater) {
    cpc_key_event(KEY_WITH_CONTROL | CPC_LSHIFT, true); // both modifiers down
    ASSERT_TRUE(shift_down());
    ASSERT_TRUE(control_down());

    button(BUTTON_A, true);
    frame();
    EXPECT_TRUE(matrix_down(9, 7));
    EXPECT_FALSE(shift_down());
    EXPECT_FALSE(control_down());

    button(BUTTON_A, false);
    frame(); // the release is seen here
    EXPECT_TRUE(matrix_down(9, 7));
    frame(); // and sent here
    EXPECT_FALSE(matrix_down(9, 7));
}

TEST_F(InputTest, LetterPressedWhileShiftHeldComesOutPlain) {
    key_map_standard[BUTTON_SLOT_Y] = CPC_LSHIFT;
    key_map_standard[BUTTON_SLOT_B] = CPC_a;

    button(BUTTON_Y, true);
    frame();
    EXPECT_TRUE(shift_down());
    button(BUTTON_B, true);
    frame();
    EXPECT_TRUE(matrix_down(8, 5));
    EXPECT_FALSE(shift_down());

    // Releasing the SHIFT button lets go of SHIFT and leaves the letter down.
    button(BUTTON_Y, false);
    frame();
    frame();
    EXPECT_FALSE(shift_down());
    EXPECT_TRUE(matrix_down(8, 5));
    button(BUTTON_B, false);
    frame();
    frame();
    EXPECT_FALSE(matrix_down(8, 5));
}

TEST_F(InputTest, DpadDrivesJoystickAndLeavesModifiersAlone) {
    cpc_key_event(CPC_LSHIFT, true);
    button(BUTTON_UP, true);
    frame();
    EXPECT_TRUE(matrix_down(9, 0));  // J0_UP
    EXPECT_FALSE(matrix_down(0, 0)); // not CUR_UP
    EXPECT_TRUE(shift_down());
    button(BUTTON_UP, false);
    frame();
    frame();
    EXPECT_FALSE(matrix_down(9, 0));
    EXPECT_TRUE(shift_down());

    // "Swap Analog/Cursor": the d-pad takes its own mapping, the cursor keys.
    psp_reverse_analog = 1;
    button(BUTTON_UP, true);
    frame();
    EXPECT_TRUE(matrix_down(0, 0));
    EXPECT_FALSE(matrix_down(9, 0));
    EXPECT_FALSE(shift_down());
}

// By default Y is the main RETURN (what games that wait for a key read), not the keypad ENTER.
TEST_F(InputTest, YTypesTheMainReturnByDefault) {
    button(BUTTON_Y, true);
    frame();
    EXPECT_TRUE(matrix_down(2, 2));
    EXPECT_FALSE(matrix_down(0, 6));
    button(BUTTON_Y, false);
    frame();
    frame();
    EXPECT_FALSE(matrix_down(2, 2));
}

TEST_F(InputTest, LeftLayerHotkeyAndReleaseOfTheSameId) {
    button(BUTTON_LTRIGGER, true);
    frame();
    EXPECT_TRUE(layer_left_active);
    button(BUTTON_Y, true);
    frame();
    EXPECT_EQ(pressed_key[BUTTON_SLOT_Y], CPC_C_LOAD);
    EXPECT_FALSE(matrix_down(2, 2)); // not the standard layer's RETURN

    button(BUTTON_LTRIGGER, false);
    frame();
    frame();
    EXPECT_FALSE(layer_left_active);
    const std::vector<uint8_t> before(keyboard_matrix, keyboard_matrix + 16);
    button(BUTTON_Y, false);
    frame();
    frame();
    EXPECT_EQ(std::vector<uint8_t>(keyboard_matrix, keyboard_matrix + 16), before);
}

TEST_F(InputTest, ReleaseFollowsThePressEvenAfterTheLayerIsGone) {
    key_map_left[BUTTON_SLOT_Y] = CPC_SPACE;
    button(BUTTON_LTRIGGER, true);
    frame();
    button(BUTTON_Y, true);
    frame();
    EXPECT_TRUE(matrix_down(5, 7));
    button(BUTTON_LTRIGGER, false);
    frame();
    frame();
    cpc_key_event(CPC_ENTER, true); // held by someone else: the Y release must not touch it
    button(BUTTON_Y, false);
    frame();
    frame();
    EXPECT_FALSE(matrix_down(5, 7));
    EXPECT_TRUE(matrix_down(0, 6));
}

TEST_F(InputTest, RightLayerSwitchesOffTheLeftOne) {
    button(BUTTON_LTRIGGER, true);
    frame();
    button(BUTTON_RTRIGGER, true);
    frame();
    EXPECT_TRUE(layer_right_active);
    EXPECT_FALSE(layer_left_active);
    button(BUTTON_X, true);
    frame();
    EXPECT_EQ(pressed_key[BUTTON_SLOT_X], CPC_C_AUTOFIRE);
    EXPECT_TRUE(auto_fire_enabled);
}

TEST_F(InputTest, FirstPollOpensTheMenuAndReleasesEverything) {
    // The runner clears the flag before start-up runs input_init, which must keep it so.
    EXPECT_EQ(input_init(), 0);
    EXPECT_FALSE(menu_on_start);

    menu_on_start = true;
    cpc_key_event(CPC_SPACE, true);
    cpc_key_event(CPC_J0_FIRE1, true);
    layer_right_active = true;
    button(BUTTON_A, true); // held through start-up: no press is sent for it
    frame();
    EXPECT_EQ(menu_calls, 1);
    EXPECT_FALSE(menu_on_start);
    EXPECT_FALSE(layer_right_active);
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(keyboard_matrix[row], 0xFF) << row;
    frame();
    EXPECT_FALSE(matrix_down(9, 7));
    EXPECT_EQ(menu_calls, 1);
}

TEST_F(InputTest, SelectOpensTheMenuAndStartReleasesKeys) {
    cpc_key_event(CPC_SPACE, true);
    button(BUTTON_SELECT, true);
    frame();
    EXPECT_EQ(menu_calls, 1);
    EXPECT_FALSE(matrix_down(5, 7));

    cpc_key_event(CPC_SPACE, true);
    button(BUTTON_LTRIGGER, true);
    frame();
    button(BUTTON_START, true);
    frame();
    EXPECT_TRUE(vkbd_active);
    EXPECT_FALSE(layer_left_active);
    EXPECT_FALSE(matrix_down(5, 7));
}

// A hotkey's press or release, run as the frame end runs what the poll noted.
void hotkey_event(int id, bool pressed) {
    cpc_key_event(id, pressed);
    run_asked_hotkeys();
}

// The matrix place of the key a character types.
bool char_key_down(char c) {
    const uint32_t place = key_matrix_table[char_to_key_id(c)] & KEY_PLACE_MASK;
    return matrix_down(int(place >> 4), int(place & 7));
}

TEST_F(InputTest, VirtualKeyboardHoldsItsKeysAndKeepsTheButtons) {
    headless_set_ticks(1000);
    cpc_key_event(CPC_SPACE, true);
    button(BUTTON_START, true);
    frame(); // entering runs the first step at once: START held is no press on the keyboard
    EXPECT_TRUE(vkbd_active);
    EXPECT_FALSE(matrix_down(5, 7)); // entering released everything
    button(BUTTON_START, false);
    frame();
    EXPECT_TRUE(vkbd_active);

    // Buttons go to the keyboard, not to the CPC: A picks the centre cell's 'm'.
    const char picked = vkbd_layout[0][0][1][1][1];
    button(BUTTON_A, true);
    button(BUTTON_A, false);
    int frames = 0;
    while (!char_key_down(picked) && frames < 20) {
        frame();
        ++frames;
    }
    ASSERT_TRUE(char_key_down(picked));
    frames = 0;
    while (char_key_down(picked) && frames < 50) {
        frame();
        ++frames;
        EXPECT_FALSE(matrix_down(9, 7));
    }
    EXPECT_EQ(frames, 16); // held for more than 0.3 s: 320 ms on the 20 ms clock
    EXPECT_EQ(menu_calls, 0);

    // SELECT on the keyboard closes it and asks for the main menu.
    button(BUTTON_SELECT, true);
    button(BUTTON_SELECT, false);
    for (int i = 0; i < 20 && vkbd_active; ++i)
        frame();
    EXPECT_FALSE(vkbd_active);
    EXPECT_EQ(menu_calls, 1);
    frame();
    frame();
    EXPECT_FALSE(matrix_down(9, 7));
    EXPECT_EQ(menu_calls, 1);
}

TEST_F(InputTest, TypingComesBeforeTheVirtualKeyboard) {
    vkbd_active = true;
    headless_set_ticks(1000);
    start_typing("x", 1);
    button(BUTTON_SELECT, true);
    frame();
    EXPECT_TRUE(matrix_down(7, 7));
    EXPECT_TRUE(vkbd_active);
    EXPECT_EQ(menu_calls, 0);
}

// Runs frames until the matrix changes; returns the virtual time in ms at that poll.
uint32_t run_until_matrix_changes(int max_frames) {
    const std::vector<uint8_t> before(keyboard_matrix, keyboard_matrix + 16);
    for (int i = 0; i < max_frames; ++i) {
        const uint32_t now = platform_ticks();
        poll();
        platform_frame_done();
        if (std::vector<uint8_t>(keyboard_matrix, keyboard_matrix + 16) != before) return now;
    }
    return UINT32_MAX;
}

TEST_F(InputTest, TypingRunQuoteStepByStep) {
    headless_set_ticks(1000);
    start_typing("RUN\"", 1);
    EXPECT_TRUE(typing_active());
    struct Key {
        int row, bit;
    };
    const Key keys[] = {{6, 2}, {5, 2}, {5, 6}, {8, 1}}; // R U N "
    uint32_t last = 0;
    for (size_t i = 0; i < 4; ++i) {
        const uint32_t pressed_at = run_until_matrix_changes(20);
        EXPECT_TRUE(matrix_down(keys[i].row, keys[i].bit)) << i;
        EXPECT_TRUE(shift_down()) << i;
        if (i > 0) {
            EXPECT_EQ(pressed_at - last, 120u) << i; // 0.1 s gap after the release
        }
        const uint32_t released_at = run_until_matrix_changes(20);
        EXPECT_FALSE(matrix_down(keys[i].row, keys[i].bit)) << i;
        EXPECT_FALSE(shift_down()) << i;
        // Held for more than 0.1 s: the first poll after 100 ms on the 20 ms clock.
        EXPECT_EQ(released_at - pressed_at, 120u) << i;
        last = released_at;
    }
    EXPECT_TRUE(typing_active());
    for (int i = 0; i < 6 && typing_active(); ++i)
        frame();
    EXPECT_FALSE(typing_active());
}

TEST_F(InputTest, TypingIgnoresButtonsAndDelaysTheFirstKey) {
    headless_set_ticks(1000);
    start_typing("a", 1);
    const uint32_t quick = run_until_matrix_changes(50);
    while (typing_active())
        frame();
    // Idle frames: the steps' countdown runs out.
    for (int i = 0; i < 10; ++i)
        frame();

    const uint32_t start = platform_ticks();
    start_typing("a", 4);
    button(BUTTON_A, true); // read and ignored while typing
    const uint32_t delayed = run_until_matrix_changes(50);
    EXPECT_TRUE(matrix_down(8, 5));
    EXPECT_FALSE(matrix_down(9, 7));
    // Three more steps of 120 ms on the 20 ms clock than with delay 1.
    EXPECT_EQ((delayed - start) - (quick - 1000), 3u * 120);
}

// The steps are frames, whatever the clock does: a text started right after another one
// ended keeps the pace of six frames, even when the clock jumped on in between (the time a
// menu was open is no machine time).
TEST_F(InputTest, TypingStepsAreFramesNotClockTime) {
    headless_set_ticks(1000);
    start_typing("a", 1);
    while (typing_active())
        frame();
    headless_set_ticks(60000);
    start_typing("a", 1);
    int frames = 0;
    while (!matrix_down(8, 5) && frames < 50) {
        frame();
        ++frames;
    }
    EXPECT_EQ(frames, 6);
}

TEST_F(InputTest, TypedControlEnterAndSkippedBytes) {
    headless_set_ticks(1000);
    start_typing("\x01\x1A", 1);
    run_until_matrix_changes(50);
    EXPECT_TRUE(control_down());
    EXPECT_TRUE(matrix_down(0, 6)); // keypad ENTER
    EXPECT_FALSE(shift_down());
}

TEST_F(InputTest, TypingTextIsCutAt127Bytes) {
    std::string text(200, 'a');
    start_typing(text.c_str(), 1);
    int presses = 0;
    for (int i = 0; i < 2000 && typing_active(); ++i) {
        const bool before = matrix_down(8, 5);
        frame();
        if (!before && matrix_down(8, 5)) ++presses;
    }
    EXPECT_FALSE(typing_active());
    EXPECT_EQ(presses, 127);
}

TEST_F(InputTest, FireRateHotkeysStopAtTheirLimits) {
    struct Case {
        int id, start, expected;
    };
    const Case cases[] = {
        {CPC_C_INCFIRE, 19, 19},
        {CPC_C_INCFIRE, 10, 11},
        {CPC_C_DECFIRE, 0, 0},
        {CPC_C_DECFIRE, 10, 9},
    };
    for (const Case &c : cases) {
        cpc_auto_fire_period = c.start;
        hotkey_event(c.id, true);
        EXPECT_EQ(cpc_auto_fire_period, c.expected) << c.id << " from " << c.start;
        hotkey_event(c.id, false); // releases do nothing
        EXPECT_EQ(cpc_auto_fire_period, c.expected);
    }
}

TEST_F(InputTest, SettingHotkeys) {
    settings.cpc_view_fps = 0;
    hotkey_event(CPC_C_FPS, true);
    EXPECT_EQ(settings.cpc_view_fps, 1);
    hotkey_event(CPC_C_FPS, true);
    EXPECT_EQ(settings.cpc_view_fps, 0);

    hotkey_event(CPC_C_JOY, true);
    EXPECT_EQ(psp_reverse_analog, 1);
    hotkey_event(CPC_C_JOY, true);
    EXPECT_EQ(psp_reverse_analog, 0);

    pacing.screenshot_countdown = 0;
    hotkey_event(CPC_C_SCREEN, true);
    EXPECT_EQ(pacing.screenshot_countdown, 10);
}

TEST_F(InputTest, NationalKeysAndBadCombinedIdsDoNothing) {
    cpc_key_event(CPC_LSHIFT, true);
    cpc_key_event(CPC_x, true);
    const std::vector<uint8_t> before(keyboard_matrix, keyboard_matrix + 16);
    for (int id = CPC_ES_NTILDE; id <= CPC_FR_uGRAVE; ++id) {
        cpc_key_event(id, true);
        cpc_key_event(id, false);
    }
    for (int id : {-1, -3, KEY_WITH_SHIFT | 143, KEY_WITH_CONTROL | 150, KEY_WITH_SHIFT | 141,
                   KEY_WITH_CONTROL | KEY_WITH_SHIFT | CPC_a, 159, 0x7FFF}) {
        cpc_key_event(id, true);
        cpc_key_event(id, false);
    }
    EXPECT_EQ(std::vector<uint8_t>(keyboard_matrix, keyboard_matrix + 16), before);

    // A national key mapped to a button is accepted and sends nothing.
    key_map_standard[BUTTON_SLOT_A] = CPC_FR_eACUTE;
    button(BUTTON_A, true);
    frame();
    button(BUTTON_A, false);
    frame();
    frame();
    EXPECT_EQ(std::vector<uint8_t>(keyboard_matrix, keyboard_matrix + 16), before);
}

TEST_F(InputTest, CombinedIdsHoldTheirModifier) {
    cpc_key_event(KEY_WITH_SHIFT | CPC_a, true);
    EXPECT_TRUE(matrix_down(8, 5));
    EXPECT_TRUE(shift_down());
    EXPECT_FALSE(control_down());
    cpc_key_event(KEY_WITH_SHIFT | CPC_a, false);
    EXPECT_FALSE(matrix_down(8, 5));
    EXPECT_FALSE(shift_down());

    cpc_key_event(CPC_CONTROL_ENTER, true);
    EXPECT_TRUE(matrix_down(0, 6));
    EXPECT_TRUE(control_down());
    // A capital presses SHIFT itself and lets go of CONTROL.
    cpc_key_event(CPC_Q, true);
    EXPECT_TRUE(shift_down());
    EXPECT_FALSE(control_down());
}

TEST_F(InputTest, ReleaseAllKeysClearsKeysAndJoysticks) {
    for (int id = 0; id <= CPC_LAST_MATRIX_KEY; ++id)
        cpc_key_event(id, true);
    release_all_keys();
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(keyboard_matrix[row], 0xFF) << row;
}

// Counts toggles of the auto-fire phase over 3 s of frames and the spacing between them.
void expect_toggle_spacing(uint32_t expected_ms) {
    std::vector<uint32_t> toggles;
    bool phase = auto_fire_phase;
    for (int i = 0; i < 150; ++i) {
        const uint32_t now = platform_ticks();
        poll();
        platform_frame_done();
        if (auto_fire_phase != phase) toggles.push_back(now);
        phase = auto_fire_phase;
    }
    ASSERT_GE(toggles.size(), 2u);
    for (size_t i = 1; i < toggles.size(); ++i)
        EXPECT_EQ(toggles[i] - toggles[i - 1], expected_ms) << i;
}

TEST_F(InputTest, AutoFirePeriods) {
    // Period p toggles once more than 1 000 000 / (p + 1) us have passed; on the 20 ms clock
    // that is the next whole frame. A period below 0 (a hand-edited file) runs as 0.
    struct Case {
        int period;
        uint32_t spacing_ms;
    };
    for (const Case c : {Case{10, 100}, Case{19, 60}, Case{0, 1020}, Case{-1, 1020}}) {
        SetUp();
        cpc_auto_fire_period = c.period;
        set_auto_fire(true);
        expect_toggle_spacing(c.spacing_ms);
    }
}

// Auto-fire beats fire 1, bit 5 of the joystick's row.
TEST_F(InputTest, AutoFireBeatsTheActiveJoystickAndStopsCleanly) {
    active_joystick = 1;
    cpc_auto_fire_period = 19;
    set_auto_fire(true);
    bool seen_down = false, seen_up_after = false;
    for (int i = 0; i < 30; ++i) {
        frame();
        EXPECT_FALSE(matrix_down(9, 5)); // joystick 0 untouched
        if (matrix_down(6, 5))
            seen_down = true;
        else if (seen_down)
            seen_up_after = true;
    }
    EXPECT_TRUE(seen_down);
    EXPECT_TRUE(seen_up_after);
    for (int i = 0; i < 10 && !matrix_down(6, 5); ++i)
        frame();
    ASSERT_TRUE(matrix_down(6, 5));
    // Switching off while auto-fire holds the button lets go of it.
    hotkey_event(CPC_C_AUTOFIRE, true);
    EXPECT_FALSE(auto_fire_enabled);
    EXPECT_FALSE(matrix_down(6, 5));
    EXPECT_FALSE(auto_fire_phase);
    for (int i = 0; i < 30; ++i)
        frame();
    EXPECT_FALSE(matrix_down(6, 5));
}

TEST_F(InputTest, RestoreHotkeysPutsBackOnlyHotkeys) {
    key_map_left[BUTTON_SLOT_Y] = CPC_SPACE;     // default C_LOAD
    key_map_right[BUTTON_SLOT_RIGHT] = CPC_a;    // default C_INCFIRE
    key_map_standard[BUTTON_SLOT_A] = CPC_C_FPS; // default DEL, not a hotkey
    key_map_left[BUTTON_SLOT_UP] = CPC_C_SCREEN; // default J0_UP
    restore_hotkeys();
    EXPECT_EQ(key_map_left[BUTTON_SLOT_Y], CPC_C_LOAD);
    EXPECT_EQ(key_map_right[BUTTON_SLOT_RIGHT], CPC_C_INCFIRE);
    EXPECT_EQ(key_map_standard[BUTTON_SLOT_A], CPC_C_FPS);
    EXPECT_EQ(key_map_left[BUTTON_SLOT_UP], CPC_C_SCREEN);
    reset_key_maps();
    EXPECT_EQ(key_map_standard[BUTTON_SLOT_A], CPC_DEL);
    EXPECT_EQ(key_map_left[BUTTON_SLOT_UP], CPC_J0_UP);
}

} // namespace
