// SPDX-License-Identifier: GPL-2.0-or-later
// Undo through the main menu, driven by handcpc-cli's button script: a reset or a slot load
// taken back brings back the BASIC program that was there, and the menu names what it would
// undo (a rewind held with both triggers too).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support.h"

namespace {

namespace fs = std::filesystem;

struct UndoHome : CpcHome {
    UndoHome() {
        for (const char *dir : {"save", "set", "txt", "scr"})
            fs::create_directories(fs::path(path) / dir);
    }
};

bool has_line(const CliResult &r, const std::string &line) {
    return ("\n" + r.out).find("\n" + line + "\n") != std::string::npos;
}

// A program is typed; the menu resets the CPC (RTRIGGER); Undo (the cursor from "Load
// Snapshot" down to it) puts it back, and RUN prints what only the program prints.
TEST(Undo, AfterAMenuResetTheTypedProgramIsBack) {
    REQUIRE_ROMS();
    struct Case {
        const char *name;
        std::string buttons;
        int status; // 0: 1042 printed; 4: it never was
    } cases[] = {
        {"undone", "@8000 SELECT RTRIGGER @12000 SELECT DOWN*13 B", 0},
        {"not undone", "@8000 SELECT RTRIGGER", 4},
    };
    for (const Case &c : cases) {
        UndoHome home;
        const CliResult r = run_cli({"--home", home.path, "--type", "10 PRINT 6*7+1000\\n",
                                     "--type-at", "800", "--type", "RUN\\n", "--buttons", c.buttons,
                                     "--until", "1042", "--frames", "1300"});
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << r.err;
    }
}

// A reset names the game "default" when no disk is in; its undo brings the game's name back
// with its machine, as every undo does, so that the menu and the save slots are the game's.
TEST(Undo, TheGamesNameComesBackWithItsMachine) {
    REQUIRE_ROMS();
    UndoHome home;
    const std::string snapshot = home.file("Quest.sna");
    const CliResult saved =
        run_cli({"--home", home.path, "--frames", "60", "--save-snapshot", snapshot});
    ASSERT_EQ(saved.status, 0) << saved.err;
    struct Case {
        const char *name;
        std::string buttons, title;
    } cases[] = {
        {"undone", "@3000 SELECT RTRIGGER @6000 SELECT DOWN*13 B @9500 SELECT", "Game: Quest"},
        {"not undone", "@3000 SELECT RTRIGGER @9000 SELECT", "Game: default"},
    };
    for (const Case &c : cases) {
        const CliResult r = run_cli({"--home", home.path, "--snapshot", snapshot, "--buttons",
                                     c.buttons, "--stop-ms", "11900", "--ui-text"});
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_NE(r.out.find(" " + c.title + "\n"), std::string::npos) << c.name << "\n" << r.out;
    }
}

// Slot 0 keeps the first program; a second one is typed, the slot loaded, then undone: the
// second program runs. Without the undo the first one does.
TEST(Undo, AfterASlotLoadTheRunningGameIsBack) {
    REQUIRE_ROMS();
    const std::string save = "@9000 SELECT UP*4 B A ";
    const std::string load = "@21000 SELECT UP B ";
    struct Case {
        const char *name;
        std::string buttons, printed;
    } cases[] = {
        {"undone", save + load + "@25000 SELECT DOWN*18 B", "2002"},
        {"not undone", save + load, "1001"},
    };
    for (const Case &c : cases) {
        UndoHome home;
        const CliResult r = run_cli({"--home",    home.path,
                                     "--type-at", "150",
                                     "--type",    "10 PRINT 1000+1\\n",
                                     "--type-at", "500",
                                     "--type",    "NEW\\n10 PRINT 2000+2\\n",
                                     "--type-at", "1100",
                                     "--type",    "RUN\\n",
                                     "--buttons", c.buttons,
                                     "--until",   c.printed,
                                     "--frames",  "1400"});
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
    }
}

// The menu's Undo row says what it would take back: nothing at first, the rewind after both
// triggers were held.
TEST(Undo, TheMenuNamesWhatItWouldUndo) {
    REQUIRE_ROMS();
    struct Case {
        const char *name;
        std::string buttons, row;
    } cases[] = {
        {"nothing", "@3000 SELECT", "10 215 8080ff Undo : nothing"},
        {"rewind", "@3000 REWIND~500 @5000 SELECT", "10 215 8080ff Undo Rewind"},
        {"reset", "@3000 SELECT RTRIGGER @6000 SELECT", "10 215 8080ff Undo Reset"},
    };
    for (const Case &c : cases) {
        UndoHome home;
        const CliResult r = run_cli({"--home", home.path, "--rewind-len", "10", "--buttons",
                                     c.buttons, "--stop-ms", "8000", "--ui-text"});
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        EXPECT_TRUE(has_line(r, c.row)) << c.name << "\n" << r.out;
    }
}

} // namespace
