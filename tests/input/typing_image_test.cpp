// SPDX-License-Identifier: GPL-2.0-or-later
// The program's typing is the machine's: an image taken mid-word and loaded back types the
// rest of the text exactly as the first time, on the whole machine with the CPC's ROMs; an
// image whose typing or key queue counts run past their tables is refused.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/machine_record.h"
#include "frontend/input/input.h"
#include "frontend/play/pacing.h"
#include "media/settings.h"
#include "support.h"

namespace {

std::vector<uint8_t> image() {
    std::vector<uint8_t> bytes(machine_image_size());
    machine_image_save(bytes.data(), bytes.size());
    return bytes;
}

// Start-up changes the whole program's state: the run is a child of its own, which writes
// what it found into found.txt.
TEST(TypingImage, AnImageLoadedMidWordTypesTheRestExactly) {
    REQUIRE_ROMS();
    CpcHome home;
    const ChildRun run = run_in_program_child(home.path, [&](FILE *out) {
        for (int frame = 1; frame <= 120; ++frame)
            frame_step();
        start_typing("PRINT 6*7\n", 1);
        // "PRI" taken, the I held.
        for (int frame = 0; frame < 200 && key_input.position < 3; ++frame)
            frame_step();
        const std::vector<uint8_t> mid_word = image();
        std::fprintf(out, "at %d of %d, holding %d\n", key_input.position, key_input.length,
                     key_input.holding);
        constexpr int FRAMES = 200;
        for (int frame = 1; frame <= FRAMES; ++frame)
            frame_step();
        const std::vector<uint8_t> typed = image();
        std::fprintf(out, "typing %s\n", typing_active() ? "on" : "done");
        if (machine_image_load(mid_word.data(), mid_word.size()) != IMAGE_OK) _exit(13);
        for (int frame = 1; frame <= FRAMES; ++frame)
            frame_step();
        const std::vector<uint8_t> again = image();
        const char *differs =
            machine_image_difference(typed.data(), typed.size(), again.data(), again.size());
        std::fprintf(out, "again: %s\n", differs ? differs : "same");
        // Counts past the record's tables are refused.
        const struct {
            const char *what;
            void (*spoil)(KeyInputState &);
        } spoiled[] = {
            {"text", [](KeyInputState &s) { s.length = TYPING_MAX_KEYS + 1; }},
            {"position", [](KeyInputState &s) { s.position = uint8_t(s.length + 1); }},
            {"queue", [](KeyInputState &s) { s.count = KEY_QUEUE_SIZE + 1; }},
            {"head", [](KeyInputState &s) { s.head = KEY_QUEUE_SIZE; }},
            {"held", [](KeyInputState &s) { s.held_count = KEY_QUEUE_HELD + 1; }},
        };
        for (const auto &k : spoiled) {
            const KeyInputState kept = key_input;
            k.spoil(key_input);
            const std::vector<uint8_t> bad = image();
            key_input = kept;
            const bool refused = machine_image_load(bad.data(), bad.size()) == IMAGE_BAD_RECORD;
            std::fprintf(out, "%s %s;", k.what, refused ? "refused" : "loaded");
        }
    });
    ASSERT_TRUE(run.ok()) << run.status;
    EXPECT_EQ(run.found, "at 3 of 10, holding 1\ntyping done\nagain: same\n"
                         "text refused;position refused;queue refused;head refused;held refused;");
}

} // namespace
