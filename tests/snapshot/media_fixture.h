// SPDX-License-Identifier: GPL-2.0-or-later
// A small machine for the snapshot, settings and file tests: synthetic system ROMs whose
// bytes tell which model's ROM is loaded, surfaces of its own, and a home directory with
// the emulator's sub-directories.
#pragma once
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/input/input.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "media/cheat.h"
#include "media/explorer.h"
#include "frontend/play/save_slots.h"
#include "media/snapshot.h"
#include "platform/console.h"
#include "support.h"
#include "video/renderer.h"

// A zip archive holding the entries, compressed.
inline void write_zip(const std::string &path,
                      const std::vector<std::pair<std::string, std::string>> &entries) {
    zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    // ASSERT_NE leaves only this function, not the test that called it, so after a failure the
    // caller goes on without a usable archive.
    ASSERT_NE(zf, nullptr);
    for (const auto &[name, bytes] : entries) {
        ASSERT_EQ(zipOpenNewFileInZip(zf, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr,
                                      Z_DEFLATED, Z_DEFAULT_COMPRESSION),
                  ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, bytes.data(), unsigned(bytes.size())), ZIP_OK);
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
}

// Each synthetic ROM is filled with its mark, so comparing system_rom[0] with these tells which
// file was loaded.
constexpr uint8_t ROM_6128_MARK = 0x61, ROM_464_MARK = 0x46;

// The emulator keeps its state in globals, so SetUp points them at this fixture's buffers and
// directories and TearDown detaches them again. Tests may change any of that state, because the
// next SetUp puts it back to a 128 KB 6128 with default settings.
struct MediaTest : ::testing::Test {
    TempDir home;
    std::vector<uint16_t> screen_pixels = std::vector<uint16_t>(320 * 240);
    std::vector<uint16_t> back_pixels = std::vector<uint16_t>(384 * 312);
    // The five pictures share one block, so a test can clear them all with a single memset.
    std::vector<uint16_t> thumb_pixels = std::vector<uint16_t>(5 * 106 * 80);
    // The third value is the row length in bytes at two bytes a pixel: 320 * 2 = 640, and likewise
    // 768 and 212 below.
    Surface screen{320, 240, 640, nullptr};
    Surface back{384, 312, 768, nullptr};
    Surface thumbs[5];

    void SetUp() override {
        namespace fs = std::filesystem;
        for (const char *dir : {"rom", "save", "set", "cht", "kbd", "joy", "txt", "snap"})
            fs::create_directories(fs::path(home.path) / dir);
        // The ROM files must exist before boot() loads one. They are 32 KB long; a shorter file is
        // refused.
        write_file(home.file("rom/cpc6128.rom"), std::string(32768, char(ROM_6128_MARK)));
        write_file(home.file("rom/cpc464.rom"), std::string(32768, char(ROM_464_MARK)));

        screen.pixels = screen_pixels.data();
        back.pixels = back_pixels.data();
        ui_screen = &screen;
        cpc_back_buffer = &back;
        ui_attach_render_buffers();
        for (int i = 0; i < 5; ++i) {
            // Picture i starts i * 8480 pixels into the block, so picture 2 begins at pixel 16960.
            thumbs[i] = Surface{106, 80, 212, thumb_pixels.data() + i * 106 * 80};
            slot_thumbnail[i] = &thumbs[i];
        }

        console_reset_for_test();
        // The order matters: machine_config is derived from the settings and the paths, and boot()
        // then finds the ROM through it.
        config_set_defaults();
        paths.rom_files[7][0] = '\0';
        std::snprintf(paths.rom_dir, sizeof paths.rom_dir, "%s/rom", home.path.c_str());
        std::snprintf(paths.home_dir, sizeof paths.home_dir, "%s", home.path.c_str());
        std::snprintf(paths.save_dir, sizeof paths.save_dir, "%s/save", home.path.c_str());
        std::snprintf(paths.kbd_dir, sizeof paths.kbd_dir, "%s/kbd", home.path.c_str());
        machine_config = machine_config_from_settings(settings, paths);
        boot();
        // Naming the game also scans its slots, so the save directory and the thumbnail surfaces
        // have to be in place by now.
        set_game_name("");
        reset_key_maps();
        cheat_clear();
        explorer_reset();
    }

    void TearDown() override {
        // The vectors are freed with the fixture, and these globals would otherwise point into
        // freed memory until the next SetUp.
        ui_screen = cpc_back_buffer = nullptr;
        renderer_set_buffers({}, {}, UI_PIXEL_FORMAT); // the buffers go with the fixture
        for (Surface *&s : slot_thumbnail)
            s = nullptr;
    }

    // machine_init once per process; later tests get the same memory, reset to 128 KB.
    static void boot() {
        static bool initialised = false;
        if (!initialised) {
            ASSERT_EQ(machine_init(), RESULT_OK);
            // Set only after success, so a failed machine_init is tried again by the next test.
            initialised = true;
            return;
        }
        // An earlier test may have changed the RAM size, for example by loading a 576 KB snapshot.
        if (ram_buffer_size != 128 * 1024) {
            machine_config.ram_kb = 0; // makes set_ram_size allocate anew
            ASSERT_EQ(set_ram_size(128), RESULT_OK);
        }
        // Also needed when nothing was allocated, so that the configuration agrees with the 128 KB
        // buffer.
        machine_config.ram_kb = 128;
        // The test before may have left the 464's ROM in place.
        ASSERT_EQ(load_system_rom(MODEL_6128), RESULT_OK);
        machine_reset();
    }

    std::string path(const std::string &name) const { return home.file(name); }
};
