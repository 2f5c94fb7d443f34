// SPDX-License-Identifier: GPL-2.0-or-later
// The program itself in an X window: the menu at start-up, the picture after it, the two
// ways to end it, and the sound that reaches the audio device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "support.h"
#include "tone.h"
#include "window_harness.h"

namespace fs = std::filesystem;

namespace {

// The window of the handheld's 320x240 view at the default scale, in which the menus are
// looked at.
constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;
constexpr int SCALE = 2;
const std::vector<std::string> HANDHELD_VIEW = {"--view", "320x240"};

// Generous bounds: the sanitizer build on two busy cores is many times slower than a
// desktop, and every wait below ends as soon as its condition holds.
constexpr int START_TIMEOUT_MS = 60000;
constexpr int SCREEN_TIMEOUT_MS = 30000;
constexpr int EXIT_TIMEOUT_MS = 30000;

constexpr int AUDIO_RATE = 44100;
constexpr size_t AUDIO_FRAMES = 1024; // the device's buffer, one write of the disk driver
constexpr size_t PIECE_BYTES = AUDIO_FRAMES * 4;

// The main menu: items at x=10 of the 320x240 picture, each on its own line of 10 rows, in
// the menu's order (the gaps are its blank lines).
constexpr int MENU_ITEM_Y[] = {5,   15,  25,  35,  45,  55,  75,  85,  95,  105, 115,
                               125, 135, 145, 155, 165, 175, 185, 195, 205, 215, 225};
constexpr int MENU_ITEMS = sizeof MENU_ITEM_Y / sizeof MENU_ITEM_Y[0];
constexpr int ITEM_LOAD_SLOT = 2;
constexpr int ITEM_SAVE_SLOT = 3;
constexpr int ITEM_HELP = 5;
constexpr int ITEM_LOAD_SNAPSHOT = 7; // where the cursor starts
constexpr int ITEM_LOAD_DISK_A = 8;
constexpr int ITEM_EXIT = MENU_ITEMS - 1;
constexpr int MENU_LINE = 10;
// The item names end before x=100, where the slots' column and the values begin.
constexpr int MENU_NAME_X0 = 10, MENU_NAME_X1 = 100;
// Where the menu's messages are printed.
constexpr int MESSAGE_X0 = 140, MESSAGE_Y = 110;

const Rgb SELECTED = through_rgb565({0, 255, 255});
const Rgb UNSELECTED = through_rgb565({128, 128, 255});
const Rgb HELP_COLOUR = through_rgb565({0, 255, 0});
const Rgb EXIT_COLOUR = through_rgb565({255, 0, 0});
const Rgb CPC_BLUE = {0, 0, 120};     // ink 1 of the power-on palette, as the window shows it
const Rgb CPC_YELLOW = {248, 252, 0}; // ink 24
constexpr int TOLERANCE = 8;
constexpr int GLYPH_PIXELS = 40; // a few letters' worth at the window's scale

// Pixels of the colour in one line of text from x0 to x1 (picture coordinates).
int text_pixels(const XwdImage &image, int x0, int x1, int y, const Rgb &colour) {
    int count = 0;
    for (int row = SCALE * y; row < SCALE * (y + MENU_LINE) && row < image.height; row++)
        for (int x = SCALE * x0; x < SCALE * x1 && x < image.width; x++)
            count += rgb_near(image.at(x, row), colour, TOLERANCE);
    return count;
}

int item_pixels(const XwdImage &image, int item, const Rgb &colour) {
    return text_pixels(image, MENU_NAME_X0, MENU_NAME_X1, MENU_ITEM_Y[item], colour);
}

// The share of the window showing the picture's colour at the same place, the picture
// scaled as the window scales it.
double share_like(const XwdImage &image, const XwdImage &picture) {
    if (picture.width * SCALE != image.width || picture.height * SCALE != image.height) return 0;
    long same = 0;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            same += rgb_near(image.at(x, y), through_rgb565(picture.at(x / SCALE, y / SCALE)),
                             TOLERANCE);
    return double(same) / (double(image.width) * image.height);
}

double share_of(const XwdImage &image, const Rgb &colour) {
    long count = 0;
    for (const auto &p : image.pixels)
        count += rgb_near(p, colour, TOLERANCE);
    return double(count) / double(image.pixels.size());
}

// Where the window puts a picture of w x h: the largest size of its aspect that fits, in the
// middle.
struct Placement {
    int x, y, width, height;
};
Placement placement(const XwdImage &image, int w, int h) {
    Placement p{0, 0, image.width, image.height};
    if (long(image.width) * h <= long(image.height) * w)
        p.height = int(long(image.width) * h / w);
    else
        p.width = int(long(image.height) * w / h);
    p.x = (image.width - p.width) / 2;
    p.y = (image.height - p.height) / 2;
    return p;
}

// Whether everything outside the placement (a pixel's rounding aside) is black.
bool black_bars(const XwdImage &image, const Placement &p) {
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++) {
            const bool inside =
                x >= p.x - 1 && x <= p.x + p.width && y >= p.y - 1 && y <= p.y + p.height;
            if (!inside && !rgb_near(image.at(x, y), {0, 0, 0}, 0)) return false;
        }
    return true;
}

// The share of the placement showing the picture's colour at the same place, the picture
// scaled into it.
double share_like_placed(const XwdImage &image, const XwdImage &picture, const Placement &p) {
    long same = 0;
    for (int y = 0; y < p.height; y++)
        for (int x = 0; x < p.width; x++)
            same += rgb_near(image.at(p.x + x, p.y + y),
                             through_rgb565(picture.at(x * picture.width / p.width,
                                                       y * picture.height / p.height)),
                             TOLERANCE);
    return double(same) / (double(p.width) * p.height);
}

double share_of_placed(const XwdImage &image, const Rgb &colour, const Placement &p) {
    long count = 0;
    for (int y = p.y; y < p.y + p.height; y++)
        for (int x = p.x; x < p.x + p.width; x++)
            count += rgb_near(image.at(x, y), colour, TOLERANCE);
    return double(count) / (double(p.width) * p.height);
}

// The smallest box holding every pixel of the colour; empty (x1 < x0) when there is none.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Box box_of(const XwdImage &image, const Rgb &colour) {
    Box b;
    for (int y = 0; y < image.height; y++)
        for (int x = 0; x < image.width; x++)
            if (rgb_near(image.at(x, y), colour, TOLERANCE)) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        REQUIRE_ROMS();
        for (const char *tool : {"Xvfb", "xdotool", "xwd"})
            if (!tool_on_path(tool))
                GTEST_SKIP() << tool << " not found: scripts/install-deps.sh installs it";
        const char *program = std::getenv("HANDCPC_PROGRAM");
        program_path_ = program ? program : (fs::path(HANDCPC_BINARY_DIR) / "handcpc").string();
        ASSERT_TRUE(fs::exists(program_path_)) << program_path_;
        home_ = scratch_.file("home");
        const std::string prepare = fs::path(HANDCPC_SOURCE_DIR) / "scripts" / "prepare-home.sh";
        ASSERT_EQ(run_tool({prepare, home_}, scratch_.file("prepare.log")), 0)
            << read_file(scratch_.file("prepare.log"));
        ASSERT_TRUE(png_read_rgb(home_ + "/background.png", &background_))
            << "cannot read the menu background in " << home_;
        std::string error;
        ASSERT_TRUE(server_.start(scratch_.file("xvfb.log"), &error)) << error;
        setenv("DISPLAY", server_.display().c_str(), 1); // for xdotool and xwd
        ASSERT_TRUE(client_.open(server_.display())) << "cannot connect to " << server_.display();
    }

    void TearDown() override {
        if (HasFailure())
            std::cerr << "the program's output:\n" << read_file(scratch_.file("program.log"));
    }

    // Starts the program with the arguments in the directory (the home when none is given) on
    // the display with SDL's X11 driver and waits for its window; without an audio driver
    // named, the sound goes nowhere.
    void launch(std::vector<std::string> environment = {},
                const std::vector<std::string> &args = HANDHELD_VIEW,
                const std::string &directory = "") {
        environment.push_back("DISPLAY=" + server_.display());
        environment.push_back("SDL_VIDEODRIVER=x11");
        // Under the sanitizer the program's exit is not checked for leaks: SDL 2 loads Xlib and
        // D-Bus itself and unloads them at SDL_Quit, so what they keep past it can be told
        // neither by library nor by frame. The program's own code is checked for leaks by the
        // suites that run it in-process.
        const char *leak_options = std::getenv("LSAN_OPTIONS");
        environment.push_back(std::string("LSAN_OPTIONS=") + (leak_options ? leak_options : "") +
                              (leak_options ? ":" : "") + "detect_leaks=0");
        bool audio_named = false;
        for (const auto &e : environment)
            audio_named = audio_named || e.rfind("SDL_AUDIODRIVER=", 0) == 0;
        if (!audio_named) environment.push_back("SDL_AUDIODRIVER=dummy");
        ASSERT_TRUE(program_.start(program_path_, args, directory.empty() ? home_ : directory,
                                   environment, scratch_.file("program.log")));
        const long long until = now_ms() + START_TIMEOUT_MS;
        while (!(window_ = client_.find_window("handcpc")) && now_ms() < until) {
            int status;
            ASSERT_FALSE(program_.wait_exit(50, &status)) << "the program ended with " << status;
        }
        ASSERT_NE(window_, 0u) << "no window named handcpc appeared";
    }

    bool grab(XwdImage *image, std::string *error) {
        const std::string file = scratch_.file("grab.xwd");
        std::vector<std::string> args{"xwd", "-silent", "-out", file};
        if (grab_root_)
            args.push_back("-root");
        else
            args.insert(args.end(), {"-id", std::to_string(window_)});
        const int status = run_tool(args, scratch_.file("xwd.log"));
        if (status != 0) {
            *error = "xwd failed: " + read_file(scratch_.file("xwd.log"));
            return false;
        }
        return xwd_read(file, image, error);
    }

    // Grabs the window until the picture satisfies the condition; on time-out the last grab
    // is kept as a PNG in the build for a person to look at.
    ::testing::AssertionResult wait_screen(const std::string &what,
                                           const std::function<bool(const XwdImage &)> &condition,
                                           XwdImage *shown = nullptr) {
        XwdImage image;
        std::string error;
        const long long until = now_ms() + SCREEN_TIMEOUT_MS;
        bool grabbed = false, sized = false;
        for (;;) {
            // A window just made may not be shown yet, nor at its size (a loaded machine maps
            // and sizes it late): such a grab is tried again until the time is up.
            grabbed = grab(&image, &error);
            sized = grabbed && image.width == window_width_ && image.height == window_height_;
            if (sized && condition(image)) {
                if (shown) *shown = image;
                return ::testing::AssertionSuccess();
            }
            int status;
            if (program_.wait_exit(0, &status))
                return ::testing::AssertionFailure()
                       << "the program ended with " << status << " before " << what;
            if (now_ms() >= until) break;
            if (!sized) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!grabbed) return ::testing::AssertionFailure() << error;
        if (!sized)
            return ::testing::AssertionFailure()
                   << "the window is " << image.width << "x" << image.height;
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const fs::path kept =
            fs::path(HANDCPC_BINARY_DIR) / "window-failures" / (std::string(info->name()) + ".png");
        fs::create_directories(kept.parent_path());
        png_write_rgb(kept.string(), image);
        return ::testing::AssertionFailure()
               << "timed out waiting for " << what << "; the last picture is " << kept.string();
    }

    // Presses and releases each key in turn (X key names): held 100 ms, longer than a frame
    // and shorter than the menus' 150 ms auto-repeat, then 300 ms apart, so that two presses
    // of one key never look like one held key.
    void keys(const std::vector<std::string> &names) {
        std::vector<std::string> args{"xdotool"};
        for (const auto &name : names)
            args.insert(args.end(),
                        {"keydown", name, "sleep", "0.1", "keyup", name, "sleep", "0.3"});
        ASSERT_EQ(run_tool(args, scratch_.file("xdotool.log")), 0)
            << read_file(scratch_.file("xdotool.log"));
    }

    bool menu_background(const XwdImage &image) const {
        return share_like(image, background_) > 0.6;
    }

    // The main menu with the item selected: its name in cyan, none of it in the plain colour.
    bool menu_with_selected(const XwdImage &image, int item) const {
        return menu_background(image) && item_pixels(image, item, SELECTED) > GLYPH_PIXELS &&
               item_pixels(image, item, UNSELECTED) == 0;
    }

    // Moves the menu's cursor one item at a time with the key (Up or Down), each step seen on
    // the screen before the next, until it is on the target.
    void move_cursor(int from, int target, const std::string &key) {
        const int step = key == "Up" ? MENU_ITEMS - 1 : 1;
        for (int item = from; item != target;) {
            item = (item + step) % MENU_ITEMS;
            keys({key});
            ASSERT_TRUE(
                wait_screen("item " + std::to_string(item) + " selected",
                            [&](const XwdImage &i) { return menu_with_selected(i, item); }));
        }
    }

    bool confirmation_shown(const XwdImage &image) const {
        return text_pixels(image, MESSAGE_X0, 320, MESSAGE_Y, EXIT_COLOUR) > GLYPH_PIXELS;
    }

    // The 6128's BASIC screen: blue paper over most of it, yellow text, no menu behind.
    bool cpc_picture(const XwdImage &image) const {
        return share_of(image, CPC_BLUE) > 0.7 && share_of(image, CPC_YELLOW) > 0.005 &&
               share_like(image, background_) < 0.05;
    }

    // The next count buffers the audio device writes to the file from now on, the first two
    // left out: they may have been filled before what the test just did took effect.
    ::testing::AssertionResult next_pieces(const std::string &raw, size_t count,
                                           std::vector<TonePiece> *pieces) {
        std::error_code ec;
        const size_t start = (fs::file_size(raw, ec) / PIECE_BYTES + 2) * PIECE_BYTES;
        const size_t end = start + count * PIECE_BYTES;
        const long long until = now_ms() + SCREEN_TIMEOUT_MS;
        while (fs::file_size(raw, ec) < end) {
            if (now_ms() >= until)
                return ::testing::AssertionFailure()
                       << "the audio device wrote " << fs::file_size(raw, ec) << " of " << end
                       << " bytes to " << raw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        *pieces = measure_pieces(read_file(raw).substr(0, end), start, AUDIO_FRAMES, 0, AUDIO_RATE);
        return ::testing::AssertionSuccess();
    }

    void expect_exit_status_zero() {
        int status = -1;
        ASSERT_TRUE(program_.wait_exit(EXIT_TIMEOUT_MS, &status)) << "the program did not end";
        EXPECT_EQ(status, 0);
    }

    TempDir scratch_;
    std::string home_;
    std::string program_path_;
    XwdImage background_;
    XServer server_;
    XClient client_;
    Program program_;
    unsigned long window_ = 0;
    // The whole screen is grabbed instead of the window (a full-screen picture).
    bool grab_root_ = false;
    // The size every grab must have.
    int window_width_ = WINDOW_WIDTH;
    int window_height_ = WINDOW_HEIGHT;
};

TEST_F(Window, MenuAtStartUp) {
    ASSERT_NO_FATAL_FAILURE(launch());
    XwdImage menu;
    ASSERT_TRUE(wait_screen(
        "the main menu with Load Snapshot selected",
        [&](const XwdImage &i) { return menu_with_selected(i, ITEM_LOAD_SNAPSHOT); }, &menu));
    EXPECT_GT(item_pixels(menu, ITEM_HELP, HELP_COLOUR), GLYPH_PIXELS);
    EXPECT_EQ(item_pixels(menu, ITEM_HELP, SELECTED), 0);
    EXPECT_GT(item_pixels(menu, ITEM_EXIT, EXIT_COLOUR), GLYPH_PIXELS);
    EXPECT_EQ(item_pixels(menu, ITEM_EXIT, SELECTED), 0);
    EXPECT_GT(item_pixels(menu, ITEM_LOAD_DISK_A, UNSELECTED), GLYPH_PIXELS);
    EXPECT_EQ(item_pixels(menu, ITEM_LOAD_DISK_A, SELECTED), 0);
}

// SELECT and A each leave the menu for the machine's picture; F1 (SELECT while the PC
// keyboard types) opens the menu again.
TEST_F(Window, LeavingTheMenuShowsTheMachine) {
    ASSERT_NO_FATAL_FAILURE(launch());
    for (const char *leave : {"Escape", "Shift_L"}) {
        SCOPED_TRACE(leave);
        ASSERT_TRUE(wait_screen("the main menu", [&](const XwdImage &i) {
            return menu_with_selected(i, ITEM_LOAD_SNAPSHOT);
        }));
        keys({leave});
        ASSERT_TRUE(
            wait_screen("the BASIC screen", [&](const XwdImage &i) { return cpc_picture(i); }));
        keys({"F1"});
    }
}

// Exit asks again: any other button goes back to the menu, X ends the program with status 0.
TEST_F(Window, ExitConfirmedEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(wait_screen("the main menu", [&](const XwdImage &i) {
        return menu_with_selected(i, ITEM_LOAD_SNAPSHOT);
    }));
    // Up from item 7 goes round past the first item to the last.
    ASSERT_NO_FATAL_FAILURE(move_cursor(ITEM_LOAD_SNAPSHOT, ITEM_EXIT, "Up"));
    keys({"Control_L"});
    ASSERT_TRUE(wait_screen("press B to confirm", [&](const XwdImage &i) {
        return menu_background(i) && confirmation_shown(i);
    }));
    keys({"space"});
    ASSERT_TRUE(wait_screen("the menu without the question", [&](const XwdImage &i) {
        return menu_with_selected(i, ITEM_EXIT) && !confirmation_shown(i);
    }));
    EXPECT_TRUE(program_.running());
    keys({"Control_L"});
    ASSERT_TRUE(wait_screen("press B to confirm", [&](const XwdImage &i) {
        return menu_background(i) && confirmation_shown(i);
    }));
    keys({"Alt_L"});
    expect_exit_status_zero();
}

// The window manager's close button ends the program with status 0 wherever it waits for
// buttons: in the menu, and while the machine runs.
TEST_F(Window, CloseRequestInTheMenuEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(
        wait_screen("the main menu", [&](const XwdImage &i) { return menu_background(i); }));
    ASSERT_TRUE(client_.request_close(window_)) << "the window does not take WM_DELETE_WINDOW";
    expect_exit_status_zero();
}

TEST_F(Window, CloseRequestWhileRunningEndsWithStatusZero) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(
        wait_screen("the main menu", [&](const XwdImage &i) { return menu_background(i); }));
    keys({"Escape"});
    ASSERT_TRUE(wait_screen("the BASIC screen", [&](const XwdImage &i) { return cpc_picture(i); }));
    ASSERT_TRUE(client_.request_close(window_)) << "the window does not take WM_DELETE_WINDOW";
    expect_exit_status_zero();
}

// A tone from BASIC reaches the audio device at its pitch, and the device is silent while
// the menu is open.
TEST_F(Window, ToneReachesTheDeviceAndPausesInTheMenu) {
    // The chip counts 1 MHz / 16 per period step: 284 steps make about 220 Hz.
    const double expected = 1e6 / (16 * 284);
    const std::string wav = scratch_.file("tone.wav");
    // The typing ends near frame 550; the rest is the tone.
    const CliResult made =
        run_cli({"--home", home_, "--type", "10 SOUND 1,284,100\\n20 GOTO 10\\nRUN\\n", "--frames",
                 "800", "--save-snapshot", home_ + "/save/sav_default_0.snz", "--wav", wav});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string recorded = read_file(wav);
    ASSERT_GT(recorded.size(), 44u + 2 * AUDIO_RATE * 4);
    const auto from_runner =
        measure_pieces(recorded, recorded.size() - 2 * AUDIO_RATE * 4, AUDIO_FRAMES, 0, AUDIO_RATE);
    ASSERT_EQ(count_silent(from_runner), 0u) << "the last two seconds the runner recorded";
    ASSERT_NEAR(median_frequency(from_runner), expected, expected * 0.02)
        << "the last two seconds the runner recorded";

    const std::string raw = scratch_.file("device.raw");
    // One buffer's time between writes: the file fills at the rate a card plays.
    const std::string delay = std::to_string(AUDIO_FRAMES * 1000 / AUDIO_RATE);
    ASSERT_NO_FATAL_FAILURE(launch(
        {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw, "SDL_DISKAUDIODELAY=" + delay}));
    ASSERT_TRUE(wait_screen("the main menu", [&](const XwdImage &i) {
        return menu_with_selected(i, ITEM_LOAD_SNAPSHOT);
    }));
    ASSERT_NO_FATAL_FAILURE(move_cursor(ITEM_LOAD_SNAPSHOT, ITEM_LOAD_SLOT, "Up"));
    keys({"Control_L"});
    ASSERT_TRUE(wait_screen("the loaded program's screen",
                            [&](const XwdImage &i) { return cpc_picture(i); }));

    std::vector<TonePiece> pieces;
    ASSERT_TRUE(next_pieces(raw, 40, &pieces));
    EXPECT_LE(count_silent(pieces), 2u) << "the tone after loading";
    EXPECT_NEAR(median_frequency(pieces), expected, expected * 0.03) << "the tone after loading";

    keys({"F1"});
    ASSERT_TRUE(
        wait_screen("the main menu", [&](const XwdImage &i) { return menu_background(i); }));
    ASSERT_TRUE(next_pieces(raw, 20, &pieces));
    EXPECT_EQ(count_silent(pieces), pieces.size()) << "the device while the menu is open";

    keys({"Escape"});
    ASSERT_TRUE(
        wait_screen("the program's screen", [&](const XwdImage &i) { return cpc_picture(i); }));
    ASSERT_TRUE(next_pieces(raw, 40, &pieces));
    EXPECT_LE(count_silent(pieces), 2u) << "the tone after the menu";
    EXPECT_NEAR(median_frequency(pieces), expected, expected * 0.03) << "the tone after the menu";
}

// While the machine runs, the PC keyboard types into it: a line of BASIC typed in the window
// is on the CPC's screen, read back from a save slot the menu (F1) writes. F12 gives the
// console's buttons back, and Escape is SELECT again.
TEST_F(Window, PcKeyboardTypesAndF12GivesTheButtonsBack) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(wait_screen("the main menu", [&](const XwdImage &i) {
        return menu_with_selected(i, ITEM_LOAD_SNAPSHOT);
    }));
    // The prompt as the runner shows it after start-up: what the window shows once the CPC
    // has started after the menu and takes keys.
    const std::string ready_png = scratch_.file("ready.png");
    const CliResult ready_run =
        run_cli({"--home", home_, "--frames", "200", "--screenshot", ready_png});
    ASSERT_EQ(ready_run.status, 0) << ready_run.err;
    XwdImage ready;
    ASSERT_TRUE(png_read_rgb(ready_png, &ready));
    keys({"Escape"});
    ASSERT_TRUE(wait_screen("the Ready prompt",
                            [&](const XwdImage &i) { return share_like(i, ready) > 0.999; }));
    // The prompt as it stays: the same picture in two grabs in a row (the likeness above
    // passes a picture of the prompt still being drawn).
    XwdImage before;
    ASSERT_TRUE(wait_screen("the settled Ready prompt", [&](const XwdImage &i) {
        const bool settled = before.pixels.size() == i.pixels.size() &&
                             std::memcmp(before.pixels.data(), i.pixels.data(),
                                         i.pixels.size() * sizeof(Rgb)) == 0 &&
                             share_like(i, ready) > 0.999;
        before = i;
        return settled;
    }));
    ASSERT_EQ(
        run_tool({"xdotool", "type", "--delay", "120", "print 6*7"}, scratch_.file("xdotool.log")),
        0)
        << read_file(scratch_.file("xdotool.log"));
    keys({"Return"});
    // Escape is the CPC's ESC while the keys type: the menu stays closed.
    keys({"Escape"});
    XwdImage running;
    std::string error;
    ASSERT_TRUE(grab(&running, &error)) << error;
    EXPECT_TRUE(cpc_picture(running));

    keys({"F1"});
    ASSERT_TRUE(wait_screen("the main menu", [&](const XwdImage &i) {
        return menu_with_selected(i, ITEM_LOAD_SNAPSHOT);
    }));
    ASSERT_NO_FATAL_FAILURE(move_cursor(ITEM_LOAD_SNAPSHOT, ITEM_SAVE_SLOT, "Up"));
    keys({"Control_L"});
    const std::string slot = home_ + "/save/sav_default_0.snz";
    const long long until = now_ms() + SCREEN_TIMEOUT_MS;
    while (!fs::exists(slot) && now_ms() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(slot)) << "the menu saved no slot";
    const CliResult screen =
        run_cli({"--home", home_, "--snapshot", slot, "--frames", "2", "--screen-text"});
    ASSERT_EQ(screen.status, 0) << screen.err;
    EXPECT_NE(screen.out.find("\nprint 6*7\n 42\n"), std::string::npos) << screen.out;

    keys({"Escape"});
    ASSERT_TRUE(wait_screen("the BASIC screen", [&](const XwdImage &i) { return cpc_picture(i); }));
    keys({"F12", "Escape"});
    ASSERT_TRUE(wait_screen("the main menu through the console's SELECT",
                            [&](const XwdImage &i) { return menu_background(i); }));
}

// Pause stops the machine with "Paused" at the picture's foot, the picture standing still, until
// it is pressed again.
TEST_F(Window, PauseStandsStillUntilPressedAgain) {
    ASSERT_NO_FATAL_FAILURE(launch());
    ASSERT_TRUE(
        wait_screen("the main menu", [&](const XwdImage &i) { return menu_background(i); }));
    keys({"Escape"});
    ASSERT_TRUE(wait_screen("the BASIC screen", [&](const XwdImage &i) { return cpc_picture(i); }));
    // The word in white on black, 10 rows high, at the foot of the 320x240 picture.
    const Rgb white = {248, 252, 248};
    auto paused = [&](const XwdImage &i) {
        return text_pixels(i, 0, 60, 230, white) > GLYPH_PIXELS;
    };
    keys({"Pause"});
    XwdImage first;
    ASSERT_TRUE(wait_screen("Paused", paused, &first));
    std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // past the cursor's blink
    XwdImage later;
    std::string error;
    ASSERT_TRUE(grab(&later, &error)) << error;
    ASSERT_EQ(later.pixels.size(), first.pixels.size());
    size_t moved = 0;
    for (size_t k = 0; k < first.pixels.size(); k++)
        moved += !rgb_near(later.pixels[k], first.pixels[k], 0);
    EXPECT_EQ(moved, 0u) << "pixels changed while paused";
    keys({"Pause"});
    ASSERT_TRUE(wait_screen("the BASIC screen without the word",
                            [&](const XwdImage &i) { return cpc_picture(i) && !paused(i); }));
}

// The whole CPC screen: the window of the default view is the 384x272 picture times 2.
constexpr int WHOLE_WIDTH = 384, WHOLE_HEIGHT = 272;

// A window made larger or smaller keeps the picture's aspect with black bars, the menu's
// 320x240 and the CPC's 384x272 alike; F11 puts it across the whole screen and back.
TEST_F(Window, ResizedAndFullScreenKeepTheAspect) {
    window_width_ = WHOLE_WIDTH * SCALE;
    window_height_ = WHOLE_HEIGHT * SCALE;
    ASSERT_NO_FATAL_FAILURE(launch({}, {}));
    auto menu_placed = [&](const XwdImage &i) {
        const Placement p = placement(i, 320, 240);
        return black_bars(i, p) && share_like_placed(i, background_, p) > 0.6;
    };
    auto cpc_placed = [&](const XwdImage &i) {
        const Placement p = placement(i, WHOLE_WIDTH, WHOLE_HEIGHT);
        return black_bars(i, p) && share_of_placed(i, CPC_BLUE, p) > 0.7 &&
               share_of_placed(i, CPC_YELLOW, p) > 0.005;
    };
    ASSERT_TRUE(wait_screen("the menu in the middle of the first window", menu_placed));

    window_width_ = 780;
    window_height_ = 400;
    ASSERT_EQ(run_tool({"xdotool", "windowsize", std::to_string(window_), "780", "400"},
                       scratch_.file("xdotool.log")),
              0)
        << read_file(scratch_.file("xdotool.log"));
    ASSERT_TRUE(wait_screen("the menu between bars left and right", menu_placed));
    keys({"Escape"});
    XwdImage wide;
    ASSERT_TRUE(wait_screen("the BASIC screen between bars", cpc_placed, &wide));
    const Placement p = placement(wide, WHOLE_WIDTH, WHOLE_HEIGHT);
    EXPECT_GT(p.x, 50); // the bars are there, not a rounding's worth
    const std::string kept = (fs::path(HANDCPC_BINARY_DIR) / "window-resized.png").string();
    png_write_rgb(kept, wide);

    keys({"F11"});
    grab_root_ = true;
    window_width_ = 800; // the private X server's screen
    window_height_ = 600;
    ASSERT_TRUE(wait_screen("the BASIC screen across the whole screen", [&](const XwdImage &i) {
        return cpc_placed(i) && placement(i, WHOLE_WIDTH, WHOLE_HEIGHT).width == 800;
    }));
    keys({"F11"});
    grab_root_ = false;
    window_width_ = 780;
    window_height_ = 400;
    ASSERT_TRUE(wait_screen("the window back at its size", cpc_placed));
}

bool have_disk_tools() {
    return std::system("command -v dskform >/dev/null && command -v cpmcp >/dev/null") == 0;
}

// Started from a directory that is no home, with a disk image named relative to it: the
// assets are found beside the program, the home is made below XDG_DATA_HOME with its
// folders, the ROMs come from HANDCPC_ROMS, and the disk's BASIC program starts at once,
// without the menu. It draws a screen of 352x240 pixels (R1 44, R6 30), wider and higher
// than the handheld's 320x240: the whole view shows all of it with the border around.
TEST_F(Window, FileGivenStartsAtOnceFromAnotherDirectoryAndShowsTheWholeScreen) {
    if (!have_disk_tools())
        GTEST_SKIP() << "libdsk-utils (dskform) and cpmtools (cpmcp) are not installed";
    const std::string work = scratch_.file("work"), games = scratch_.file("games"),
                      elsewhere = scratch_.file("elsewhere"), xdg = scratch_.file("xdg");
    for (const auto &dir : {work, games, elsewhere})
        fs::create_directories(dir);
    write_file(work + "/wide.bas", "10 MODE 1:INK 0,26:BORDER 6\r\n"
                                   "20 OUT &BC00,1:OUT &BD00,44:OUT &BC00,2:OUT &BD00,48\r\n"
                                   "30 OUT &BC00,6:OUT &BD00,30:OUT &BC00,7:OUT &BD00,33\r\n"
                                   "40 GOTO 40\r\n");
    const std::string cmd = "cd '" + work + "' && HOME='" + work +
                            "' dskform -type edsk -format cpcdata '" + games +
                            "/wide.dsk' >/dev/null 2>&1 && cpmcp -f cpcdata -T edsk '" + games +
                            "/wide.dsk' wide.bas 0:";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    window_width_ = WHOLE_WIDTH * SCALE;
    window_height_ = WHOLE_HEIGHT * SCALE;
    ASSERT_NO_FATAL_FAILURE(launch({"XDG_DATA_HOME=" + xdg, "HANDCPC_ROMS=" + rom_dir()},
                                   {"../games/wide.dsk"}, elsewhere));
    const Rgb white = {248, 252, 248}, red = {248, 0, 0};
    XwdImage shown;
    ASSERT_TRUE(wait_screen(
        "the program's 352x240 screen in its border",
        [&](const XwdImage &i) {
            const Box b = box_of(i, white);
            return b.x1 - b.x0 + 1 == 352 * SCALE && b.y1 - b.y0 + 1 == 240 * SCALE &&
                   share_of(i, red) > 0.15;
        },
        &shown));
    // The border on every side: nothing of the screen is cut off.
    const Box b = box_of(shown, white);
    EXPECT_GE(b.x0, 8 * SCALE);
    EXPECT_GE(b.y0, 4 * SCALE);
    EXPECT_LE(b.x1, shown.width - 1 - 8 * SCALE);
    EXPECT_LE(b.y1, shown.height - 1 - 4 * SCALE);
    EXPECT_TRUE(rgb_near(shown.at(b.x0 - 2, (b.y0 + b.y1) / 2), red, TOLERANCE));
    EXPECT_TRUE(rgb_near(shown.at((b.x0 + b.x1) / 2, b.y1 + 2), red, TOLERANCE));
    png_write_rgb((fs::path(HANDCPC_BINARY_DIR) / "window-whole-screen.png").string(), shown);

    for (const char *folder :
         {"rom", "disk", "snap", "save", "set", "kbd", "joy", "cht", "txt", "scr"})
        EXPECT_TRUE(fs::is_directory(xdg + "/handcpc/" + folder)) << folder;
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "the program wrote into the directory it started in";
    EXPECT_NE(read_file(scratch_.file("program.log")).find("made the home directory " + xdg),
              std::string::npos)
        << read_file(scratch_.file("program.log"));
}

// The command line without a display: the help and the version, and the errors, each with
// its exit status and its words.
TEST(ProgramLine, HelpVersionAndErrors) {
    const char *program = std::getenv("HANDCPC_PROGRAM");
    const std::string path =
        program ? program : (fs::path(HANDCPC_BINARY_DIR) / "handcpc").string();
    ASSERT_TRUE(fs::exists(path)) << path;
    TempDir scratch;
    const struct {
        std::vector<std::string> args;
        int status;
        std::string text;
    } cases[] = {
        {{"--help"}, 0, "--fullscreen"},
        {{"--help"}, 0, "--scale N"},
        {{"--help"}, 0, "--model 464|664|6128"},
        {{"--version"}, 0, "handcpc " HANDCPC_VERSION},
        {{"--frobnicate"}, 2, "unknown option --frobnicate"},
        {{"--scale", "0"}, 2, "--scale takes a whole number from 1 to 8"},
        {{"--scale"}, 2, "--scale takes a whole number from 1 to 8"},
        {{"--model=5128"}, 2, "--model takes 464, 664 or 6128, not 5128"},
        {{"a.dsk", "b.dsk"}, 2, "only one file can be opened: b.dsk"},
        {{"--fullscreen=yes"}, 2, "--fullscreen takes no value"},
        {{scratch.file("missing.dsk")}, 2, "cannot read " + scratch.file("missing.dsk")},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args{path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        const std::string log = scratch.file("out.log");
        EXPECT_EQ(run_tool(args, log), c.status);
        EXPECT_NE(read_file(log).find(c.text), std::string::npos) << read_file(log);
    }
}

} // namespace
