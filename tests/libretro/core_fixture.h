// SPDX-License-Identifier: GPL-2.0-or-later
// The core as its tests drive it: the test front end with the ROMs in its system directory and
// a save directory of its own, and a run until the screen shows a text.
#pragma once
#include <cstring>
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

// The machine's image inside a state of the core: the state ends in a trailer whose bytes 8
// to 11 give the image's length (empty when the state is too short for one).
inline std::vector<uint8_t> image_in_state(const std::vector<uint8_t> &state) {
    constexpr size_t TRAILER = 24;
    if (state.size() < TRAILER) return {};
    uint32_t length;
    std::memcpy(&length, state.data() + state.size() - TRAILER + 8, sizeof length);
    if (length > state.size() - TRAILER) return {};
    return std::vector<uint8_t>(state.begin(), state.begin() + length);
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
