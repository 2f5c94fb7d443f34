// SPDX-License-Identifier: GPL-2.0-or-later
// The platform of the desktop program through SDL 2: a window drawn with SDL 2's renderer
// (vsync where the display has it, the picture scaled to fit with its aspect kept, by nearest
// neighbours, by whole factors only, or smoothed; HiDPI screens get their own pixels), the
// audio device, the clock and its waits, the keyboard by scancode (the console's buttons, the
// CPC's special keys) and by text (the characters a layout types), up to two game
// controllers (hot-plugged: the first gives the console's buttons, the second the CPC's
// second joystick), Tab held for fast-forward while the keys type into the CPC, files dropped
// on the window and the clipboard's text. The interface
// images are read by the front end's own PNG reader, as on the console.
#include "platform/console.h"
#include "platform/platform.h"

#include <SDL.h>
#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

SDL_Window *window = nullptr;
SDL_Renderer *renderer = nullptr;
SDL_Texture *texture = nullptr;
int texture_width = 0;
int texture_height = 0;
int picture_width = 0;
int picture_height = 0;
int display_scale = 2;
int window_picture_width = 0;
int window_picture_height = 0;
bool whole_screen = false;
bool pause_pressed = false;
bool smooth_picture = false;
bool integer_picture = false;

// The last picture, shown again when the window changes while a page waits for a button.
const uint16_t *last_pixels = nullptr;
int last_pitch = 0;
int last_width = 0;
int last_height = 0;

// The clock: microseconds since the first reading, on the monotonic clock.
int64_t clock_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}
int64_t clock_start_us = -1;
int64_t since_start_us() {
    const int64_t now = clock_us();
    if (clock_start_us < 0) clock_start_us = now;
    return now - clock_start_us;
}

// A sleep ends somewhat late (the scheduler's wake-up); the last stretch before a moment is
// watched on the clock instead.
constexpr int64_t WATCHED_US = 300;

void sleep_until_us(int64_t since_start) {
    const int64_t at = clock_start_us + since_start;
    timespec t;
    t.tv_sec = static_cast<time_t>(at / 1000000);
    t.tv_nsec = static_cast<long>(at % 1000000) * 1000;
    // A signal's handler cuts the sleep short: it goes on to the same moment.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

AudioCallback audio_callback = nullptr;
void *audio_userdata = nullptr;
SDL_AudioDeviceID audio_device = 0;

// The latency probe, on when HANDCPC_AUDIO_LATENCY is set in the environment (it only adds a
// line on stderr): a key pressed while the keys type into the CPC arms it with the key
// event's time, and the callback whose samples first leave the level they held before it
// prints the milliseconds between the two ("audio latency: 42 ms").
bool probe_on = false;
std::atomic<bool> probe_armed{false};
std::atomic<uint32_t> probe_key_ms{0};
int16_t probe_level = 0;
constexpr int PROBE_THRESHOLD = 512;

void probe_samples(const Uint8 *stream, int len) {
    const int16_t *samples = reinterpret_cast<const int16_t *>(stream);
    const int count = len / 2;
    if (count <= 0) return;
    if (probe_armed.load(std::memory_order_acquire)) {
        for (int i = 0; i < count; i++) {
            if (std::abs(samples[i] - probe_level) <= PROBE_THRESHOLD) continue;
            const uint32_t now = SDL_GetTicks();
            std::fprintf(stderr, "audio latency: %u ms\n", now - probe_key_ms.load());
            probe_armed.store(false, std::memory_order_release);
            break;
        }
        return;
    }
    probe_level = samples[count - 1];
}

void probe_key(uint32_t timestamp) {
    if (!probe_on || probe_armed.load(std::memory_order_acquire)) return;
    probe_key_ms.store(timestamp);
    probe_armed.store(true, std::memory_order_release);
}

void audio_trampoline(void *, Uint8 *stream, int len) {
    if (audio_callback) audio_callback(audio_userdata, stream, len);
    if (probe_on) probe_samples(stream, len);
}

// The PC keyboard's mode and queue: key events gathered while the buttons are read, for the
// front end to type with.
int pc_mode = PC_KEYBOARD_OFF;
constexpr int PC_QUEUE_SIZE = 256;
PcKeyEvent pc_queue[PC_QUEUE_SIZE];
int pc_head = 0;
int pc_count = 0;

void pc_push(const PcKeyEvent &event) {
    // A full queue drops presses first: a lost release would leave a key held.
    if (pc_count == PC_QUEUE_SIZE || (event.down && pc_count >= PC_QUEUE_SIZE - 16)) return;
    pc_queue[(pc_head + pc_count) % PC_QUEUE_SIZE] = event;
    pc_count++;
}

// A key that types a character waits here for the text SDL sends right after its press; the
// character is then queued as that key's press, so that its release (by scancode) lets it go.
// An input method may send the text after the key's release: the character is then a press
// let go at once. The text of a press the keyboard repeats is passed over, for the CPC
// repeats keys itself.
struct PendingText {
    bool waiting;
    int code;
    bool shift, control;
    bool released; // the key's release came before its text
    bool repeat;   // the text of a repeat, which types nothing
};
PendingText pending_text = {};

// Tab held while the keys type into the CPC: fast-forward. Let go when the window loses the
// keyboard or the keys stop typing (a menu opens), whose release would not come here.
bool fast_forward = false;

// Files dropped on the window, oldest first; a drop beyond the last place is dropped.
constexpr int DROP_QUEUE_SIZE = 8;
char *dropped[DROP_QUEUE_SIZE];
int dropped_count = 0;

// The game controllers: the first gives the console's buttons, the second the held word of
// the CPC's second joystick. SDL's instance id of each, -1 for an empty place.
struct Pad {
    SDL_GameController *controller;
    SDL_JoystickID id;
    uint32_t held;     // console button bits, the stick's directions among them
    uint32_t reported; // the first pad: what the button events have said so far
};
Pad pads[2] = {{nullptr, -1, 0, 0}, {nullptr, -1, 0, 0}};
// The stick leaves its dead middle at a quarter of its way.
constexpr int STICK_THRESHOLD = 8192;

// Each place's map of its buttons (SDL's order, up to the shoulders) to console buttons; until
// the front end hands its own, the controller's face buttons by place, as the console's: the
// bottom one is B.
static_assert(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER + 1 == PAD_BUTTONS);
constexpr uint32_t PAD_FACE[PAD_BUTTONS] = {
    BUTTON_B,     BUTTON_A, BUTTON_Y, BUTTON_X,        BUTTON_SELECT,  BUTTON_SELECT,
    BUTTON_START, 0,        0,        BUTTON_LTRIGGER, BUTTON_RTRIGGER};
uint32_t pad_maps[PAD_PLACES][PAD_BUTTONS] = {
    {PAD_FACE[0], PAD_FACE[1], PAD_FACE[2], PAD_FACE[3], PAD_FACE[4], PAD_FACE[5], PAD_FACE[6],
     PAD_FACE[7], PAD_FACE[8], PAD_FACE[9], PAD_FACE[10]},
    {PAD_FACE[0], PAD_FACE[1], PAD_FACE[2], PAD_FACE[3], PAD_FACE[4], PAD_FACE[5], PAD_FACE[6],
     PAD_FACE[7], PAD_FACE[8], PAD_FACE[9], PAD_FACE[10]}};

// A page asks which button to use: the next press is kept, not given as a console button.
bool pad_capturing = false;
bool pad_captured = false;
int pad_captured_place = 0, pad_captured_button = 0;

uint32_t pad_button_bit(int place, int button) {
    if (button >= 0 && button < PAD_BUTTONS) return pad_maps[place][button];
    switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return BUTTON_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return BUTTON_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return BUTTON_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return BUTTON_RIGHT;
    default: return 0;
    }
}

Pad *pad_of(SDL_JoystickID id) {
    for (Pad &pad : pads)
        if (pad.controller && pad.id == id) return &pad;
    return nullptr;
}

void pad_attach(int device_index) {
    if (!SDL_IsGameController(device_index)) return;
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (pad_of(id)) return;
    for (Pad &pad : pads) {
        if (pad.controller) continue;
        pad.controller = SDL_GameControllerOpen(device_index);
        if (!pad.controller) return;
        pad.id = id;
        pad.held = 0;
        pad.reported = 0;
        return;
    }
}

void pad_detach(SDL_JoystickID id) {
    Pad *pad = pad_of(id);
    if (!pad) return;
    SDL_GameControllerClose(pad->controller);
    pad->controller = nullptr;
    pad->id = -1;
    pad->held = 0; // the first pad's held buttons are let go by the next poll
}

// The stick's part of the held word: the d-pad's directions where the stick points.
void pad_stick(Pad &pad, int axis, int value) {
    uint32_t low = 0, high = 0;
    if (axis == SDL_CONTROLLER_AXIS_LEFTX) {
        low = BUTTON_LEFT;
        high = BUTTON_RIGHT;
    } else if (axis == SDL_CONTROLLER_AXIS_LEFTY) {
        low = BUTTON_UP;
        high = BUTTON_DOWN;
    } else {
        return;
    }
    // The stick's directions are kept apart from the d-pad's in the high half of the word.
    const uint32_t stick_low = low << 16, stick_high = high << 16;
    pad.held &= ~(stick_low | stick_high);
    if (value <= -STICK_THRESHOLD) pad.held |= stick_low;
    if (value >= STICK_THRESHOLD) pad.held |= stick_high;
}

uint32_t pad_word(const Pad &pad) {
    return (pad.held & 0xFFFF) | (pad.held >> 16);
}

// The second pad's directions and fire buttons are its CPC joystick's; its other buttons
// (the menu, the keyboard, the layers) act as the first pad's.
constexpr uint32_t SECOND_PAD_JOYSTICK =
    BUTTON_UP | BUTTON_DOWN | BUTTON_LEFT | BUTTON_RIGHT | BUTTON_B | BUTTON_X;

// The console buttons the pads give.
uint32_t pads_word() {
    return pad_word(pads[0]) | (pad_word(pads[1]) & ~SECOND_PAD_JOYSTICK);
}

// The desktop's keys for the console's buttons, by their place on the keyboard. On a page
// (PC_KEYBOARD_OFF) Return and keypad Enter run an item, Backspace goes back, F2 is START
// (the on-screen keyboard) and Delete the right trigger; after F12 the console's own layout.
uint32_t button_bit_for_scancode_desktop(SDL_Scancode code) {
    if (pc_mode == PC_KEYBOARD_OFF) {
        switch (code) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return BUTTON_B;
        case SDL_SCANCODE_BACKSPACE: return BUTTON_A;
        case SDL_SCANCODE_F2: return BUTTON_START;
        case SDL_SCANCODE_DELETE: return BUTTON_RTRIGGER;
        default: break;
        }
    }
    switch (code) {
    case SDL_SCANCODE_UP: return BUTTON_UP;
    case SDL_SCANCODE_RIGHT: return BUTTON_RIGHT;
    case SDL_SCANCODE_DOWN: return BUTTON_DOWN;
    case SDL_SCANCODE_LEFT: return BUTTON_LEFT;
    case SDL_SCANCODE_SPACE: return BUTTON_Y;
    case SDL_SCANCODE_LCTRL: return BUTTON_B;
    case SDL_SCANCODE_LALT: return BUTTON_X;
    case SDL_SCANCODE_LSHIFT: return BUTTON_A;
    case SDL_SCANCODE_ESCAPE: return BUTTON_SELECT;
    case SDL_SCANCODE_RETURN: return BUTTON_START;
    case SDL_SCANCODE_TAB: return BUTTON_LTRIGGER;
    case SDL_SCANCODE_BACKSPACE: return BUTTON_RTRIGGER;
    default: return 0;
    }
}

int pc_key_for_scancode(SDL_Scancode code) {
    switch (code) {
    case SDL_SCANCODE_RETURN: return PC_KEY_RETURN;
    case SDL_SCANCODE_BACKSPACE: return PC_KEY_BACKSPACE;
    case SDL_SCANCODE_ESCAPE: return PC_KEY_ESCAPE;
    case SDL_SCANCODE_TAB: return PC_KEY_TAB;
    case SDL_SCANCODE_DELETE: return PC_KEY_DELETE;
    case SDL_SCANCODE_UP: return PC_KEY_UP;
    case SDL_SCANCODE_DOWN: return PC_KEY_DOWN;
    case SDL_SCANCODE_LEFT: return PC_KEY_LEFT;
    case SDL_SCANCODE_RIGHT: return PC_KEY_RIGHT;
    case SDL_SCANCODE_LSHIFT: return PC_KEY_LSHIFT;
    case SDL_SCANCODE_RSHIFT: return PC_KEY_RSHIFT;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: return PC_KEY_CONTROL;
    case SDL_SCANCODE_LALT: return PC_KEY_ALT;
    case SDL_SCANCODE_CAPSLOCK: return PC_KEY_CAPSLOCK;
    case SDL_SCANCODE_KP_PERIOD: return PC_KEY_KP_PERIOD;
    case SDL_SCANCODE_KP_ENTER: return PC_KEY_KP_ENTER;
    case SDL_SCANCODE_KP_0: return PC_KEY_KP_0;
    case SDL_SCANCODE_F1: return PC_KEY_MENU;
    case SDL_SCANCODE_F2: return PC_KEY_KEYBOARD;
    case SDL_SCANCODE_F12: return PC_KEY_LAYOUT;
    case SDL_SCANCODE_F5: return PC_KEY_REWIND;
    default: break;
    }
    if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9)
        return PC_KEY_KP_0 + 1 + (code - SDL_SCANCODE_KP_1);
    return PC_KEY_NONE;
}

int scancode_code(SDL_Scancode code) {
    return code > 0 && code < PC_KEY_CODES ? code : 0;
}

// A character of a text event, queued as the waiting key's press, or as a tap of its own when
// no key waits for it (a character composed of several keys).
void push_text(const char *text) {
    // Only the characters the CPC's keys type; any other (UTF-8 beyond ASCII) is skipped.
    for (size_t i = 0; text[i] && i < SDL_TEXTINPUTEVENT_TEXT_SIZE; i++) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) continue;
        PcKeyEvent event = {};
        event.key = PC_KEY_CHARACTER;
        event.character = c;
        event.down = true;
        if (pending_text.waiting) {
            pending_text.waiting = false;
            if (pending_text.repeat) continue;
            event.code = pending_text.code;
            event.shift = pending_text.shift;
            event.control = pending_text.control;
            pc_push(event);
            if (pending_text.released) {
                event.down = false;
                event.character = 0;
                pc_push(event);
            }
            continue;
        }
        event.code = 0;
        pc_push(event);
        event.down = false;
        event.character = 0;
        pc_push(event);
    }
}

// Takes a key event as a PC key when the mode wants it; false leaves it to the buttons.
bool take_pc_key(const SDL_KeyboardEvent &k, bool down) {
    if (pc_mode == PC_KEYBOARD_OFF) return false;
    PcKeyEvent event = {};
    event.key = pc_key_for_scancode(k.keysym.scancode);
    const bool control = k.keysym.mod & KMOD_CTRL;
    if (pc_mode == PC_KEYBOARD_BUTTONS) {
        if (event.key != PC_KEY_LAYOUT) return false;
    } else if (down && control && k.keysym.scancode == SDL_SCANCODE_V) {
        event.key = PC_KEY_PASTE;
    } else if (event.key == PC_KEY_NONE) {
        event.key = PC_KEY_CHARACTER;
        if (down) {
            const SDL_Keycode sym = k.keysym.sym;
            if (control && sym >= 0x20 && sym <= 0x7E) {
                // With Ctrl held no text comes: the key's own character is typed.
                int c = sym;
                if ((k.keysym.mod & KMOD_SHIFT) && c >= 'a' && c <= 'z') c -= 'a' - 'A';
                event.character = c;
            } else {
                // The character comes in the text event that follows.
                const bool shift = k.keysym.mod & KMOD_SHIFT;
                pending_text = {
                    true, scancode_code(k.keysym.scancode), shift, control, false, k.repeat != 0};
                return true;
            }
        } else if (pending_text.waiting && !pending_text.repeat &&
                   pending_text.code == scancode_code(k.keysym.scancode)) {
            pending_text.released = true;
            return true;
        }
    }
    if (down && k.repeat) return true; // the CPC repeats keys itself
    event.code = scancode_code(k.keysym.scancode);
    event.down = down;
    event.shift = k.keysym.mod & KMOD_SHIFT;
    event.control = control;
    if (event.key == PC_KEY_CAPSLOCK) {
        // Caps Lock is one tap on the CPC's key per press.
        if (!down) return true;
        pc_push(event);
        event.down = false;
    }
    pc_push(event);
    return true;
}

bool fit_picture(int out_w, int out_h, int width, int height, SDL_Rect *rect) {
    SDL_Rect p = {0, 0, out_w, out_h};
    if (integer_picture && width <= out_w && height <= out_h) {
        const int factor = std::min(out_w / width, out_h / height);
        p.w = width * factor;
        p.h = height * factor;
    } else if (int64_t(out_w) * height <= int64_t(out_h) * width) {
        p.h = int(int64_t(out_w) * height / width);
    } else {
        p.w = int(int64_t(out_h) * width / height);
    }
    if (p.w < 1 || p.h < 1) return false;
    p.x = (out_w - p.w) / 2;
    p.y = (out_h - p.h) / 2;
    *rect = p;
    return true;
}

// The whole screen is a window without a frame over the display it is on, which the window
// manager keeps above its panels; without a window manager (a kiosk, a private X server) a
// request for its full-screen state would go unheard, this works all the same. The window's
// own place and size come back with it.
SDL_Rect windowed_place = {0, 0, 0, 0};

void apply_whole_screen() {
    if (whole_screen) {
        SDL_GetWindowPosition(window, &windowed_place.x, &windowed_place.y);
        SDL_GetWindowSize(window, &windowed_place.w, &windowed_place.h);
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(window), &bounds) != 0) return;
        SDL_SetWindowBordered(window, SDL_FALSE);
        SDL_SetWindowPosition(window, bounds.x, bounds.y);
        SDL_SetWindowSize(window, bounds.w, bounds.h);
        SDL_RaiseWindow(window);
    } else if (windowed_place.w > 0) {
        SDL_SetWindowBordered(window, SDL_TRUE);
        SDL_SetWindowSize(window, windowed_place.w, windowed_place.h);
        SDL_SetWindowPosition(window, windowed_place.x, windowed_place.y);
    }
}

void show_again() {
    if (last_pixels)
        platform_display_present_picture(last_pixels, last_pitch, last_width, last_height);
}

// The scale's largest whole factor not above the one asked for at which the window fits the
// display it opens on (its usable part, without the panels); at least 1.
int fitting_scale(int width, int height) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0)
        return display_scale;
    int scale = display_scale;
    while (scale > 1 && (width * scale > usable.w || height * scale > usable.h))
        scale--;
    return scale;
}

} // namespace

// SDL's own handler, which the quit signals' handler calls first, queues its quit event: the
// next poll ends the program.
void platform_quit_signal_arrived() {}

bool platform_init() {
    since_start_us();
    probe_on = std::getenv("HANDCPC_AUDIO_LATENCY") != nullptr;
    // The waits for the next frame sleep to a given moment: a wake-up that the kernel may put
    // off to group it with others would come late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    // A gamepad works while the window is in the background too.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) < 0) return false;
    // Without a sound card or gamepads the program still runs: opening the device fails later
    // and the sound is switched off there.
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_GameControllerEventState(SDL_ENABLE);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    // The pads already plugged in come as device events at the first poll.
    SDL_StartTextInput();
    return true;
}

uint32_t platform_ticks() {
    return static_cast<uint32_t>(since_start_us() / 1000);
}
void platform_delay(uint32_t ms) {
    SDL_Delay(ms);
}
void platform_wait_tick() {
    sleep_until_us(since_start_us() + 1000);
}
uint32_t platform_wait_until(uint32_t ms) {
    // The tick counter wraps after 49 days: ms is taken as the nearer of its two meanings,
    // shortly ahead of the counter or already passed.
    const int64_t now = since_start_us();
    const int64_t now_ms = now / 1000;
    const int32_t ahead = static_cast<int32_t>(ms - static_cast<uint32_t>(now_ms));
    if (ahead <= 0) return platform_ticks();
    const int64_t target = (now_ms + ahead) * 1000;
    if (target - WATCHED_US > now) sleep_until_us(target - WATCHED_US);
    while (since_start_us() < target) {
    }
    return platform_ticks();
}

void platform_frame_done() {}

void platform_set_display_scale(int factor) {
    if (factor >= 1 && factor <= 8) display_scale = factor;
}

bool platform_display_open(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    picture_width = width;
    picture_height = height;
    const int w = window_picture_width > 0 ? window_picture_width : width;
    const int h = window_picture_height > 0 ? window_picture_height : height;
    last_pixels = nullptr;
    const int scale = fitting_scale(w, h);
    if (!window) {
        const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        window = SDL_CreateWindow("handcpc", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                  w * scale, h * scale, flags);
        if (!window) return false;
        // Vsync where the display has it; the frame pacing holds 50 frames a second either way.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) return false;
        SDL_ShowCursor(SDL_DISABLE);
        if (whole_screen) apply_whole_screen();
    } else if (!whole_screen) {
        SDL_SetWindowSize(window, w * scale, h * scale);
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    return true;
}

void platform_display_present_picture(const uint16_t *pixels, int pitch, int width, int height) {
    if (!renderer || !pixels || width <= 0 || height <= 0) return;
    last_pixels = pixels;
    last_pitch = pitch;
    last_width = width;
    last_height = height;
    if (!texture || texture_width != width || texture_height != height) {
        if (texture) SDL_DestroyTexture(texture);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                    width, height);
        texture_width = texture ? width : 0;
        texture_height = texture ? height : 0;
        if (!texture) return;
    }
    SDL_SetTextureScaleMode(texture, smooth_picture ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    SDL_UpdateTexture(texture, nullptr, pixels, pitch);
    // The renderer's own pixels: on a HiDPI screen more than the window's size in points.
    int out_w = 0, out_h = 0;
    if (SDL_GetRendererOutputSize(renderer, &out_w, &out_h) != 0) return;
    SDL_Rect place;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (fit_picture(out_w, out_h, width, height, &place))
        SDL_RenderCopy(renderer, texture, nullptr, &place);
    SDL_RenderPresent(renderer);
}

void platform_display_present(const uint16_t *pixels, int pitch) {
    platform_display_present_picture(pixels, pitch, picture_width, picture_height);
}

void platform_set_window_picture(int width, int height) {
    window_picture_width = width;
    window_picture_height = height;
}

void platform_set_fullscreen(bool on) {
    if (on == whole_screen) return;
    whole_screen = on;
    if (window) apply_whole_screen();
    show_again();
}

bool platform_fullscreen() {
    return whole_screen;
}

void platform_set_picture_filter(bool smooth, bool whole_factors) {
    smooth_picture = smooth;
    integer_picture = whole_factors;
    show_again();
}

bool platform_take_pause_press() {
    const bool pressed = pause_pressed;
    pause_pressed = false;
    return pressed;
}

bool platform_shows_speed() {
    return true;
}

bool platform_reads_input_before_frame() {
    return true;
}

const char *platform_error() {
    const char *error = SDL_GetError();
    return error ? error : "";
}

void platform_set_palette(const uint8_t[32][4]) {}

bool platform_poll_button_event(uint32_t *bit, bool *down) {
    *bit = 0;
    *down = false;
    // The first pad's buttons as the console's, one change an event; a pad let go or
    // unplugged releases what it held.
    Pad &first = pads[0];
    const uint32_t word = pads_word();
    if (word != first.reported) {
        const uint32_t changed = word ^ first.reported;
        const uint32_t one = changed & (~changed + 1);
        *bit = one;
        *down = (word & one) != 0;
        first.reported ^= one;
        return true;
    }
    SDL_Event event;
    // Events that mean nothing here (the mouse, window moves) are passed over, within a bound.
    for (int looked = 0; looked < 256 && SDL_PollEvent(&event); looked++) {
        switch (event.type) {
        case SDL_QUIT:
            // Closing the window, or SIGTERM/SIGINT, ends the program through the exit
            // handler; the audio device and SDL are shut down first, as the menu's Exit does.
            // A signal's request ends it through its own handler (the grace then no longer
            // runs).
            platform_check_quit();
            platform_shutdown();
            exit(0);
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) fast_forward = false;
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                show_again();
                return true;
            }
            continue;
        case SDL_DROPFILE:
            if (event.drop.file && dropped_count < DROP_QUEUE_SIZE)
                dropped[dropped_count++] = event.drop.file;
            else
                SDL_free(event.drop.file);
            return true;
        case SDL_CONTROLLERDEVICEADDED: pad_attach(event.cdevice.which); continue;
        case SDL_CONTROLLERDEVICEREMOVED: pad_detach(event.cdevice.which); return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (Pad *pad = pad_of(event.cbutton.which)) {
                const int place = static_cast<int>(pad - pads);
                if (pad_capturing && event.type == SDL_CONTROLLERBUTTONDOWN &&
                    event.cbutton.button < PAD_BUTTONS) {
                    pad_captured = true;
                    pad_captured_place = place;
                    pad_captured_button = event.cbutton.button;
                    return true;
                }
                const uint32_t b = pad_button_bit(place, event.cbutton.button);
                if (event.type == SDL_CONTROLLERBUTTONDOWN)
                    pad->held |= b;
                else
                    pad->held &= ~b;
                if (pads_word() != first.reported) return platform_poll_button_event(bit, down);
            }
            continue;
        case SDL_CONTROLLERAXISMOTION:
            if (Pad *pad = pad_of(event.caxis.which)) {
                pad_stick(*pad, event.caxis.axis, event.caxis.value);
                if (pads_word() != first.reported) return platform_poll_button_event(bit, down);
            }
            continue;
        case SDL_TEXTINPUT:
            if (pc_mode == PC_KEYBOARD_TYPING) push_text(event.text.text);
            continue;
        case SDL_KEYDOWN:
        case SDL_KEYUP: break;
        default: continue;
        }
        const bool pressed = event.type == SDL_KEYDOWN;
        const SDL_Scancode code = event.key.keysym.scancode;
        // A key that waited for its text and got none (a dead key) types nothing.
        if (pending_text.waiting && event.type == SDL_KEYDOWN) pending_text.waiting = false;
        if (code == SDL_SCANCODE_F11) {
            if (pressed && !event.key.repeat) platform_set_fullscreen(!whole_screen);
            return true;
        }
        if (code == SDL_SCANCODE_PAUSE) {
            // Only while the machine runs; a page has no use for it.
            if (pressed && !event.key.repeat && pc_mode != PC_KEYBOARD_OFF) pause_pressed = true;
            return true;
        }
        // A repeat types nothing; a character key's own waits for its text to pass it over.
        if (pressed && event.key.repeat) {
            if (pc_mode == PC_KEYBOARD_TYPING) take_pc_key(event.key, pressed);
            continue;
        }
        if (pressed && pc_mode == PC_KEYBOARD_TYPING) probe_key(event.key.timestamp);
        const uint32_t button = button_bit_for_scancode_desktop(code);
        if (code == SDL_SCANCODE_TAB && pc_mode == PC_KEYBOARD_TYPING) {
            fast_forward = pressed;
            if (pressed) continue;
            // Its button (the left trigger), held from a page before typing began, is let go.
            *bit = button;
            return true;
        }
        if (take_pc_key(event.key, pressed)) {
            // A button held from a page before typing began is let go all the same.
            if (pressed || button == 0) continue;
            *bit = button;
            return true;
        }
        *bit = button;
        *down = pressed;
        return true;
    }
    return false;
}

void platform_pc_keyboard_mode(int mode) {
    if (mode != pc_mode) pending_text.waiting = false;
    if (mode != PC_KEYBOARD_TYPING) fast_forward = false;
    pc_mode = mode;
}

namespace {
uint32_t second_pad_reported = 0;
} // namespace

bool platform_poll_pc_key(PcKeyEvent *event) {
    if (pc_count == 0) {
        // The second controller as it is now, when it changed since it was last told.
        const uint32_t held = platform_second_pad_buttons();
        if (held == second_pad_reported) return false;
        second_pad_reported = held;
        *event = PcKeyEvent{};
        event->key = PC_KEY_PAD2;
        event->code = static_cast<int>(held);
        event->down = held != 0;
        return true;
    }
    *event = pc_queue[pc_head];
    pc_head = (pc_head + 1) % PC_QUEUE_SIZE;
    pc_count--;
    return true;
}

const char *platform_button_name(uint32_t bit) {
    switch (bit) {
    case BUTTON_B: return "Return";
    case BUTTON_A: return "Backspace";
    case BUTTON_X: return "Alt";
    case BUTTON_Y: return "Space";
    case BUTTON_SELECT: return "Escape";
    case BUTTON_START: return "F2";
    case BUTTON_LTRIGGER: return "Tab";
    case BUTTON_RTRIGGER: return "Delete";
    case BUTTON_UP: return "Up";
    case BUTTON_DOWN: return "Down";
    case BUTTON_LEFT: return "Left";
    case BUTTON_RIGHT: return "Right";
    default: return "";
    }
}

bool platform_take_dropped_file(char *path, size_t size) {
    if (dropped_count == 0 || size == 0) return false;
    char *first = dropped[0];
    for (int i = 1; i < dropped_count; i++)
        dropped[i - 1] = dropped[i];
    dropped_count--;
    const size_t length = strlen(first);
    // A path longer than the place would name another file: it is refused whole.
    const bool fits = length < size;
    if (fits) memcpy(path, first, length + 1);
    SDL_free(first);
    return fits;
}

bool platform_drop_waiting() {
    return dropped_count > 0;
}

void platform_set_pad_map(int place, const uint32_t bits[PAD_BUTTONS]) {
    if (place < 0 || place >= PAD_PLACES) return;
    for (int i = 0; i < PAD_BUTTONS; ++i)
        pad_maps[place][i] = bits[i];
}

void platform_pad_capture(bool on) {
    pad_capturing = on;
    pad_captured = false;
}

bool platform_take_pad_press(int *place, int *button) {
    if (!pad_captured) return false;
    pad_captured = false;
    *place = pad_captured_place;
    *button = pad_captured_button;
    return true;
}

bool platform_fast_forward_held() {
    return fast_forward;
}

bool platform_has_clipboard() {
    return true;
}

bool platform_clipboard_text(char *text, size_t size) {
    if (size == 0 || !SDL_HasClipboardText()) return false;
    char *clip = SDL_GetClipboardText();
    if (!clip) return false;
    const size_t length = strnlen(clip, size - 1);
    memcpy(text, clip, length);
    text[length] = 0;
    SDL_free(clip);
    return length > 0;
}

uint32_t platform_second_pad_buttons() {
    // Read from the controller as it is now: its events may still wait behind others.
    const Pad &pad = pads[1];
    if (!pad.controller) return 0;
    SDL_GameControllerUpdate();
    uint32_t held = 0;
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; button++)
        if (SDL_GameControllerGetButton(pad.controller, SDL_GameControllerButton(button)))
            held |= pad_button_bit(1, button);
    const int x = SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTX);
    const int y = SDL_GameControllerGetAxis(pad.controller, SDL_CONTROLLER_AXIS_LEFTY);
    if (x <= -STICK_THRESHOLD) held |= BUTTON_LEFT;
    if (x >= STICK_THRESHOLD) held |= BUTTON_RIGHT;
    if (y <= -STICK_THRESHOLD) held |= BUTTON_UP;
    if (y >= STICK_THRESHOLD) held |= BUTTON_DOWN;
    return held;
}

bool platform_audio_open(int rate, int frames, AudioCallback callback, void *userdata,
                         uint32_t *granted_bytes) {
    SDL_AudioSpec desired, obtained;
    memset(&desired, 0, sizeof desired);
    desired.freq = rate;
    desired.format = AUDIO_S16LSB;
    desired.channels = 2;
    desired.samples = static_cast<Uint16>(frames);
    desired.callback = audio_trampoline;
    desired.userdata = nullptr;
    audio_callback = callback;
    audio_userdata = userdata;
    // No change allowed: SDL converts to exactly this format and buffer size.
    audio_device = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained, 0);
    if (audio_device == 0) {
        audio_callback = nullptr;
        return false;
    }
    if (granted_bytes) *granted_bytes = obtained.size;
    return true;
}

const char *platform_audio_error() {
    return SDL_GetError();
}

uint32_t platform_audio_settle_ms() {
    return 1000;
}

void platform_audio_pause(bool paused) {
    if (audio_device) SDL_PauseAudioDevice(audio_device, paused ? 1 : 0);
}

void platform_audio_lock() {
    if (audio_device) SDL_LockAudioDevice(audio_device);
}

void platform_audio_unlock() {
    if (audio_device) SDL_UnlockAudioDevice(audio_device);
}

void platform_audio_close() {
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
    audio_callback = nullptr;
}

// The front end reads the PNG files with its own reader.
bool platform_load_image_rgb(const char *, uint8_t **, int *, int *) {
    return false;
}

bool platform_mixer_allowed() {
    return true;
}

bool platform_display_watched() {
    return true;
}

void platform_shutdown() {
    platform_audio_close();
    for (Pad &pad : pads)
        if (pad.controller) pad_detach(pad.id);
    while (dropped_count > 0)
        SDL_free(dropped[--dropped_count]);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    SDL_Quit();
}
