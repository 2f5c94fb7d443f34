// SPDX-License-Identifier: GPL-2.0-or-later
// The cassette deck: the 464's own, or the external one a 664 or 6128 takes (wired to the same
// PPI lines, used by the firmware after |TAPE). The tape is a list of level segments timed in
// the processor's cycles (4 MHz), read from an image by media/tape.h; the deck plays it while
// its play key is down and the motor relay (PPI port C bit 4) is closed, puts the level on PPI
// port B bit 7, and, with the record key down, records what the CPC writes on port C bit 5
// as new segments from where the tape stands.
//
// The deck's place on the tape, its keys, the motor and the levels are a record of the machine
// (core/machine_record.h): rewind, run-ahead, undo and save states keep them. The tape itself
// is media, like a disk: an image goes on with the tape the deck holds. What is emulated: the
// levels to the microsecond of the CPU's timing (the level a port read sees is the one of its
// moment), the motor, the automatic play when the motor turns on, the level written while
// recording, and a virtual leader of silence (TAPE_VIRTUAL_LEADER) before a block the tape
// starts to move at with no silence before it. Not emulated: the deck's wow and flutter, the
// volume and the amplifier's filtering; what was recorded is the tape's, not the image's
// (rewinding over a recording does not take it back).
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// A segment of the tape: bit 31 its level, bit 30 that the tape stops after it (a "stop the
// tape" in the image), bits 0-29 its length in cycles (at least 1).
constexpr uint32_t TAPE_LEVEL = 0x80000000u;
constexpr uint32_t TAPE_STOP = 0x40000000u;
constexpr uint32_t TAPE_LENGTH = 0x3FFFFFFFu;
// Longer tapes are refused: 16 million segments are some hours of data at any speed.
constexpr uint32_t TAPE_MAX_SEGMENTS = 16u << 20;
// The virtual leader: the silence the deck plays when the tape starts to move at a block with
// no silence before it (an image's first block at its very start, a block wound to), in
// cycles. The firmware turns the motor on and waits for it to get up to speed before it
// listens, longer than a record's leader at 2000 baud lasts: on a real tape the leader
// follows some silence.
constexpr uint32_t TAPE_VIRTUAL_LEADER = 10000000; // 2.5 s

// Where a block of the image begins on the tape, and what the block list calls it (a file's
// name and block number from its header, a text of the image, the kind of block).
struct TapeBlock {
    uint32_t segment;
    std::string name;
};

// The tape in the deck. Empty (no segments): no tape.
struct Tape {
    std::vector<uint32_t> segments;
    std::vector<TapeBlock> blocks;
    bool inserted = false;
    bool changed = false; // recorded on since it was inserted or saved
};
extern Tape tape;

struct TapeDeckState {
    uint32_t segment;    // the segment under the head
    uint32_t into;       // cycles of it already played
    uint8_t playing;     // the play key is down
    uint8_t recording;   // the record key is down (with play)
    uint8_t motor;       // the relay is closed
    uint8_t level;       // the level read from the tape (PPI port B bit 7)
    uint8_t write_level; // what the CPC writes (port C bit 5)
    uint8_t port_c;      // the motor and write bits of port C as last seen
    uint8_t moving;      // motor and playing both
    uint8_t reserved;
    uint32_t since_edge;   // recording: cycles since the last edge the CPC wrote
    uint32_t played_to;    // the monitor's time (monitor_time) the tape was played up to
    uint32_t leader;       // cycles of the virtual leader still to play before the tape goes on
    uint32_t leader_given; // 1 + the segment a virtual leader was given before (0: none)
};
static_assert(std::is_trivially_copyable_v<TapeDeckState>); // saved and restored by copying

extern TapeDeckState &tape_deck; // in the machine's record (core/machine_record.h)

// The levels the tape played since the front end last took them, as runs of cycles, for the
// loading noise mixed into the sound (the host's, not in the image). Past its room the last
// run grows.
constexpr uint32_t TAPE_SOUND_RUNS = 4096;
struct TapeSound {
    uint32_t cycles[TAPE_SOUND_RUNS];
    uint8_t level[TAPE_SOUND_RUNS];
    uint32_t count;
};
extern TapeSound tape_sound;

// The deck plays when it is looked at, not at every catch-up of the chips: when port B is
// read, port C's motor or write bit changes, and after each frame, it plays the time since
// it last played (the monitor's time, monitor_time in machine/chips.h; the chips
// are caught up then). Nothing is paid while the tape stands.
//
// Plays cycles of the tape: only while the motor runs with play down.
void tape_advance(uint32_t cycles);
// Plays up to the monitor's time now (port B reads it so, the machine after each frame).
void tape_play_to_now();
// Port C as the PPI drives it (its upper half an output or not): the motor and the write level.
[[gnu::noinline]] void tape_port_c(uint8_t value, bool upper_is_output);
// What port B bit 7 reads.
inline uint8_t tape_read_bit() {
    if (tape_deck.moving) tape_play_to_now();
    return uint8_t(tape_deck.level << 7);
}
// Whether the tape moves now: the motor runs with play down.
inline bool tape_moving() {
    return tape_deck.moving;
}

// The deck at power-on or reset: the motor stops; the tape and the keys stay as they are.
void tape_deck_reset();
// A new tape: the deck holds it at its start, stopped.
void tape_deck_insert(Tape &&image);
// Takes the tape out (the deck then has none).
void tape_deck_eject();
// The keys: play (with record: records from where the tape stands, dropping what follows),
// stop, and winding to a segment (0: the start; beyond the end: the end).
void tape_deck_play(bool record = false);
void tape_deck_stop();
void tape_deck_wind(uint32_t segment);
// The block the head is in (-1 before the first or without blocks).
int tape_deck_block();
// The deck's record after an image was loaded: a place beyond the tape's end is its end.
void tape_deck_replaced();
