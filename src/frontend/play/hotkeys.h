// The emulator hotkeys a mapped button sends: the frame-rate text, the analog swap, the render
// mode, quick load and save through the current slot, reset, auto-fire, a screenshot, rewind
// and undo.
#pragma once

// What a hotkey id does on its press; other ids do nothing. Start-up makes it the input's
// hotkey_handler.
void run_hotkey(int id);
// What a hotkey id does when it is let go (the rewind key stops); start-up makes it the
// input's hotkey_release_handler.
void release_hotkey(int id);
