// SPDX-License-Identifier: GPL-2.0-or-later
// The platform without a screen, a sound card or buttons: virtual time that moves only with
// the emulated frames, a display that counts what it is shown, a silent audio device whose
// callback tests pull by hand, buttons from a queue the caller fills, and no image library.
#include "platform/headless/headless.h"
#include "platform/platform.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/console.h"

namespace {

// Runs the program on a clock that moves only when it waits or finishes a frame, so the same input
// gives the same timing. Callers queue button and key events or supply a timed script, and the
// platform polling functions hand them out one at a time. Waits and frame ends go through advance,
// which can report a deadline; platform_delay also detects a program that sleeps with no button
// event left. Display and audio calls only record what they were given, for the headless functions
// to report or pull. All state is file-level, and headless_reset restores it between runs.
struct ButtonEvent {
    uint32_t bit;
    bool down;
};

constexpr int QUEUE_SIZE = 256;
ButtonEvent queue[QUEUE_SIZE];
int queue_head = 0;
int queue_count = 0;

uint32_t virtual_ms = 0;

const TimedButtonEvent *script = nullptr;
int script_count = 0;
int script_next = 0;

// (Written by the quit signals' handler too: each one word, read afresh at every step.)
std::atomic<uint32_t> deadline_ms{0};
std::atomic<void (*)()> deadline_reached{nullptr};

uint32_t starvation_ms = 0;
uint32_t idle_ms = 0;
void (*starved_handler)() = nullptr;

// The deadline of "at the next step", whatever the clock reads (a quit signal's).
constexpr uint32_t AT_NEXT_STEP = 0xFFFFFFFFu;

// Moves the virtual clock on by ms, stopping at the deadline to report it.
// The step of a run with a deadline: at the deadline the clock stops there and reports it;
// one "at the next step" reports it before the clock moves.
[[gnu::noinline]] void advance_to_deadline(uint32_t ms, void (*reached)()) {
    const uint32_t deadline = deadline_ms.load(std::memory_order_relaxed);
    const bool now = deadline == AT_NEXT_STEP;
    if (now || (virtual_ms < deadline && ms >= deadline - virtual_ms)) {
        if (!now) {
            virtual_ms = deadline;
            deadline_reached.store(nullptr, std::memory_order_relaxed);
            reached();
            return;
        }
        deadline_reached.store(nullptr, std::memory_order_relaxed);
        reached();
    }
    virtual_ms += ms;
}

void advance(uint32_t ms) {
    void (*const reached)() = deadline_reached.load(std::memory_order_relaxed);
    if (reached)
        advance_to_deadline(ms, reached);
    else
        virtual_ms += ms;
}

uint32_t presented = 0;
const uint16_t *last_pixels = nullptr;
int last_pitch = 0;

PcKeyEvent pc_keys[QUEUE_SIZE];
int pc_key_head = 0;
int pc_key_count = 0;
int pc_mode = PC_KEYBOARD_OFF;

// A file dropped on the "window" and the clipboard, as a test hands them in.
char dropped_path[4096];
bool drop_waiting = false;
char clipboard[4096];
bool fast_forward_held = false;

// The pads' map as the front end handed it, and a press a test gives while it captures.
uint32_t pad_maps[PAD_PLACES][PAD_BUTTONS] = {};
bool pad_capturing = false;
bool pad_captured = false;
int pad_captured_place = 0, pad_captured_button = 0;

bool audio_open = false;
bool audio_paused = true;
AudioCallback audio_callback = nullptr;
void *audio_userdata = nullptr;

} // namespace

bool headless_push_button(uint32_t bit, bool down) {
    if (queue_count == QUEUE_SIZE) return false;
    // A ring: with the head at 250 and 10 events waiting, the new one goes to slot 260 % 256 = 4.
    queue[(queue_head + queue_count) % QUEUE_SIZE] = ButtonEvent{bit, down};
    queue_count++;
    return true;
}

void headless_clear_buttons() {
    queue_head = 0;
    queue_count = 0;
}

int headless_queued_buttons() {
    return queue_count;
}

// Events must be in ascending time order, because polling looks only at the next one: a late event
// in front holds back earlier ones behind it. A null array counts as an empty script.
void headless_set_button_script(const TimedButtonEvent *events, int count) {
    script = events;
    script_count = events ? count : 0;
    script_next = 0;
}

bool headless_button_script_done() {
    return script_next >= script_count;
}

// Sets the clock directly, without advance, so jumping over a deadline does not report it.
void headless_set_ticks(uint32_t ms) {
    virtual_ms = ms;
}

// The clock's next step ends the run through the quit signals' handler. (Two word-sized
// stores: a step that reads them half way reaches the old deadline, which ends the run too,
// or sees the new one at the step after.)
void platform_quit_signal_arrived() {
    deadline_reached = nullptr;
    deadline_ms = AT_NEXT_STEP;
    deadline_reached = platform_check_quit;
}

void headless_set_deadline(uint32_t ms, void (*reached)()) {
    deadline_ms = ms;
    deadline_reached = reached;
}

// Starts the idle count afresh; a null handler turns the check off.
void headless_set_starvation(uint32_t idle, void (*starved)()) {
    starvation_ms = idle;
    starved_handler = starved;
    idle_ms = 0;
}

uint32_t headless_presented_frames() {
    return presented;
}

const uint16_t *headless_last_frame(int *pitch) {
    if (pitch) *pitch = last_pitch;
    return last_pixels;
}

bool headless_audio_is_open() {
    return audio_open;
}
bool headless_audio_is_paused() {
    return audio_paused;
}

bool headless_audio_pull(uint8_t *stream, int len) {
    if (!audio_open || audio_paused || !audio_callback) return false;
    audio_callback(audio_userdata, stream, len);
    return true;
}

bool headless_push_pc_key(const PcKeyEvent &event) {
    if (pc_key_count == QUEUE_SIZE) return false;
    pc_keys[(pc_key_head + pc_key_count) % QUEUE_SIZE] = event;
    pc_key_count++;
    return true;
}

int headless_pc_keyboard_mode() {
    return pc_mode;
}

void platform_pc_keyboard_mode(int mode) {
    pc_mode = mode;
}

bool platform_poll_pc_key(PcKeyEvent *event) {
    // While the mode is off, events stay queued and are delivered once another mode is set.
    if (pc_mode == PC_KEYBOARD_OFF || pc_key_count == 0) return false;
    *event = pc_keys[pc_key_head];
    pc_key_head = (pc_key_head + 1) % QUEUE_SIZE;
    pc_key_count--;
    return true;
}

void headless_drop_file(const char *path) {
    std::snprintf(dropped_path, sizeof dropped_path, "%s", path);
    drop_waiting = true;
}

void headless_set_clipboard(const char *text) {
    std::snprintf(clipboard, sizeof clipboard, "%s", text);
}

void headless_reset() {
    headless_clear_buttons();
    fast_forward_held = false;
    pad_capturing = false;
    pad_captured = false;
    drop_waiting = false;
    clipboard[0] = 0;
    pc_key_head = 0;
    pc_key_count = 0;
    pc_mode = PC_KEYBOARD_OFF;
    headless_set_button_script(nullptr, 0);
    headless_set_deadline(0, nullptr);
    headless_set_starvation(0, nullptr);
    virtual_ms = 0;
    presented = 0;
    last_pixels = nullptr;
    last_pitch = 0;
    audio_open = false;
    audio_paused = true;
    audio_callback = nullptr;
    audio_userdata = nullptr;
}

bool platform_init() {
    return true;
}

uint32_t platform_ticks() {
    return virtual_ms;
}
void platform_delay(uint32_t ms) {
    advance(ms);
    if (!starved_handler || queue_count != 0 || script_next < script_count) return;
    idle_ms += ms;
    if (idle_ms >= starvation_ms) {
        void (*starved)() = starved_handler;
        starved_handler = nullptr;
        starved();
    }
}
void platform_wait_tick() {
    advance(1);
}
uint32_t platform_wait_until(uint32_t ms) {
    // A millisecond at a time, as a busy wait moved the clock, so that a deadline on the way
    // is met where it lies.
    while (virtual_ms < ms)
        advance(1);
    return virtual_ms;
}

void platform_frame_done() {
    // Only a finished frame or a new starvation setting or reset clears the idle total; button
    // events do not.
    idle_ms = 0;
    advance(20);
}

bool platform_display_open(int width, int height) {
    return width > 0 && height > 0;
}

void platform_display_present(const uint16_t *pixels, int pitch) {
    // Keeps the pointer, not the pixels: the caller's buffer must outlive any use of
    // headless_last_frame, which shows later drawing into it too.
    last_pixels = pixels;
    last_pitch = pitch;
    presented++;
}

void platform_display_present_picture(const uint16_t *pixels, int pitch, int, int) {
    platform_display_present(pixels, pitch);
}

void platform_set_palette(const uint8_t (*)[4]) {}
void platform_set_display_scale(int) {}
void platform_set_window_picture(int, int) {}
void platform_set_fullscreen(bool) {}
bool platform_fullscreen() {
    return false;
}
const char *platform_error() {
    return "";
}
bool platform_take_pause_press() {
    return false;
}
bool platform_shows_speed() {
    return false;
}
bool platform_reads_input_before_frame() {
    return false;
}

bool platform_poll_button_event(uint32_t *bit, bool *down) {
    // Queued events go first, even when a script event is already due.
    if (queue_count == 0) {
        if (script_next >= script_count || script[script_next].time_ms > virtual_ms) return false;
        *bit = script[script_next].bits;
        *down = script[script_next].down;
        ++script_next;
        return true;
    }
    *bit = queue[queue_head].bit;
    *down = queue[queue_head].down;
    queue_head = (queue_head + 1) % QUEUE_SIZE;
    queue_count--;
    return true;
}

bool platform_audio_open(int rate, int frames, AudioCallback callback, void *userdata,
                         uint32_t *granted_bytes) {
    // A refused request leaves an already open device as it was.
    if (rate <= 0 || frames <= 0 || !callback) return false;
    audio_callback = callback;
    audio_userdata = userdata;
    audio_open = true;
    // Opening pauses the device, so platform_audio_pause(false) must come after it before a pull
    // can succeed.
    audio_paused = true;
    // Four bytes a frame, two channels of two bytes: 1024 frames give 4096.
    if (granted_bytes) *granted_bytes = uint32_t(frames) * 4;
    return true;
}

const char *platform_audio_error() {
    return "the audio request was not valid";
}

uint32_t platform_audio_settle_ms() {
    return 0;
}

void platform_audio_pause(bool paused) {
    audio_paused = paused;
}
// No locking is needed, as the callback runs only inside headless_audio_pull, on the caller's own
// thread.
void platform_audio_lock() {}
void platform_audio_unlock() {}

void platform_audio_close() {
    audio_open = false;
    audio_paused = true;
    audio_callback = nullptr;
    audio_userdata = nullptr;
}

const char *platform_button_name(uint32_t bit) {
    return console_button_name(bit);
}

bool platform_take_dropped_file(char *path, size_t size) {
    if (!drop_waiting || size == 0) return false;
    drop_waiting = false;
    if (std::strlen(dropped_path) >= size) return false;
    std::memcpy(path, dropped_path, std::strlen(dropped_path) + 1);
    return true;
}

bool platform_drop_waiting() {
    return drop_waiting;
}

void platform_set_pad_map(int place, const uint32_t bits[PAD_BUTTONS]) {
    if (place < 0 || place >= PAD_PLACES) return;
    for (int i = 0; i < PAD_BUTTONS; ++i)
        pad_maps[place][i] = bits[i];
}

uint32_t headless_pad_map(int place, int button) {
    if (place < 0 || place >= PAD_PLACES || button < 0 || button >= PAD_BUTTONS) return 0;
    return pad_maps[place][button];
}

void platform_pad_capture(bool on) {
    pad_capturing = on;
    pad_captured = false;
}

bool headless_press_pad_button(int place, int button) {
    if (!pad_capturing) return false;
    pad_captured = true;
    pad_captured_place = place;
    pad_captured_button = button;
    return true;
}

bool platform_take_pad_press(int *place, int *button) {
    if (!pad_captured) return false;
    pad_captured = false;
    *place = pad_captured_place;
    *button = pad_captured_button;
    return true;
}

bool platform_fast_forward_held() {
    return fast_forward_held;
}

void headless_set_fast_forward(bool held) {
    fast_forward_held = held;
}

bool platform_has_clipboard() {
    return false;
}

bool platform_clipboard_text(char *text, size_t size) {
    if (size == 0 || !clipboard[0]) return false;
    std::snprintf(text, size, "%s", clipboard);
    return true;
}

uint32_t platform_second_pad_buttons() {
    return 0;
}

void platform_set_picture_filter(bool, bool) {}

// No image library here: the front end reads the files with its own PNG reader.
bool platform_load_image_rgb(const char *, uint8_t **, int *, int *) {
    return false;
}

// This makes send_volume return before it opens the mixer, though the request value is still
// recorded.
bool platform_mixer_allowed() {
    return false;
}

bool platform_display_watched() {
    return false;
}

// Closes only the audio; the clock, the queues and the frame count stay readable after the run.
void platform_shutdown() {
    platform_audio_close();
}
