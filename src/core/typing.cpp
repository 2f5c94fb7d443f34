// SPDX-License-Identifier: GPL-2.0-or-later
// The typing and the host keyboard's queue, a frame at a time, on the machine's record.
#include "core/typing.h"

#include <cstring>

#include "core/machine_record.h"

namespace {

// The matrix is active low: a pressed key is a 0 bit. The high nibble of the place picks the row
// and its low three bits the bit, so SHIFT_KEY_PLACE (37) clears bit 5 of row 2.
inline void press(uint8_t *matrix, uint8_t place) {
    if (place != KEY_INPUT_NO_PLACE) matrix[place >> 4] &= uint8_t(~(1u << (place & 7)));
}

inline void release(uint8_t *matrix, uint8_t place) {
    if (place != KEY_INPUT_NO_PLACE) matrix[place >> 4] |= uint8_t(1u << (place & 7));
}

inline void set_modifiers(uint8_t *matrix, uint8_t mods) {
    if (mods & KEY_INPUT_SHIFT)
        press(matrix, SHIFT_KEY_PLACE);
    else
        release(matrix, SHIFT_KEY_PLACE);
    if (mods & KEY_INPUT_CONTROL)
        press(matrix, CONTROL_KEY_PLACE);
    else
        release(matrix, CONTROL_KEY_PLACE);
}

// Slot i of the queue's ring.
inline QueuedKey &slot(uint32_t i) {
    KeyInputState &s = key_input;
    // The index must already be reduced modulo KEY_QUEUE_SIZE. Slot 255 is the last of pending,
    // slot 256 is pending_rest[0].
    return i < uint32_t(KEY_QUEUE_FIRST) ? s.pending[i] : s.pending_rest[i - KEY_QUEUE_FIRST];
}

// Leaves countdown and step_frames alone, so the pace outlasts the text; the zero delay is what
// marks the typing as idle.
void clear_typing() {
    KeyInputState &s = key_input;
    std::memset(s.text, 0, sizeof s.text);
    s.length = s.position = 0;
    s.holding = 0;
    s.held = TypedKey{0, 0};
    s.delay = 0;
}

// With delay 1 and step_frames 2, the first key goes down on frame 2, is let go on frame 4, and
// the second goes down on frame 6.
void typing_step() {
    KeyInputState &s = key_input;
    if (s.countdown > 0) --s.countdown;
    if (s.delay == 0 || s.countdown > 0) return;
    s.countdown = s.step_frames;
    if (s.holding) {
        s.holding = 0;
        return;
    }
    // Stops at 1, not 0: delay has to stay nonzero while keys are typed, since 0 means idle. A
    // delay of 3 uses up two steps and presses the first key on the third.
    if (s.delay >= 2) {
        --s.delay;
        return;
    }
    // Reached one step after the last key was let go, so the typing still counts as active during
    // that gap.
    if (s.position >= s.length) {
        clear_typing();
        return;
    }
    const TypedKey k = s.text[s.position++];
    if (k.place != KEY_INPUT_NO_PLACE) {
        s.held = k;
        s.holding = 1;
    }
}

int held_index(uint32_t code) {
    const KeyInputState &s = key_input;
    for (int i = 0; i < s.held_count; ++i)
        if (s.host_held[i].code == code) return i;
    return -1;
}

// SHIFT and CONTROL as the host keys have them: the last key held decides.
uint8_t host_mods() {
    const KeyInputState &s = key_input;
    if (s.forcing) return s.forced_mods;
    return s.held_count ? s.host_held[s.held_count - 1].key.mods : 0;
}

void pop() {
    KeyInputState &s = key_input;
    s.head = uint16_t((s.head + 1) % KEY_QUEUE_SIZE);
    --s.count;
}

// Whether the change before was held long enough and read, or the program leaves the keyboard
// unread.
bool change_may_follow() {
    KeyInputState &s = key_input;
    // The unsigned difference stays right when the frame counter wraps round.
    if (s.frame - s.last_change < KEY_QUEUE_CHANGE_FRAMES) return false;
    if (!(s.reads & KEY_READ_WAITING) || (s.reads & KEY_READS_STOPPED)) return true;
    if (s.frame - s.last_change < KEY_QUEUE_READ_WAIT_FRAMES) return false;
    // Stays set through later changes, which only add KEY_READ_WAITING, until key_queue_frame_done
    // sees a read and clears both flags.
    s.reads |= KEY_READS_STOPPED;
    return true;
}

void changed() {
    KeyInputState &s = key_input;
    s.last_change = s.frame;
    s.reads |= KEY_READ_WAITING;
}

// One change at most: a press, a release, or SHIFT and CONTROL set ahead of a key that wants
// them otherwise (the firmware takes a key with the modifiers of the scan before it).
void queue_step() {
    KeyInputState &s = key_input;
    ++s.frame;
    // Dropped events cost no frame: the loop goes on to the next one until a change is made, a
    // wait is due or the queue is empty.
    while (s.count > 0) {
        if (!change_may_follow()) return;
        QueuedKey &e = slot(s.head);
        if (e.down) {
            if (e.key.place == KEY_INPUT_NO_PLACE || held_index(e.code) >= 0 ||
                s.held_count == KEY_QUEUE_HELD) {
                pop();
                continue;
            }
            changed();
            // The event stays at the head of the queue. When the next change may follow, host_mods
            // returns the forced modifiers, the test no longer differs, and the key itself goes
            // down.
            if (host_mods() != e.key.mods) {
                s.forcing = 1;
                s.forced_mods = e.key.mods;
                return;
            }
            s.forcing = 0;
            s.host_held[s.held_count++] = HeldHostKey{e.code, e.key, {0, 0}};
            // The press is rewritten in place as its own release, keeping it ahead of every event
            // queued later and needing no free slot.
            if (e.code == KEY_CODE_ALONE) {
                // Its release is the next change.
                e = QueuedKey{KEY_CODE_ALONE, TypedKey{KEY_INPUT_NO_PLACE, 0}, 0, 0};
                return;
            }
            pop();
            return;
        }
        const int i = held_index(e.code);
        pop();
        // A release whose press was dropped, or cleared from the table, changes nothing.
        if (i < 0) continue;
        changed();
        s.forcing = 0;
        // Closing the gap keeps the order of pressing, on which host_mods relies when it takes the
        // last entry.
        for (int j = i + 1; j < s.held_count; ++j)
            s.host_held[j - 1] = s.host_held[j];
        --s.held_count;
        s.host_held[s.held_count] = HeldHostKey{};
        return;
    }
}

} // namespace

void typing_start_keys(const TypedKey *keys, int count, int delay, int step_frames,
                       bool follow_on) {
    KeyInputState &s = key_input;
    clear_typing();
    if (count < 0) count = 0;
    if (count > TYPING_MAX_KEYS) count = TYPING_MAX_KEYS;
    if (count > 0) std::memcpy(s.text, keys, size_t(count) * sizeof *keys);
    s.length = uint8_t(count);
    s.delay = uint16_t(delay < 1 ? 1 : delay > 0xFFFF ? 0xFFFF : delay);
    s.step_frames = uint8_t(step_frames < 1 ? 1 : step_frames > 255 ? 255 : step_frames);
    // With follow_on a shorter countdown is kept: 1 frame left stays 1, while 5 left with a step
    // of 2 is cut to 2.
    if (!follow_on || s.countdown > s.step_frames) s.countdown = s.step_frames;
}

void typing_stop() {
    clear_typing();
}

void typing_frame_step(uint8_t *matrix) {
    const KeyInputState &s = key_input;
    const bool was_holding = s.holding;
    const TypedKey before = s.held;
    typing_step();
    // One call never both lets go of a key and takes the next, because typing_step returns right
    // after a release; comparing before and after therefore catches each change.
    if (was_holding && !s.holding) {
        release(matrix, before.place);
        set_modifiers(matrix, 0);
    } else if (!was_holding && s.holding) {
        press(matrix, s.held.place);
        set_modifiers(matrix, s.held.mods);
    }
}

bool key_queue_push(const QueuedKey &event) {
    KeyInputState &s = key_input;
    if (s.count >= KEY_QUEUE_SIZE) return false;
    // The free slot lies count places past the head, wrapping round: head 1000 with 100 events
    // queued writes slot 76.
    slot((s.head + s.count++) % KEY_QUEUE_SIZE) = event;
    ++s.queued;
    return true;
}

int key_queue_pending() {
    return key_input.count;
}

void key_queue_clear() {
    KeyInputState &s = key_input;
    std::memset(s.pending, 0, sizeof s.pending);
    std::memset(s.pending_rest, 0, sizeof s.pending_rest);
    std::memset(s.host_held, 0, sizeof s.host_held);
    s.head = s.count = 0;
    s.held_count = s.forcing = s.forced_mods = 0;
    s.frame = s.last_change = 0;
    s.reads = 0;
}

void key_queue_frame_done(bool keyboard_read) {
    if (keyboard_read) key_input.reads = 0;
}

void key_input_frame(uint8_t *matrix) {
    queue_step();
    typing_step();
    const KeyInputState &s = key_input;
    for (int i = 0; i < s.held_count; ++i)
        press(matrix, s.host_held[i].key.place);
    // Read after queue_step, so modifiers forced in this frame reach the matrix before the key
    // that wants them.
    uint8_t mods = host_mods();
    if (s.holding) {
        press(matrix, s.held.place);
        mods = s.held.mods;
    }
    // The modifiers follow the last key pressed: a character typed with the host's Shift held
    // comes out as the CPC prints it.
    set_modifiers(matrix, mods);
}

void key_input_reset() {
    key_input = KeyInputState{};
}

bool key_input_valid(const KeyInputState &s) {
    // position may equal length (all keys taken) and count may equal the ring's size (full), but
    // head is used as an index and must stay below it.
    return s.length <= TYPING_MAX_KEYS && s.position <= s.length && s.head < KEY_QUEUE_SIZE &&
           s.count <= KEY_QUEUE_SIZE && s.held_count <= KEY_QUEUE_HELD;
}
