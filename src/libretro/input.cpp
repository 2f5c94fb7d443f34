// The keyboard matrix of each frame, from the pads, the host keyboard and the typing.
#include "libretro/input.h"

#include <libretro.h>

#include <cstring>

#include "machine/ports.h"

TypingState typing;

namespace {

constexpr uint32_t STEP_FRAMES = 5;   // 0.1 s
constexpr uint32_t CHANGE_FRAMES = 2; // between two changes of the host keys

struct HostKey {
    bool down;
    unsigned keycode;
    uint32_t character;
    uint16_t modifiers;
};

// RETROK_UNKNOWN stands for a character that came without its key: it is pressed and
// released again.
constexpr unsigned NO_KEYCODE = RETROK_UNKNOWN;

struct HeldKey {
    unsigned keycode;
    MatrixKey key;
};

struct HostKeyboard {
    HostKey pending[256];
    int head = 0, count = 0;
    HeldKey held[16];
    int held_count = 0;
    bool forcing = false; // SHIFT and CONTROL set ahead of a key that wants them so
    uint8_t forced_mods = 0;
    uint32_t frame = 0, last_change = 0;
};
HostKeyboard host;

// The CPC key a host key stands for: a key that types no character by its code (Shift or
// Ctrl held with it hold SHIFT or CONTROL), any other by the character it typed; Ctrl held
// adds CONTROL to the key's own character.
MatrixKey resolve(const HostKey &e) {
    const bool control = e.modifiers & RETROKMOD_CTRL;
    MatrixKey k = key_for_keycode(e.keycode);
    if (k.place != KEY_NONE) {
        if (k.place == SHIFT_PLACE || k.place == CONTROL_PLACE) return k;
        if (control)
            k.mods = MOD_CONTROL;
        else if (e.modifiers & RETROKMOD_SHIFT)
            k.mods = MOD_SHIFT;
        return k;
    }
    uint32_t character = e.character;
    if (control && e.keycode >= 0x20 && e.keycode < 0x7F) character = e.keycode;
    if (character < 0x20 || character >= 0x7F) return MatrixKey{};
    k = key_for_character(character);
    if (k.place != KEY_NONE && control) k.mods |= MOD_CONTROL;
    return k;
}

int held_index(unsigned keycode) {
    for (int i = 0; i < host.held_count; ++i)
        if (host.held[i].keycode == keycode) return i;
    return -1;
}

// SHIFT and CONTROL as the host keys have them: the last key held decides.
uint8_t host_mods() {
    if (host.forcing) return host.forced_mods;
    return host.held_count ? host.held[host.held_count - 1].key.mods : 0;
}

void queue(const HostKey &e) {
    if (host.count == int(sizeof host.pending / sizeof host.pending[0])) return;
    host.pending[(host.head + host.count++) % 256] = e;
}

void pop() {
    host.head = (host.head + 1) % 256;
    --host.count;
}

void keyboard_step() {
    ++host.frame;
    while (host.count > 0) {
        if (host.frame - host.last_change < CHANGE_FRAMES) return;
        const HostKey &e = host.pending[host.head];
        if (e.down) {
            const MatrixKey k = resolve(e);
            if (k.place == KEY_NONE || held_index(e.keycode) >= 0 ||
                host.held_count == int(sizeof host.held / sizeof host.held[0])) {
                pop();
                continue;
            }
            host.last_change = host.frame;
            if (host_mods() != k.mods) {
                host.forcing = true;
                host.forced_mods = k.mods;
                return;
            }
            host.forcing = false;
            host.held[host.held_count++] = HeldKey{e.keycode, k};
            if (e.keycode == NO_KEYCODE) {
                // Its release follows in the next change.
                host.pending[host.head] = HostKey{false, NO_KEYCODE, 0, 0};
                return;
            }
            pop();
            return;
        }
        const int i = held_index(e.keycode);
        pop();
        if (i < 0) continue;
        host.last_change = host.frame;
        host.forcing = false;
        for (int j = i + 1; j < host.held_count; ++j)
            host.held[j - 1] = host.held[j];
        --host.held_count;
        return;
    }
}

void typing_step() {
    TypingState &t = typing;
    if (t.delay == 0 || --t.countdown > 0) return;
    t.countdown = STEP_FRAMES;
    if (t.holding) {
        t.holding = 0;
        return;
    }
    if (t.delay >= 2) {
        --t.delay;
        return;
    }
    if (t.position >= t.length) {
        typing_stop();
        return;
    }
    const MatrixKey k = key_for_character(uint8_t(t.text[t.position++]));
    if (k.place != KEY_NONE) {
        t.held = k;
        t.holding = 1;
    }
}

inline void press(uint8_t *matrix, uint8_t place) {
    if (place != KEY_NONE) matrix[place >> 4] &= uint8_t(~(1u << (place & 7)));
}

inline void set_place(uint8_t *matrix, uint8_t place, bool pressed) {
    if (pressed)
        matrix[place >> 4] &= uint8_t(~(1u << (place & 7)));
    else
        matrix[place >> 4] |= uint8_t(1u << (place & 7));
}

} // namespace

void typing_start(const char *text, int delay) {
    typing = TypingState{};
    const size_t length = strnlen(text, sizeof typing.text - 1);
    std::memcpy(typing.text, text, length);
    typing.length = uint32_t(length);
    typing.delay = delay < 1 ? 1 : uint32_t(delay);
    typing.countdown = STEP_FRAMES;
}

void typing_stop() {
    typing = TypingState{};
}

void keyboard_event(bool down, unsigned keycode, uint32_t character, uint16_t modifiers) {
    if (keycode == NO_KEYCODE && (!down || character == 0)) return;
    queue(HostKey{down, keycode, character, modifiers});
}

void keyboard_clear() {
    host = HostKeyboard{};
}

void input_frame(const uint8_t *pad_places, int count) {
    keyboard_step();
    typing_step();
    uint8_t matrix[16];
    std::memset(matrix, 0xFF, sizeof matrix);
    for (int i = 0; i < count; ++i)
        press(matrix, pad_places[i]);
    for (int i = 0; i < host.held_count; ++i)
        press(matrix, host.held[i].key.place);
    uint8_t mods = host_mods();
    if (typing.holding) {
        press(matrix, typing.held.place);
        mods = typing.held.mods;
    }
    // The modifiers follow the last key pressed, as on the desktop: a character typed with
    // the host's Shift held comes out as the CPC prints it.
    set_place(matrix, SHIFT_PLACE, mods & MOD_SHIFT);
    set_place(matrix, CONTROL_PLACE, mods & MOD_CONTROL);
    std::memcpy(keyboard_matrix, matrix, sizeof matrix);
}
