// SPDX-License-Identifier: GPL-2.0-or-later
// The keys the machine is handed over time: a text typed key by key (the automatic start's
// command, the runner's lines) and a queue of the host keyboard's key events. Both move in
// machine time, a frame at a time, and their whole state is a record of the machine's image
// (`key_input`), so that a machine put back from its image types on exactly as it would have:
// a state loaded mid-word, or frames run again by run-ahead or netplay, press the same keys in
// the same frames.
//
// The keys are matrix places (row * 16 + bit) with the SHIFT and CONTROL they want, as the
// owner resolved them from characters or host keys: the record holds no host value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// A key on the CPC's matrix: its place (row * 16 + bit), or KEY_INPUT_NO_PLACE for none, and
// the modifiers it is pressed with.
struct TypedKey {
    uint8_t place;
    uint8_t mods; // KEY_INPUT_SHIFT, KEY_INPUT_CONTROL
};
constexpr uint8_t KEY_INPUT_NO_PLACE = 0xFF;
constexpr uint8_t KEY_INPUT_SHIFT = 1, KEY_INPUT_CONTROL = 2;
constexpr uint8_t SHIFT_KEY_PLACE = 2 * 16 + 5, CONTROL_KEY_PLACE = 2 * 16 + 7;

// The longest text typed; a longer one is cut there.
constexpr int TYPING_MAX_KEYS = 127;
// Events the queue holds (some forty seconds of typing); KEY_QUEUE_HELD host keys are held at
// once at most. The ring's first KEY_QUEUE_FIRST slots lie where images of earlier builds
// hold their whole queue, the rest at the record's end.
constexpr int KEY_QUEUE_SIZE = 1024;
constexpr int KEY_QUEUE_FIRST = 256;
constexpr int KEY_QUEUE_HELD = 16;
// Frames between two changes the queue applies: the firmware's scan sees every key pressed
// and released however fast the events came. A change also waits for a frame that read the
// keyboard since the one before (the firmware does not scan it while it starts up, some 45
// frames, though the screen may show the Ready prompt already), unless the program left it
// unread for KEY_QUEUE_READ_WAIT_FRAMES: the changes then come KEY_QUEUE_CHANGE_FRAMES apart
// until it reads it again.
constexpr uint32_t KEY_QUEUE_CHANGE_FRAMES = 2;
constexpr uint32_t KEY_QUEUE_READ_WAIT_FRAMES = 100;
// KeyInputState::reads: the last change waits to be read; the last wait ran out.
constexpr uint8_t KEY_READ_WAITING = 1, KEY_READS_STOPPED = 2;
// The code of a key that came as a character without a key of its own: pressed, and let go
// again at the next change.
constexpr uint32_t KEY_CODE_ALONE = 0;

// One event of the host keyboard: the host's code of the key (a release finds its press by
// it) and, for a press, the CPC key it stands for.
struct QueuedKey {
    uint32_t code;
    TypedKey key;
    uint8_t down;
    uint8_t unused;
};
struct HeldHostKey {
    uint32_t code;
    TypedKey key;
    uint8_t unused[2];
};

struct KeyInputState {
    // The typing: the keys of the text, the next one, the key held now. Each key is held one
    // step and followed by a step without it; `delay` counts the steps before the first key
    // (0 when idle), `countdown` the frames to the next step (it runs on to 0 while idle).
    TypedKey text[TYPING_MAX_KEYS];
    uint8_t length, position;
    uint8_t holding;
    TypedKey held;
    uint8_t step_frames;
    uint16_t delay, countdown;
    // The host keyboard: the events still to apply (a ring from `head`), the keys held in the
    // order they were pressed, and whether SHIFT and CONTROL are set ahead of a key that wants
    // them otherwise than the held keys have them. `frame` counts the frames, `last_change`
    // is the frame of the last change, `reads` whether a frame read the keyboard since
    // (KEY_READ_WAITING, KEY_READS_STOPPED); `queued` counts the events ever queued, so that the
    // owner, which keeps the events it queued, knows which of them a record put back still
    // lacks.
    QueuedKey pending[KEY_QUEUE_FIRST];
    HeldHostKey host_held[KEY_QUEUE_HELD];
    uint16_t head, count;
    uint8_t held_count, forcing, forced_mods, reads;
    uint32_t frame, last_change;
    QueuedKey pending_rest[KEY_QUEUE_SIZE - KEY_QUEUE_FIRST];
    uint32_t queued;
    uint32_t unused_end;
};
static_assert(std::is_trivially_copyable_v<KeyInputState>);
// No padding: the image holds the record's bytes, and equal records give equal images.
static_assert(std::has_unique_object_representations_v<KeyInputState>);

extern KeyInputState &key_input; // in the machine's record (core/machine_record.h)

// Types count keys (at most TYPING_MAX_KEYS are taken) from the step `delay` on (1, or
// anything below: the first step), step_frames (at least 1) frames apart. The first step comes
// step_frames frames after the start; with follow_on, step_frames frames after the last step
// of the typing before, or at the next frame when that was longer ago. A key whose place is
// KEY_INPUT_NO_PLACE is passed over. Replaces a typing under way.
void typing_start_keys(const TypedKey *keys, int count, int delay, int step_frames, bool follow_on);
// Ends the typing at once; the key it held is no longer held. The countdown to the next step
// runs on, so that a text typed next keeps the pace.
void typing_stop();
inline bool typing_active() {
    return key_input.delay != 0;
}

// The program's frame of typing, for a matrix that keeps its keys from frame to frame: the
// typing moves on a frame, and what changed is written into the matrix alone (the key it let
// go is released with SHIFT and CONTROL; the key it takes is pressed, with SHIFT and CONTROL
// as it wants them). Once per frame, also while idle (the countdown runs on).
void typing_frame_step(uint8_t *matrix);
// Whether typing_frame has anything to do: a typing under way or a countdown running out.
// The delay and the countdown lie side by side: one test of both, on every frame's path.
static_assert(offsetof(KeyInputState, countdown) == offsetof(KeyInputState, delay) + 2 &&
              offsetof(KeyInputState, delay) % 4 == 0);
inline bool typing_pending() {
    uint32_t both;
    std::memcpy(&both, &key_input.delay, sizeof both);
    return both != 0;
}
inline void typing_frame(uint8_t *matrix) {
    if (typing_pending()) typing_frame_step(matrix);
}

// Queues an event of the host keyboard (and counts it in `queued`); false, with nothing
// queued, when the queue is full: the caller keeps it and queues it again at the next frame,
// so that it waits its turn.
bool key_queue_push(const QueuedKey &event);
// After each frame the queue's keys were given to: whether the frame read the keyboard
// (core_keyboard_read), which the queue's next change waits for.
void key_queue_frame_done(bool keyboard_read);
// The events the queue still holds.
int key_queue_pending();
// Lets go of every host key and drops the queue's events (`queued` counts on).
void key_queue_clear();

// The core's frame of input, for a matrix written whole every frame: the queue applies its
// next change and the typing moves on a frame, then the keys the host holds and the key the
// typing holds are pressed into matrix (which holds the frame's other keys already), and SHIFT
// and CONTROL are set as the typed key wants them, else as the last host key held does.
void key_input_frame(uint8_t *matrix);

// The record as at power-on: no typing, no countdown, nothing queued or held.
void key_input_reset();

// Whether a record's counts and indices lie within its tables (for an image being loaded).
bool key_input_valid(const KeyInputState &s);
