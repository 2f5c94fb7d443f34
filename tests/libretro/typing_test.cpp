// SPDX-License-Identifier: GPL-2.0-or-later
// The core's typing and host keys under what front ends do with saved states: run-ahead
// loads the state back after every frame, a burst of keys fills the queue, and a state of the
// earlier kind (the image with the typing in a trailer) still loads and types on.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core_fixture.h"

namespace {

// The BASIC prompt ready, the automatic start left out.
#define START_AT_READY(c)                                                                          \
    do {                                                                                           \
        REQUIRE_DISK_TOOLS();                                                                      \
        ASSERT_TRUE((c).f.ok()) << (c).f.error();                                                  \
        (c).f.options["handcpc_autorun"] = "disabled";                                             \
        ASSERT_TRUE((c).f.load(make_hello_disk((c).save)));                                        \
        ASSERT_TRUE(run_until((c).f, "Ready", 200)) << (c).f.screen_text();                        \
    } while (0)

// The screen's rows after the last "Ready", joined: the input line as typed, wrapped at 40
// columns (the screen's text ends a row at its last character: the rows but the last are
// filled up again).
std::string after_last_ready(const std::string &screen) {
    std::istringstream lines(screen);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) {
        if (line == "Ready")
            rows.clear();
        else
            rows.push_back(line);
    }
    while (!rows.empty() && rows.back().empty())
        rows.pop_back();
    std::string joined;
    for (size_t i = 0; i < rows.size(); ++i) {
        joined += rows[i];
        if (i + 1 < rows.size() && rows[i].size() < 40) joined.append(40 - rows[i].size(), ' ');
    }
    return joined;
}

TEST(LibretroTyping, RunAheadTypesALineExactly) {
    Core c;
    START_AT_READY(c);
    // The keys between the frames, or (as RetroArch's keyboard hands them over) at the input
    // poll of a frame run ahead, whose state is thrown away: they come again in the frames
    // run after it.
    const struct {
        int ahead;
        bool at_poll;
        const char *line, *prints;
    } cases[] = {{1, false, "print \"Hello, World!\"\n", "\nHello, World!\n"},
                 {2, false, "print \"Brave\";7*6\n", "\nBrave 42\n"},
                 {2, true, "print \"Hello, World!\"\n", "\nHello, World!\n"},
                 {1, true, "print \"Quick\";6*7\n", "\nQuick 42\n"}};
    for (const auto &k : cases) {
        c.f.run_ahead = k.ahead;
        c.f.keys_at_poll = k.at_poll;
        c.f.type(k.line, 2);
        EXPECT_TRUE(run_until(c.f, k.prints, 100)) << k.ahead << "\n" << c.f.screen_text();
        EXPECT_NE(c.f.screen_text().find(k.line), std::string::npos) << k.ahead << "\n"
                                                                     << c.f.screen_text();
    }
    c.f.keys_at_poll = false;
    // The automatic start's typing too, two frames ahead.
    c.f.run_ahead = 2;
    c.f.options["handcpc_autorun"] = "enabled";
    c.f.reset();
    EXPECT_TRUE(run_until(c.f, "HELLO FROM DISK", 900)) << c.f.screen_text();
}

// Keys typed at the first frame whose screen shows the Ready prompt are all typed: the firmware
// prints it some frames before it first scans the keyboard, and the queue holds each change
// until a frame has read it.
TEST(LibretroTyping, KeysTypedOnceReadyShowsAreAllTyped) {
    Core c;
    REQUIRE_DISK_TOOLS();
    ASSERT_TRUE(c.f.ok()) << c.f.error();
    c.f.options["handcpc_autorun"] = "disabled";
    ASSERT_TRUE(c.f.load(make_hello_disk(c.save)));
    for (int i = 0; i < 300 && c.f.screen_text().find("Ready") == std::string::npos; ++i)
        c.f.run(1);
    c.f.type("print 6*7\n", 0);
    EXPECT_TRUE(run_until(c.f, "\n 42\n", 200)) << c.f.screen_text();
    EXPECT_NE(c.f.screen_text().find("Ready\nprint 6*7\n 42\n"), std::string::npos)
        << c.f.screen_text();
}

// Far more key events than the queue holds, all before a frame runs: the ones that find it
// full wait their turn, and every key comes out in order.
TEST(LibretroTyping, AFullKeyQueueLosesNothing) {
    Core c;
    START_AT_READY(c);
    std::string text;
    for (int i = 0; i < 3; ++i)
        text += "The quick brown fox jumps over the lazy dog 0123456789 ";
    c.f.type(text, 0);
    c.f.run(1500);
    EXPECT_EQ(after_last_ready(c.f.screen_text()), text.substr(0, text.size() - 1));
}

// The state the core saved before the typing went into the image: the image, then the
// trailer "hcpctyp1" with the typing's progress.
struct OldTyping {
    char text[128];
    uint32_t length, position, delay, countdown;
    uint8_t holding, place, mods;
};
struct OldTrailer {
    char magic[8];
    OldTyping typing;
};

TEST(LibretroTyping, AStateOfTheEarlierKindLoadsAndTypesOn) {
    Core c;
    START_AT_READY(c);
    const std::vector<uint8_t> state = c.f.serialize();
    const std::vector<uint8_t> image = image_in_state(state);
    ASSERT_FALSE(image.empty());
    const struct {
        const char *what;
        uint32_t length, position;
        bool loads;
    } cases[] = {
        {"past its end", 10, 11, false},
        {"longer than the text", 128, 0, false},
        {"from the start", 10, 0, true},
    };
    for (const auto &k : cases) {
        OldTrailer t{};
        std::memcpy(t.magic, "hcpctyp1", 8);
        std::memcpy(t.typing.text, "print 7*6\n", 10);
        t.typing.length = k.length;
        t.typing.position = k.position;
        t.typing.delay = 1;
        t.typing.countdown = 5;
        t.typing.place = 0xFF;
        std::vector<uint8_t> earlier = image;
        earlier.resize(image.size() + sizeof t);
        std::memcpy(earlier.data() + image.size(), &t, sizeof t);
        EXPECT_EQ(c.f.unserialize(earlier), k.loads) << k.what;
        if (!k.loads) {
            EXPECT_EQ(c.f.serialize(), state) << k.what << ": the machine changed";
        }
    }
    EXPECT_TRUE(run_until(c.f, " 42", 300)) << c.f.screen_text();
}

} // namespace
