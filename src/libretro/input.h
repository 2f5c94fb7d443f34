// SPDX-License-Identifier: GPL-2.0-or-later
// What the CPC's keyboard matrix holds in a frame of the core: the RetroPads' buttons, the
// host keyboard's keys as the front end reports them, and the automatic typing of the
// disk's run command.
#pragma once
#include <cstdint>
#include <cstddef>

#include "core/typing.h"
#include "libretro/keys.h"

// Types text (at most 127 bytes; the rest is cut) from the step `delay` on (1: the next
// step), as the automatic start asks: every character is held for one step of 0.1 s (five
// frames) and followed by a step without it. The typing is the machine's (core/typing.h), in
// its image: a state loaded back types on from where it was. typing_stop() ends it.
void typing_start(const char *text, int delay);

// A key of the host keyboard, as the front end's keyboard callback hands it over: pressed
// or released, the RETROK_ code, the character it typed (0 for none) and the RETROKMOD_
// bits. Queued in the machine's key queue (core/typing.h), so that run-ahead and netplay
// replay it: the frames apply one change every two frames, so that the firmware's scan sees
// every key however fast they came, and a key that wants SHIFT or CONTROL otherwise than they
// are gets them a change before itself. While the queue is full (1024 events, some forty
// seconds of typing) the newest wait here, in order, and go in as it empties; an event that
// came while an earlier frame was run ahead goes in again when the record put back lacks it.
// Beyond KEYBOARD_WAITING_MAX waiting ones a further event is dropped and the log says so.
void keyboard_event(bool down, unsigned keycode, uint32_t character, uint16_t modifiers);
constexpr size_t KEYBOARD_WAITING_MAX = 4096;
// Lets go of every host key and drops what is queued and waiting.
void keyboard_clear();
// The events waiting for room in the machine's queue (or for their first turn).
size_t keyboard_waiting();
// Told once, when an event is dropped because too many wait; none by default.
extern void (*keyboard_overflow_report)();

// One frame's input: the queued keys and the typing move on a step, then the matrix is
// written whole from the pads' places (count of them), the keys held and the typed key.
void input_frame(const uint8_t *pad_places, int count);

// A pad's left analogue stick in a frame, as the front end reads it (-32768 to 32767 each
// way), for the CPC joystick the pad drives (0 or 1; -1 for none).
struct AnalogueStick {
    int joystick;
    int x, y;
};
// Out of its centre (a quarter of the way to an edge), a stick gives a Plus's analogue port
// its position for that joystick's two channels (0 the left or top edge, 63 the right or
// bottom one); at rest it leaves them to the joystick's digital directions. count sticks; a
// joystick no stick names follows its digital directions.
constexpr int ANALOGUE_DEAD_ZONE = 8192;
void analogue_frame(const AnalogueStick *sticks, int count);
