// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard of a desktop window, through the headless platform's queue of PC key
// events: which CPC key each PC key presses, modifiers held together, the keys that open the
// pages and switch the layout, and a line of BASIC typed on it into the real firmware.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/startup.h"
#include "core/screen_text.h"
#include "core/typing.h"
#include "frontend/input/input.h"
#include "frontend/play/hotkeys.h"
#include "frontend/play/pacing.h"
#include "media/settings.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "matrix.h"
#include "support.h"

namespace {

constexpr int CODE_LSHIFT = 304; // the codes as the desktop window numbers its keys
constexpr int CODE_CTRL = 306;

PcKeyEvent key(int pc_key, int code, bool down, int character = 0, bool shift = false,
               bool control = false) {
    PcKeyEvent e = {};
    e.key = pc_key;
    e.character = character;
    e.code = code;
    e.down = down;
    e.shift = shift;
    e.control = control;
    return e;
}

// The events a US keyboard sends for a text: Shift around the characters that need it.
void push_text(const std::string &text) {
    for (char c : text) {
        if (c == '\n') {
            headless_push_pc_key(key(PC_KEY_RETURN, 13, true));
            headless_push_pc_key(key(PC_KEY_RETURN, 13, false));
            continue;
        }
        const bool shifted = std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZ!\"#$%&()*+:<>?@^_{|}~", c);
        if (shifted) headless_push_pc_key(key(PC_KEY_LSHIFT, CODE_LSHIFT, true, 0, true));
        headless_push_pc_key(key(PC_KEY_CHARACTER, c, true, c, shifted));
        headless_push_pc_key(key(PC_KEY_CHARACTER, c, false, 0, shifted));
        if (shifted) headless_push_pc_key(key(PC_KEY_LSHIFT, CODE_LSHIFT, false));
    }
}

int menu_calls;

// One poll as the frame end makes it, with a menu it asked for counted and closed again.
void poll() {
    input_poll();
    run_asked_hotkeys();
    if (input_take_menu_request()) {
        ++menu_calls;
        input_menu_closed();
    }
}

class PcKeyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_reset();
        console_reset_for_test();
        memset(keyboard_matrix, 0xFF, sizeof keyboard_matrix);
        reset_key_maps();
        input_reset();
        menu_on_start = false;
        psp_reverse_analog = 0;
        menu_calls = 0;
        // No machine runs here: the frames stand for ones whose firmware read the keyboard.
        keyboard_read_in_frame = true;
    }
    static void frame() {
        poll();
        platform_frame_done();
    }
};

// Frames until the condition holds, at most 8; -1 when it never does.
int frames_until(const std::function<bool()> &condition) {
    for (int n = 1; n <= 8; ++n) {
        poll();
        platform_frame_done();
        if (condition()) return n;
    }
    return -1;
}

// What the CPC sees once each key is pressed, and after it is let go.
TEST_F(PcKeyboard, KeysPressTheirCpcKeys) {
    struct Case {
        const char *what;
        PcKeyEvent event;
        int row, bit;
        bool shift, control;
    };
    const Case cases[] = {
        {"a", key(PC_KEY_CHARACTER, 'a', true, 'a'), 8, 5, false, false},
        {"capital A holds SHIFT", key(PC_KEY_CHARACTER, 'a', true, 'A', true), 8, 5, true, false},
        {"a colon types the CPC's own colon key, without SHIFT",
         key(PC_KEY_CHARACTER, ';', true, ':', true), 3, 5, false, false},
        {"the full stop is the main one", key(PC_KEY_CHARACTER, '.', true, '.'), 3, 7, false,
         false},
        {"the keypad's full stop is the keypad's", key(PC_KEY_KP_PERIOD, 266, true), 0, 7, false,
         false},
        {"keypad 0 is f0", key(PC_KEY_KP_0, 256, true), 1, 7, false, false},
        {"keypad 9 is f9", key(PC_KEY_KP_9, 265, true), 0, 3, false, false},
        {"keypad Enter is the keypad's ENTER", key(PC_KEY_KP_ENTER, 271, true), 0, 6, false, false},
        {"Return is the main RETURN", key(PC_KEY_RETURN, 13, true), 2, 2, false, false},
        {"Backspace is DEL", key(PC_KEY_BACKSPACE, 8, true), 9, 7, false, false},
        {"Escape is ESC", key(PC_KEY_ESCAPE, 27, true), 8, 2, false, false},
        {"Tab", key(PC_KEY_TAB, 9, true), 8, 4, false, false},
        {"Caps Lock", key(PC_KEY_CAPSLOCK, 301, true), 8, 6, false, false},
        {"Delete is CLR", key(PC_KEY_DELETE, 127, true), 2, 0, false, false},
        {"cursor up", key(PC_KEY_UP, 273, true), 0, 0, false, false},
        {"Shift with a cursor key is the copy cursor", key(PC_KEY_LEFT, 276, true, 0, true), 1, 0,
         true, false},
        {"Ctrl with a letter holds CONTROL", key(PC_KEY_CHARACTER, 'c', true, 'c', false, true), 7,
         6, false, true},
        {"Ctrl with RETURN", key(PC_KEY_RETURN, 13, true, 0, false, true), 2, 2, false, true},
        {"Ctrl with ENTER", key(PC_KEY_KP_ENTER, 271, true, 0, false, true), 0, 6, false, true},
        {"left Shift", key(PC_KEY_LSHIFT, CODE_LSHIFT, true, 0, true), 2, 5, true, false},
        {"Ctrl", key(PC_KEY_CONTROL, CODE_CTRL, true, 0, false, true), 2, 7, false, true},
        {"Alt is COPY", key(PC_KEY_ALT, 308, true), 1, 1, false, false},
    };
    for (const Case &c : cases) {
        SetUp();
        ASSERT_TRUE(headless_push_pc_key(c.event));
        EXPECT_NE(frames_until([&] { return matrix_down(c.row, c.bit); }), -1) << c.what;
        EXPECT_EQ(shift_down(), c.shift) << c.what;
        EXPECT_EQ(control_down(), c.control) << c.what;
        PcKeyEvent up = c.event;
        up.down = false;
        ASSERT_TRUE(headless_push_pc_key(up));
        EXPECT_NE(frames_until([&] { return !matrix_down(c.row, c.bit); }), -1) << c.what;
        EXPECT_FALSE(shift_down()) << c.what << " released";
        EXPECT_FALSE(control_down()) << c.what << " released";
    }
}

TEST_F(PcKeyboard, KeysHeldTogetherStayHeld) {
    // Shift held, two capitals pressed, the first let go: the second and SHIFT stay held.
    headless_push_pc_key(key(PC_KEY_LSHIFT, CODE_LSHIFT, true, 0, true));
    headless_push_pc_key(key(PC_KEY_CHARACTER, 'q', true, 'Q', true));
    headless_push_pc_key(key(PC_KEY_CHARACTER, 'w', true, 'W', true));
    ASSERT_NE(frames_until([] { return matrix_down(8, 3) && matrix_down(7, 3); }), -1);
    EXPECT_TRUE(shift_down());
    headless_push_pc_key(key(PC_KEY_CHARACTER, 'q', false, 0, true));
    ASSERT_NE(frames_until([] { return !matrix_down(8, 3); }), -1);
    EXPECT_TRUE(matrix_down(7, 3));
    EXPECT_TRUE(shift_down());
    headless_push_pc_key(key(PC_KEY_CHARACTER, 'w', false, 0, true));
    headless_push_pc_key(key(PC_KEY_LSHIFT, CODE_LSHIFT, false));
    ASSERT_NE(frames_until([] { return !matrix_down(7, 3) && !shift_down(); }), -1);
}

TEST_F(PcKeyboard, ADoubledLetterIsPressedTwice) {
    // Press and release of the same key, twice, all queued at once: the CPC sees it down, up,
    // down and up again, each for more than one frame.
    for (int i = 0; i < 2; ++i) {
        headless_push_pc_key(key(PC_KEY_CHARACTER, 'p', true, 'p'));
        headless_push_pc_key(key(PC_KEY_CHARACTER, 'p', false));
    }
    std::string seen;
    for (int n = 0; n < 12; ++n) {
        poll();
        platform_frame_done();
        seen += matrix_down(3, 3) ? 'D' : 'u';
    }
    EXPECT_EQ(seen, "DDuuDDuuuuuu");
}

TEST_F(PcKeyboard, F1OpensTheMenuAndF12SwitchesToTheButtons) {
    headless_push_pc_key(key(PC_KEY_CHARACTER, 'a', true, 'a'));
    ASSERT_NE(frames_until([] { return matrix_down(8, 5); }), -1);
    headless_push_pc_key(key(PC_KEY_MENU, 282, true));
    ASSERT_NE(frames_until([] { return menu_calls == 1; }), -1);
    EXPECT_FALSE(matrix_down(8, 5)); // nothing stays pressed across the menu
    EXPECT_EQ(headless_pc_keyboard_mode(), PC_KEYBOARD_OFF);
    frames_until([] { return false; });
    EXPECT_EQ(headless_pc_keyboard_mode(), PC_KEYBOARD_TYPING);

    headless_push_pc_key(key(PC_KEY_LAYOUT, 293, true));
    headless_push_pc_key(key(PC_KEY_LAYOUT, 293, false));
    frames_until([] { return false; });
    EXPECT_EQ(headless_pc_keyboard_mode(), PC_KEYBOARD_BUTTONS);
    // The console's buttons now: the keys come as buttons, and a stray PC key types nothing.
    headless_push_pc_key(key(PC_KEY_CHARACTER, 'a', true, 'a'));
    headless_push_button(BUTTON_A, true);
    frames_until([] { return false; });
    EXPECT_FALSE(matrix_down(8, 5));
    EXPECT_TRUE(matrix_down(9, 7)); // A is DEL
    headless_push_button(BUTTON_A, false);
    headless_push_pc_key(key(PC_KEY_LAYOUT, 293, true));
    frames_until([] { return false; });
    EXPECT_EQ(headless_pc_keyboard_mode(), PC_KEYBOARD_TYPING);
}

// A change waits for a frame that read the keyboard (the firmware does not scan it while it
// starts up): a key pressed and let go at once stays down until the program has read it, and
// so does its release; a program that leaves the keyboard unread gets its keys all the same,
// the first after the wait, the next ones at the usual pace.
TEST_F(PcKeyboard, AChangeIsHeldUntilTheKeyboardWasRead) {
    for (int i = 0; i < 2; ++i) {
        headless_push_pc_key(key(PC_KEY_CHARACTER, 'p', true, 'p'));
        headless_push_pc_key(key(PC_KEY_CHARACTER, 'p', false));
    }
    // The frame that read the keyboard, by the frame: R read it, . did not.
    const std::string reads = "....RR..........R.........";
    std::string seen;
    for (char read : reads) {
        poll();
        platform_frame_done();
        seen += matrix_down(3, 3) ? 'D' : 'u';
        // What the next frame does with the matrix the poll left.
        keyboard_read_in_frame = read == 'R';
    }
    EXPECT_EQ(seen, "DDDDDuuDDDDDDDDDDuuuuuuuuu");

    SetUp();
    keyboard_read_in_frame = false;
    for (int i = 0; i < 2; ++i) {
        headless_push_pc_key(key(PC_KEY_CHARACTER, 'p', true, 'p'));
        headless_push_pc_key(key(PC_KEY_CHARACTER, 'p', false));
    }
    int pressed = 0, frames = 0;
    bool was_down = false;
    for (; frames < 400 && pressed < 2; ++frames) {
        poll();
        platform_frame_done();
        if (matrix_down(3, 3) && !was_down) ++pressed;
        was_down = matrix_down(3, 3);
    }
    EXPECT_EQ(pressed, 2);
    EXPECT_LT(frames, 200);

    // F5's rewind changes nothing the program reads: its release waits for no read.
    SetUp();
    keyboard_read_in_frame = false;
    headless_push_pc_key(key(PC_KEY_REWIND, 286, true));
    headless_push_pc_key(key(PC_KEY_REWIND, 286, false));
    int released_at = -1;
    for (int n = 1; n <= 8 && released_at < 0; ++n) {
        input_poll();
        platform_frame_done();
        HotkeyEvent h;
        while (input_take_hotkey(&h))
            if (h.id == CPC_C_REWIND && !h.pressed) released_at = n;
    }
    EXPECT_EQ(released_at, 3);
}

// Keys pressed while a text is being typed (a paste, the automatic start) wait in the queue,
// F1 among them, and act once the text is in: none is lost.
TEST_F(PcKeyboard, KeysPressedWhileATextIsTypedWaitForIt) {
    start_typing("ab", 1);
    frame();
    ASSERT_TRUE(typing_active());
    EXPECT_NE(headless_pc_keyboard_mode(), PC_KEYBOARD_OFF);
    ASSERT_TRUE(headless_push_pc_key(key(PC_KEY_MENU, 282, true)));
    int frames = 0;
    while (typing_active() && frames++ < 200) {
        frame();
        EXPECT_EQ(menu_calls, 0);
    }
    ASSERT_FALSE(typing_active());
    EXPECT_NE(frames_until([] { return menu_calls == 1; }), -1);
}

// Ctrl+V types the clipboard: Ctrl is let go first, so the letters are no control codes.
TEST_F(PcKeyboard, CtrlVTypesTheClipboard) {
    headless_set_clipboard("a\r\n");
    headless_push_pc_key(key(PC_KEY_CONTROL, CODE_CTRL, true, 0, false, true));
    ASSERT_NE(frames_until([] { return control_down(); }), -1);
    headless_push_pc_key(key(PC_KEY_PASTE, 'v', true, 0, false, true));
    ASSERT_NE(frames_until([] { return typing_active(); }), -1);
    bool typed_a = false, with_control = false;
    for (int n = 0; n < 100 && typing_active(); ++n) {
        frame();
        typed_a = typed_a || matrix_down(8, 5);
        with_control = with_control || (matrix_down(8, 5) && control_down());
    }
    EXPECT_TRUE(typed_a);
    EXPECT_FALSE(with_control);
}

// What of a pasted text is typed: line ends of any system as one RETURN, tabs as spaces,
// no character the CPC has no key for, and no more than the place holds. Each case is a seed
// of the paste's fuzz target.
TEST(Clipboard, TextAsTheTypingTakesIt) {
    const struct {
        const char *text;
        size_t size;
        const char *typed;
    } cases[] = {
        {"print 1\r\nprint 2\n", 64, "print 1\nprint 2\n"},
        {"a\rb", 64, "a\nb"},
        {"x\ty", 64, "x y"},
        {"caf\xc3\xa9 \x01!", 64, "caf !"},
        {"abcdef", 4, "abc"},
        {"", 4, ""},
    };
    const std::string seeds = fuzz_corpus_dir("clipboard");
    int seed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        write_file(seeds + "/case" + std::to_string(seed++), c.text);
        char out[64];
        const int n = clipboard_to_typing(c.text, out, c.size);
        EXPECT_STREQ(out, c.typed);
        EXPECT_EQ(n, int(std::strlen(c.typed)));
    }
}

// Keys typed at the first frame whose screen shows the Ready prompt are all typed: the firmware
// prints it some frames before it first scans the keyboard, and a key pressed and let go in
// between would be lost.
TEST(PcKeyboardE2E, KeysTypedOnceReadyShowsAreAllTyped) {
    REQUIRE_ROMS();
    CpcHome home;
    const ChildRun run = run_in_program_child(home.path, [](FILE *out) {
        for (int i = 0; i < 300 && screen_text().find("Ready") == std::string::npos; ++i)
            frame_step();
        push_text("print 6*7\n");
        for (int i = 0; i < 300; ++i)
            frame_step();
        std::fputs(screen_text().c_str(), out);
    });
    ASSERT_TRUE(run.ok()) << run.found_or_status();
    EXPECT_NE(run.found.find("Ready\nprint 6*7\n 42\n"), std::string::npos) << run.found;
}

// A line of BASIC typed on the PC keyboard reaches the CPC's firmware as typed.
TEST(PcKeyboardE2E, TypesALineOfBasic) {
    REQUIRE_ROMS();
    CpcHome home;
    const pid_t child = fork();
    if (child == 0) {
        start_program_in_child(home.path);
        for (int i = 0; i < 150; ++i)
            frame_step();
        push_text("poke &4000,6*7:poke &4001,asc(\".\"):POKE &4002,ASC(\"Zz\")\n");
        for (int i = 0; i < 600; ++i)
            frame_step();
        const int result =
            ram_buffer[0x4000] == 42 && ram_buffer[0x4001] == '.' && ram_buffer[0x4002] == 'Z' ? 0
                                                                                               : 20;
        if (result != 0)
            std::fprintf(stderr, "RAM: %d %d %d\n", ram_buffer[0x4000], ram_buffer[0x4001],
                         ram_buffer[0x4002]);
        _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

} // namespace
