// SPDX-License-Identifier: GPL-2.0-or-later
// What a player's front end does with the core over a session: starting without content,
// the memory map its cheats and achievements read, states of one size that another model's
// session refuses, the border and the whole screen, the sound around zero, keys typed while
// frames run ahead, and the disk control's images and drive B.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core_fixture.h"

namespace {

#define REQUIRE_CORE(front_end) ASSERT_TRUE((front_end).ok()) << (front_end).error()

// Rows of the picture in which every pixel is black.
int black_rows(const RetroFrontend &f, unsigned from, unsigned to) {
    int rows = 0;
    for (unsigned y = from; y < to; ++y) {
        bool black = true;
        for (unsigned x = 0; x < f.width && black; ++x)
            black = f.picture[size_t(y) * f.width + x] == 0;
        rows += black;
    }
    return rows;
}

TEST(LibretroSession, WithoutContentTheCpcStartsAtBasic) {
    REQUIRE_ROMS();
    Core c;
    REQUIRE_CORE(c.f);
    ASSERT_TRUE(c.f.load_no_content());
    EXPECT_TRUE(run_until(c.f, "Ready", 200)) << c.f.screen_text();
    c.f.type("print 6*7\n");
    EXPECT_TRUE(run_until(c.f, " 42", 200)) << c.f.screen_text();
    // A restart is BASIC again.
    c.f.reset();
    c.f.run(5);
    EXPECT_EQ(c.f.screen_text().find(" 42"), std::string::npos);
    EXPECT_TRUE(run_until(c.f, "Ready", 200)) << c.f.screen_text();
}

// The 64 KB the processor sees at power-on at 0, the banks beyond from 0x10000; the system
// RAM is the whole of it, and the map follows a RAM size changed at a restart.
TEST(LibretroSession, TheMemoryMapDescribesTheRam) {
    REQUIRE_ROMS();
    const struct {
        const char *model, *ram;
        size_t total;
    } cases[] = {{"464", "auto", 0x10000}, {"6128", "auto", 0x20000}, {"6128", "576", 0x90000}};
    for (const auto &k : cases) {
        SCOPED_TRACE(std::string(k.model) + " " + k.ram);
        Core c;
        REQUIRE_CORE(c.f);
        c.f.options = {{"handcpc_model", k.model}, {"handcpc_ram", k.ram}};
        ASSERT_TRUE(c.f.load_no_content());
        EXPECT_TRUE(c.f.achievements);
        const size_t size = c.f.get_memory_size_(RETRO_MEMORY_SYSTEM_RAM);
        auto *ram = static_cast<uint8_t *>(c.f.get_memory_data_(RETRO_MEMORY_SYSTEM_RAM));
        EXPECT_EQ(size, k.total);
        ASSERT_NE(ram, nullptr);
        ASSERT_EQ(c.f.memory_map.size(), k.total > 0x10000 ? 2u : 1u);
        const retro_memory_descriptor &base = c.f.memory_map[0];
        EXPECT_EQ(base.start, 0u);
        EXPECT_EQ(base.len, 0x10000u);
        EXPECT_EQ(static_cast<uint8_t *>(base.ptr) + base.offset, ram);
        EXPECT_TRUE(base.flags & RETRO_MEMDESC_SYSTEM_RAM);
        if (k.total > 0x10000) {
            const retro_memory_descriptor &banks = c.f.memory_map[1];
            EXPECT_EQ(banks.start, 0x10000u);
            EXPECT_EQ(banks.len, k.total - 0x10000);
            EXPECT_EQ(static_cast<uint8_t *>(banks.ptr) + banks.offset, ram + 0x10000);
        }
        // What BASIC pokes is where the map says.
        ASSERT_TRUE(run_until(c.f, "Ready", 200));
        c.f.type("poke &4000,&a5:poke &4001,&5a\n");
        c.f.run(50);
        EXPECT_EQ(ram[0x4000], 0xA5);
        EXPECT_EQ(ram[0x4001], 0x5A);
    }
    // The 464's 64 KB, then 128 KB after a restart with another RAM size.
    Core c;
    REQUIRE_CORE(c.f);
    c.f.options = {{"handcpc_model", "464"}};
    ASSERT_TRUE(c.f.load_no_content());
    c.f.options["handcpc_ram"] = "128";
    c.f.reset();
    EXPECT_EQ(c.f.get_memory_size_(RETRO_MEMORY_SYSTEM_RAM), 0x20000u);
    ASSERT_EQ(c.f.memory_map.size(), 2u);
    EXPECT_EQ(c.f.memory_map[1].len, 0x10000u);
}

// The state is of one size whatever model and RAM the options choose during the session; a
// state of another model or RAM is refused with a word in the log, the machine unchanged.
TEST(LibretroSession, StatesKeepTheirSizeAndAnotherMachinesAreRefused) {
    REQUIRE_ROMS();
    Core c;
    REQUIRE_CORE(c.f);
    c.f.options = {{"handcpc_model", "6128"}, {"handcpc_ram", "576"}};
    ASSERT_TRUE(c.f.load_no_content());
    c.f.run(60);
    const std::vector<uint8_t> big = c.f.serialize();
    ASSERT_FALSE(big.empty());
    EXPECT_TRUE(c.f.quirks & RETRO_SERIALIZATION_QUIRK_ENDIAN_DEPENDENT);
    EXPECT_FALSE(c.f.quirks & RETRO_SERIALIZATION_QUIRK_CORE_VARIABLE_SIZE);

    c.f.options = {{"handcpc_model", "464"}, {"handcpc_ram", "auto"}};
    c.f.reset();
    c.f.run(60);
    const std::vector<uint8_t> small = c.f.serialize();
    EXPECT_EQ(small.size(), big.size()) << "the state's size changed with the machine";
    c.f.messages.clear();
    EXPECT_FALSE(c.f.unserialize(big));
    ASSERT_FALSE(c.f.messages.empty());
    EXPECT_NE(c.f.messages.back().find("CPC 6128 with 576 KB"), std::string::npos)
        << c.f.messages.back();
    EXPECT_EQ(c.f.serialize(), small) << "the refused state changed the machine";
    // The machine's image alone, as earlier builds saved it, is refused the same way.
    EXPECT_FALSE(c.f.unserialize(image_in_state(big)));
    EXPECT_EQ(c.f.serialize(), small);
    // So is a state whose trailer names this machine while its image is another's.
    // (The trailer's last 24 bytes: its mark, the image's length, the model, the RAM in KB.)
    std::vector<uint8_t> disguised = big;
    const int32_t model_464 = 0;
    const uint32_t ram_64 = 64;
    std::memcpy(disguised.data() + disguised.size() - 24 + 12, &model_464, sizeof model_464);
    std::memcpy(disguised.data() + disguised.size() - 24 + 16, &ram_64, sizeof ram_64);
    EXPECT_FALSE(c.f.unserialize(disguised));
    EXPECT_EQ(c.f.serialize(), small) << "the disguised state changed the machine";
    // Its own states load, and the frame after comes back exactly.
    const std::vector<uint8_t> own = c.f.serialize();
    c.f.run(1);
    const uint32_t next = c.f.picture_sums.back();
    c.f.run(30);
    ASSERT_TRUE(c.f.unserialize(own));
    c.f.run(1);
    EXPECT_EQ(c.f.picture_sums.back(), next);
}

// SOUND at BASIC's prompt through the core: a second of the note has a mean of zero within a
// few units, the silence after it is zero, and the note's start and end move the output no
// further than its own edges do.
TEST(LibretroSession, TheSoundIsCentredOnZeroWithoutClicks) {
    REQUIRE_ROMS();
    Core c;
    REQUIRE_CORE(c.f);
    ASSERT_TRUE(c.f.load_no_content());
    ASSERT_TRUE(run_until(c.f, "Ready", 200));
    c.f.samples.clear();
    c.f.type("sound 1,142,200,15\n", 2);
    c.f.run(300);
    const std::vector<int16_t> &s = c.f.samples;
    size_t start = 0;
    while (start < s.size() / 2 && s[2 * start] == 0)
        ++start;
    ASSERT_LT(start + 3 * 44100, s.size() / 2) << "no note";
    double mean = 0;
    for (size_t i = start + 22050; i < start + 66150; ++i)
        mean += s[2 * i];
    EXPECT_NEAR(mean / 44100, 0, 5);
    // The note lasts two seconds: after another half second the output is exact 0.
    for (size_t i = start + 2 * 44100 + 22050; i < start + 3 * 44100; ++i)
        ASSERT_EQ(s[2 * i], 0) << i - start;
    int edge = 0, around = 0;
    for (size_t i = start > 100 ? start - 100 : 0; i + 1 < start + 3 * 44100; ++i) {
        const int d = std::abs(s[2 * i + 2] - s[2 * i]);
        if (i > start + 4410 && i < start + 2 * 44100 - 4410)
            edge = std::max(edge, d);
        else
            around = std::max(around, d);
    }
    EXPECT_GT(edge, 3000);
    EXPECT_LE(around, edge);
}

// Without the border nothing but the screen's text is drawn: the rows above and below it are
// black; the whole-screen view is 384x272 with the border around.
TEST(LibretroSession, TheBorderOptionBlanksBothBordersAndTheViewShowsTheWholeScreen) {
    REQUIRE_ROMS();
    Core c;
    REQUIRE_CORE(c.f);
    c.f.options = {{"handcpc_border", "disabled"}};
    ASSERT_TRUE(c.f.load_no_content());
    // What the start-up drew before the firmware set the screen up goes too.
    c.f.run(100);
    ASSERT_EQ(c.f.height, 240u);
    // The screen's 200 rows lie in the middle of the 240: 20 above and 20 below.
    EXPECT_EQ(black_rows(c.f, 0, 20), 20);
    EXPECT_EQ(black_rows(c.f, 220, 240), 20);

    c.f.options["handcpc_border"] = "enabled";
    c.f.options["handcpc_view"] = "whole";
    c.f.options_changed();
    c.f.run(3);
    EXPECT_EQ(c.f.width, 384u);
    EXPECT_EQ(c.f.height, 272u);
    EXPECT_EQ(c.f.geometry.base_width, 384u);
    EXPECT_EQ(c.f.geometry.base_height, 272u);
    EXPECT_LE(black_rows(c.f, 0, 272), 1) << "the border is drawn around the screen";
    EXPECT_NE(c.f.screen_text().find("Ready"), std::string::npos) << c.f.screen_text();
    c.f.options["handcpc_view"] = "320x240";
    c.f.options_changed();
    c.f.run(2);
    EXPECT_EQ(c.f.width, 320u);
    EXPECT_EQ(c.f.geometry.base_height, 240u);
}

} // namespace

namespace {

// The hello disk with its one file renamed: CAT tells the disks apart.
std::string renamed(const std::string &bytes, const std::string &name8) {
    std::string other = bytes;
    const size_t at = other.find("HELLO   BAS");
    if (at != std::string::npos) other.replace(at, 8, name8);
    return other;
}

// The extended disk control: an image added and given a file goes into drive A; a file that
// is no disk is refused; the image in the drive stays while it is in; a playlist's second
// disk goes into drive B when the option asks, and RetroArch's remembered image into A.
TEST(LibretroSession, TheDiskControlAddsImagesAndDriveBTakesTheSecond) {
    REQUIRE_DISK_TOOLS();
    TempDir files;
    const std::string disk = make_hello_disk(files);
    ASSERT_FALSE(disk.empty());
    write_file(files.file("other.dsk"), renamed(read_file(disk), "OTHER   "));
    write_file(files.file("third.dsk"), renamed(read_file(disk), "THIRD   "));
    write_file(files.file("notes.txt"), "not a disk");
    write_file(files.file("game.m3u"), "hello.dsk\nother.dsk\nthird.dsk\n");
    {
        Core c;
        REQUIRE_CORE(c.f);
        c.f.options["handcpc_autorun"] = "disabled";
        ASSERT_TRUE(c.f.load(disk));
        const retro_disk_control_ext_callback &dc = c.f.disk_control_ext;
        ASSERT_NE(dc.add_image_index, nullptr);
        ASSERT_TRUE(dc.add_image_index());
        EXPECT_EQ(dc.get_num_images(), 2u);
        const std::string other = files.file("other.dsk"), notes = files.file("notes.txt");
        retro_game_info info{notes.c_str(), nullptr, 0, nullptr};
        EXPECT_FALSE(dc.replace_image_index(1, &info)) << "a text file";
        info.path = other.c_str();
        EXPECT_FALSE(dc.replace_image_index(0, &info)) << "the disk in the drive";
        ASSERT_TRUE(dc.replace_image_index(1, &info));
        char path[512] = {};
        ASSERT_TRUE(dc.get_image_path(1, path, sizeof path));
        EXPECT_EQ(std::string(path), other);
        ASSERT_TRUE(run_until(c.f, "Ready", 200));
        ASSERT_TRUE(dc.set_eject_state(true));
        ASSERT_TRUE(dc.set_image_index(1));
        ASSERT_TRUE(dc.set_eject_state(false));
        c.f.type("cat\n");
        EXPECT_TRUE(run_until(c.f, "OTHER   .BAS", 300)) << c.f.screen_text();
        // Emptied, a slot goes from the list.
        ASSERT_TRUE(dc.add_image_index());
        EXPECT_TRUE(dc.replace_image_index(2, nullptr));
        EXPECT_EQ(dc.get_num_images(), 2u);
    }
    Core c;
    REQUIRE_CORE(c.f);
    c.f.options = {{"handcpc_autorun", "disabled"}, {"handcpc_drive_b", "enabled"}};
    // What RetroArch remembers from the last time, before the load.
    const std::string third = files.file("third.dsk");
    const retro_disk_control_ext_callback &dc = c.f.disk_control_ext;
    ASSERT_NE(dc.set_initial_image, nullptr);
    EXPECT_TRUE(dc.set_initial_image(2, third.c_str()));
    ASSERT_TRUE(c.f.load(files.file("game.m3u")));
    EXPECT_EQ(c.f.disk_control_ext.get_image_index(), 2u);
    ASSERT_TRUE(run_until(c.f, "Ready", 200));
    c.f.type("cat\n");
    EXPECT_TRUE(run_until(c.f, "THIRD   .BAS", 300)) << c.f.screen_text();
    c.f.type("|b\ncat\n");
    EXPECT_TRUE(run_until(c.f, "OTHER   .BAS", 300)) << c.f.screen_text();
    // The image drive B holds does not go into drive A as well.
    ASSERT_TRUE(dc.set_eject_state(true));
    ASSERT_TRUE(dc.set_image_index(1));
    EXPECT_FALSE(dc.set_eject_state(false));
}

// A playlist's disks of one name from two folders keep apart as copies in the save directory.
TEST(LibretroSession, APlaylistsDisksOfOneNameKeepApartInTheSaveDirectory) {
    REQUIRE_DISK_TOOLS();
    TempDir files;
    const std::string disk = make_hello_disk(files);
    ASSERT_FALSE(disk.empty());
    std::filesystem::create_directories(files.file("a"));
    std::filesystem::create_directories(files.file("b"));
    write_file(files.file("a/game.dsk"), read_file(disk));
    write_file(files.file("b/game.dsk"), renamed(read_file(disk), "OTHER   "));
    write_file(files.file("two.m3u"), "a/game.dsk\nb/game.dsk\n");
    Core c;
    REQUIRE_CORE(c.f);
    c.f.options["handcpc_autorun"] = "disabled";
    ASSERT_TRUE(c.f.load(files.file("two.m3u")));
    const retro_disk_control_ext_callback &dc = c.f.disk_control_ext;
    char first[512] = {}, second[512] = {};
    ASSERT_TRUE(dc.get_image_path(0, first, sizeof first));
    ASSERT_TRUE(dc.get_image_path(1, second, sizeof second));
    EXPECT_STRNE(first, second);
    EXPECT_EQ(std::string(second).rfind(c.save.path, 0), 0u) << second;
    ASSERT_TRUE(run_until(c.f, "Ready", 200));
    ASSERT_TRUE(dc.set_eject_state(true));
    ASSERT_TRUE(dc.set_image_index(1));
    ASSERT_TRUE(dc.set_eject_state(false));
    c.f.type("cat\n");
    EXPECT_TRUE(run_until(c.f, "OTHER   .BAS", 300)) << c.f.screen_text();
    EXPECT_EQ(read_file(files.file("a/game.dsk")), read_file(disk));
}

} // namespace

namespace {

// The seeds of the state reader's fuzz target: a state of the core, and the image alone.
TEST(LibretroSession, WritesTheStateFuzzSeeds) {
    REQUIRE_ROMS();
    Core c;
    REQUIRE_CORE(c.f);
    ASSERT_TRUE(c.f.load_no_content());
    c.f.run(50);
    const std::vector<uint8_t> state = c.f.serialize();
    ASSERT_FALSE(state.empty());
    const std::string dir = fuzz_corpus_dir("fuzz_libretro_state");
    const std::vector<uint8_t> image = image_in_state(state);
    write_file(dir + "/state", std::string(state.begin(), state.end()));
    write_file(dir + "/image", std::string(image.begin(), image.end()));
}

} // namespace
