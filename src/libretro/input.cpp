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

// The events that found the machine's queue full, oldest first.
std::deque<QueuedKey> waiting;
bool overflow_told = false;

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

// The waiting events go in, in order, as far as the queue has room.
void take_waiting() {
    while (!waiting.empty() && key_queue_push(waiting.front()))
        waiting.pop_front();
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
    take_waiting();
    if (waiting.empty() && key_queue_push(e)) return;
    if (waiting.size() < KEYBOARD_WAITING_MAX) {
        waiting.push_back(e);
        return;
    }
    if (!overflow_told && keyboard_overflow_report) keyboard_overflow_report();
    overflow_told = true;
}

void keyboard_clear() {
    key_queue_clear();
    waiting.clear();
    overflow_told = false;
}

size_t keyboard_waiting() {
    return waiting.size();
}

void input_frame(const uint8_t *pad_places, int count) {
    take_waiting();
    uint8_t matrix[16];
    std::memset(matrix, 0xFF, sizeof matrix);
    for (int i = 0; i < count; ++i)
        if (pad_places[i] != KEY_NONE)
            matrix[pad_places[i] >> 4] &= uint8_t(~(1u << (pad_places[i] & 7)));
    key_input_frame(matrix);
    std::memcpy(core_keyboard_matrix, matrix, sizeof matrix);
}
