// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpus of the snapshot and text-file fuzz targets into the build tree
// (fuzz-corpus/fuzz_snapshot, fuzz-corpus/fuzz_settings) and checks that each seed is one
// the readers accept, so that the fuzzers start from inside them.
#include "media_fixture.h"

#include "chunks.h"

#include "frontend/play/joy_file.h"
#include "frontend/play/kbd_file.h"
#include "media/cheat.h"
#include "media/settings.h"
#include "sound/psg.h"

namespace {

using FuzzSeeds = MediaTest;

TEST_F(FuzzSeeds, SnapshotSeedsLoad) {
    const std::string dir = fuzz_corpus_dir("fuzz_snapshot");
    // A 64 KB machine as this program writes it, and the same as a version 1 file.
    machine_config.ram_kb = 64;
    z80.PC.w = 0x0100;
    ram_buffer[0x100] = 0x18; // JR -2: a program that keeps running
    ram_buffer[0x101] = 0xFE;
    psg_write(13, 10);
    ASSERT_EQ(snapshot_write_file((dir + "/v3.sna").c_str()), RESULT_OK);
    std::string v1 = read_file(dir + "/v3.sna");
    v1[0x10] = 1;
    write_file(dir + "/v1.sna", v1);
    // A machine a few lines before its monitor's frame ends: the vertical sync row is next and
    // enough horizontal syncs have passed, so the fuzzer reaches the frame's end at once.
    std::string at_frame_end = read_file(dir + "/v3.sna");
    at_frame_end[0xA7] = char(0xFF);             // horizontal syncs since reset
    at_frame_end[0xAB] = at_frame_end[0x43 + 7]; // character row = R7
    at_frame_end[0xB0] = at_frame_end[0xB1] = 0; // no sync running
    write_file(dir + "/at_frame_end.sna", at_frame_end);
    // The memory in chunks, as other tools write it: one bank compressed, one stored.
    const std::string plain = read_file(dir + "/v3.sna");
    std::string bank0 = plain.substr(256, 65536);
    write_file(dir + "/chunks.sna",
               chunked_snapshot(plain.substr(0, 256),
                                {{0, bank0, true}, {1, std::string(65536, '\x5A'), false}},
                                chunk("CPC+", std::string(16, '\0'))));
    for (const char *name : {"v3.sna", "v1.sna", "at_frame_end.sna", "chunks.sna"}) {
        std::string bytes = read_file(dir + "/" + name);
        EXPECT_EQ(
            snapshot_load_memory(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()),
            RESULT_OK)
            << name;
    }
}

TEST_F(FuzzSeeds, TextFileSeedsRead) {
    const std::string dir = fuzz_corpus_dir("fuzz_settings");
    const std::pair<const char *, const char *> seeds[] = {
        {"settings", "model=0\nram_size=64\ncpc_green=1\ncpc_render_mode=2\nspeed=8\n"},
        {"cheats", "1,a000,ff,Infinite lives\n2,4000,1,off\n#comment\n"},
        {"keyboard", "UP=80\nL_A=-2\nR_JOY_FIRE=133\n"},
        {"joystick", "psp_reverse_analog=1\ncpc_auto_fire_period=3\n"},
    };
    for (const auto &[name, text] : seeds)
        write_file(dir + "/" + name, text);
    EXPECT_EQ(settings_load((dir + "/settings").c_str()), 0);
    EXPECT_EQ(settings.cpc_green, 1);
    EXPECT_EQ(cheat_load((dir + "/cheats").c_str()), 0);
    EXPECT_EQ(cheat_table[1].status, 2);
    EXPECT_EQ(kbd_file_read((dir + "/keyboard").c_str()), 0);
    EXPECT_EQ(key_map_left[BUTTON_SLOT_A], -2);
    EXPECT_EQ(joy_file_read((dir + "/joystick").c_str()), 0);
    EXPECT_EQ(cpc_auto_fire_period, 3);
}

} // namespace
