// SPDX-License-Identifier: GPL-2.0-or-later
// The game controllers' map: its file read within its bounds and written back whole, and the
// Gamepad page, which gives a row's role to the pad button pressed next and keeps the map.
#include <gtest/gtest.h>

#include <string>

#include "frontend/input/pad_map.h"
#include "frontend/pages/pad_menu.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "support.h"

namespace {

std::string formatted(const PadMap &map) {
    char text[1024];
    const size_t length = pad_map_format(map, text, sizeof text);
    return std::string(text, length);
}

std::string line_of(const std::string &text, const std::string &key) {
    const size_t at = text.find(key + "=");
    if (at == std::string::npos) return "";
    return text.substr(at, text.find('\n', at) - at);
}

// Each case starts from the defaults; the lines that do not name a pad, a role and a button
// are passed over. Each is a seed of the map's fuzz target too.
TEST(PadMap, TheFileIsReadOverTheDefaults) {
    const struct {
        std::string text, key, line;
    } cases[] = {
        {"", "pad1_fire1", "pad1_fire1=a"},
        {"pad1_fire1=y\n", "pad1_fire1", "pad1_fire1=y"},
        // Y gave fire 2: it lets go of it.
        {"pad1_fire1=y\n", "pad1_fire2", "pad1_fire2=none"},
        {"pad2_menu=none\r\n", "pad2_menu", "pad2_menu=none"},
        {"pad2_menu=none\r\n", "pad1_menu", "pad1_menu=back"},
        {"pad3_fire1=y\npad1_fire1=wheel\npad1_jump=b\nfire1=b\n", "pad1_fire1", "pad1_fire1=a"},
        {"pad1_fire1=" + std::string(100, 'b') + "\n", "pad1_fire1", "pad1_fire1=a"},
        {std::string("pad1_del=x\0pad1_return=leftstick", 33), "pad1_return",
         "pad1_return=leftstick"},
    };
    const std::string seeds = fuzz_corpus_dir("pad_map");
    int n = 0;
    for (const auto &c : cases) {
        PadMap map;
        pad_map_parse(c.text.data(), c.text.size(), &map);
        EXPECT_EQ(line_of(formatted(map), c.key), c.line) << c.text.substr(0, 40);
        write_file(seeds + "/case" + std::to_string(n++), c.text);
    }
    // What is written reads back as the same map.
    PadMap map = pad_map_defaults(), again;
    pad_map_set(&map, 1, BUTTON_START, 8);
    const std::string text = formatted(map);
    pad_map_parse(text.data(), text.size(), &again);
    EXPECT_EQ(formatted(again), text);
}

void press_second_pads_y() {
    EXPECT_TRUE(headless_press_pad_button(1, 3));
}

// On Fire 1, B waits for a button: the second pad's Y, pressed then, is its fire 1 at once;
// Save gamepad writes set/gamepad.txt, and a new start reads it.
TEST(PadMap, ThePagePicksTheButtonPressedAndKeepsIt) {
    CpcHome home;
    const ChildRun run = run_in_program_child(home.path, [&](FILE *out) {
        static const TimedButtonEvent script[] = {
            {20000, BUTTON_B, true},  {20100, BUTTON_B, false},
            {24000, BUTTON_UP, true}, {24100, BUTTON_UP, false}, // Back to Menu
            {24400, BUTTON_UP, true}, {24500, BUTTON_UP, false}, // Save gamepad
            {25000, BUTTON_B, true},  {25100, BUTTON_B, false},
            {28000, BUTTON_A, true},  {28100, BUTTON_A, false}};
        headless_set_button_script(script, 10);
        headless_set_deadline(21000, press_second_pads_y);
        pad_menu();
        std::fprintf(out, "second pad's Y gives %u\n", headless_pad_map(1, 3));
        pad_map = pad_map_defaults();
        pad_map_load();
        std::fprintf(out, "read again %u\n", headless_pad_map(1, 3));
    });
    ASSERT_TRUE(run.ok()) << run.found_or_status();
    const std::string b = std::to_string(BUTTON_B);
    EXPECT_NE(run.found.find("second pad's Y gives " + b), std::string::npos) << run.found;
    EXPECT_NE(run.found.find("read again " + b), std::string::npos) << run.found;
    const std::string file = read_file(home.file("set/gamepad.txt"));
    EXPECT_EQ(line_of(file, "pad2_fire1"), "pad2_fire1=y") << file;
    EXPECT_EQ(line_of(file, "pad1_fire1"), "pad1_fire1=a") << file;
}

} // namespace
