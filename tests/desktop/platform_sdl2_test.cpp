// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's SDL 2 platform in-process, on SDL's dummy video: the keys a page reads and
// the keys the CPC types, text paired with its key, drops, and game controllers attached
// through SDL 2's virtual joystick, up to the CPC's joystick lines.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "core/core.h"
#include "frontend/input/input.h"
#include "frontend/input/keys.h"
#include "frontend/input/pad_map.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace {

class Sdl2Platform : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform_init()) << SDL_GetError();
        platform_pc_keyboard_mode(PC_KEYBOARD_OFF);
        drain();
    }
    void TearDown() override {
        for (SDL_JoystickID id : virtual_pads)
            detach_pad(id);
        virtual_pads.clear();
        drain();
        platform_shutdown();
    }

    // Every event waiting is read; the button events are kept in order.
    struct ButtonEvent {
        uint32_t bit;
        bool down;
    };
    std::vector<ButtonEvent> drain() {
        std::vector<ButtonEvent> seen;
        uint32_t bit;
        bool down;
        for (int i = 0; i < 1000 && platform_poll_button_event(&bit, &down); i++)
            if (bit) seen.push_back({bit, down});
        return seen;
    }

    static void push_key(SDL_Scancode code, bool down, uint16_t mod = 0) {
        SDL_Event e = {};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = code;
        e.key.keysym.sym = SDL_GetKeyFromScancode(code);
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    }

    static void push_text(const char *text) {
        SDL_Event e = {};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        SDL_PushEvent(&e);
    }

    // A virtual game controller with the standard buttons and axes; its joystick, opened.
    SDL_Joystick *attach_pad() {
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        if (index < 0) return nullptr;
        SDL_Joystick *joystick = SDL_JoystickOpen(index);
        virtual_pads.push_back(SDL_JoystickInstanceID(joystick));
        drain(); // the platform hears of the new device and opens it
        return joystick;
    }

    // A virtual controller unplugged, by its instance (SDL detaches by device index, which
    // is the instance only while no other controller came and went before it).
    static void detach_pad(SDL_JoystickID id) {
        for (int index = 0; index < SDL_NumJoysticks(); ++index)
            if (SDL_JoystickGetDeviceInstanceID(index) == id) {
                SDL_JoystickDetachVirtual(index);
                return;
            }
    }

    static void set_button(SDL_Joystick *pad, int button, bool down) {
        SDL_JoystickSetVirtualButton(pad, button, down ? SDL_PRESSED : SDL_RELEASED);
        SDL_JoystickUpdate();
    }

    std::vector<SDL_JoystickID> virtual_pads;
};

// On a page Return and keypad Enter run an item, Backspace goes back, F2 is START and Delete
// the right trigger; after F12 (the console's buttons while the CPC runs) the console's
// layout of the same keys.
TEST_F(Sdl2Platform, DesktopKeysAreTheConsoleButtonsOfTheMode) {
    const struct {
        SDL_Scancode key;
        uint32_t page, console;
    } cases[] = {
        {SDL_SCANCODE_RETURN, BUTTON_B, BUTTON_START},
        {SDL_SCANCODE_KP_ENTER, BUTTON_B, 0},
        {SDL_SCANCODE_BACKSPACE, BUTTON_A, BUTTON_RTRIGGER},
        {SDL_SCANCODE_ESCAPE, BUTTON_SELECT, BUTTON_SELECT},
        {SDL_SCANCODE_F2, BUTTON_START, 0},
        {SDL_SCANCODE_DELETE, BUTTON_RTRIGGER, 0},
        {SDL_SCANCODE_LCTRL, BUTTON_B, BUTTON_B},
        {SDL_SCANCODE_UP, BUTTON_UP, BUTTON_UP},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(SDL_GetScancodeName(c.key));
        for (int mode : {PC_KEYBOARD_OFF, PC_KEYBOARD_BUTTONS}) {
            platform_pc_keyboard_mode(mode);
            push_key(c.key, true);
            push_key(c.key, false);
            const auto seen = drain();
            const uint32_t want = mode == PC_KEYBOARD_OFF ? c.page : c.console;
            if (want == 0) {
                EXPECT_TRUE(seen.empty());
                continue;
            }
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[0].bit, want);
            EXPECT_TRUE(seen[0].down);
            EXPECT_EQ(seen[1].bit, want);
            EXPECT_FALSE(seen[1].down);
        }
    }
    EXPECT_STREQ(platform_button_name(BUTTON_B), "Return");
}

// While the CPC types, a key's character comes from the text SDL sends after it (so any
// layout types what it shows), as a press that the key's release lets go; with Ctrl the
// key's own character; Ctrl+V asks for the paste; a character composed without a key of its
// own is a tap.
TEST_F(Sdl2Platform, TypingPairsTheTextWithItsKey) {
    platform_pc_keyboard_mode(PC_KEYBOARD_TYPING);
    push_key(SDL_SCANCODE_Q, true);
    push_text("a"); // an AZERTY keyboard's key in the place of Q
    push_key(SDL_SCANCODE_Q, false);
    push_key(SDL_SCANCODE_C, true, KMOD_LCTRL);
    push_key(SDL_SCANCODE_C, false, KMOD_LCTRL);
    push_key(SDL_SCANCODE_V, true, KMOD_LCTRL);
    push_text("~");
    push_key(SDL_SCANCODE_RETURN, true);
    drain();
    PcKeyEvent e;
    ASSERT_TRUE(platform_poll_pc_key(&e));
    EXPECT_EQ(e.key, PC_KEY_CHARACTER);
    EXPECT_EQ(e.character, 'a');
    EXPECT_TRUE(e.down);
    const int code = e.code;
    EXPECT_NE(code, 0);
    ASSERT_TRUE(platform_poll_pc_key(&e));
    EXPECT_FALSE(e.down);
    EXPECT_EQ(e.code, code);
    ASSERT_TRUE(platform_poll_pc_key(&e));
    EXPECT_EQ(e.character, 'c');
    EXPECT_TRUE(e.control);
    ASSERT_TRUE(platform_poll_pc_key(&e));
    EXPECT_FALSE(e.down);
    ASSERT_TRUE(platform_poll_pc_key(&e));
    EXPECT_EQ(e.key, PC_KEY_PASTE);
    ASSERT_TRUE(platform_poll_pc_key(&e));
    EXPECT_EQ(e.character, '~');
    EXPECT_TRUE(e.down);
    ASSERT_TRUE(platform_poll_pc_key(&e));
    EXPECT_EQ(e.code, 0);
    EXPECT_FALSE(e.down);
    ASSERT_TRUE(platform_poll_pc_key(&e));
    EXPECT_EQ(e.key, PC_KEY_RETURN);
    EXPECT_FALSE(platform_poll_pc_key(&e));
}

// A key the keyboard repeats types no more than its first press (the CPC repeats keys
// itself), its text included; a text that comes after its key's release (an input method's)
// is a press let go at once, not a key left held.
TEST_F(Sdl2Platform, RepeatsAndLateTextsLeaveNoKeyHeld) {
    platform_pc_keyboard_mode(PC_KEYBOARD_TYPING);
    push_key(SDL_SCANCODE_P, true);
    push_text("p");
    for (int i = 0; i < 2; ++i) {
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.repeat = 1;
        e.key.keysym.scancode = SDL_SCANCODE_P;
        e.key.keysym.sym = SDLK_p;
        SDL_PushEvent(&e);
        push_text("p");
    }
    push_key(SDL_SCANCODE_P, false);
    push_key(SDL_SCANCODE_R, true);
    push_key(SDL_SCANCODE_R, false);
    push_text("r");
    drain();
    std::string seen;
    PcKeyEvent e;
    for (int i = 0; i < 10 && platform_poll_pc_key(&e); ++i) {
        EXPECT_EQ(e.key, PC_KEY_CHARACTER);
        seen += e.down ? std::string(1, char(e.character)) : "^";
        seen += e.code == SDL_SCANCODE_P ? "P" : e.code == SDL_SCANCODE_R ? "R" : "?";
        seen += ' ';
    }
    EXPECT_EQ(seen, "pP ^P rR ^R ");
}

// Tab held while the CPC types is fast-forward, not the CPC's TAB: let go on its release, when
// a menu stops the typing or when the window loses the keyboard. On a page it is still the
// left trigger.
TEST_F(Sdl2Platform, TabHeldWhileTypingIsFastForward) {
    platform_pc_keyboard_mode(PC_KEYBOARD_TYPING);
    push_key(SDL_SCANCODE_TAB, true);
    EXPECT_TRUE(drain().empty());
    EXPECT_TRUE(platform_fast_forward_held());
    PcKeyEvent e;
    EXPECT_FALSE(platform_poll_pc_key(&e));
    push_key(SDL_SCANCODE_TAB, false);
    auto seen = drain(); // the left trigger let go, should a page have left it held
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bit, BUTTON_LTRIGGER);
    EXPECT_FALSE(seen[0].down);
    EXPECT_FALSE(platform_fast_forward_held());

    push_key(SDL_SCANCODE_TAB, true);
    drain();
    platform_pc_keyboard_mode(PC_KEYBOARD_OFF); // the menu opens with Tab held
    EXPECT_FALSE(platform_fast_forward_held());
    platform_pc_keyboard_mode(PC_KEYBOARD_TYPING);
    push_key(SDL_SCANCODE_TAB, true);
    drain();
    SDL_Event focus = {};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus);
    drain();
    EXPECT_FALSE(platform_fast_forward_held());

    platform_pc_keyboard_mode(PC_KEYBOARD_OFF);
    push_key(SDL_SCANCODE_TAB, true);
    seen = drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bit, BUTTON_LTRIGGER);
    EXPECT_FALSE(platform_fast_forward_held());
    push_key(SDL_SCANCODE_TAB, false);
    drain();
}

// Dropped files are taken oldest first; a path longer than the caller's place is passed
// over, not cut into another file's name.
TEST_F(Sdl2Platform, DroppedFilesAreTakenInOrder) {
    const std::string long_path = "/" + std::string(300, 'x') + ".dsk";
    for (const char *path : {"/games/one.dsk", long_path.c_str(), "/games/two.sna"}) {
        SDL_Event e = {};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path);
        SDL_PushEvent(&e);
    }
    drain();
    char path[256];
    ASSERT_TRUE(platform_drop_waiting());
    ASSERT_TRUE(platform_take_dropped_file(path, sizeof path));
    EXPECT_STREQ(path, "/games/one.dsk");
    EXPECT_FALSE(platform_take_dropped_file(path, sizeof path));
    ASSERT_TRUE(platform_take_dropped_file(path, sizeof path));
    EXPECT_STREQ(path, "/games/two.sna");
    EXPECT_FALSE(platform_drop_waiting());
}

// The first controller gives the console's buttons by place (its bottom face button is B,
// the CPC's fire 1 in the standard mapping) and lets them go when it is unplugged; the
// second is the CPC's second joystick.
TEST_F(Sdl2Platform, GamepadsAreTheButtonsAndTheSecondJoystick) {
    SDL_Joystick *first = attach_pad();
    ASSERT_NE(first, nullptr);
    set_button(first, SDL_CONTROLLER_BUTTON_A, true);
    auto seen = drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bit, BUTTON_B);
    EXPECT_TRUE(seen[0].down);
    SDL_JoystickSetVirtualAxis(first, SDL_CONTROLLER_AXIS_LEFTX, -32767);
    SDL_JoystickUpdate();
    seen = drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].bit, BUTTON_LEFT);

    // Unplugged with B and the stick held: both are let go.
    detach_pad(virtual_pads[0]);
    virtual_pads.erase(virtual_pads.begin());
    seen = drain();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].down);
    EXPECT_FALSE(seen[1].down);
    EXPECT_EQ(seen[0].bit | seen[1].bit, BUTTON_B | BUTTON_LEFT);

    // Through the input: the first pad's fire is fire 1 of joystick 1, the second's of
    // joystick 2.
    input_reset();
    reset_key_maps();
    std::memset(core_keyboard_matrix, 0xFF, sizeof core_keyboard_matrix);
    menu_on_start = false;
    SDL_Joystick *pad1 = attach_pad();
    SDL_Joystick *pad2 = attach_pad();
    ASSERT_NE(pad2, nullptr);
    auto pressed = [](int id) {
        const uint32_t place = key_matrix_table[id] & KEY_PLACE_MASK;
        return !(core_keyboard_matrix[place >> 4] & (1u << (place & 7)));
    };
    set_button(pad1, SDL_CONTROLLER_BUTTON_A, true);
    input_poll();
    EXPECT_TRUE(pressed(CPC_J0_FIRE1));
    EXPECT_FALSE(pressed(CPC_J1_FIRE1));
    set_button(pad2, SDL_CONTROLLER_BUTTON_A, true);
    input_poll();
    EXPECT_TRUE(pressed(CPC_J1_FIRE1));
    set_button(pad2, SDL_CONTROLLER_BUTTON_A, false);
    input_poll();
    EXPECT_FALSE(pressed(CPC_J1_FIRE1));
    input_reset();
}

// The Gamepad page's map, handed to the platform, decides each pad's buttons: Y as fire 1 on
// the first pad; the second pad's Start is the menu's keyboard button as the first's is,
// while its fire buttons stay its joystick's; a press while the page captures gives no button
// and is taken as the pad's and the button's place.
TEST_F(Sdl2Platform, PadMapAndCaptureGoThroughTheVirtualJoystick) {
    SDL_Joystick *pad1 = attach_pad();
    SDL_Joystick *pad2 = attach_pad();
    ASSERT_NE(pad2, nullptr);
    PadMap map = pad_map_defaults();
    pad_map_set(&map, 0, BUTTON_B, SDL_CONTROLLER_BUTTON_Y);
    for (int place = 0; place < PAD_PLACES; ++place)
        platform_set_pad_map(place, map.bits[place]);
    const struct {
        SDL_Joystick *pad;
        SDL_GameControllerButton button;
        uint32_t bit; // the console button seen, 0 none
    } cases[] = {
        {pad1, SDL_CONTROLLER_BUTTON_Y, BUTTON_B},
        {pad1, SDL_CONTROLLER_BUTTON_A, 0}, // its role moved to Y
        {pad2, SDL_CONTROLLER_BUTTON_START, BUTTON_START},
        {pad2, SDL_CONTROLLER_BUTTON_A, 0}, // the second joystick's fire, not a button
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
        set_button(c.pad, c.button, true);
        auto seen = drain();
        ASSERT_EQ(seen.size(), c.bit ? 1u : 0u);
        if (c.bit) {
            EXPECT_EQ(seen[0].bit, c.bit);
        }
        set_button(c.pad, c.button, false);
        drain();
    }
    set_button(pad2, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(platform_second_pad_buttons(), uint32_t(BUTTON_B));
    set_button(pad2, SDL_CONTROLLER_BUTTON_A, false);

    platform_pad_capture(true);
    set_button(pad2, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true);
    EXPECT_TRUE(drain().empty());
    int place = -1, button = -1;
    ASSERT_TRUE(platform_take_pad_press(&place, &button));
    EXPECT_EQ(place, 1);
    EXPECT_EQ(button, SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
    EXPECT_FALSE(platform_take_pad_press(&place, &button));
    platform_pad_capture(false);
    set_button(pad2, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false);
    drain();
    const PadMap defaults = pad_map_defaults();
    for (int p = 0; p < PAD_PLACES; ++p)
        platform_set_pad_map(p, defaults.bits[p]);
}

} // namespace
