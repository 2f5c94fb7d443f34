// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard matrix of each frame, from the pads, the host keyboard and the typing.
#include "core/core.h"
#include "libretro/input.h"

#include <libretro.h>

#include <cstring>
#include <deque>

void (*keyboard_overflow_report)();

namespace {

constexpr int STEP_FRAMES = 5; // 0.1 s

// RETROK_UNKNOWN stands for a character that came without its key: it is pressed and
// released again.
constexpr unsigned NO_KEYCODE = RETROK_UNKNOWN;
static_assert(NO_KEYCODE == KEY_CODE_ALONE);

// The host keyboard's events in the order they came, each numbered by the machine queue's
// count of events queued (KeyInputState::queued): the first is number `first`. Those below
// the count the machine's record holds now went into its queue; the others wait for room.
// An event already queued is kept for KEPT_RUNS frames run after it went in, so that a record
// put back from before it (run-ahead's, netplay's, a state loaded a moment back) gets it
// again: the frames run again press the keys the player typed, as they did the first time.
struct Event {
    QueuedKey key;
    uint32_t queued_at; // the frame run (`runs`) it last went into the queue
};
constexpr uint32_t KEPT_RUNS = 128;
std::deque<Event> events;
uint32_t first = 0;
// Events numbered from here on never went into the queue.
uint32_t never_queued = 0;
uint32_t runs = 0;
bool overflow_told = false;

size_t waiting_count() {
    return events.size() - (never_queued - first);
}

// The CPC key a host key stands for: a key that types no character by its code (Shift or
// Ctrl held with it hold SHIFT or CONTROL), any other by the character it typed; Ctrl held
// adds CONTROL to the key's own character.
MatrixKey resolve(unsigned keycode, uint32_t character, uint16_t modifiers) {
    const bool control = modifiers & RETROKMOD_CTRL;
    MatrixKey k = key_for_keycode(keycode);
    if (k.place != KEY_NONE) {
        if (k.place == SHIFT_PLACE || k.place == CONTROL_PLACE) return k;
        if (control)
            k.mods = MOD_CONTROL;
        else if (modifiers & RETROKMOD_SHIFT)
            k.mods = MOD_SHIFT;
        return k;
    }
    if (control && keycode >= 0x20 && keycode < 0x7F) character = keycode;
    if (character < 0x20 || character >= 0x7F) return MatrixKey{};
    k = key_for_character(character);
    if (k.place != KEY_NONE && control) k.mods |= MOD_CONTROL;
    return k;
}

// The events the machine's queue lacks go in, in order, as far as it has room. A record
// whose count lies outside the events kept (one put back from long ago, or from another
// session) takes those that never went in, from its own count on.
void take_waiting() {
    uint32_t at = key_input.queued - first;
    if (at > events.size()) {
        events.erase(events.begin(), events.begin() + std::ptrdiff_t(never_queued - first));
        first = never_queued = key_input.queued;
        at = 0;
    }
    for (; at < events.size() && key_queue_push(events[at].key); ++at) {
        events[at].queued_at = runs;
        if (first + at == never_queued) ++never_queued;
    }
    // Queued long enough ago that no record put back should need them again.
    while (!events.empty() && first != key_input.queued && first != never_queued &&
           runs - events.front().queued_at > KEPT_RUNS) {
        events.pop_front();
        ++first;
    }
}

} // namespace

static_assert(KEY_NONE == KEY_INPUT_NO_PLACE && MOD_SHIFT == KEY_INPUT_SHIFT &&
              MOD_CONTROL == KEY_INPUT_CONTROL && SHIFT_PLACE == SHIFT_KEY_PLACE &&
              CONTROL_PLACE == CONTROL_KEY_PLACE);

void typing_start(const char *text, int delay) {
    TypedKey keys[TYPING_MAX_KEYS];
    const int length = int(strnlen(text, TYPING_MAX_KEYS));
    for (int i = 0; i < length; ++i) {
        const MatrixKey k = key_for_character(uint8_t(text[i]));
        keys[i] = TypedKey{k.place, k.mods};
    }
    typing_start_keys(keys, length, delay, STEP_FRAMES, false);
}

void keyboard_event(bool down, unsigned keycode, uint32_t character, uint16_t modifiers) {
    if (keycode == NO_KEYCODE && (!down || character == 0)) return;
    QueuedKey e{keycode, TypedKey{KEY_INPUT_NO_PLACE, 0}, uint8_t(down), 0};
    if (down) {
        const MatrixKey k = resolve(keycode, character, modifiers);
        // A press of no CPC key changes nothing.
        if (k.place == KEY_NONE) return;
        e.key = TypedKey{k.place, k.mods};
    }
    if (waiting_count() >= KEYBOARD_WAITING_MAX) {
        if (!overflow_told && keyboard_overflow_report) keyboard_overflow_report();
        overflow_told = true;
        return;
    }
    events.push_back(Event{e, 0});
    take_waiting();
}

void keyboard_clear() {
    key_queue_clear();
    events.clear();
    first = never_queued = key_input.queued;
    overflow_told = false;
}

size_t keyboard_waiting() {
    return waiting_count();
}

void input_frame(const uint8_t *pad_places, int count) {
    ++runs;
    take_waiting();
    uint8_t matrix[16];
    std::memset(matrix, 0xFF, sizeof matrix);
    for (int i = 0; i < count; ++i)
        if (pad_places[i] != KEY_NONE)
            matrix[pad_places[i] >> 4] &= uint8_t(~(1u << (pad_places[i] & 7)));
    key_input_frame(matrix);
    std::memcpy(core_keyboard_matrix, matrix, sizeof matrix);
}

namespace {

// An axis's position on the analogue port: 0-63, or -1 at rest.
int analogue_position(int axis) {
    if (axis > -ANALOGUE_DEAD_ZONE && axis < ANALOGUE_DEAD_ZONE) return -1;
    const int position = (axis + 32768) >> 10;
    return position < 0 ? 0 : position > 63 ? 63 : position;
}

} // namespace

void analogue_frame(const AnalogueStick *sticks, int count) {
    int channels[4] = {-1, -1, -1, -1};
    for (int i = 0; i < count; ++i) {
        const AnalogueStick &s = sticks[i];
        if (s.joystick < 0 || s.joystick > 1) continue;
        const int x = analogue_position(s.x), y = analogue_position(s.y);
        // A stick at rest on both axes leaves the joystick to its directions.
        if (x < 0 && y < 0) continue;
        channels[2 * s.joystick] = x < 0 ? 32 : x;
        channels[2 * s.joystick + 1] = y < 0 ? 32 : y;
    }
    for (int c = 0; c < 4; ++c)
        core_set_analogue(c, channels[c]);
}
