// The settings file: sixteen keys of StoredSettings as key=value lines, one file per game.
#pragma once

// Reads a settings file if it exists, applies the limits and the side effects (colours,
// render target). The CPU clock is left in settings.psp_cpu_clock for the front end to program.
// Always 0; a missing file changes nothing.
int settings_load(const char *path);
// Writes the current game's settings file "%s/set/%s.set". 0, or 1 when it cannot be written.
int settings_save();
// Puts the default settings back (the clock, again, only in the record).
void settings_reset();
