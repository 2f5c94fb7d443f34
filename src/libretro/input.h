// What the CPC's keyboard matrix holds in a frame of the core: the RetroPads' buttons, the
// host keyboard's keys as the front end reports them, and the automatic typing of the
// disk's run command.
#pragma once
#include <cstdint>
#include <type_traits>

#include "libretro/keys.h"

// Typing a text: every character is held for one step of 0.1 s and followed by a step
// without it. Machine time, counted in frames, so it belongs to the saved state: a state
// loaded back types on from where it was.
struct TypingState {
    char text[128];
    uint32_t length, position;
    uint32_t delay;     // steps before the first character, 0 when idle
    uint32_t countdown; // frames to the next step
    uint8_t holding;
    MatrixKey held;
};
static_assert(std::is_trivially_copyable_v<TypingState>);
extern TypingState typing;

// Types text (at most 127 bytes) from the step `delay` on (1: the next step), as the
// automatic start asks.
void typing_start(const char *text, int delay);
void typing_stop();

// A key of the host keyboard, as the front end's keyboard callback hands it over: pressed
// or released, the RETROK_ code, the character it typed (0 for none) and the RETROKMOD_
// bits. Queued: the frames apply one change every two frames, so that the firmware's scan
// sees every key however fast they came, and a key that wants SHIFT or CONTROL otherwise
// than they are gets them a change before itself.
void keyboard_event(bool down, unsigned keycode, uint32_t character, uint16_t modifiers);
// Lets go of every host key and drops what is queued.
void keyboard_clear();

// One frame's input: the queued keys and the typing move on a step, then the matrix is
// written whole from the pads' places (count of them), the keys held and the typed key.
void input_frame(const uint8_t *pad_places, int count);
