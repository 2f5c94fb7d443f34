// SPDX-License-Identifier: GPL-2.0-or-later
// Whether a name on disk is a directory, for the listings of the front end (the requester, the
// comment files, the keyboard skins).
#pragma once
#include <dirent.h>

// The most names a listing reads from one directory (the requester shows the first 2,048 of
// them in order): a directory holding more, or a file system that keeps giving names, is
// read no further, so that opening it takes a bounded time and memory.
constexpr int DIRECTORY_MAX_NAMES = 16384;

// The next name of d, counted in *read (every name readdir gives, "." and ".." too): nullptr
// at its end, or in place of a name past DIRECTORY_MAX_NAMES, which says so on stderr,
// naming dir. A loop over it ends at its first nullptr.
const dirent *read_directory_bounded(DIR *d, int *read, const char *dir);

// path names a directory (a link to one counts).
bool is_directory(const char *path);
// The entry of the directory dir (with or without a trailing "/") is a directory: what readdir
// says, and where it cannot tell (or the entry is a link) what the file system says.
bool is_directory(const char *dir, const dirent *entry);
