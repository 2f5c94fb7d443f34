// SPDX-License-Identifier: GPL-2.0-or-later
// scripts/check-rooms.sh on a small tree of this project's src/ROOMS: a room above the core
// that includes a chip's header fails, with the file and the header named; the headers the
// rooms list lets through, media's readers and the core's own headers pass, and the core and
// the tools still see the chips.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string output;
};

// A tree holding the project's ROOMS and the script, and one file that includes one header.
Outcome check_tree(const std::string &file, const std::string &header) {
    TempDir tree;
    const fs::path root = tree.path;
    fs::create_directories(root / "scripts");
    fs::create_directories(root / "tools");
    fs::copy_file(fs::path(HANDCPC_SOURCE_DIR) / "scripts/check-rooms.sh",
                  root / "scripts/check-rooms.sh");
    fs::create_directories(root / "src");
    fs::copy_file(fs::path(HANDCPC_SOURCE_DIR) / "src/ROOMS", root / "src/ROOMS");
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << "#include \"" << header << "\"\n";
    Outcome outcome{-1, ""};
    FILE *pipe =
        popen(("bash '" + (root / "scripts/check-rooms.sh").string() + "' 2>&1").c_str(), "r");
    if (!pipe) return outcome;
    char line[512];
    while (std::fgets(line, sizeof line, pipe))
        outcome.output += line;
    const int raw = pclose(pipe);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return outcome;
}

struct Case {
    const char *file;
    const char *header;
    bool passes;
};

TEST(CheckRooms, ChipsStopAtTheCore) {
    const Case cases[] = {
        // The chips, from every room above the core.
        {"src/frontend/play/pacing.cpp", "sound/psg.h", false},
        {"src/frontend/ui/surface.cpp", "video/palette.h", false},
        {"src/app/startup.cpp", "machine/machine.h", false},
        {"src/cli/cli.cpp", "machine/z80.h", false},
        {"src/libretro/core.cpp", "media/fdc.h", false},
        {"src/libretro/input.h", "machine/ports.h", false},
        // What the rooms list lets through, media's readers and the core.
        {"src/frontend/input/input.cpp", "machine/machine_config.h", true},
        {"src/app/main.cpp", "video/renderer.h", true},
        {"src/frontend/play/save_slots.cpp", "media/disk.h", true},
        {"src/libretro/core.cpp", "media/settings.h", true},
        {"src/cli/cli.cpp", "core/machine_image.h", true},
        // The core and the rooms below it, and the tools, see the chips.
        {"src/core/core.cpp", "media/fdc.h", true},
        {"src/media/snapshot.cpp", "sound/psg.h", true},
        {"tools/harness.cpp", "machine/z80.h", true},
        {"tools/assets/skins.cpp", "video/palette.h", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " includes " + c.header);
        const Outcome outcome = check_tree(c.file, c.header);
        EXPECT_EQ(outcome.status, c.passes ? 0 : 1) << outcome.output;
        if (!c.passes) {
            EXPECT_NE(outcome.output.find(std::string(c.file) + ":1 includes " + c.header),
                      std::string::npos)
                << outcome.output;
            EXPECT_NE(outcome.output.find("behind core"), std::string::npos) << outcome.output;
        }
    }
}

} // namespace
