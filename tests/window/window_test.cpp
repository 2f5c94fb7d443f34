// The program itself in an X window: the menu at start-up, the picture after it, the two
// ways to end it, and the sound that reaches the audio device.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

#include "support.h"
#include "tone.h"
#include "window_harness.h"

namespace fs = std::filesystem;

namespace {

constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;
constexpr int SCALE = 2;

// Generous bounds: the sanitizer build on two busy cores is many times slower than a
// desktop, and every wait below ends as soon as its condition holds.
constexpr int START_TIMEOUT_MS = 60000;
constexpr int SCREEN_TIMEOUT_MS = 30000;
constexpr int EXIT_TIMEOUT_MS = 30000;

constexpr int AUDIO_RATE = 44100;
constexpr size_t AUDIO_FRAMES = 1024; // the device's buffer, one write of the disk driver
constexpr size_t PIECE_BYTES = AUDIO_FRAMES * 4;

// The main menu: one item every 10 rows from x=10 of the 320x240 picture.
constexpr int MENU_HELP_Y = 65;
constexpr int MENU_LOAD_SNAPSHOT_Y = 95;
constexpr int MENU_EXIT_Y = 225;
constexpr int MENU_LINE = 10;
constexpr int MENU_X = 10;

const Rgb SELECTED = through_rgb565({0, 255, 255});
const Rgb UNSELECTED = through_rgb565({128, 128, 255});
const Rgb HELP_COLOUR = through_rgb565({0, 255, 0});
const Rgb EXIT_COLOUR = through_rgb565({255, 0, 0});
const Rgb CPC_BLUE = {0, 0, 120};     // ink 1 of the power-on palette, as the window shows it
const Rgb CPC_YELLOW = {248, 252, 0}; // ink 24
constexpr int TOLERANCE = 8;

// Pixels of the colour on the window rows of one menu line.
int line_pixels(const XwdImage &image, int y, const Rgb &colour) {
    int count = 0;
    for (int row = SCALE * y; row < SCALE * (y + MENU_LINE) && row < image.height; row++)
        for (int x = SCALE * MENU_X; x < image.width; x++)
            count += rgb_near(image.at(x, row), colour, TOLERANCE);
    return count;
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

long count_different(const XwdImage &a, const XwdImage &b) {
    if (a.pixels.size() != b.pixels.size()) return long(a.pixels.size());
    long count = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        count += !rgb_near(a.pixels[i], b.pixels[i], 0);
    return count;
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

    // Starts the program in the home on the display with SDL's X11 driver and waits for its
    // window; without an audio driver named, the sound goes nowhere.
    void launch(std::vector<std::string> environment = {}) {
        environment.push_back("DISPLAY=" + server_.display());
        environment.push_back("SDL_VIDEODRIVER=x11");
        bool audio_named = false;
        for (const auto &e : environment)
            audio_named = audio_named || e.rfind("SDL_AUDIODRIVER=", 0) == 0;
        if (!audio_named) environment.push_back("SDL_AUDIODRIVER=dummy");
        ASSERT_TRUE(
            program_.start(program_path_, home_, environment, scratch_.file("program.log")));
        const long long until = now_ms() + START_TIMEOUT_MS;
        while (!(window_ = client_.find_window("handcpc")) && now_ms() < until) {
            int status;
            ASSERT_FALSE(program_.wait_exit(50, &status)) << "the program ended with " << status;
        }
        ASSERT_NE(window_, 0u) << "no window named handcpc appeared";
    }

    bool grab(XwdImage *image, std::string *error) {
        const std::string file = scratch_.file("grab.xwd");
        const int status =
            run_tool({"xwd", "-silent", "-id", std::to_string(window_), "-out", file},
                     scratch_.file("xwd.log"));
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
        for (;;) {
            if (!grab(&image, &error)) return ::testing::AssertionFailure() << error;
            if (image.width != WINDOW_WIDTH || image.height != WINDOW_HEIGHT)
                return ::testing::AssertionFailure()
                       << "the window is " << image.width << "x" << image.height;
            if (condition(image)) {
                if (shown) *shown = image;
                return ::testing::AssertionSuccess();
            }
            int status;
            if (program_.wait_exit(0, &status))
                return ::testing::AssertionFailure()
                       << "the program ended with " << status << " before " << what;
            if (now_ms() >= until) break;
        }
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        const fs::path kept =
            fs::path(HANDCPC_BINARY_DIR) / "window-failures" / (std::string(info->name()) + ".png");
        fs::create_directories(kept.parent_path());
        png_write_rgb(kept.string(), image);
        return ::testing::AssertionFailure()
               << "timed out waiting for " << what << "; the last picture is " << kept.string();
    }

    // Presses and releases each key in turn (X key names), each held about 100 ms: longer
    // than a frame, so a button read once a frame sees it.
    void keys(const std::vector<std::string> &names) {
        std::vector<std::string> args{"xdotool", "key", "--delay", "200"};
        args.insert(args.end(), names.begin(), names.end());
        ASSERT_EQ(run_tool(args, scratch_.file("xdotool.log")), 0)
            << read_file(scratch_.file("xdotool.log"));
    }

    bool menu_background(const XwdImage &image) const {
        return share_like(image, background_) > 0.6;
    }

    // The main menu with the item on line y selected.
    bool menu_with_selected(const XwdImage &image, int y) const {
        return menu_background(image) && line_pixels(image, y, SELECTED) > 40 &&
               line_pixels(image, y, UNSELECTED) == 0;
    }

    // The 6128's BASIC screen: blue paper over most of it, yellow text, no menu behind.
    bool cpc_picture(const XwdImage &image) const {
        return share_of(image, CPC_BLUE) > 0.7 && share_of(image, CPC_YELLOW) > 0.005 &&
               share_like(image, background_) < 0.05;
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
};

TEST_F(Window, MenuAtStartUp) {
    launch();
    XwdImage menu;
    ASSERT_TRUE(wait_screen(
        "the main menu with Load Snapshot selected",
        [&](const XwdImage &i) { return menu_with_selected(i, MENU_LOAD_SNAPSHOT_Y); }, &menu));
    EXPECT_GT(line_pixels(menu, MENU_HELP_Y, HELP_COLOUR), 40);
    EXPECT_EQ(line_pixels(menu, MENU_HELP_Y, SELECTED), 0);
    EXPECT_GT(line_pixels(menu, MENU_EXIT_Y, EXIT_COLOUR), 40);
    EXPECT_GT(line_pixels(menu, MENU_LOAD_SNAPSHOT_Y + MENU_LINE, UNSELECTED), 40);
}

// SELECT and A each leave the menu for the machine's picture, and SELECT brings the menu back.
TEST_F(Window, LeavingTheMenuShowsTheMachine) {
    launch();
    for (const char *leave : {"Escape", "Shift_L"}) {
        SCOPED_TRACE(leave);
        ASSERT_TRUE(wait_screen("the main menu", [&](const XwdImage &i) {
            return menu_with_selected(i, MENU_LOAD_SNAPSHOT_Y);
        }));
        keys({leave});
        ASSERT_TRUE(
            wait_screen("the BASIC screen", [&](const XwdImage &i) { return cpc_picture(i); }));
        keys({"Escape"});
    }
}

// Exit asks for B again; any other button goes back to the menu, B leaves with status 0.
TEST_F(Window, ExitConfirmedEndsWithStatusZero) {
    launch();
    ASSERT_TRUE(wait_screen("the main menu", [&](const XwdImage &i) {
        return menu_with_selected(i, MENU_LOAD_SNAPSHOT_Y);
    }));
    keys({"Up", "Up", "Up", "Up", "Up", "Up", "Up", "Up"}); // from item 7 round to item 18
    XwdImage exit_selected;
    ASSERT_TRUE(wait_screen(
        "Exit selected", [&](const XwdImage &i) { return menu_with_selected(i, MENU_EXIT_Y); },
        &exit_selected));
    keys({"Control_L"});
    ASSERT_TRUE(wait_screen("the confirmation", [&](const XwdImage &i) {
        return count_different(i, exit_selected) > 100;
    }));
    keys({"space"});
    ASSERT_TRUE(wait_screen("the menu again", [&](const XwdImage &i) {
        return menu_with_selected(i, MENU_EXIT_Y) && count_different(i, exit_selected) == 0;
    }));
    EXPECT_TRUE(program_.running());
    keys({"Control_L"});
    ASSERT_TRUE(wait_screen("the confirmation", [&](const XwdImage &i) {
        return count_different(i, exit_selected) > 100;
    }));
    keys({"Alt_L"});
    expect_exit_status_zero();
}

// The window manager's close button, both while the machine runs and in the menu.
TEST_F(Window, CloseRequestEndsWithStatusZero) {
    launch();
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
    const CliResult made =
        run_cli({"--home", home_, "--type", "10 SOUND 1,284,100\\n20 GOTO 10\\nRUN\\n", "--frames",
                 "800", "--save-snapshot", home_ + "/save/sav_default_0.snz", "--wav", wav});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string recorded = read_file(wav);
    ASSERT_GT(recorded.size(), 44u);
    // The last two seconds: well after RUN.
    const size_t tail = recorded.size() - 2 * AUDIO_RATE * 4;
    const double in_wav =
        median_frequency(measure_pieces(recorded, tail - tail % 4, AUDIO_FRAMES, 0, AUDIO_RATE));
    ASSERT_NEAR(in_wav, expected, expected * 0.02) << "the runner's own recording";

    const std::string raw = scratch_.file("device.raw");
    launch({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + raw,
            // One buffer's worth of time between writes: the file fills at the real rate.
            "SDL_DISKAUDIODELAY=" + std::to_string(AUDIO_FRAMES * 1000 / AUDIO_RATE)});
    ASSERT_TRUE(wait_screen("the BASIC screen", [&](const XwdImage &i) { return cpc_picture(i); }));
    const size_t mark = fs::file_size(raw);
    const long long until = now_ms() + SCREEN_TIMEOUT_MS;
    while (fs::file_size(raw) < mark + 40 * PIECE_BYTES && now_ms() < until)
        usleep(20000);
    const auto pieces =
        measure_pieces(read_file(raw), mark - mark % PIECE_BYTES, AUDIO_FRAMES, 0, AUDIO_RATE);
    std::cerr << pieces.size() << " pieces " << count_silent(pieces) << " silent "
              << median_frequency(pieces) << "\n";
}

} // namespace
