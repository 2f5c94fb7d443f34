// SPDX-License-Identifier: GPL-2.0-or-later
// The core in Debian's RetroArch as a player has it: installed with its info file by `make
// install-libretro` into the user's RetroArch directories, RetroArch on a private X server,
// driven through its network command port (save and load a state, rewind, change disks, read
// and write the core's memory) and typed into through the X server's keyboard under run-ahead.
// What the screen shows is read from RetroArch's own screenshots. Skipped when RetroArch,
// Xvfb or xdotool is not installed, except on CI.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fixtures.h"
#include "retro_frontend.h"
#include "retroarch_support.h"

namespace fs = std::filesystem;

namespace {

// Waits a moment: the steps a test takes while it waits for something bounded in count.
void pause_briefly() {
    usleep(50 * 1000);
}

// A RetroArch of its own: its home (the XDG configuration with the core and the info file
// installed into it), its X server, its command port.
class RetroArchSession {
  public:
    TempDir home;
    SystemDir system;
    Xvfb x;
    std::string config_dir, info_dir, core;
    int port = 0;
    pid_t pid = -1;
    int sock = -1;
    std::string error;

    // Installs the core for the user; false (error says why) when that failed.
    bool install() {
        config_dir = home.file("config/retroarch");
        info_dir = home.file("config/retroarch/info");
        fs::create_directories(info_dir);
        // The user's configuration names the info directory, as RetroArch writes it.
        std::ofstream(config_dir + "/retroarch.cfg")
            << "libretro_info_path = \"" << info_dir << "\"\n";
        const char *built = std::getenv("HANDCPC_CORE");
        const std::string command =
            "env HOME='" + home.path + "' XDG_CONFIG_HOME='" + home.file("config") +
            "' make -s -C '" HANDCPC_SOURCE_DIR "' install-libretro LIBRETRO_CORE='" +
            std::string(built ? built : HANDCPC_CORE_PATH) + "' >'" + home.file("install.log") +
            "' 2>&1";
        core = config_dir + "/cores/handcpc_libretro.so";
        if (std::system(command.c_str()) != 0 || !fs::exists(core) ||
            !fs::exists(info_dir + "/handcpc_libretro.info")) {
            error = "make install-libretro: " + read_file(home.file("install.log"));
            return false;
        }
        return true;
    }

    // Starts RetroArch on content ("" for none) with the configuration's lines added.
    bool start(const std::string &content, const std::string &extra) {
        if (!x.start(home.file("xvfb.log"))) {
            error = "Xvfb did not start";
            return false;
        }
        sock = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof any;
        // A port free now, for RetroArch's command port.
        int probe = socket(AF_INET, SOCK_DGRAM, 0);
        if (bind(probe, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0 ||
            getsockname(probe, reinterpret_cast<sockaddr *>(&any), &length) != 0) {
            error = "no free port";
            return false;
        }
        port = ntohs(any.sin_port);
        close(probe);
        std::string binds;
        for (const char *b : {"a", "b", "x", "y", "start", "select", "up", "down", "left", "right",
                              "l", "r", "l2", "r2", "l3", "r3"})
            binds += std::string("input_player1_") + b + " = \"nul\"\n";
        std::ofstream(config_dir + "/retroarch.cfg")
            << "libretro_info_path = \"" << info_dir << "\"\n"
            << "system_directory = \"" << system.path << "\"\n"
            << "savefile_directory = \"" << home.path << "\"\n"
            << "savestate_directory = \"" << home.path << "\"\n"
            << "screenshot_directory = \"" << home.file("shots") << "\"\n"
            << "core_options_path = \"" << home.file("core.opt") << "\"\n"
            << "network_cmd_enable = \"true\"\n"
            << "network_cmd_port = \"" << port << "\"\n"
            << "video_driver = \"gl\"\n"
            << "video_gpu_screenshot = \"false\"\n"
            << "video_vsync = \"false\"\n"
            << "video_fullscreen = \"false\"\n"
            << "audio_driver = \"null\"\n"
            << "audio_enable = \"false\"\n"
            << "midi_driver = \"null\"\n"
            << "config_save_on_exit = \"false\"\n"
            << "input_autodetect_enable = \"false\"\n"
            << "input_auto_game_focus = \"1\"\n"
            << "quit_press_twice = \"false\"\n"
            << "savestate_file_compression = \"false\"\n"
            << "savestate_thumbnail_enable = \"false\"\n"
            << "pause_nonactive = \"false\"\n"
            << "menu_driver = \"rgui\"\n"
            << binds << extra;
        fs::create_directories(home.file("shots"));
        pid = fork();
        if (pid == 0) {
            const std::string log = home.file("retroarch.log");
            std::freopen(log.c_str(), "w", stdout);
            std::freopen(log.c_str(), "a", stderr);
            setenv("HOME", home.path.c_str(), 1);
            setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
            setenv("DISPLAY", x.display().c_str(), 1);
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
            const std::string cfg = config_dir + "/retroarch.cfg";
            if (content.empty())
                execlp("timeout", "timeout", "300", "retroarch", "--config", cfg.c_str(), "-L",
                       core.c_str(), "--verbose", static_cast<char *>(nullptr));
            else
                execlp("timeout", "timeout", "300", "retroarch", "--config", cfg.c_str(), "-L",
                       core.c_str(), "--verbose", content.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        return pid > 0;
    }

    // A network command, and its answer when one is asked for (within a bounded wait).
    void command(const std::string &text) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(sock, text.data(), text.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }
    std::string ask(const std::string &text) {
        char buffer[4096];
        while (recv(sock, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        for (int tries = 0; tries < 40; ++tries) {
            command(text);
            pollfd p{sock, POLLIN, 0};
            if (poll(&p, 1, 250) <= 0) continue;
            const ssize_t got = recv(sock, buffer, sizeof buffer - 1, 0);
            if (got > 0) return std::string(buffer, size_t(got));
        }
        return {};
    }
    // The byte at a CPC address, through RetroArch's reading of the core's memory map; -1
    // when there is no answer.
    int peek(unsigned address) {
        char line[64];
        std::snprintf(line, sizeof line, "READ_CORE_MEMORY %x 1", address);
        const std::string answer = ask(line);
        unsigned value = 0, at = 0;
        if (std::sscanf(answer.c_str(), "READ_CORE_MEMORY %x %x", &at, &value) != 2) return -1;
        return int(value);
    }

    // A screenshot of the frame shown now: its pixels, and its text with the CPC's font.
    struct Shot {
        std::vector<uint16_t> pixels;
        unsigned width = 0, height = 0;
        std::string text;
    };
    // Whether RetroArch still runs.
    bool alive() {
        if (pid <= 0) return false;
        if (waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;
        return pid > 0;
    }
    Shot screenshot() {
        Shot shot;
        // RetroArch takes no screenshot of a frame it ran ahead: asked again soon.
        for (int tries = 0; tries < 12 && shot.pixels.empty() && alive(); ++tries) {
            for (const auto &e : fs::directory_iterator(home.file("shots")))
                fs::remove(e.path());
            command("SCREENSHOT");
            for (int waited = 0; waited < 10 && shot.pixels.empty(); ++waited) {
                pause_briefly();
                for (const auto &e : fs::directory_iterator(home.file("shots")))
                    if (e.path().extension() == ".png") {
                        // Read once it is whole.
                        read_png(e.path().string(), &shot.pixels, &shot.width, &shot.height);
                    }
            }
        }
        shot.text =
            picture_text(shot.pixels.data(), shot.width, shot.height, cpc_font(system.roms()));
        return shot;
    }
    // Screenshots until one shows text (at most `tries`).
    Shot until_shown(const std::string &text, int tries = 200) {
        Shot shot;
        for (int i = 0; i < tries && alive(); ++i) {
            shot = screenshot();
            if (shot.text.find(text) != std::string::npos) return shot;
            pause_briefly();
        }
        return shot;
    }

    std::string log() const { return read_file(home.file("retroarch.log")); }
    // Lines of the log holding text.
    int log_count(const std::string &text) const {
        const std::string all = log();
        int count = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }
    // A command whose effect the log tells with a line holding text: sent (again, as
    // RetroArch takes one hotkey's press at a time) until that line is there once more.
    bool command_logged(const std::string &command_text, const std::string &text) {
        const int before = log_count(text);
        for (int tries = 0; tries < 10; ++tries) {
            command(command_text);
            for (int waited = 0; waited < 20; ++waited) {
                if (log_count(text) > before) return true;
                pause_briefly();
            }
        }
        return false;
    }

    ~RetroArchSession() {
        if (pid > 0) {
            command("QUIT");
            int status = 0;
            for (int waited = 0; waited < 100; ++waited) {
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    pid = -1;
                    break;
                }
                pause_briefly();
            }
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        if (sock >= 0) close(sock);
    }
};

// Skips (fails on CI) without the tools; ends the test when the session cannot start.
#define START_RETROARCH(session, content, extra)                                                   \
    do {                                                                                           \
        const bool ci = std::getenv("CI") && std::string(std::getenv("CI")) == "true";             \
        for (const char *tool : {"retroarch", "Xvfb", "xdotool", "make"})                          \
            if (!on_path(tool)) {                                                                  \
                if (ci) FAIL() << tool << " is missing: scripts/install-deps.sh installs it";      \
                GTEST_SKIP() << tool << " not found: scripts/install-deps.sh installs it";         \
            }                                                                                      \
        ASSERT_TRUE((session).install()) << (session).error;                                       \
        ASSERT_TRUE((session).start((content), (extra))) << (session).error;                       \
    } while (0)

#ifdef HANDCPC_SANITIZER_RUNTIME
#define SKIP_UNDER_SANITIZER()                                                                     \
    GTEST_SKIP() << "RetroArch would need the sanitizer's runtime loaded first"
#else
#define SKIP_UNDER_SANITIZER()                                                                     \
    do {                                                                                           \
    } while (0)
#endif

// Save states (exact: the picture after LOAD_STATE is the one after SAVE_STATE), rewind, and
// the memory map that RetroArch's cheats and achievements read.
TEST(RetroArchSession, SaveStatesLoadExactlyAndRewindGoesBack) {
    SKIP_UNDER_SANITIZER();
    REQUIRE_DISK_TOOLS();
    RetroArchSession ra;
    const std::string disk = make_hello_disk(ra.home);
    ASSERT_FALSE(disk.empty());
    START_RETROARCH(ra, disk, "rewind_enable = \"true\"\nrewind_granularity = \"1\"\n");
    const auto shown = ra.until_shown("HELLO FROM DISK");
    ASSERT_NE(shown.text.find("HELLO FROM DISK"), std::string::npos) << shown.text << ra.log();
    EXPECT_EQ(ra.log().find("does not support save states"), std::string::npos) << ra.log();

    // The screen's first byte through the memory map, and a byte written there shows.
    const int first = ra.peek(0xC000);
    ASSERT_GE(first, 0) << "no answer to READ_CORE_MEMORY\n" << ra.log();

    // The program prints and loops: the picture stands still.
    const auto before = ra.screenshot();
    ASSERT_FALSE(before.pixels.empty());
    ra.command("SAVE_STATE");
    const std::string state = ra.home.file("hello.state");
    for (int waited = 0; waited < 100 && !fs::exists(state); ++waited)
        pause_briefly();
    ASSERT_TRUE(fs::exists(state)) << ra.log();
    // The top left character cell crossed out: the picture changes.
    char write[64];
    for (unsigned row = 0; row < 8; ++row) {
        std::snprintf(write, sizeof write, "WRITE_CORE_MEMORY %x FF FF", 0xC000 + row * 0x800);
        ra.ask(write);
    }
    auto changed = ra.screenshot();
    for (int i = 0; i < 20 && changed.pixels == before.pixels; ++i)
        changed = ra.screenshot();
    EXPECT_NE(changed.pixels, before.pixels) << "the written bytes do not show";
    EXPECT_EQ(ra.peek(0xC000), 0xFF);

    ra.command("LOAD_STATE");
    for (int i = 0; i < 100 && ra.peek(0xC000) != first; ++i)
        pause_briefly();
    const auto after = ra.screenshot();
    EXPECT_EQ(after.pixels, before.pixels) << "the loaded state's picture differs";

    // Written again, then rewound until the byte is as it was. RetroArch rewinds a frame for
    // each poll that saw the command and runs forward at the others, so the command is sent
    // all the time (not once per answer, which on a loaded machine can take longer than the
    // frames it rewinds) while the byte is read.
    std::snprintf(write, sizeof write, "WRITE_CORE_MEMORY %x FF", 0xC000);
    ra.ask(write);
    EXPECT_EQ(ra.peek(0xC000), 0xFF);
    std::atomic<bool> rewinding{true};
    std::thread held([&] {
        for (int sent = 0; sent < 5000 && rewinding; ++sent) {
            ra.command("REWIND");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int back = 0;
    for (; back < 300 && ra.peek(0xC000) != first; ++back) {
    }
    rewinding = false;
    held.join();
    EXPECT_EQ(ra.peek(0xC000), first) << "rewind did not go back past the write";
}

// The keyboard of the X server types a line exactly with two frames run ahead in RetroArch's
// single instance, the CPC started without content at BASIC.
TEST(RetroArchSession, TypingUnderRunAheadGivesTheLineExactly) {
    SKIP_UNDER_SANITIZER();
    REQUIRE_ROMS();
    RetroArchSession ra;
    START_RETROARCH(ra, "",
                    "run_ahead_enabled = \"true\"\nrun_ahead_frames = \"2\"\n"
                    "run_ahead_secondary_instance = \"false\"\n");
    ASSERT_NE(ra.until_shown("Ready").text.find("Ready"), std::string::npos) << ra.log();
    const std::string xdo = "env DISPLAY=" + ra.x.display() + " timeout 30 xdotool ";
    const std::string find = xdo + "search --sync --class retroarch | head -n 1";
    std::string window;
    if (FILE *p = popen(find.c_str(), "r")) {
        char line[64] = {};
        if (std::fgets(line, sizeof line, p)) window = std::to_string(std::atol(line));
        pclose(p);
    }
    ASSERT_FALSE(window.empty() || window == "0") << "no RetroArch window";
    ASSERT_EQ(std::system((xdo + "windowfocus --sync " + window + " >/dev/null 2>&1").c_str()), 0);
    ASSERT_EQ(std::system((xdo + "type --delay 60 'print\"Hello, World!\"' && " + xdo +
                           "key --delay 60 Return")
                              .c_str()),
              0);
    const auto shot = ra.until_shown("\nHello, World!\n");
    EXPECT_NE(shot.text.find("print\"Hello, World!\"\n"), std::string::npos) << shot.text;
    EXPECT_NE(shot.text.find("\nHello, World!\n"), std::string::npos) << shot.text;
}

// DISK_NEXT on a playlist of two disks: after a restart the CPC runs the second disk's
// program.
TEST(RetroArchSession, DiskNextChangesTheDiskTheCpcReads) {
    SKIP_UNDER_SANITIZER();
    REQUIRE_DISK_TOOLS();
    RetroArchSession ra;
    const std::string disk = make_hello_disk(ra.home);
    ASSERT_FALSE(disk.empty());
    std::string second = read_file(disk);
    const size_t at = second.find("FROM DISK");
    ASSERT_NE(at, std::string::npos);
    second.replace(at, 9, "DISK TWO!");
    write_file(ra.home.file("second.dsk"), second);
    write_file(ra.home.file("game.m3u"), "hello.dsk\nsecond.dsk\n");
    START_RETROARCH(ra, ra.home.file("game.m3u"), "");
    ASSERT_NE(ra.until_shown("HELLO FROM DISK").text.find("HELLO FROM DISK"), std::string::npos)
        << ra.log();
    ASSERT_TRUE(ra.command_logged("DISK_EJECT_TOGGLE", "[Disc]")) << ra.log();
    ASSERT_TRUE(ra.command_logged("DISK_NEXT", "[Disc]")) << ra.log();
    ASSERT_TRUE(ra.command_logged("DISK_EJECT_TOGGLE", "[Disc]")) << ra.log();
    ASSERT_TRUE(ra.command_logged("RESET", "[Core]: Reset")) << ra.log();
    const auto shot = ra.until_shown("HELLO DISK TWO!");
    EXPECT_NE(shot.text.find("HELLO DISK TWO!"), std::string::npos) << shot.text << ra.log();
}

} // namespace
