// SPDX-License-Identifier: GPL-2.0-or-later
// The program's command line: a file to open and the options for the window and the machine.
#pragma once
#include <string>

extern const char program_usage[];

struct ProgramArgs {
    enum Action { RUN, HELP, VERSION, FAILED };
    Action action = RUN;
    std::string error; // FAILED: what was wrong
    std::string file;  // a disk image, snapshot or zip to open at once; "" for none
    int model = -1;    // MODEL_*, or -1 for the settings' own
    int scale = 0;     // the window's first size as a multiple of the picture; 0 the settings'
    int view = -1;     // SCREEN_VIEW_*, or -1 for the settings' own
    bool fullscreen = false;
    bool smooth = false;  // the picture smoothed when it is enlarged
    bool integer = false; // the picture enlarged by whole factors only
};

// The arguments after the program's name. The file is kept as given.
ProgramArgs parse_program_args(int argc, const char *const *argv);
