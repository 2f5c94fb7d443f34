// SPDX-License-Identifier: GPL-2.0-or-later
// handcpc-cli --state-roundtrip with the real ROMs: the machine's image taken in the middle of
// a run, loaded again, runs the same frames to the same pictures, sound, registers and RAM.
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

struct Roundtrip {
    const char *what;
    const char *program; // typed from the start, so the typing goes on across the image
    const char *window;  // FRAME:FRAMES
    const char *ram;
};

// A raster of the border changed with every OUT, in the middle of the frames; three sound
// channels; writes to every bank of the largest RAM.
const Roundtrip cases[] = {
    {"raster", "10 OUT &7F00,16:FOR i=0 TO 31:OUT &7F00,64+i:NEXT:GOTO 10\\nRUN\\n", "400:200",
     "128"},
    {"sound", "10 SOUND 1,200,100,15:SOUND 2,300,100,15:SOUND 4,400,50,15:GOTO 10\\nRUN\\n",
     "150:300", "128"},
    {"576 KB",
     "10 FOR b=0 TO 7:OUT &7F00,&C4+b*8:POKE &4000+b,b:NEXT:OUT &7F00,&C0:GOTO 10\\nRUN\\n",
     "700:200", "576"},
};

TEST(StateRoundtrip, RunsTheSameFramesAgain) {
    REQUIRE_ROMS();
    for (const Roundtrip &c : cases) {
        CpcHome home;
        auto r = run_cli({"--home", home.path, "--ram", c.ram, "--type", c.program,
                          "--state-roundtrip", c.window});
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.out << r.err;
        EXPECT_EQ(r.out, "identical\n") << c.what;
    }
}

TEST(StateRoundtrip, RejectsABadWindow) {
    CpcHome home;
    for (const char *bad : {"10", "10:0", "x:5", ":5"}) {
        auto r = run_cli({"--home", home.path, "--state-roundtrip", bad});
        EXPECT_EQ(r.status, 2) << bad;
    }
}

} // namespace
