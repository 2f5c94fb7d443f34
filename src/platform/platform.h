// SPDX-License-Identifier: GPL-2.0-or-later
// What the rest of the program needs of the machine it runs on. Two backends implement it:
// SDL 1.2 (the program) and headless (the command-line runner and the tests).
#pragma once
#include <cstddef>
#include <cstdint>

// Brings the display library up (video, audio and the game controllers). False when it
// cannot be initialised.
bool platform_init();

// Time.
uint32_t platform_ticks(); // milliseconds
void platform_delay(uint32_t ms);
// One turn of a wait on the tick counter: on a real clock a sleep of about a millisecond, so
// that a page polling its buttons leaves the processor alone; the headless backend's virtual
// clock moves on by 1 ms, so a wait there always ends.
void platform_wait_tick();
// Returns once the tick counter has reached ms, with the counter then. A real clock sleeps
// until shortly before the moment and watches the clock only for the rest, so that the wait
// ends as exactly as a busy one without keeping a processor busy; the headless backend's
// virtual clock moves on to ms.
uint32_t platform_wait_until(uint32_t ms);
// Called once per emulated frame end; the headless backend advances its clock by 20 ms.
void platform_frame_done();

// Display: an RGB565 picture of the size opened (the interface's 320x240).
bool platform_display_open(int width, int height);
void platform_display_present(const uint16_t *pixels, int pitch);
// The same for a picture of another size (the CPC's whole screen): a desktop window scales
// each picture to fit, its aspect kept, with black bars; the console shows its middle 1:1.
void platform_display_present_picture(const uint16_t *pixels, int pitch, int width, int height);
// The size the next platform_display_open gives the window, as the picture it will mostly
// show: the window is that size times the display scale. 0 keeps the opened size.
void platform_set_window_picture(int width, int height);
// A desktop window across the whole screen, or back; F11 switches too. Nothing on the
// console, whose screen is always whole.
void platform_set_fullscreen(bool on);
bool platform_fullscreen();
// Why the display library failed last, for a message ("" when it did not say).
const char *platform_error();
// The desktop's Pause key, pressed while the machine runs: true once per press.
bool platform_take_pause_press();
// Whether the frame-rate overlay shows the emulation speed in percent (a desktop window)
// rather than the console's CPU clock (the console, and the headless runs that stand in
// for it).
bool platform_shows_speed();
// Whether the keys and buttons are read after the wait for the next frame's time, right
// before that frame runs, rather than after the frame ran (a desktop window, whose key events
// come at any moment of the wait: each reaches the CPC a frame sooner so).
bool platform_reads_input_before_frame();
// The 32-entry logical and physical palette of the screen; a 16-bit screen keeps its pixels.
void platform_set_palette(const uint8_t rgb[32][4]);
// Desktop window: the 320x240 picture is shown enlarged by this whole factor (default 2).
// Takes effect at the next platform_display_open.
void platform_set_display_scale(int factor);

// Buttons: takes at most one event from the queue. Returns false when the queue is empty;
// otherwise *bit is the console button bit of the key (0 for any other event) and *down
// tells press or release.
bool platform_poll_button_event(uint32_t *bit, bool *down);

// The PC keyboard of a desktop window, which types into the CPC while it runs. Only the SDL
// backend of a desktop build has one; the console build keeps its buttons.
enum PcKey : int {
    PC_KEY_NONE,
    PC_KEY_CHARACTER, // a printable character, in PcKeyEvent::character
    PC_KEY_RETURN,
    PC_KEY_BACKSPACE,
    PC_KEY_ESCAPE,
    PC_KEY_TAB,
    PC_KEY_DELETE,
    PC_KEY_UP,
    PC_KEY_DOWN,
    PC_KEY_LEFT,
    PC_KEY_RIGHT,
    PC_KEY_LSHIFT,
    PC_KEY_RSHIFT,
    PC_KEY_CONTROL,
    PC_KEY_ALT,
    PC_KEY_CAPSLOCK,
    PC_KEY_KP_0, // PC_KEY_KP_0 + n is the keypad's digit n
    PC_KEY_KP_9 = PC_KEY_KP_0 + 9,
    PC_KEY_KP_PERIOD,
    PC_KEY_KP_ENTER,
    PC_KEY_MENU,     // F1: the main menu, as SELECT
    PC_KEY_KEYBOARD, // F2: the virtual keyboard, as START
    PC_KEY_LAYOUT,   // F12: the console's buttons instead of typing, and back
    PC_KEY_REWIND,   // F5: held, the game runs backwards
    PC_KEY_PASTE,    // Ctrl+V: the clipboard's text is typed
    PC_KEY_PAD2,     // the second game controller changed: code holds its console buttons
};
struct PcKeyEvent {
    int key;       // PcKey
    int character; // PC_KEY_CHARACTER: the character as typed (Shift applied), 0x20-0x7E
    int code;      // the same for a key's press and its release, 0 to PC_KEY_CODES - 1
    bool down;
    bool shift; // Shift held with the key
    bool control;
};
constexpr int PC_KEY_CODES = 512;
enum PcKeyboardMode : int {
    PC_KEYBOARD_OFF,     // a page has the buttons: every key is a console button or nothing
    PC_KEYBOARD_BUTTONS, // the CPC runs with the console's buttons; F12 comes as a PC key
    PC_KEYBOARD_TYPING,  // the CPC runs and the keys type: they come as PC keys (their
                         // releases still release a console button of the same key)
};
void platform_pc_keyboard_mode(int mode);
// Takes one PC key event; false when there is none. The events are gathered while the
// buttons are read.
bool platform_poll_pc_key(PcKeyEvent *event);

// The key or button of this platform that stands for a console button, for the prompts
// ("press Return to confirm !"): the console's own letter on the console and in headless
// runs, the desktop's key in a desktop window. "" for a word of several bits.
const char *platform_button_name(uint32_t bit);

// A file dropped on the window, oldest first: true with its path copied into path (a path
// that does not fit is passed over). False when none is waiting.
bool platform_take_dropped_file(char *path, size_t size);
// Whether a dropped file waits to be taken (the events are read with the buttons).
bool platform_drop_waiting();
// Whether the platform has a clipboard to paste from (a desktop window).
bool platform_has_clipboard();
// The clipboard's text, cut to size - 1 bytes: false when there is none.
bool platform_clipboard_text(char *text, size_t size);
// The console buttons held on a desktop's second game controller (the CPC's second
// joystick); 0 without one. While the CPC runs, a change comes as a PC_KEY_PAD2 event too.
uint32_t platform_second_pad_buttons();
// Whether the desktop's fast-forward key (Tab, while the keys type into the CPC) is held: the
// frames then run as fast as the host allows, beside the speed limiter's setting. False where
// there is no such key.
bool platform_fast_forward_held();
// A desktop's game controllers: two places, each with the buttons of a standard controller
// (in SDL's order: A B X Y, Back Guide Start, the sticks' presses, the shoulders) that a map
// gives console buttons; the d-pad and the stick stay the directions.
constexpr int PAD_PLACES = 2;
constexpr int PAD_BUTTONS = 11;
// The console buttons each button of the pad in place gives (bits[button], 0 for none).
void platform_set_pad_map(int place, const uint32_t bits[PAD_BUTTONS]);
// While capturing, a pad button's press gives no console button: it is kept for
// platform_take_pad_press (the last one), for a page that asks which button to use.
void platform_pad_capture(bool on);
bool platform_take_pad_press(int *place, int *button);
// How a desktop window scales the picture: smoothed rather than by nearest neighbours, and
// by whole factors only (with a black frame) rather than to the largest size that fits.
void platform_set_picture_filter(bool smooth, bool whole_factors);

// Audio device: signed 16-bit stereo, the callback fills len bytes.
using AudioCallback = void (*)(void *userdata, uint8_t *stream, int len);
// Opens the device; *granted_bytes receives the size of one callback's buffer.
bool platform_audio_open(int rate, int frames, AudioCallback callback, void *userdata,
                         uint32_t *granted_bytes);
// What made the last platform_audio_open fail, for the diagnostic message.
const char *platform_audio_error();
// How long the opened device is given to settle before and after its first sound (a real
// device a second each time; the headless one none, so its virtual clock reaches the first
// frame without them).
uint32_t platform_audio_settle_ms();
void platform_audio_pause(bool paused);
void platform_audio_lock();
void platform_audio_unlock();
void platform_audio_close();

// Images for the interface: loads a PNG as 8-bit RGB rows (w*h*3 bytes, malloc'ed). False
// when it cannot, also on a platform without an image library.
bool platform_load_image_rgb(const char *path, uint8_t **rgb, int *width, int *height);

// Whether the OSS mixer may be used for the output volume (never in a headless run, which
// must not change the host's volume).
bool platform_mixer_allowed();

// Whether a person looks at the display: true for the program's screen or window, false on
// the headless platform, whose runs may do without the installation's keyboard pictures.
bool platform_display_watched();

void platform_shutdown();

// Ending the program from outside. Once platform_catch_quit_signals was called, SIGTERM and
// SIGINT ask the program to end, as the menu's Exit does, where it next waits or
// polls: the SDL backend through the quit event that SDL's own handler queues (the window's
// close), the headless one at its clock's next step (every frame, every wait of a page),
// which calls on_quit with the signal. Nothing is added to a frame's work. A second signal
// ends the program at once, and so does the first when the program has not ended within
// grace_s seconds (busy in work that neither waits nor polls; the console's clock is then
// left as it was).
constexpr unsigned QUIT_GRACE_S = 10;
void platform_catch_quit_signals(void (*on_quit)(int signal), unsigned grace_s = QUIT_GRACE_S);
// Calls on_quit once when a signal asked (the backends' part, where they step).
void platform_check_quit();
// The backend's part of a signal's request, called in the signal's handler (so only what is
// safe there): the headless backend moves its deadline to its clock's next step.
void platform_quit_signal_arrived();
