// SPDX-License-Identifier: GPL-2.0-or-later
// The emulator hotkeys a mapped button sends: the frame-rate text, the analog swap, the render
// mode, quick load and save through the current slot, reset, auto-fire, a screenshot, rewind
// and undo.
#pragma once

// What a hotkey id does on its press; other ids do nothing.
void run_hotkey(int id);
// What a hotkey id does when it is let go (the rewind key stops).
void release_hotkey(int id);
// Runs the presses and releases of hotkeys the input's polls noted, in their order; the frame
// end calls it after each poll.
void run_asked_hotkeys();
