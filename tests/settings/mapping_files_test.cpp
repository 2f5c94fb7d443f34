// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard mapping and joystick files, and the table of a game's own files.
#include "media/cheat.h"
#include "snapshot/media_fixture.h"
#include "frontend/play/save_slots.h"

#include "frontend/play/game_files.h"
#include "frontend/play/joy_file.h"
#include "frontend/play/kbd_file.h"

namespace {

using MappingFileTest = MediaTest;

// Small text files are written into the fixture's home folder, read into the global key maps and
// joystick settings, and the globals are then checked. The two readers treat what a file leaves
// out differently: a keyboard file is laid over the default maps, a joystick file over the values
// in force. Saving and loading by kind go through the game's name, which must be set first since
// it gives the file name. The layer switches and the cheat table are checked too, because a load
// can clear them even when the file is missing.
TEST_F(MappingFileTest, KeyboardFileReadsOverTheDefaults) {
    key_map_standard[BUTTON_SLOT_UP] = 5; // a value in force before, not a default
    layer_left_active = true;
    // Lines that must have no effect are mixed with good ones: a comment, a key without a value, a
    // lower-case key and an unknown name. A negative value and a line ending in CR LF must still
    // be read.
    write_file(path("kbd/a.kbd"), "A=126\n#B=1\nUP\nup=5\nL_X=-3\nR_JOY_LEFT=3\r\nBOGUS=7\n");
    ASSERT_EQ(kbd_file_read(path("kbd/a.kbd").c_str()), 0);
    EXPECT_EQ(key_map_standard[BUTTON_SLOT_A], CPC_SPACE);
    EXPECT_EQ(key_map_standard[BUTTON_SLOT_UP], key_map_defaults[0][BUTTON_SLOT_UP]);
    EXPECT_EQ(key_map_standard[BUTTON_SLOT_B], key_map_defaults[0][BUTTON_SLOT_B]);
    EXPECT_EQ(key_map_left[BUTTON_SLOT_X], -3);
    EXPECT_EQ(key_map_right[BUTTON_SLOT_JOY_LEFT], 3);
    EXPECT_FALSE(layer_left_active);
    // With A left out, the standard map must be all defaults, so the 5 put in UP beforehand is
    // gone and none of the odd lines reached another slot.
    for (int s = 0; s < BUTTON_SLOT_COUNT; ++s) {
        if (s != BUTTON_SLOT_A) {
            EXPECT_EQ(key_map_standard[s], key_map_defaults[0][s]) << s;
        }
    }
}

TEST_F(MappingFileTest, KeyboardFileRoundTripAndMissingFile) {
    key_map_standard[BUTTON_SLOT_Y] = 12;
    key_map_left[BUTTON_SLOT_START] = -2;
    key_map_right[BUTTON_SLOT_JOY_FIRE] = 158;
    set_game_name("mygame");
    ASSERT_EQ(game_file_save(GAME_FILE_KEYBOARD), 0);
    const std::string text = read_file(path("kbd/mygame.kbd"));
    EXPECT_EQ(text.rfind("UP=80\nRIGHT=79\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nL_UP="), std::string::npos);
    EXPECT_NE(text.find("\nR_JOY_FIRE=158\n"), std::string::npos);
    // The full count catches a slot left out or written twice, which the searches above would
    // miss.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 51);

    // Clears the three values from memory, so that finding them again proves they came from the
    // file.
    reset_key_maps();
    game_file_load(GAME_FILE_KEYBOARD);
    EXPECT_EQ(key_map_standard[BUTTON_SLOT_Y], 12);
    EXPECT_EQ(key_map_left[BUTTON_SLOT_START], -2);
    EXPECT_EQ(key_map_right[BUTTON_SLOT_JOY_FIRE], 158);

    layer_right_active = true;
    // A failed read returns 1 and keeps the maps, yet it still switches the active layer off.
    EXPECT_EQ(kbd_file_read(path("kbd/none.kbd").c_str()), 1);
    EXPECT_EQ(key_map_standard[BUTTON_SLOT_Y], 12) << "layers stay";
    EXPECT_FALSE(layer_right_active);
}

TEST_F(MappingFileTest, JoystickFileKeepsWhatItDoesNotName) {
    joystick_reset();
    EXPECT_EQ(cpc_auto_fire_period, 10);
    psp_reverse_analog = 1;
    active_joystick = 1;
    // Keys match by exact case: the upper-case line would turn the 1 set above into 0 if it were
    // taken.
    write_file(path("joy/j.joy"), "cpc_auto_fire_period=3\nPSP_REVERSE_ANALOG=0\n#x\n");
    ASSERT_EQ(joy_file_read(path("joy/j.joy").c_str()), 0);
    EXPECT_EQ(cpc_auto_fire_period, 3);
    EXPECT_EQ(psp_reverse_analog, 1);
    EXPECT_EQ(active_joystick, 1);
    EXPECT_EQ(joy_file_read(path("joy/none.joy").c_str()), 1);

    // The period divides the auto-fire step: a file cannot push it out of the menu's range.
    write_file(path("joy/j.joy"), "cpc_auto_fire_period=-1\n");
    joy_file_read(path("joy/j.joy").c_str());
    EXPECT_EQ(cpc_auto_fire_period, 0);

    set_game_name("mygame");
    cpc_auto_fire_period = 7;
    ASSERT_EQ(game_file_save(GAME_FILE_JOYSTICK), 0);
    // Comparing the whole text fixes the keys and their order; active_joystick is not among them.
    EXPECT_EQ(read_file(path("joy/mygame.joy")), "psp_reverse_analog=1\ncpc_auto_fire_period=7\n");
    joystick_reset();
    EXPECT_EQ(active_joystick, 0);
    EXPECT_EQ(psp_reverse_analog, 0);
    EXPECT_FALSE(auto_fire_enabled);
    game_file_load(GAME_FILE_JOYSTICK);
    EXPECT_EQ(cpc_auto_fire_period, 7);
    EXPECT_EQ(psp_reverse_analog, 1);
}

// Each kind of a game's file has its folder and extension; a missing file changes nothing but
// the cheats, which it empties.
TEST_F(MappingFileTest, GameFilesOfEachKind) {
    set_game_name("Batman");
    const struct {
        int kind;
        std::string path;
    } kinds[] = {{GAME_FILE_KEYBOARD, path("kbd/Batman.kbd")},
                 {GAME_FILE_JOYSTICK, path("joy/Batman.joy")},
                 {GAME_FILE_CHEATS, path("cht/Batman.cht")},
                 {GAME_FILE_SETTINGS, path("set/Batman.set")}};
    for (const auto &k : kinds) {
        char out[PATH_SIZE];
        ASSERT_TRUE(game_file_path(k.kind, out, sizeof out)) << k.kind;
        EXPECT_EQ(std::string(out), k.path);
    }

    // Values are moved off their defaults, so that a load falling back to defaults would show as
    // well as one that clears them.
    layer_left_active = true;
    key_map_standard[BUTTON_SLOT_Y] = 12;
    cpc_auto_fire_period = 4;
    cheat_table[0].status = 1;
    settings.psp_skip_max_frame = 3;
    for (const auto &k : kinds)
        game_file_load(k.kind);
    // Unlike a direct kbd_file_read of a missing path, which clears the layer, game_file_load
    // leaves it on.
    EXPECT_TRUE(layer_left_active) << "no keyboard file read";
    EXPECT_EQ(key_map_standard[BUTTON_SLOT_Y], 12);
    EXPECT_EQ(cpc_auto_fire_period, 4);
    EXPECT_EQ(settings.psp_skip_max_frame, 3);
    EXPECT_EQ(cheat_table[0].status, 0) << "no cheat file: no cheats";

    cheat_table[0].status = 1;
    // The name is GAME_NAME_SIZE - 1 characters, which with the terminator fills the array
    // exactly.
    std::snprintf(game_name, sizeof game_name, "%s", std::string(GAME_NAME_SIZE - 1, 'x').c_str());
    // The longest name: its path fits, but no file system takes a file name that long.
    char out[PATH_SIZE];
    EXPECT_TRUE(game_file_path(GAME_FILE_CHEATS, out, sizeof out));
    EXPECT_EQ(game_file_save(GAME_FILE_KEYBOARD), 1);
    // The cheats are emptied even when the file's name cannot be used, so a previous game's cheats
    // do not carry over.
    game_file_load(GAME_FILE_CHEATS);
    EXPECT_EQ(cheat_table[0].status, 0);
}

} // namespace
