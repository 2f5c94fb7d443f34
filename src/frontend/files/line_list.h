// SPDX-License-Identifier: GPL-2.0-or-later
// A text file as a list of lines, for the pages that show one a line at a time (the help page,
// the cheat list of cheat.txt).
#pragma once
#include <cstdio>

struct LineList {
    char **lines; // count strings, each of its own allocation
    int count;
};

// The lines of f, each cut at its line end (read_text_line: a longer line keeps its first 511
// bytes), at most max of them, leaving out those skip (when not null) is true for; f is closed.
// A null f gives the one line missing. Out of memory, the list ends early or stays empty.
LineList line_list_read(FILE *f, int max, const char *missing, bool (*skip)(const char *line));
