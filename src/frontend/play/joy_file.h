// SPDX-License-Identifier: GPL-2.0-or-later
// Joystick settings files: analog swap and auto-fire period of the current game.
#pragma once

// 0, or 1 when the file cannot be created or written.
int joy_file_write(const char *path);
// 0, or 1 when the file cannot be opened. Keys missing from the file keep their values.
// A file larger than JOY_FILE_MAX_BYTES is not opened (stderr says so).
constexpr long long JOY_FILE_MAX_BYTES = 64 * 1024;
int joy_file_read(const char *path);
// What the file holds, as a game without a file has it: no analog swap, auto-fire period 10.
void joy_file_defaults();
// Auto-fire period 10, player 1, auto-fire off, no analog swap.
void joystick_reset();
