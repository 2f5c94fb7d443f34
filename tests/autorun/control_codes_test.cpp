// SPDX-License-Identifier: GPL-2.0-or-later
// The automatic start over directories whose names hold the text screen's control codes, every
// one of 0 to 31: alone, at the start, middle and end of a name and of its extension, in pairs,
// and followed by parameters that are control codes themselves. Beside them each disk holds one
// plain BASIC program, which the start must choose, within a few seconds, on every disk.
#include "disk_fixtures.h"
#include "support.h"
#include "watchdog.h"

#include "frontend/input/input.h"
#include "media/explorer.h"
#include "media/game_name.h"
#include "media/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string typed;

// A directory entry of no records from the 11 bytes of a name and extension, blank-padded.
std::string entry(std::string bytes) {
    bytes.resize(11, ' ');
    return dir_entry(0, bytes.substr(0, 8), bytes.substr(8, 3), 0, 0);
}

std::string code(int c, size_t times = 1) {
    return std::string(times, char(c));
}

// Three directories for each code c.
std::vector<std::vector<std::string>> directories_of(int c) {
    std::vector<std::string> places = {
        entry(code(c)),
        entry(code(c) + "START"),
        entry("MID" + code(c) + "DLE"),
        entry("ENDNAME" + code(c)),
        entry("EXTEND  EX" + code(c)),
        entry("EXT     " + code(c) + "EN"),
        entry(code(c, 11)),
    };
    std::vector<std::string> pairs, parameters;
    for (int d = 0; d < 32; ++d) {
        pairs.push_back(entry("P" + code(c) + code(d) + "Q"));
        parameters.push_back(entry(code(c) + code(d, 10)));
    }
    return {places, pairs, parameters};
}

TEST(ControlCodeNames, TheStartEndsAndChoosesThePlainProgram) {
    config_set_defaults();
    explorer_hooks = ExplorerHooks{};
    explorer_hooks.type = [](void *, const char *text, int) { typed = text; };
    TempDir dir;
    run_table_load(dir.file("none.txt").c_str());
    const std::string path = dir.file("codes.dsk");
    for (int c = 0; c < 32; ++c) {
        const auto directories = directories_of(c);
        for (size_t k = 0; k < directories.size(); ++k) {
            std::vector<std::string> entries = directories[k];
            entries.push_back(dir_entry(0, "GAME", "BAS", 0, 0));
            write_bytes(path, amsdos_disk(entries));
            const Watched w = run_watched(
                [&] {
                    typed.clear();
                    game_name_from_file(path.c_str());
                    autorun_scan(path.c_str());
                    autorun_start_mode(3);
                    return typed;
                },
                2);
            EXPECT_TRUE(w.finished) << "code " << c << ", directory " << k << ": no end";
            EXPECT_EQ(w.result, "RUN\"GAME.BAS\n") << "code " << c << ", directory " << k;
        }
    }
    explorer_hooks = ExplorerHooks{};
}

} // namespace
