// SPDX-License-Identifier: GPL-2.0-or-later
// Taking back and looking ahead, all on the machine's byte image: the history of the last
// frames that the rewind key runs backwards through, the one image kept before a reset or a
// load that "Undo" puts back, and the frames run ahead of the machine and thrown away, so that
// the picture shows a button's effect sooner. None of it holds a disk's contents: what the
// machine wrote to a disk stays written.
#pragma once
#include <cstddef>
#include <cstdint>

// From here on the frame loop keeps the history and runs ahead as the settings say; until
// then its hooks do nothing (a test's own frames stay as they were). The program and the
// command-line runner call it once the machine is started.
void rewind_start();

// The frame loop's two hooks. In place of the machine's frame: while the rewind key is held,
// one frame back (true), else nothing (false: the machine runs its frame).
bool play_rewind_frame();
// After the front end's input and cheats, before the frame is presented: the frame goes
// into the history, and the frames ahead are run for the picture.
void play_frame_done();

// The rewind key pressed or let go. While it is held and the history holds an older frame,
// the machine steps back a frame per frame, silently; released, it goes on from there.
void rewind_hold(bool held);
bool rewind_held();

// What Undo would put back the machine from before.
enum UndoKind : int {
    UNDO_NOTHING,
    UNDO_RESET,
    UNDO_SLOT_LOAD,
    UNDO_SNAPSHOT_LOAD,
    UNDO_DISK_LOAD,
    UNDO_REWIND,
};
// Keeps the machine as it is now, for an undo of what may follow; undo_commit then says
// that it did follow (a load the user may still cancel commits only when it happened).
void undo_prepare();
void undo_commit(UndoKind kind);
// Both at once, for what happens in any case.
void undo_keep(UndoKind kind);
UndoKind undo_kind();
// "Reset", "Slot Load", ... for the menu; null for UNDO_NOTHING.
const char *undo_name(UndoKind kind);
// Puts the machine back as it was before the last of those; one level. False when there is
// nothing to undo or the image does not load (the machine is then unchanged).
bool undo_run();

// The history's memory (every buffer) and the frames it holds now.
size_t rewind_memory_bytes();
uint32_t rewind_frames();
// The bytes of the changes it holds now: the memory per second of history is this over the
// seconds held.
size_t rewind_change_bytes();
// Everything forgotten and freed, the rewind key let go (tests, a new run).
void rewind_reset();
