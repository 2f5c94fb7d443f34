// SPDX-License-Identifier: GPL-2.0-or-later
// The disk explorer's screen: the files of the disk in drive A as a list to choose from.
#pragma once

// Shows disk_directory, 20 names at a time; the index chosen with X, or -1 when left with A
// or SELECT. START with both triggers ends the program.
int disk_explorer_screen();
