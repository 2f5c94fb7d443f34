// SPDX-License-Identifier: GPL-2.0-or-later
// The part of a file's name that tells its kind, and loading a snapshot file (plain, .snz or
// inside a zip archive) as the current game. The kinds themselves are the core's table
// (core/content.h).
#pragma once

// The dot that begins the file name's extension, or nullptr; a dot in a directory name is
// none.
const char *extension_of(const char *path);
// Whether the file name's extension is `extension` (".dsz", ...), without regard to case.
bool has_extension(const char *path, const char *extension);

// Names the current game after the file (for a zip, once it holds a snapshot) and loads the
// snapshot: the snapshot loader's result code, or 1 when a zip archive holds no snapshot or
// it cannot be read. zip_entries are the "."-separated extensions of the entries a zip's
// snapshot may have (the core passes those of its table).
int load_snapshot_media(const char *path, bool from_zip, const char *zip_entries = "sna");
