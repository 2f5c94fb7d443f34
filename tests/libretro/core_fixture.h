// The core as its tests drive it: the test front end with the ROMs in its system directory and
// a save directory of its own, and a run until the screen shows a text.
#pragma once
#include <string>
#include <vector>

#include "fixtures.h"
#include "retro_frontend.h"

// Runs until the screen shows text or max frames have run; true when it showed.
inline bool run_until(RetroFrontend &f, const std::string &text, int max_frames) {
    for (int done = 0; done < max_frames; done += 25) {
        f.run(25);
        if (f.screen_text().find(text) != std::string::npos) return true;
    }
    return false;
}

// A front end with the ROMs (but those left out) in its system directory and a save directory
// of its own.
struct Core {
    explicit Core(const std::vector<std::string> &left_out = {}) : system(left_out) {
        f.system_dir = system.path;
        f.save_dir = save.path;
    }
    SystemDir system;
    TempDir save;
    RetroFrontend f;
};
