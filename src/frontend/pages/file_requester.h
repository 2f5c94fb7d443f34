// SPDX-License-Identifier: GPL-2.0-or-later
// The file requester: the full-screen browser in which the user picks the file to load, one
// directory at a time (directories first, then the files of the kind being loaded), with the
// picture and the comment of the selected file's game, and deleting a file.
#pragma once
#include <cstddef>

// Names read from one directory at most; the made-up ".." comes on top of them.
constexpr int REQUESTER_MAX_ENTRIES = 2048;
constexpr int REQUESTER_VISIBLE_LINES = 20;

struct RequesterEntry {
    char name[257]; // a directory's name ends in "/"
    bool directory;
};

// The listing in display order.
int requester_count();
// The names the last listing found in its directory: more than REQUESTER_MAX_ENTRIES when
// the list is cut (it then holds the first ones in its order, and says so).
int requester_found();
const RequesterEntry *requester_entry(int index);

// The selected entry of the listing: one selection for every purpose, kept for the run.
int requester_selected();
// The requester as at the program's start: no listing, nothing selected, no letter jump and
// no directory remembered for any purpose.
void requester_reset();

// Fills the listing with the directory at path (ending in "/"): ".." first unless path is
// "./", then the sub-directories and the files whose kind is the purpose (zip archives too,
// except for keyboard and joystick files), names beginning with "." left out, sorted without
// regard to letter case, then cut after REQUESTER_MAX_ENTRIES names. A directory that cannot be
// read gives "..".
void list_directory(const char *path, int purpose);

// Selects the entry whose name begins with c (letters in upper case): the next one after the
// previous jump's match when c is the same character again, else the first from the top; the
// selection stays when none begins with c.
void requester_jump_to(char c);

// Runs the requester for the purpose in directory (PATH_SIZE bytes, ending in "/"; updated to
// the directory shown when it ends). 1 with the chosen file's path in chosen, or 0 when the
// user left without choosing.
int file_requester(int purpose, char *directory, char *chosen, size_t chosen_size);

// The requester's current directory of a purpose ("<home>/disk/" at first), kept for the run.
const char *requester_directory(int purpose);
// Opens the requester for the purpose (a RequesterPurpose) in its current directory and loads
// the file picked (load_picked_file with the path): 1 loaded (or nothing to load), -1 failed,
// 0 nothing picked. drive ('A' or 'B') matters only for disk images.
int load_picked_file(int purpose, char drive);
