// SPDX-License-Identifier: GPL-2.0-or-later
// Machine images of version 2, saved by the build of that version (tests/fixtures/): a 6128
// and a 464 just after a line was typed at the BASIC prompt. Each loads through the reader of
// that layout, says it is of version 2, and runs on exactly as it ran then: 100 frames later
// the machine is the one that build saved 100 frames later, and the screen shows the line's
// result.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/screen_text.h"
#include "core/machine_record.h"
#include "frontend/input/input.h"
#include "frontend/play/pacing.h"
#include "media/settings.h"
#include "sound/psg.h"
#include "sound/sound.h"
#include "video/crtc.h"
#include "video/renderer.h"
#include "support.h"

namespace {

std::vector<uint8_t> fixture(const std::string &name) {
    const std::string bytes =
        read_file(std::string(HANDCPC_SOURCE_DIR) + "/tests/fixtures/" + name);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The machine now against an image of version 2 read at the places of that layout, apart from
// the reader: the records kept as they were (the processor's, the CRTC's, the sound chip's,
// the disk controller's), the monitor's but for the run's target, the render position, the
// synthesis' tick budget and the RAM. "same", or the first that differs.
const char *against_v2(const std::vector<uint8_t> &v2) {
    constexpr size_t HEADER = 68;
    constexpr size_t Z80 = HEADER, CRTC = Z80 + 36 + 4 + 40 + 18 + 5 + 16, MONITOR = CRTC + 44,
                     RENDER = MONITOR + 80, PSG = RENDER + 32, SOUND = PSG + 112, FDC = SOUND + 304,
                     RAM = FDC + 1108 + 4 + 24;
    const uint8_t *at = v2.data();
    if (v2.size() != RAM + ram_buffer_size) return "size";
    if (std::memcmp(at + Z80, &z80, sizeof z80) != 0) return "processor";
    if (std::memcmp(at + CRTC, &crtc, sizeof crtc) != 0) return "CRTC";
    if (std::memcmp(at + MONITOR, &monitor, sizeof monitor) != 0) return "monitor";
    uint32_t position[8];
    std::memcpy(position, at + RENDER, sizeof position);
    render_position_store();
    if (position[3] != position[5] / 4 + render_position.row * position[1] ||
        position[6] != render_position.column || position[7] != render_position.monitor_line)
        return "render position";
    if (std::memcmp(at + PSG, &psg, sizeof psg) != 0) return "sound chip";
    if (std::memcmp(at + SOUND + 16, &sound.tick_budget, 8) != 0) return "synthesis";
    if (std::memcmp(at + FDC, &fdc, sizeof fdc) != 0) return "disk controller";
    if (std::memcmp(at + RAM, ram_buffer, ram_buffer_size) != 0) return "RAM";
    return "same";
}

std::vector<uint8_t> image_now() {
    std::vector<uint8_t> bytes(machine_image_size());
    machine_image_save(bytes.data(), bytes.size());
    return bytes;
}

// In a child started as the program starts with the model and RAM the images were saved
// with: what loading `name`-v2.image and running 100 frames found, as lines of text.
std::string run_on(int model, int ram_kb, const std::string &name) {
    CpcHome home;
    const auto found = [&](FILE *out) {
        const std::vector<uint8_t> start = fixture(name + "-v2.image");
        const std::vector<uint8_t> later = fixture(name + "-v2-after100.image");
        std::fprintf(out, "version %u load %d\n", machine_image_version(start.data(), start.size()),
                     int(machine_image_load(start.data(), start.size())));
        const bool typed = screen_text().find("PRINT 6*7") != std::string::npos;
        const bool answered_early = screen_text().find(" 42") != std::string::npos;
        for (int frame = 1; frame <= 100; ++frame)
            frame_step();
        const std::string text = screen_text();
        std::fprintf(out, "typed %d early %d answered %d\n", int(typed), int(answered_early),
                     int(text.find(" 42\nReady") != std::string::npos));
        std::fprintf(out, "then %s\n", against_v2(later));
        const std::vector<uint8_t> ran = image_now();
        const int later_loaded = int(machine_image_load(later.data(), later.size()));
        const std::vector<uint8_t> saved_then = image_now();
        const char *differs =
            machine_image_difference(ran.data(), ran.size(), saved_then.data(), saved_then.size());
        std::fprintf(out, "later load %d differs %s model %d ram %u\n", later_loaded,
                     differs ? differs : "none", machine_model, ram_buffer_size / 1024);
    };
    return run_in_program_child(home.path, found,
                                [&] {
                                    settings.model = model;
                                    settings.ram_size = ram_kb;
                                })
        .found_or_status();
}

TEST(ImageVersion2, LoadsAndRunsOnAsItRanThen) {
    REQUIRE_ROMS();
    const struct {
        int model, ram_kb;
        const char *name, *found;
    } cases[] = {
        {MODEL_6128, 128, "cpc6128",
         "version 2 load 0\ntyped 1 early 0 answered 1\nthen same\nlater load 0 differs none model "
         "2 ram "
         "128\n"},
        {MODEL_464, 64, "cpc464",
         "version 2 load 0\ntyped 1 early 0 answered 1\nthen same\nlater load 0 differs none model "
         "0 ram "
         "64\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run_on(c.model, c.ram_kb, c.name), c.found) << c.name;
}

} // namespace
