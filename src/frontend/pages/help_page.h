// SPDX-License-Identifier: GPL-2.0-or-later
// The help page: a scrolling viewer of the installation's "./help.txt".
#pragma once

constexpr int HELP_MAX_LINES = 4096;
constexpr int HELP_VISIBLE_LINES = 24;

// Reads the file on its first opening (later changes are not seen) and shows it until SELECT.
void help_page();
// The lines read so far (0 before the first opening).
int help_line_count();
