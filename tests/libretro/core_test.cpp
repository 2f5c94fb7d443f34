// SPDX-License-Identifier: GPL-2.0-or-later
// The core through the tests' own front end: what it tells the front end, the contents it
// loads and starts, the keyboard and the pads, the sound, the saved states, the options and
// the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "fixtures.h"
#include "../tape/tape_fixture.h"
#include "machine/gate_array.h"
#include "machine/z80.h"
#include "core_fixture.h"

namespace fs = std::filesystem;

namespace {

#define REQUIRE_CORE(front_end) ASSERT_TRUE((front_end).ok()) << (front_end).error()

TEST(LibretroCore, TellsTheFrontEndWhatItIs) {
    Core c;
    REQUIRE_CORE(c.f);
    const retro_system_info info = c.f.system_info();
    EXPECT_STREQ(info.library_name, "handcpc");
    EXPECT_STREQ(info.valid_extensions, "dsk|dsz|m3u|sna|snz|cdt|tzx|voc|wav|cpr|zip");
    // RetroArch's file browser offers what the info file names: the same.
    const std::string info_file =
        read_file(std::string(HANDCPC_SOURCE_DIR) + "/src/libretro/handcpc_libretro.info");
    EXPECT_NE(info_file.find(std::string("supported_extensions = \"") + info.valid_extensions +
                             "\"\n"),
              std::string::npos);
    EXPECT_TRUE(info.need_fullpath);
    const retro_system_av_info av = c.f.av_info();
    EXPECT_EQ(av.geometry.base_width, 320u);
    EXPECT_EQ(av.geometry.base_height, 240u);
    EXPECT_NEAR(av.timing.fps, 50.08, 0.01);
    EXPECT_EQ(av.timing.sample_rate, 44100.0);
    // The options in their categories, each explained, the first releases' keys among them;
    // a front end of the first kind of options gets the same keys with their defaults first.
    const std::vector<std::string> v2 = c.f.options_v2;
    ASSERT_FALSE(v2.empty());
    std::string keys;
    for (const std::string &v : v2) {
        keys += v.substr(0, v.find(':')) + " ";
        EXPECT_EQ(v.find("(no explanation)"), std::string::npos) << v;
    }
    EXPECT_EQ(keys, "handcpc_model=system handcpc_ram=system handcpc_monitor=video "
                    "handcpc_border=video handcpc_view=video handcpc_sound_filter=audio "
                    "handcpc_joystick1=input handcpc_joystick2=input handcpc_autorun=media "
                    "handcpc_drive_b=media handcpc_disk_write_back=media handcpc_tape=media ");
    EXPECT_EQ(c.f.option_categories.size(), 5u);
    EXPECT_TRUE(c.f.variables.empty());
    c.f.options_version = 1;
    c.f.set_environment_again();
    ASSERT_EQ(c.f.variables.size(), v2.size());
    EXPECT_EQ(c.f.variables[0],
              "handcpc_model=Model (on restart); 6128|464|664|464 Plus|6128 Plus|GX4000");
    EXPECT_EQ(c.f.variables[10],
              "handcpc_disk_write_back=Write disk changes; save|enabled|disabled");
}

// Each kind of content the core takes, started: a disk by the automatic start, a snapshot as
// it was saved.
TEST(LibretroCore, LoadsAndStartsEveryKindOfContent) {
    REQUIRE_DISK_TOOLS();
    TempDir files;
    const std::string disk = make_hello_disk(files);
    ASSERT_FALSE(disk.empty());
    const std::string bytes = read_file(disk);
    write_gzip(files.file("hello.dsz"), bytes);
    write_zip(files.file("hello.zip"), "hello.dsk", bytes);
    // A snapshot of a machine that printed a text, saved by the command-line runner.
    CpcHome home;
    const std::string snapshot = files.file("printed.sna");
    const CliResult saved = run_cli({"--home", home.path, "--type", "PRINT \"SNAP\"+\"SHOT\"\\n",
                                     "--until", "SNAPSHOT", "--save-snapshot", snapshot});
    ASSERT_EQ(saved.status, 0) << saved.err;
    write_gzip(files.file("printed.snz"), read_file(snapshot));
    write_zip(files.file("printed.zip"), "printed.sna", read_file(snapshot));

    const struct {
        const char *file, *shows;
    } cases[] = {
        {"hello.dsk", "HELLO FROM DISK"}, {"hello.dsz", "HELLO FROM DISK"},
        {"hello.zip", "HELLO FROM DISK"}, {"printed.sna", "SNAPSHOT"},
        {"printed.snz", "SNAPSHOT"},      {"printed.zip", "SNAPSHOT"},
    };
    for (const auto &k : cases) {
        Core c;
        REQUIRE_CORE(c.f);
        ASSERT_TRUE(c.f.load(files.file(k.file))) << k.file;
        EXPECT_TRUE(run_until(c.f, k.shows, 700)) << k.file << "\n" << c.f.screen_text();
        EXPECT_FALSE(fs::exists(c.save.file("unzip.tmp"))) << k.file;
    }
}

// A tape is content too: it loads by the deck's automatic start, as in the program.
TEST(LibretroCore, LoadsATapeByItsAutomaticStart) {
    REQUIRE_ROMS();
    TempDir files;
    CpcTapeFile f;
    f.name = "HELLO";
    f.data = basic_program({{10, basic_print("FROM TAPE")}});
    write_file(files.file("hello.cdt"), cdt_of({f}));
    Core c;
    REQUIRE_CORE(c.f);
    ASSERT_TRUE(c.f.load(files.file("hello.cdt")));
    EXPECT_TRUE(run_until(c.f, "FROM TAPE", 1500)) << c.f.screen_text();
    // A restart winds the tape to its start and loads it again.
    c.f.reset();
    ASSERT_TRUE(run_until(c.f, "Loading HELLO block 1", 1500)) << c.f.screen_text();
    EXPECT_TRUE(run_until(c.f, "FROM TAPE", 1500)) << c.f.screen_text();
}

// The deck through the "Tape deck" option: stop holds the tape while the firmware waits for
// it, play presses play, rewind winds it to its start for another load; with autorun off
// nothing is typed.
TEST(LibretroCore, TapeDeckOptionWorksTheKeys) {
    REQUIRE_ROMS();
    TempDir files;
    CpcTapeFile f;
    f.name = "HELLO";
    f.data = basic_program({{10, basic_print("FROM TAPE")}});
    write_file(files.file("hello.cdt"), cdt_of({f}));
    {
        Core c;
        REQUIRE_CORE(c.f);
        c.f.options["handcpc_tape"] = "stop";
        ASSERT_TRUE(c.f.load(files.file("hello.cdt")));
        ASSERT_TRUE(run_until(c.f, "Press PLAY then any key:", 500)) << c.f.screen_text();
        c.f.run(400);
        EXPECT_EQ(c.f.screen_text().find("Loading"), std::string::npos) << c.f.screen_text();
        c.f.options["handcpc_tape"] = "play";
        c.f.options_changed();
        ASSERT_TRUE(run_until(c.f, "FROM TAPE", 1500)) << c.f.screen_text();
        // At the tape's end: wound back, the same file loads once more.
        c.f.options["handcpc_tape"] = "rewind";
        c.f.options_changed();
        c.f.run(1);
        c.f.type("cls:run\"\n");
        c.f.run(100);
        c.f.type(" ");
        EXPECT_TRUE(run_until(c.f, "Loading HELLO block 1", 1500)) << c.f.screen_text();
    }
    Core c;
    REQUIRE_CORE(c.f);
    c.f.options["handcpc_autorun"] = "disabled";
    ASSERT_TRUE(c.f.load(files.file("hello.cdt")));
    ASSERT_TRUE(run_until(c.f, "Ready", 300)) << c.f.screen_text();
    c.f.run(200);
    EXPECT_EQ(c.f.screen_text().find("RUN\""), std::string::npos) << c.f.screen_text();
}

TEST(LibretroCore, TheKeyboardTypesABasicCommand) {
    REQUIRE_DISK_TOOLS();
    Core c;
    REQUIRE_CORE(c.f);
    const std::string disk = make_hello_disk(c.save);
    c.f.options["handcpc_autorun"] = "disabled";
    ASSERT_TRUE(c.f.load(disk));
    ASSERT_TRUE(run_until(c.f, "Ready", 200)) << c.f.screen_text();
    // Shifted and plain characters, some the host types with Shift and the CPC without.
    c.f.type("print 6*7;\"X\"+CHR$(89)\n");
    EXPECT_TRUE(run_until(c.f, " 42 XY", 100)) << c.f.screen_text();
    c.f.type("cat\n");
    EXPECT_TRUE(run_until(c.f, "HELLO   .BAS", 300)) << c.f.screen_text();
}

TEST(LibretroCore, ThePadIsTheJoystick) {
    REQUIRE_DISK_TOOLS();
    Core c;
    REQUIRE_CORE(c.f);
    c.f.options["handcpc_autorun"] = "disabled";
    ASSERT_TRUE(c.f.load(make_hello_disk(c.save)));
    ASSERT_TRUE(run_until(c.f, "Ready", 200));
    c.f.type("10 LOCATE 1,20:PRINT JOY(0);JOY(1);:GOTO 10\nrun\n");
    // The pad is pressed once the keys are typed: the joystick lines are keys too.
    ASSERT_TRUE(run_until(c.f, " 0  0", 300)) << c.f.screen_text();
    const struct {
        uint32_t pad0, pad1;
        const char *shows;
    } cases[] = {
        {1u << RETRO_DEVICE_ID_JOYPAD_UP | 1u << RETRO_DEVICE_ID_JOYPAD_B, 0,
         " 33  0"}, // fire 1 is JOY 32
        {1u << RETRO_DEVICE_ID_JOYPAD_RIGHT | 1u << RETRO_DEVICE_ID_JOYPAD_A, 0,
         " 24  0"}, // fire 2 is JOY 16
        {0, 1u << RETRO_DEVICE_ID_JOYPAD_LEFT | 1u << RETRO_DEVICE_ID_JOYPAD_DOWN, " 0  6"},
    };
    for (const auto &k : cases) {
        c.f.pad[0] = k.pad0;
        c.f.pad[1] = k.pad1;
        EXPECT_TRUE(run_until(c.f, k.shows, 100)) << k.shows << "\n" << c.f.screen_text();
    }
    bool described_fire = false;
    for (const retro_input_descriptor &d : c.f.descriptors)
        described_fire |= d.port == 0 && d.id == RETRO_DEVICE_ID_JOYPAD_B &&
                          std::strcmp(d.description, "Fire 1") == 0;
    EXPECT_TRUE(described_fire);
}

// A Plus's analogue port in the core: a cartridge copies &6808-&680B to &9000 again and
// again; each pad's left stick, out of its centre, sets its joystick's two channels, and at
// rest the pad's directions do (left 0, centre 32, right 63).
TEST(LibretroCore, ThePadsSticksAreThePlussAnalogueJoysticks) {
    Core c;
    REQUIRE_CORE(c.f);
    // di; ld sp,#c000; the unlock bytes to #bc00; ld bc,#7fb8: out (c),c (the register page);
    // loop: ld hl,#6808; ld de,#9000; ld bc,4; ldir; jr loop.
    const uint8_t code[] = {0xF3, 0x31, 0x00, 0xC0, 0x01, 0x00, 0xBC, 0x21, 0x25, 0x00, 0x1E,
                            0x11, 0x7E, 0xED, 0x79, 0x23, 0x1D, 0x20, 0xF9, 0x01, 0xB8, 0x7F,
                            0xED, 0x49, 0x21, 0x08, 0x68, 0x11, 0x00, 0x90, 0x01, 0x04, 0x00,
                            0xED, 0xB0, 0x18, 0xF3, 0xFF, 0x00, 0xFF, 0x77, 0xB3, 0x51, 0xA8,
                            0xD4, 0x62, 0x39, 0x9C, 0x46, 0x2B, 0x15, 0x8A, 0xCD, 0xEE};
    std::string page(reinterpret_cast<const char *>(code), sizeof code);
    if (page.size() & 1) page += '\0';
    auto le32 = [](size_t v) {
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    const std::string body = "AMS!cb00" + le32(sizeof code) + page;
    const std::string cartridge = c.save.file("sticks.cpr");
    write_file(cartridge, "RIFF" + le32(body.size()) + body);
    write_zip(c.save.file("sticks.zip"), "sticks.cpr", read_file(cartridge));
    const struct {
        int16_t x0, y0, x1, y1;
        uint32_t pad1;
        uint8_t shows[4];
    } cases[] = {
        {0, 0, 0, 0, 0, {32, 32, 32, 32}},
        {-32768, 32767, 0, 0, 0, {0, 63, 32, 32}},
        {16384, 0, 0, -20000, 0, {48, 32, 32, 12}},
        {4000,
         -4000,
         0,
         0,
         1u << RETRO_DEVICE_ID_JOYPAD_RIGHT | 1u << RETRO_DEVICE_ID_JOYPAD_UP,
         {32, 32, 63, 0}}, // within the dead zone: the directions
    };
    // The cartridge as the content, plain and inside a zip.
    for (const char *content : {"sticks.cpr", "sticks.zip"}) {
        ASSERT_TRUE(c.f.load(c.save.file(content)))
            << content << ": " << (c.f.messages.empty() ? "" : c.f.messages.back());
        for (const auto &k : cases) {
            c.f.stick[0][0] = k.x0;
            c.f.stick[0][1] = k.y0;
            c.f.stick[1][0] = k.x1;
            c.f.stick[1][1] = k.y1;
            c.f.pad[1] = k.pad1;
            c.f.run(3);
            const auto *ram =
                static_cast<const uint8_t *>(c.f.get_memory_data_(RETRO_MEMORY_SYSTEM_RAM));
            ASSERT_NE(ram, nullptr);
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(ram[0x9000 + ch], k.shows[ch])
                    << content << ": channel " << ch << " with sticks " << k.x0 << "," << k.y0
                    << " " << k.x1 << "," << k.y1;
        }
    }
}

// SOUND 1,142: channel A (mostly on the left) at 1 MHz / 16 / 142 = 440 Hz, after silence; a
// frame's samples are those of 1/50.08 s.
TEST(LibretroCore, ASoundCommandPlaysItsTone) {
    REQUIRE_DISK_TOOLS();
    Core c;
    REQUIRE_CORE(c.f);
    c.f.options["handcpc_autorun"] = "disabled";
    ASSERT_TRUE(c.f.load(make_hello_disk(c.save)));
    ASSERT_TRUE(run_until(c.f, "Ready", 200));
    c.f.samples.clear();
    c.f.run(50);
    EXPECT_NEAR(double(c.f.samples.size() / 2) / 50, 44100 / 50.08, 1.0);
    for (size_t i = 0; i < c.f.samples.size(); ++i)
        ASSERT_EQ(c.f.samples[i], c.f.samples[i & 1]) << "no silence before the command";
    c.f.type("SOUND 1,142,200,15\n");
    c.f.samples.clear();
    c.f.run(50); // one second of the two the tone lasts
    std::vector<double> left;
    for (size_t i = 0; i < c.f.samples.size(); i += 2)
        left.push_back(c.f.samples[i]);
    double mean = 0;
    for (double v : left)
        mean += v / double(left.size());
    int crossings = 0;
    for (size_t i = 1; i < left.size(); ++i)
        crossings += (left[i - 1] < mean) != (left[i] < mean);
    const double seconds = double(left.size()) / 44100;
    EXPECT_NEAR(crossings / 2 / seconds, 440, 10);
}

// A state saved while the automatic start types and the disk loads: the frames after it run
// again the same from it, picture and sound.
TEST(LibretroCore, SavedStateRunsTheSameFramesAgain) {
    REQUIRE_DISK_TOOLS();
    Core c;
    REQUIRE_CORE(c.f);
    ASSERT_TRUE(c.f.load(make_hello_disk(c.save)));
    c.f.run(90);
    const std::vector<uint8_t> state = c.f.serialize();
    ASSERT_FALSE(state.empty());
    c.f.picture_sums.clear();
    c.f.samples.clear();
    c.f.run(300);
    const std::vector<uint32_t> pictures = c.f.picture_sums;
    const std::vector<int16_t> samples = c.f.samples;
    EXPECT_NE(c.f.screen_text().find("HELLO FROM DISK"), std::string::npos);
    ASSERT_TRUE(c.f.unserialize(state));
    c.f.picture_sums.clear();
    c.f.samples.clear();
    c.f.run(300);
    EXPECT_EQ(c.f.picture_sums, pictures);
    EXPECT_EQ(c.f.samples, samples);
}

TEST(LibretroCore, AWrongOrShortStateIsRefused) {
    REQUIRE_DISK_TOOLS();
    Core c;
    REQUIRE_CORE(c.f);
    ASSERT_TRUE(c.f.load(make_hello_disk(c.save)));
    c.f.run(30);
    const std::vector<uint8_t> state = c.f.serialize();
    ASSERT_FALSE(state.empty());
    const struct {
        const char *what;
        size_t size;
        size_t flip; // a byte turned over, or SIZE_MAX
    } cases[] = {
        {"one byte short", state.size() - 1, SIZE_MAX},
        {"one byte long", state.size() + 1, SIZE_MAX},
        {"half of it", state.size() / 2, SIZE_MAX},
        {"empty", 0, SIZE_MAX},
        {"another magic", state.size(), 0},
    };
    for (const auto &k : cases) {
        std::vector<uint8_t> wrong(state.begin(),
                                   state.begin() + long(std::min(k.size, state.size())));
        wrong.resize(k.size);
        if (k.flip != SIZE_MAX) wrong[k.flip] ^= 0xFF;
        EXPECT_FALSE(c.f.unserialize(wrong)) << k.what;
        EXPECT_EQ(c.f.serialize(), state) << k.what << ": the machine changed";
    }
    // A state of the right size and kind whose Gate Array pen is past the 17 there are: the
    // records follow the image's header (its size at byte 12), the processor's and its
    // instruction count first.
    uint32_t header_bytes;
    std::memcpy(&header_bytes, state.data() + 12, sizeof header_bytes);
    std::vector<uint8_t> hostile = state;
    hostile.at(header_bytes + sizeof(Z80State) + sizeof(uint32_t) + offsetof(GateArrayState, pen)) =
        200;
    EXPECT_FALSE(c.f.unserialize(hostile)) << "a pen past the table";
    EXPECT_EQ(c.f.serialize(), state) << "the hostile state changed the machine";
    std::vector<uint8_t> small(state.size() - 1);
    EXPECT_FALSE(c.f.serialize_into(small)) << "a buffer too small for the state";
}

// A ROM missing from the system directory is taken from the core's own copies: the content
// starts all the same, and the log says which ROM came from where.
TEST(LibretroCore, AMissingRomIsTakenFromTheCoresOwnCopies) {
    REQUIRE_DISK_TOOLS();
    TempDir files;
    const std::string disk = make_hello_disk(files);
    const struct {
        std::vector<std::string> missing;
        const char *model, *banner;
    } cases[] = {{{"cpc6128.rom"}, "6128", "BASIC 1.1"},
                 {{"amsdos.rom"}, "6128", "BASIC 1.1"},
                 {{"cpc464.rom"}, "464", "BASIC 1.0"},
                 {{"cpc464.rom", "cpc664.rom", "cpc6128.rom", "amsdos.rom"}, "664", "BASIC 1.1"},
                 // The Plus's system cartridge is built from the same copies.
                 {{"cpc6128.rom", "amsdos.rom"}, "6128 Plus", "BASIC 1.1"}};
    for (const auto &k : cases) {
        Core c(k.missing);
        REQUIRE_CORE(c.f);
        c.f.options["handcpc_model"] = k.model;
        c.f.options["handcpc_autorun"] = "disabled";
        ASSERT_TRUE(c.f.load(disk)) << k.missing.front();
        EXPECT_TRUE(run_until(c.f, k.banner, 150)) << k.model << "\n" << c.f.screen_text();
        EXPECT_TRUE(run_until(c.f, "Ready", 150)) << k.model << "\n" << c.f.screen_text();
    }
}

TEST(LibretroCore, ContentThatCannotStartIsRefusedWithAMessage) {
    REQUIRE_ROMS();
    TempDir files;
    write_file(files.file("broken.dsk"), "MV - CPC broken beyond repair");
    write_file(files.file("broken.sna"), "MV - SNA");
    write_zip(files.file("notes.zip"), "notes.txt", "nothing to run");
    write_file(files.file("game.txt"), "10 PRINT");
    for (const char *file : {"broken.dsk", "broken.sna", "notes.zip", "game.txt", "absent.dsk"}) {
        Core c;
        REQUIRE_CORE(c.f);
        EXPECT_FALSE(c.f.load(files.file(file))) << file;
        ASSERT_FALSE(c.f.messages.empty()) << file;
        EXPECT_NE(c.f.messages.back().find(file), std::string::npos) << c.f.messages.back();
    }
    // A system directory whose paths would not fit the machine's.
    Core c;
    REQUIRE_CORE(c.f);
    c.f.system_dir = c.system.path + "/" + std::string(5000, 'x');
    EXPECT_FALSE(c.f.load(files.file("broken.dsk")));
    ASSERT_FALSE(c.f.messages.empty());
    EXPECT_NE(c.f.messages.back().find("too long"), std::string::npos) << c.f.messages.back();
}

TEST(LibretroCore, OptionsShapeTheMachine) {
    REQUIRE_DISK_TOOLS();
    TempDir files;
    const std::string disk = make_hello_disk(files);
    // The model and the RAM, by the start-up banner.
    const struct {
        const char *model, *ram, *banner;
    } cases[] = {
        {"464", "auto", "Amstrad 64K Microcomputer  (v1)"},
        {"664", "auto", "Amstrad 64K Microcomputer  (v2)"},
        {"6128", "auto", "Amstrad 128K Microcomputer  (v3)"},
    };
    for (const auto &k : cases) {
        Core c;
        REQUIRE_CORE(c.f);
        c.f.options = {
            {"handcpc_model", k.model}, {"handcpc_ram", k.ram}, {"handcpc_autorun", "disabled"}};
        ASSERT_TRUE(c.f.load(disk));
        EXPECT_TRUE(run_until(c.f, k.banner, 150)) << k.model << "\n" << c.f.screen_text();
    }
    // The green monitor at once; a model after the next reset.
    Core c;
    REQUIRE_CORE(c.f);
    c.f.options["handcpc_autorun"] = "disabled";
    ASSERT_TRUE(c.f.load(disk));
    c.f.run(100);
    c.f.options["handcpc_monitor"] = "green";
    c.f.options["handcpc_model"] = "464";
    c.f.options_changed();
    c.f.run(2);
    for (uint16_t p : c.f.picture)
        ASSERT_EQ(p & 0xF81F, 0) << "a pixel with red or blue on the green monitor";
    c.f.reset();
    EXPECT_TRUE(run_until(c.f, "(v1)", 150)) << c.f.screen_text();
}

} // namespace

namespace {

// The hello disk with its one file renamed: CAT tells the two apart.
std::string renamed_disk(const std::string &bytes, const std::string &name8) {
    std::string other = bytes;
    const size_t at = other.find("HELLO   BAS");
    if (at != std::string::npos) other.replace(at, 8, name8);
    return other;
}

} // namespace

// A playlist opens its first disk into drive A; the front end's disk control changes to the
// next one (the machine running on), and an image missing from the list is refused with the
// disk that was in kept.
TEST(LibretroCore, APlaylistsDisksAreChangedThroughTheDiskControl) {
    REQUIRE_DISK_TOOLS();
    TempDir files;
    const std::string disk = make_hello_disk(files);
    ASSERT_FALSE(disk.empty());
    std::filesystem::create_directories(files.file("more"));
    const std::string other = renamed_disk(read_file(disk), "OTHER   ");
    ASSERT_NE(other, read_file(disk));
    write_file(files.file("more/other.dsk"), other);
    write_file(files.file("game.m3u"),
               "# two disks\r\nhello.dsk\r\n\r\n  more/other.dsk  \r\nnone.dsk");

    {
        Core c;
        REQUIRE_CORE(c.f);
        c.f.options["handcpc_autorun"] = "disabled";
        ASSERT_TRUE(c.f.load(files.file("game.m3u")));
        const retro_disk_control_callback &dc = c.f.disk_control;
        ASSERT_NE(dc.get_num_images, nullptr);
        EXPECT_EQ(dc.get_num_images(), 3u);
        EXPECT_EQ(dc.get_image_index(), 0u);
        ASSERT_TRUE(run_until(c.f, "Ready", 200)) << c.f.screen_text();
        c.f.type("cat\n");
        ASSERT_TRUE(run_until(c.f, "HELLO   .BAS", 300)) << c.f.screen_text();

        EXPECT_FALSE(dc.set_image_index(1)) << "the drive is closed";
        ASSERT_TRUE(dc.set_eject_state(true));
        EXPECT_TRUE(dc.get_eject_state());
        ASSERT_TRUE(dc.set_image_index(1));
        ASSERT_TRUE(dc.set_eject_state(false));
        c.f.type("cls:cat\n");
        EXPECT_TRUE(run_until(c.f, "OTHER   .BAS", 300)) << c.f.screen_text();

        ASSERT_TRUE(dc.set_eject_state(true));
        ASSERT_TRUE(dc.set_image_index(2));
        EXPECT_FALSE(dc.set_eject_state(false)) << "none.dsk is not there";
        EXPECT_TRUE(dc.get_eject_state());
    }

    // A disk of its own is a list of one, named after its file.
    Core plain;
    REQUIRE_CORE(plain.f);
    plain.f.options["handcpc_autorun"] = "disabled";
    ASSERT_TRUE(plain.f.load(disk));
    EXPECT_EQ(plain.f.disk_control.get_num_images(), 1u);
    char label[64] = {};
    ASSERT_NE(plain.f.disk_control_ext.get_image_label, nullptr);
    EXPECT_TRUE(plain.f.disk_control_ext.get_image_label(0, label, sizeof label));
    EXPECT_STREQ(label, "hello.dsk");
    EXPECT_TRUE(plain.f.disk_control.set_eject_state(true));
    EXPECT_TRUE(plain.f.disk_control.set_eject_state(false));
}

// The write-back option: by default what the CPC writes goes to a copy of the disk in the save
// directory, which the next load of the same content opens again, and the player's image stays
// as it was; "enabled" writes into the image itself, "disabled" nowhere.
TEST(LibretroCore, DiskChangesGoWhereTheOptionSays) {
    REQUIRE_DISK_TOOLS();
    const struct {
        const char *value; // nullptr: the default
        bool image_changed, copy_kept;
    } cases[] = {{nullptr, false, true}, {"enabled", true, false}, {"disabled", false, false}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.value ? k.value : "default");
        Core c;
        REQUIRE_CORE(c.f);
        TempDir files;
        const std::string disk = make_hello_disk(files);
        const std::string before = read_file(disk);
        c.f.options["handcpc_autorun"] = "disabled";
        if (k.value) c.f.options["handcpc_disk_write_back"] = k.value;
        ASSERT_TRUE(c.f.load(disk));
        ASSERT_TRUE(run_until(c.f, "Ready", 200)) << c.f.screen_text();
        c.f.type("save \"new\"\n");
        c.f.run(300);
        c.f.type("cls:cat\n");
        ASSERT_TRUE(run_until(c.f, "NEW     .BAS", 300)) << c.f.screen_text();
        c.f.unload();
        EXPECT_EQ(read_file(disk) != before, k.image_changed);
        const std::string copy = c.save.file("handcpc/hello.dsk/hello.dsk");
        EXPECT_EQ(fs::exists(copy) && read_file(copy) != before, k.copy_kept);
        // The next session of the same content finds the file the CPC saved.
        ASSERT_TRUE(c.f.load(disk));
        ASSERT_TRUE(run_until(c.f, "Ready", 200)) << c.f.screen_text();
        c.f.type("cat\n");
        EXPECT_EQ(run_until(c.f, "NEW     .BAS", 300), k.copy_kept || k.image_changed)
            << c.f.screen_text();
    }
}
