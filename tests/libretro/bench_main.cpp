// SPDX-License-Identifier: GPL-2.0-or-later
// libretro_bench CONTENT FRAMES: the core's speed inside the tests' front end. Loads the
// content with the ROMs of HANDCPC_ROMS, runs the frames as a player's front end would take
// them (the picture copied, the samples taken) and prints the frames per second.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "retro_frontend.h"

namespace fs = std::filesystem;

int main(int argc, char **argv) {
    if (argc != 3 || !std::getenv("HANDCPC_ROMS")) {
        std::fprintf(stderr, "usage: HANDCPC_ROMS=DIR libretro_bench CONTENT FRAMES\n");
        return 2;
    }
    const std::string system =
        fs::temp_directory_path() / ("libretro_bench_" + std::to_string(getpid()));
    fs::create_directories(system + "/handcpc");
    for (const char *name : {"cpc464.rom", "cpc664.rom", "cpc6128.rom", "amsdos.rom"})
        fs::copy_file(std::string(std::getenv("HANDCPC_ROMS")) + "/" + name,
                      system + "/handcpc/" + name);
    int status = 0;
    {
        RetroFrontend f;
        f.system_dir = f.save_dir = system;
        f.keep = false;
        const int frames = std::atoi(argv[2]);
        if (!f.ok() || !f.load(argv[1]) || frames <= 0) {
            std::fprintf(stderr, "libretro_bench: %s\n",
                         f.ok() ? "the content does not load" : f.error().c_str());
            status = 1;
        } else {
            const auto start = std::chrono::steady_clock::now();
            f.run(frames);
            const double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("frames=%d wall_s=%.3f fps=%.1f samples=%zu\n", frames, wall, frames / wall,
                        f.samples_taken);
        }
    }
    fs::remove_all(system);
    return status;
}
