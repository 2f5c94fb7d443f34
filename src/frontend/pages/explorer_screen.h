// The disk explorer's screen: the files of the disk in drive A as a list to choose from.
#pragma once

// Shows disk_directory, 20 names at a time; the index chosen with X, or -1 when left with A
// or SELECT. START with both triggers ends the program.
int disk_explorer_screen();
// Why the list is empty, as the menu says it: no disk in drive A, a directory that could not
// be read, or a disk without files; nullptr when the list has names.
const char *explorer_empty_reason();
