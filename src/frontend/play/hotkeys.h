// The emulator hotkeys a mapped button sends: the frame-rate text, the analog swap, the render
// mode, quick load and save through the current slot, reset, auto-fire and a screenshot.
#pragma once

// What a hotkey id does on its press; other ids do nothing. Start-up makes it the input's
// hotkey_handler.
void run_hotkey(int id);
