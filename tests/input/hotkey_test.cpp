// SPDX-License-Identifier: GPL-2.0-or-later
// The hotkeys that reach the machine: quick save and load through the current slot, reset,
// and the render mode step, on a machine built from small synthetic ROMs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/input/input.h"
#include "frontend/play/hotkeys.h"
#include "media/game_name.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "machine/machine.h"
#include "machine/ports.h"
#include "frontend/play/save_slots.h"
#include "media/snapshot.h"
#include "support.h"
#include "video/renderer.h"

namespace {

// Each test gets a machine booted from a synthetic ROM in a temporary home, with the global
// surface pointers aimed at pixel vectors the fixture owns. The tests change RAM, the keyboard
// matrix or pixels, call run_hotkey directly and read the same globals back, so no button polling
// is involved. Settings, paths, the slot number and the machine are process-wide state, which
// SetUp puts back to known values before every test.
class HotkeyTest : public ::testing::Test {
  protected:
    TempDir home;
    std::vector<uint16_t> screen_pixels = std::vector<uint16_t>(320 * 240);
    std::vector<uint16_t> back_pixels = std::vector<uint16_t>(384 * 312);
    std::vector<uint16_t> thumb_pixels = std::vector<uint16_t>(5 * 106 * 80);
    // The third value is the row length in bytes: 320 pixels of 16 bits make 640. The pixel
    // pointers stay null until SetUp fills them in.
    Surface screen{320, 240, 640, nullptr};
    Surface back{384, 312, 768, nullptr};
    Surface thumbs[5];

    void SetUp() override {
        namespace fs = std::filesystem;
        for (const char *dir : {"rom", "save", "txt"})
            fs::create_directories(fs::path(home.path) / dir);
        write_file(home.file("rom/cpc6128.rom"), std::string(32768, '\x61'));
        screen.pixels = screen_pixels.data();
        back.pixels = back_pixels.data();
        ui_screen = &screen;
        cpc_back_buffer = &back;
        ui_attach_render_buffers();
        for (int i = 0; i < 5; ++i) {
            // All five thumbnails share one vector, each taking 106 * 80 = 8480 pixels; slot 2
            // starts at pixel 16960.
            thumbs[i] = Surface{106, 80, 212, thumb_pixels.data() + i * 106 * 80};
            slot_thumbnail[i] = &thumbs[i];
        }
        config_set_defaults();
        settings.sound_enabled = false;
        paths.rom_files[7][0] = '\0';
        std::snprintf(paths.rom_dir, sizeof paths.rom_dir, "%s/rom", home.path.c_str());
        std::snprintf(paths.home_dir, sizeof paths.home_dir, "%s", home.path.c_str());
        std::snprintf(paths.save_dir, sizeof paths.save_dir, "%s/save", home.path.c_str());
        settings.cpc_render_mode = RENDER_FAST;
        // Built from settings and paths, so both must be filled in before this line.
        machine_config = machine_config_from_settings(settings, paths);
        boot();
        set_game_name("");
        renderer_init_geometry();
        set_render_mode(RENDER_FAST);
        current_slot = 0;
    }

    void TearDown() override {
        ui_screen = cpc_back_buffer = nullptr;
        renderer_set_buffers({}, {}, UI_PIXEL_FORMAT); // the buffers go with the fixture
        for (Surface *&s : slot_thumbnail)
            s = nullptr;
    }

    // machine_init once per process; later tests reuse its memory after a reset.
    static void boot() {
        // Static, so it outlives the fixture object; it stays false if machine_init fails.
        static bool initialised = false;
        if (!initialised) {
            ASSERT_EQ(machine_init(), RESULT_OK);
            initialised = true;
        }
        machine_reset();
    }
};

TEST_F(HotkeyTest, QuickSaveAndLoadUseTheCurrentSlot) {
    current_slot = 3;
    ram_buffer[0x4000] = 0x5A;
    run_hotkey(CPC_C_SAVE);
    EXPECT_TRUE(save_slots[3].used);
    EXPECT_TRUE(std::filesystem::exists(home.file("save/sav_default_3.snz")));

    // Overwritten so that 0x5A can only come back from the saved slot.
    ram_buffer[0x4000] = 0x00;
    run_hotkey(CPC_C_LOAD);
    EXPECT_EQ(ram_buffer[0x4000], 0x5A);

    // An empty slot loads nothing.
    current_slot = 1;
    // Differs from slot 3's 0x5A, so loading the wrong slot would show.
    ram_buffer[0x4000] = 0x11;
    run_hotkey(CPC_C_LOAD);
    EXPECT_EQ(ram_buffer[0x4000], 0x11);
}

TEST_F(HotkeyTest, QuickSaveThumbnailShowsTheScreen) {
    // In the fast mode the picture is drawn straight into ui_screen: the save must copy it
    // into cpc_back_buffer, where the thumbnail is taken from.
    std::fill(screen_pixels.begin(), screen_pixels.end(), 0xF800);
    std::fill(back_pixels.begin(), back_pixels.end(), 0);
    run_hotkey(CPC_C_SAVE);
    EXPECT_EQ(back_pixels[0], 0xF800);
    // The last visible pixel, row 239 and column 319, checks that rows are placed 384 pixels
    // apart; packed 320 apart, it would land at 76799 instead of 92095.
    EXPECT_EQ(back_pixels[239 * 384 + 319], 0xF800);
}

TEST_F(HotkeyTest, ResetClearsTheMachineAndTheScreen) {
    ram_buffer[0x100] = 0x77;
    // A clear bit is a key held down, so this holds the whole row; 0xFF is all released.
    keyboard_matrix[5] = 0x00;
    std::fill(screen_pixels.begin(), screen_pixels.end(), 0xFFFF);
    run_hotkey(CPC_C_RESET);
    EXPECT_EQ(ram_buffer[0x100], 0x00);
    EXPECT_EQ(keyboard_matrix[5], 0xFF);
    EXPECT_EQ(screen_pixels[1000], 0);
    EXPECT_STREQ(game_name, "default");
}

TEST_F(HotkeyTest, RenderModeSteps) {
    // SetUp starts in RENDER_FAST, so three steps go once round the cycle.
    const int expected[] = {RENDER_NORMAL, RENDER_ULTRA, RENDER_FAST};
    for (int mode : expected) {
        screen_pixels[5] = 0xFFFF;
        run_hotkey(CPC_C_RENDER);
        EXPECT_EQ(settings.cpc_render_mode, mode);
        EXPECT_EQ(machine_config.render_mode, mode);
        EXPECT_EQ(screen_pixels[5], 0);
    }
    // The loop ended in RENDER_FAST, which draws straight to the screen; one more step gives
    // RENDER_NORMAL, which draws off screen.
    EXPECT_EQ(render_target.buffer, BUFFER_SCREEN);
    run_hotkey(CPC_C_RENDER);
    EXPECT_EQ(render_target.buffer, BUFFER_OFF_SCREEN);
}

} // namespace
