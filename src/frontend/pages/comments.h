// SPDX-License-Identifier: GPL-2.0-or-later
// Comments are free texts about games, one file per game in txt/ below the home directory;
// the index of those files and the first line of a game's comment.
#pragma once

// Empties the comment index and fills it again from "<home>/txt": every file (not a
// directory, not beginning with ".") whose name ends in ".txt", once per base name. An
// unreadable directory leaves the index empty.
void comment_index_build();
// How many comment files the index holds.
int comment_index_count();
// The first line (at most 59 characters, without its line end) of the comment that belongs
// to the file at path: its last component cut at its last ".", looked up in the index. nullptr
// when there is none, it cannot be read or it is empty. Valid until the next call.
const char *comment_first_line(const char *path);
