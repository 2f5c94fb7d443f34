// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard mapping files: the three button layers as 51 name=value lines.
#pragma once

// 0, or 1 when the file cannot be created or written.
int kbd_file_write(const char *path);
// Reads over a copy of the defaults and replaces the three layers; 0, or 1 when the file
// cannot be opened (the layers then stay). Both layers end inactive either way.
// A file larger than KEY_FILE_MAX_BYTES is not opened (stderr says so).
constexpr long long KEY_FILE_MAX_BYTES = 64 * 1024;
int kbd_file_read(const char *path);
