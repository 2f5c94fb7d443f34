// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop program as a desktop user drives it: it is an SDL 2 program, Return and
// Backspace work the menus, F2 opens and closes the on-screen keyboard, the clipboard is
// typed with Ctrl+V, and a line typed right after the menu closes arrives whole while the
// machine is loaded.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "support.h"
#include "window_harness.h"
#include "xdnd_source.h"

namespace fs = std::filesystem;

namespace {

constexpr int SCALE = 2;
constexpr int WINDOW_WIDTH = 320 * SCALE, WINDOW_HEIGHT = 240 * SCALE;
constexpr int START_TIMEOUT_MS = 60000;
constexpr int SCREEN_TIMEOUT_MS = 30000;
constexpr int TOLERANCE = 8;
const Rgb CPC_BLUE = {0, 0, 120};
const Rgb CPC_YELLOW = {248, 252, 0};
const Rgb SELECTED = through_rgb565({0, 255, 255});
// The main menu's rows as the window test has them: the cursor starts on Load Snapshot (7).
constexpr int MENU_ITEM_Y[] = {5,   15,  25,  35,  45,  55,  75,  85,  95,  105, 115,
                               125, 135, 145, 155, 165, 175, 185, 195, 205, 215, 225};
constexpr int ITEM_SAVE_SLOT = 3, ITEM_LOAD_SNAPSHOT = 7, ITEM_LOAD_DISK_A = 8;

std::string program_path() {
    const char *program = std::getenv("HANDCPC_PROGRAM");
    return program ? program : (fs::path(HANDCPC_BINARY_DIR) / "handcpc").string();
}

double share_of(const XwdImage &image, const Rgb &colour) {
    long count = 0;
    for (const auto &p : image.pixels)
        count += rgb_near(p, colour, TOLERANCE);
    return double(count) / double(image.pixels.size());
}

// The share of the window like the runner's picture, scaled as the window scales it.
double share_like(const XwdImage &image, const XwdImage &picture) {
    if (picture.width * SCALE != image.width || picture.height * SCALE != image.height) return 0;
    long same = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            same += rgb_near(image.at(x, y), through_rgb565(picture.at(x / SCALE, y / SCALE)),
                             TOLERANCE);
    return double(same) / (double(image.width) * image.height);
}

// The window's rows that hold some of the CPC's yellow text.
int yellow_rows(const XwdImage &image) {
    int rows = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (rgb_near(image.at(x, y), CPC_YELLOW, TOLERANCE)) {
                rows++;
                break;
            }
    return rows;
}

bool item_selected(const XwdImage &image, int item) {
    int count = 0;
    const int y0 = SCALE * MENU_ITEM_Y[item];
    for (int y = y0; y < y0 + SCALE * 10 && y < image.height; y++)
        for (int x = SCALE * 10; x < SCALE * 100; x++)
            count += rgb_near(image.at(x, y), SELECTED, TOLERANCE);
    return count > 40;
}

// Processes kept busy on one processor beside the program, ended when the object goes.
class Load {
  public:
    explicit Load(int count) {
        for (int i = 0; i < count; i++) {
            const pid_t pid = fork();
            if (pid == 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(0, &one);
                sched_setaffinity(0, sizeof one, &one);
                for (;;)
                    asm volatile("" ::: "memory");
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~Load() {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    Load(const Load &) = delete;
    Load &operator=(const Load &) = delete;

  private:
    std::vector<pid_t> pids_;
};

class Desktop : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_ROMS();
        for (const char *tool : {"Xvfb", "xdotool", "xwd"})
            if (!tool_on_path(tool))
                GTEST_SKIP() << tool << " not found: scripts/install-deps.sh installs it";
        ASSERT_TRUE(fs::exists(program_path())) << program_path();
        home_ = scratch_.file("home");
        const std::string prepare = fs::path(HANDCPC_SOURCE_DIR) / "scripts" / "prepare-home.sh";
        ASSERT_EQ(run_tool({prepare, home_}, scratch_.file("prepare.log")), 0)
            << read_file(scratch_.file("prepare.log"));
        std::string error;
        ASSERT_TRUE(server_.start(scratch_.file("xvfb.log"), &error)) << error;
        setenv("DISPLAY", server_.display().c_str(), 1);
        ASSERT_TRUE(client_.open(server_.display()));
    }

    void TearDown() override {
        if (HasFailure())
            std::cerr << "the program's output:\n" << read_file(scratch_.file("program.log"));
    }

    // The program on the private display in the handheld's view, on processor 0 when pinned;
    // another program (an installed one) in another directory with more of the environment.
    void launch(bool pinned = false, std::string path = program_path(), std::string directory = "",
                const std::vector<std::string> &more = {}) {
        std::vector<std::string> environment = {"DISPLAY=" + server_.display(),
                                                "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
        environment.insert(environment.end(), more.begin(), more.end());
        if (directory.empty()) directory = home_;
        std::vector<std::string> args = {"--view", "320x240"};
        if (pinned) {
            args.insert(args.begin(), {"-c", "0", path});
            path = "/usr/bin/taskset";
        }
        ASSERT_TRUE(
            program_.start(path, args, directory, environment, scratch_.file("program.log")));
        const long long until = now_ms() + START_TIMEOUT_MS;
        while (!(window_ = client_.find_window("handcpc")) && now_ms() < until) {
            int status;
            ASSERT_FALSE(program_.wait_exit(50, &status)) << "the program ended with " << status;
        }
        ASSERT_NE(window_, 0u) << "no window named handcpc appeared";
    }

    ::testing::AssertionResult wait_screen(const std::string &what,
                                           const std::function<bool(const XwdImage &)> &condition) {
        const std::string file = scratch_.file("grab.xwd");
        XwdImage image;
        const long long until = now_ms() + SCREEN_TIMEOUT_MS;
        std::string error;
        bool grabbed = false;
        for (;;) {
            // A window just made may not be shown yet (a loaded machine maps it late): a grab
            // that fails is tried again until the time is up.
            error.clear();
            grabbed =
                run_tool({"xwd", "-silent", "-out", file, "-id", std::to_string(window_)}) == 0 &&
                xwd_read(file, &image, &error);
            if (grabbed && image.width == WINDOW_WIDTH && image.height == WINDOW_HEIGHT &&
                condition(image))
                return ::testing::AssertionSuccess();
            int status;
            if (program_.wait_exit(0, &status))
                return ::testing::AssertionFailure() << "the program ended with " << status;
            if (now_ms() >= until) break;
            if (!grabbed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!grabbed) return ::testing::AssertionFailure() << "cannot grab the window " << error;
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const fs::path kept = fs::path(HANDCPC_BINARY_DIR) / "window-failures" /
                              (std::string("Desktop.") + info->name() + ".png");
        fs::create_directories(kept.parent_path());
        png_write_rgb(kept.string(), image);
        return ::testing::AssertionFailure()
               << "timed out waiting for " << what << "; see " << kept;
    }

    // Each key pressed and let go in turn, as the window test presses them.
    void keys(const std::vector<std::string> &names) {
        std::vector<std::string> args{"xdotool"};
        for (const auto &name : names)
            args.insert(args.end(),
                        {"keydown", name, "sleep", "0.1", "keyup", name, "sleep", "0.3"});
        ASSERT_EQ(run_tool(args, scratch_.file("xdotool.log")), 0)
            << read_file(scratch_.file("xdotool.log"));
    }

    // What the runner shows after the buttons: the picture the window must show too.
    XwdImage runner_picture(const std::string &buttons) {
        const std::string png = scratch_.file("runner.png");
        const CliResult made = run_cli({"--home", home_, "--menu", "--buttons", buttons,
                                        "--stop-ms", "8000", "--screenshot", png});
        EXPECT_EQ(made.status, 0) << made.err;
        XwdImage picture;
        EXPECT_TRUE(png_read_rgb(png, &picture)) << png;
        return picture;
    }

    bool menu_on(const XwdImage &image, int item) const {
        return share_like(image, menu_) > 0.6 && item_selected(image, item);
    }

    static bool cpc_picture(const XwdImage &image) {
        return share_of(image, CPC_BLUE) > 0.7 && share_of(image, CPC_YELLOW) > 0.005;
    }

    bool wait_menu(int item) {
        const auto shown = wait_screen("the main menu on item " + std::to_string(item),
                                       [&](const XwdImage &i) { return menu_on(i, item); });
        EXPECT_TRUE(shown);
        return shown;
    }

    // The menu's Save Slot, then the slot's screen as the runner reads it.
    // The menu opens on the row it was left on (from).
    std::string screen_text_through_a_slot(int from = ITEM_LOAD_SNAPSHOT) {
        keys({"F1"});
        if (!wait_menu(from)) return "";
        for (int item = from - 1; item >= ITEM_SAVE_SLOT; item--) {
            keys({"Up"});
            if (!wait_menu(item)) return "";
        }
        keys({"Return"});
        const std::string slot = home_ + "/save/sav_default_0.snz";
        const long long until = now_ms() + SCREEN_TIMEOUT_MS;
        while (!fs::exists(slot) && now_ms() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const CliResult screen =
            run_cli({"--home", home_, "--snapshot", slot, "--frames", "2", "--screen-text"});
        EXPECT_EQ(screen.status, 0) << screen.err;
        return screen.out;
    }

    // The menu at start-up (its picture from the runner), then after Escape the CPC's Ready
    // prompt, as the runner shows it once the machine has started and takes keys.
    void start_and_leave_the_menu(bool pinned = false) {
        menu_ = runner_picture("wait:3000");
        const std::string ready_png = scratch_.file("ready.png");
        const CliResult made =
            run_cli({"--home", home_, "--frames", "200", "--screenshot", ready_png});
        ASSERT_EQ(made.status, 0) << made.err;
        XwdImage ready;
        ASSERT_TRUE(png_read_rgb(ready_png, &ready));
        ASSERT_NO_FATAL_FAILURE(launch(pinned));
        ASSERT_TRUE(wait_menu(ITEM_LOAD_SNAPSHOT));
        keys({"Escape"});
        ASSERT_TRUE(wait_screen("the Ready prompt",
                                [&](const XwdImage &i) { return share_like(i, ready) > 0.999; }));
    }

    TempDir scratch_;
    std::string home_;
    XServer server_;
    XClient client_;
    Program program_;
    unsigned long window_ = 0;
    XwdImage menu_;
};

// The desktop program is an SDL 2 program: SDL 1.2 is the console's alone.
TEST(DesktopProgram, LinksSdl2AndNotSdl12) {
    ASSERT_TRUE(fs::exists(program_path())) << program_path();
    TempDir scratch;
    const std::string log = scratch.file("ldd.log");
    ASSERT_EQ(run_tool({"ldd", program_path()}, log), 0) << read_file(log);
    const std::string libraries = read_file(log);
    EXPECT_NE(libraries.find("libSDL2-2.0.so"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libSDL-1.2"), std::string::npos) << libraries;
    EXPECT_EQ(libraries.find("libSDL_image"), std::string::npos) << libraries;
}

// Return runs the menu's item (Load Disk A opens the file requester, as B does on the
// console) and Backspace goes back to the menu.
TEST_F(Desktop, ReturnRunsAnItemAndBackspaceGoesBack) {
    const XwdImage requester = runner_picture("wait:3000 DOWN B wait:1000");
    menu_ = runner_picture("wait:3000");
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(wait_menu(ITEM_LOAD_SNAPSHOT));
    keys({"Down"});
    ASSERT_TRUE(wait_menu(ITEM_LOAD_DISK_A));
    keys({"Return"});
    ASSERT_TRUE(wait_screen("the disk requester",
                            [&](const XwdImage &i) { return share_like(i, requester) > 0.99; }));
    keys({"BackSpace"});
    ASSERT_TRUE(wait_menu(ITEM_LOAD_DISK_A));
    // Keypad Enter runs the item too.
    keys({"KP_Enter"});
    ASSERT_TRUE(wait_screen("the disk requester again",
                            [&](const XwdImage &i) { return share_like(i, requester) > 0.99; }));
}

// F2 opens the on-screen keyboard over the running CPC, and F2 closes it again.
TEST_F(Desktop, F2OpensAndClosesTheOnScreenKeyboard) {
    ASSERT_NO_FATAL_FAILURE(start_and_leave_the_menu());
    // The keyboard's panel covers the middle of the picture, where the CPC shows its paper.
    auto paper_in_the_middle = [](const XwdImage &i) {
        long count = 0;
        for (int y = SCALE * 100; y < SCALE * 180; y++)
            for (int x = SCALE * 140; x < SCALE * 260; x++)
                count += rgb_near(i.at(x, y), CPC_BLUE, TOLERANCE);
        return double(count) / (SCALE * 80.0 * SCALE * 120.0);
    };
    keys({"F2"});
    ASSERT_TRUE(wait_screen("the on-screen keyboard",
                            [&](const XwdImage &i) { return paper_in_the_middle(i) < 0.1; }));
    keys({"F2"});
    ASSERT_TRUE(wait_screen("the BASIC screen without the keyboard", [&](const XwdImage &i) {
        return cpc_picture(i) && paper_in_the_middle(i) > 0.95;
    }));
}

// With the program and two busy processes on one processor: a line typed right after the
// menu closes arrives with its first key, and Ctrl+V types the clipboard's line.
TEST_F(Desktop, TypedAndPastedLinesArriveWholeUnderLoad) {
    if (!tool_on_path("xclip"))
        GTEST_SKIP() << "xclip not found: scripts/install-deps.sh installs it";
    Load load(2);
    ASSERT_NO_FATAL_FAILURE(start_and_leave_the_menu(true));
    XwdImage ready;
    ASSERT_TRUE(wait_screen("the prompt", [&](const XwdImage &i) {
        ready = i;
        return cpc_picture(i);
    }));
    const int before = yellow_rows(ready);
    ASSERT_EQ(run_tool({"xdotool", "type", "--delay", "120", "print 6*7"}), 0);
    keys({"Return"});
    // The clipboard's owner stays in the background until the server ends.
    ASSERT_EQ(std::system("printf 'print 5*5\\n' | xclip -selection clipboard -i"), 0);
    ASSERT_EQ(run_tool({"xdotool", "key", "ctrl+v"}), 0);
    // Both lines, their answers and prompts (six lines of text, each about seven rows of the
    // font, twice as high in the window) are on the screen before the menu saves it.
    ASSERT_TRUE(wait_screen("the pasted line's answer", [&](const XwdImage &i) {
        return cpc_picture(i) && yellow_rows(i) >= before + 6 * 5 * SCALE;
    }));
    const std::string text = screen_text_through_a_slot();
    EXPECT_NE(text.find("\nprint 6*7\n 42\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nprint 5*5\n 25\n"), std::string::npos) << text;
}

// The main menu's command row types the clipboard too: "Command : Paste" after RUN", |CPM
// and CAT.
TEST_F(Desktop, ThePasteRowTypesTheClipboard) {
    if (!tool_on_path("xclip"))
        GTEST_SKIP() << "xclip not found: scripts/install-deps.sh installs it";
    ASSERT_NO_FATAL_FAILURE(start_and_leave_the_menu());
    XwdImage ready;
    ASSERT_TRUE(wait_screen("the prompt", [&](const XwdImage &i) {
        ready = i;
        return cpc_picture(i);
    }));
    const int before = yellow_rows(ready);
    ASSERT_EQ(std::system("printf 'print 3*3' | xclip -selection clipboard -i"), 0);
    keys({"F1"});
    ASSERT_TRUE(wait_menu(ITEM_LOAD_SNAPSHOT));
    keys({"Up"});
    ASSERT_TRUE(wait_menu(ITEM_LOAD_SNAPSHOT - 1));
    keys({"Right", "Right", "Right", "Return"});
    // The line and its answer and prompt are on the screen once Return is typed after it.
    keys({"Return"});
    ASSERT_TRUE(wait_screen("the pasted line's answer", [&](const XwdImage &i) {
        return cpc_picture(i) && yellow_rows(i) >= before + 3 * 5 * SCALE;
    }));
    const std::string text = screen_text_through_a_slot(ITEM_LOAD_SNAPSHOT - 1);
    EXPECT_NE(text.find("\nprint 3*3\n 9\n"), std::string::npos) << text;
}

// A snapshot dragged from a file manager and dropped on the window (an XDND drop from a
// client of the test's own) loads as on the command line: the menu closes on its picture.
TEST_F(Desktop, FileDroppedOnTheWindowStarts) {
    const std::string snapshot = scratch_.file("red.sna");
    const CliResult made = run_cli({"--home", home_, "--type", "INK 0,6:BORDER 6\\n", "--frames",
                                    "700", "--save-snapshot", snapshot});
    ASSERT_EQ(made.status, 0) << made.err;
    menu_ = runner_picture("wait:3000");
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(wait_menu(ITEM_LOAD_SNAPSHOT));
    std::string error;
    ASSERT_TRUE(xdnd_drop_file(server_.display(), window_, snapshot, SCREEN_TIMEOUT_MS, &error))
        << error;
    const Rgb red = {248, 0, 0};
    ASSERT_TRUE(wait_screen("the snapshot's red screen",
                            [&](const XwdImage &i) { return share_of(i, red) > 0.8; }));
    EXPECT_EQ(read_file(home_ + "/set/recent.txt"), snapshot + "\n");
}

// F2 in the main menu opens the Recent page, as the runner draws it from set/recent.txt, and
// Return opens the chosen file as a drop does: the second one, a snapshot, shows its red
// screen and goes first in the list.
TEST_F(Desktop, RecentPageOpensTheChosenFile) {
    const std::string snapshot = scratch_.file("red.sna"), other = scratch_.file("other.dsk");
    const CliResult made = run_cli({"--home", home_, "--type", "INK 0,6:BORDER 6\\n", "--frames",
                                    "700", "--save-snapshot", snapshot});
    ASSERT_EQ(made.status, 0) << made.err;
    write_file(home_ + "/set/recent.txt", other + "\n" + snapshot + "\n");
    const XwdImage recent = runner_picture("wait:3000 START wait:1000 DOWN wait:1000");
    menu_ = runner_picture("wait:3000");
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(wait_menu(ITEM_LOAD_SNAPSHOT));
    keys({"F2", "Down"});
    ASSERT_TRUE(wait_screen("the Recent page on the snapshot",
                            [&](const XwdImage &i) { return share_like(i, recent) > 0.99; }));
    keys({"Return"});
    const Rgb red = {248, 0, 0};
    ASSERT_TRUE(wait_screen("the snapshot's red screen",
                            [&](const XwdImage &i) { return share_of(i, red) > 0.8; }));
    EXPECT_EQ(read_file(home_ + "/set/recent.txt"), snapshot + "\n" + other + "\n");
}

// `make install DESTDIR=...` lays the files out below the prefix, and the installed program,
// started from another directory, finds its assets there and opens its menu.
TEST_F(Desktop, InstalledProgramStartsFromAnotherDirectory) {
    const std::string dest = scratch_.file("dest"), elsewhere = scratch_.file("elsewhere"),
                      xdg = scratch_.file("xdg");
    fs::create_directories(elsewhere);
    const std::string install = "DESTDIR='" + dest +
                                "' cmake --install '" HANDCPC_BINARY_DIR "' --prefix /usr > '" +
                                scratch_.file("install.log") + "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << read_file(scratch_.file("install.log"));
    const std::string usr = dest + "/usr";
    for (const char *file :
         {"bin/handcpc", "bin/handcpc-cli", "share/handcpc/help.txt",
          "share/handcpc/background.png", "share/handcpc/graphics/default",
          "share/applications/handcpc.desktop", "share/icons/hicolor/64x64/apps/handcpc.png",
          "share/man/man6/handcpc.6"})
        EXPECT_TRUE(fs::exists(usr + "/" + file)) << file;
    menu_ = runner_picture("wait:3000");
    ASSERT_NO_FATAL_FAILURE(launch(false, usr + "/bin/handcpc", elsewhere,
                                   {"XDG_DATA_HOME=" + xdg, "HANDCPC_ROMS=" + rom_dir()}));
    ASSERT_TRUE(wait_menu(ITEM_LOAD_SNAPSHOT));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The manual page names every option the program's --help names.
TEST(DesktopProgram, ManPageAgreesWithTheHelp) {
    TempDir scratch;
    const std::string log = scratch.file("help.log");
    ASSERT_EQ(run_tool({program_path(), "--help"}, log), 0);
    const std::string help = read_file(log);
    const std::string man =
        read_file((fs::path(HANDCPC_SOURCE_DIR) / "assets" / "desktop" / "handcpc.6").string());
    size_t options = 0;
    for (size_t at = help.find("  --"); at != std::string::npos; at = help.find("  --", at + 1)) {
        const size_t end = help.find_first_of(" \n", at + 2);
        const std::string option = help.substr(at + 4, end - at - 4);
        SCOPED_TRACE(option);
        EXPECT_NE(man.find("\\-\\-" + option), std::string::npos);
        options++;
    }
    EXPECT_GE(options, 8u);
    for (const char *key : {"F1", "F2", "F11", "F12", "Pause", "Ctrl+V"}) {
        EXPECT_NE(help.find(key), std::string::npos) << key;
        EXPECT_NE(man.find(key), std::string::npos) << key;
    }
}

} // namespace
