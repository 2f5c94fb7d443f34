// SPDX-License-Identifier: GPL-2.0-or-later
// The core inside Debian's RetroArch, in a window on a private X server drawn by software GL:
// RetroArch loads the core and a disk from its command line, runs a fixed number of frames
// and writes its own screenshot, which shows what the disk's program printed. Its
// configuration, its files and its home are those of a temporary directory, and it runs with
// GameMode off and without a D-Bus session (its address left out of the environment), as a
// machine without one runs it. Skipped when RetroArch or Xvfb is not installed, except on CI.
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "fixtures.h"
#include "retro_frontend.h"
#include "retroarch_support.h"

namespace {

TEST(RetroArch, RunsTheCoreAndItsScreenshotShowsTheGame) {
    const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";
    for (const char *tool : {"retroarch", "Xvfb"})
        if (!on_path(tool)) {
            if (ci) FAIL() << tool << " is missing: scripts/install-deps.sh installs it";
            GTEST_SKIP() << tool << " not found: scripts/install-deps.sh installs it";
        }
    REQUIRE_DISK_TOOLS();
    std::string preload;
#ifdef HANDCPC_SANITIZER_RUNTIME
    if (!*HANDCPC_SANITIZER_RUNTIME)
        GTEST_SKIP() << "the sanitizer's runtime, which RetroArch must load first, was not found";
    // RetroArch itself is no part of the test: what it leaks is not looked for.
    preload = "LD_PRELOAD=" HANDCPC_SANITIZER_RUNTIME " ASAN_OPTIONS=detect_leaks=0 ";
#endif
    SystemDir system;
    TempDir home;
    const std::string disk = make_hello_disk(home);
    ASSERT_FALSE(disk.empty());
    const std::string config = home.file("retroarch.cfg"), shot = home.file("end.png");
    std::ofstream(config) << "system_directory = \"" << system.path << "\"\n"
                          << "savefile_directory = \"" << home.path << "\"\n"
                          << "savestate_directory = \"" << home.path << "\"\n"
                          << "screenshot_directory = \"" << home.path << "\"\n"
                          << "libretro_info_path = \"" << home.path << "\"\n"
                          << "core_options_path = \"" << home.file("core.opt") << "\"\n"
                          << "video_driver = \"gl\"\n"
                          << "video_gpu_screenshot = \"false\"\n"
                          << "video_vsync = \"false\"\n"
                          << "video_fullscreen = \"false\"\n"
                          << "audio_driver = \"null\"\n"
                          << "audio_enable = \"false\"\n"
                          << "midi_driver = \"null\"\n"
                          << "config_save_on_exit = \"false\"\n"
                          << "input_autodetect_enable = \"false\"\n"
                          // Neither GameMode nor the screensaver's inhibition: both speak to a
                          // D-Bus session, which a test's machine need not run.
                          << "gamemode_enable = \"false\"\n"
                          << "suspend_screensaver_enable = \"false\"\n";
    Xvfb x;
    ASSERT_TRUE(x.start(home.file("xvfb.log"))) << "Xvfb did not start";
    const char *core = std::getenv("HANDCPC_CORE");
    const std::string command =
        "env -u DBUS_SESSION_BUS_ADDRESS " + preload + "HOME='" + home.path +
        "' XDG_CONFIG_HOME='" + home.path + "' DISPLAY=" + x.display() +
        " LIBGL_ALWAYS_SOFTWARE=1 timeout 120 retroarch --config='" + config + "' --libretro='" +
        (core ? core : HANDCPC_CORE_PATH) + "' --verbose --max-frames=400" +
        " --max-frames-ss --max-frames-ss-path='" + shot + "' '" + disk + "' >'" +
        home.file("retroarch.log") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(home.file("retroarch.log"));
    std::vector<uint16_t> pixels;
    unsigned width = 0, height = 0;
    ASSERT_TRUE(read_png(shot, &pixels, &width, &height)) << read_file(home.file("retroarch.log"));
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 240u);
    const std::string text = picture_text(pixels.data(), width, height, cpc_font(system.roms()));
    EXPECT_NE(text.find("HELLO FROM DISK"), std::string::npos) << text;
    // For a look at it: the build keeps the last screenshot.
    std::ofstream(HANDCPC_BINARY_DIR "/retroarch-screenshot.png", std::ios::binary)
        << read_file(shot);
}

} // namespace
