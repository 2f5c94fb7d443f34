// SPDX-License-Identifier: GPL-2.0-or-later
// The cassette deck: plays the tape's segments in the processor's cycles, follows the motor
// relay and the write level, records what the CPC writes.
#include "machine/tape_deck.h"

#include <algorithm>

#include "machine/chips.h"
#include "machine/machine_config.h"

Tape tape;
TapeSound tape_sound;

namespace {

// The monitor's frames the deck's time was last read in (the host's, like the count).
uint32_t frames_seen;

// A silence (a low level) this long before a block, or at its start, is leader enough.
constexpr uint32_t SILENCE_ENOUGH = 4000000; // 1 s

// The tape starts to move: a virtual leader when it stands at the start of a block with no
// silence before it, once for each place it was wound or played to (the firmware's keyboard
// scan turns the motor off and on again within microseconds each frame).
void give_leader() {
    TapeDeckState &d = tape_deck;
    const uint32_t count = uint32_t(tape.segments.size());
    if (d.recording || d.leader || d.into || d.segment >= count || d.leader_given == d.segment + 1)
        return;
    const auto block =
        std::lower_bound(tape.blocks.begin(), tape.blocks.end(), d.segment,
                         [](const TapeBlock &b, uint32_t segment) { return b.segment < segment; });
    if (block == tape.blocks.end() || block->segment != d.segment) return;
    auto silent = [](uint32_t s) {
        return !(s & TAPE_LEVEL) && (s & TAPE_LENGTH) >= SILENCE_ENOUGH;
    };
    // (A pause after a low level begins with about a millisecond high, as the image's pause blocks
    // are played.)
    const uint32_t *at = tape.segments.data() + d.segment;
    if (silent(at[0]) || (d.segment && silent(at[-1])) ||
        (d.segment + 1 < count && (at[0] & TAPE_LENGTH) <= 4400 && silent(at[1])))
        return;
    d.leader = TAPE_VIRTUAL_LEADER;
    d.leader_given = d.segment + 1;
}

void update_moving() {
    TapeDeckState &d = tape_deck;
    const uint8_t moving = uint8_t(d.motor && d.playing);
    if (moving && !d.moving) { // it plays from now
        d.played_to = monitor_time();
        frames_seen = monitor_frames;
        give_leader();
    }
    d.moving = moving;
}

void sound_run(uint32_t cycles, uint8_t level) {
    TapeSound &s = tape_sound;
    if (s.count && (s.level[s.count - 1] == level || s.count == TAPE_SOUND_RUNS)) {
        s.cycles[s.count - 1] += cycles;
        return;
    }
    s.cycles[s.count] = cycles;
    s.level[s.count] = level;
    ++s.count;
}

// What the CPC wrote since its last edge (or since the tape began to move) becomes a segment
// at the level it held; a segment longer than the longest is cut in parts.
void record_edge() {
    TapeDeckState &d = tape_deck;
    uint32_t left = d.since_edge;
    const uint32_t level = d.write_level ? TAPE_LEVEL : 0;
    while (left && tape.segments.size() < TAPE_MAX_SEGMENTS) {
        const uint32_t part = left > TAPE_LENGTH ? TAPE_LENGTH : left;
        tape.segments.push_back(level | part);
        left -= part;
        tape.changed = true;
    }
    d.since_edge = 0;
    d.segment = uint32_t(tape.segments.size());
    d.into = 0;
}

void stop_recording() {
    if (!tape_deck.recording) return;
    record_edge();
    tape_deck.recording = 0;
}

} // namespace

void tape_advance(uint32_t cycles) {
    TapeDeckState &d = tape_deck;
    if (d.recording) {
        sound_run(cycles, d.write_level);
        const uint64_t since = uint64_t(d.since_edge) + cycles;
        d.since_edge = since > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(since);
        return;
    }
    if (d.leader) { // the virtual leader's silence first
        const uint32_t part = cycles < d.leader ? cycles : d.leader;
        d.leader -= part;
        d.level = 0;
        sound_run(part, 0);
        cycles -= part;
        if (!cycles) return;
    }
    const uint32_t count = uint32_t(tape.segments.size());
    const uint32_t *segments = tape.segments.data();
    // Each segment is at least a cycle long: the loop ends within the cycles given.
    uint64_t left = uint64_t(d.into) + cycles;
    uint32_t from = d.into; // of the first segment, already played
    while (d.segment < count) {
        const uint32_t s = segments[d.segment];
        const uint32_t length = s & TAPE_LENGTH;
        d.level = uint8_t(s >> 31);
        if (left < length) {
            sound_run(uint32_t(left) - from, d.level);
            d.into = uint32_t(left);
            return;
        }
        sound_run(length - from, d.level);
        from = 0;
        left -= length;
        ++d.segment;
        d.into = 0;
        if (s & TAPE_STOP) {
            d.playing = 0;
            update_moving();
            return;
        }
    }
    d.into = 0;
    d.playing = 0; // the end of the tape
    update_moving();
}

void tape_play_to_now() {
    TapeDeckState &d = tape_deck;
    const uint32_t now = monitor_time();
    uint32_t us;
    if (monitor_frames != frames_seen) {
        // A frame ended since: its rest, then the new frame's time.
        us = (monitor_frame_chars > d.played_to ? monitor_frame_chars - d.played_to : 0) + now;
        frames_seen = monitor_frames;
    } else {
        // (A monitor's time put back behind the deck's, by a snapshot, plays nothing.)
        us = now > d.played_to ? now - d.played_to : 0;
    }
    d.played_to = now;
    if (d.moving && us) tape_advance(us * 4);
}

[[gnu::noinline]] void tape_port_c(uint8_t value, bool upper_is_output) {
    TapeDeckState &d = tape_deck;
    tape_play_to_now(); // what was played until this write
    const uint8_t bits = upper_is_output ? uint8_t(value & 0x30) : 0;
    if (bits == d.port_c) return;
    const uint8_t was = d.port_c;
    d.port_c = bits;
    const bool motor = bits & 0x10;
    if (motor && !d.motor && machine_config.tape_auto_play && tape.inserted && !d.playing &&
        d.segment < tape.segments.size())
        d.playing = 1;
    if (!motor && d.motor && d.recording) {
        // The tape stops: what was written is kept, and recording goes on when it turns again.
        record_edge();
    }
    d.motor = motor;
    update_moving();
    if ((bits ^ was) & 0x20) {
        if (d.recording && d.motor && d.playing) record_edge();
        d.write_level = uint8_t((bits >> 5) & 1);
    }
}

void tape_deck_reset() {
    TapeDeckState &d = tape_deck;
    if (d.recording) stop_recording();
    d.motor = 0;
    d.port_c = 0;
    d.write_level = 0;
    d.since_edge = 0;
    d.played_to = 0;
    update_moving();
}

void tape_deck_insert(Tape &&image) {
    tape = std::move(image);
    tape.inserted = true;
    tape.changed = false;
    TapeDeckState &d = tape_deck;
    const uint8_t motor = d.motor, port_c = d.port_c, write_level = d.write_level;
    d = TapeDeckState{};
    d.motor = motor;
    d.port_c = port_c;
    d.write_level = write_level;
    update_moving();
}

void tape_deck_eject() {
    tape_deck_insert(Tape{});
    tape.inserted = false;
}

void tape_deck_play(bool record) {
    TapeDeckState &d = tape_deck;
    if (!tape.inserted) return;
    if (record) {
        if (d.recording) return;
        // Recording from here: what the tape held from this point on is gone.
        if (d.segment < tape.segments.size()) {
            if (d.into && d.segment + 1 <= tape.segments.size()) {
                uint32_t &s = tape.segments[d.segment];
                s = (s & ~(TAPE_LENGTH | TAPE_STOP)) | d.into;
                ++d.segment;
            }
            tape.segments.resize(d.segment);
        }
        while (!tape.blocks.empty() && tape.blocks.back().segment >= tape.segments.size())
            tape.blocks.pop_back();
        tape.blocks.push_back(TapeBlock{uint32_t(tape.segments.size()), "Recorded"});
        tape.changed = true;
        d.segment = uint32_t(tape.segments.size());
        d.into = 0;
        d.since_edge = 0;
        d.recording = 1;
    }
    d.playing = 1;
    update_moving();
}

void tape_deck_stop() {
    stop_recording();
    tape_deck.playing = 0;
    update_moving();
}

void tape_deck_wind(uint32_t segment) {
    stop_recording();
    TapeDeckState &d = tape_deck;
    const uint32_t count = uint32_t(tape.segments.size());
    d.segment = segment < count ? segment : count;
    d.into = 0;
    d.leader = 0;
    d.leader_given = 0;
}

int tape_deck_block() {
    int found = -1;
    for (size_t i = 0; i < tape.blocks.size(); ++i)
        if (tape.blocks[i].segment <= tape_deck.segment) found = int(i);
    return found;
}

void tape_deck_replaced() {
    TapeDeckState &d = tape_deck;
    frames_seen = monitor_frames; // the image's time is of the monitor's frame as it stands
    const uint32_t count = uint32_t(tape.segments.size());
    if (d.segment >= count) {
        d.segment = count;
        d.into = 0;
    } else if (d.into >= (tape.segments[d.segment] & TAPE_LENGTH)) {
        d.into = 0;
    }
    if (d.leader > TAPE_VIRTUAL_LEADER) d.leader = TAPE_VIRTUAL_LEADER;
    d.level &= 1;
    d.write_level &= 1;
    d.motor = d.motor ? 1 : 0;
    d.playing = d.playing ? 1 : 0;
    d.port_c &= 0x30;
    if (!tape.inserted) d.playing = 0;
    // Recorded segments are the tape's, not the image's: an image taken while recording goes
    // on playing from the tape's end.
    d.recording = 0;
    d.since_edge = 0;
    update_moving();
}
