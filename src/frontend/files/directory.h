// Whether a name on disk is a directory, for the listings of the front end (the requester, the
// comment files, the keyboard skins).
#pragma once
#include <dirent.h>

// path names a directory (a link to one counts).
bool is_directory(const char *path);
// The entry of the directory dir (with or without a trailing "/") is a directory: what readdir
// says, and where it cannot tell (or the entry is a link) what the file system says.
bool is_directory(const char *dir, const dirent *entry);
