// SPDX-License-Identifier: GPL-2.0-or-later
// A slot is a pair, its snapshot and its picture: a save killed at any step leaves, after the
// next start, the old pair or the new pair whole, and no temporary file.
#include "media_fixture.h"

#include <csignal>
#include <ctime>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "media/safe_file.h"

namespace {

namespace fs = std::filesystem;

using SlotPairTest = MediaTest;

struct Save {
    uint16_t pc;
    uint16_t colour;
};

void make_machine(std::vector<uint16_t> &back_pixels, const Save &save) {
    std::fill(back_pixels.begin(), back_pixels.end(), save.colour);
    z80.PC.w = save.pc;
}

TEST_F(SlotPairTest, ASaveKilledAtAnyStepLeavesTheOldOrTheNewPair) {
    set_game_name("pair");
    const Save old_save{0x1111, 0xF800}, new_save{0x2222, 0x07E0};
    static int steps_left;
    bool finished = false;
    int new_pairs = 0;
    for (int step = 1; step <= 30 && !finished; ++step) {
        make_machine(back_pixels, old_save);
        ASSERT_EQ(snapshot_save(0), RESULT_OK);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            steps_left = step;
            safe_file_seam.at = [](const char *, const char *) {
                if (--steps_left == 0) raise(SIGKILL);
                return 0;
            };
            make_machine(back_pixels, new_save);
            _exit(snapshot_save(0) == RESULT_OK ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        finished = WIFEXITED(status);
        if (finished) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }

        // The next start.
        safe_note_start();
        slot_finish_interrupted_saves();
        safe_clean_leftovers(paths.save_dir);
        for (const auto &e : fs::directory_iterator(path("save")))
            EXPECT_NE(e.path().filename().string()[0], '.')
                << "killed at step " << step << ": " << e.path();
        std::memset(thumb_pixels.data(), 0, thumb_pixels.size() * 2);
        slot_scan();
        ASSERT_TRUE(save_slots[0].used);
        EXPECT_TRUE(save_slots[0].has_thumbnail) << "killed at step " << step;
        ASSERT_EQ(slot_load(0), RESULT_OK);
        const Save &found = z80.PC.w == new_save.pc ? new_save : old_save;
        EXPECT_EQ(z80.PC.w, found.pc) << "killed at step " << step;
        EXPECT_EQ(thumbs[0].pixels[0], found.colour) << "killed at step " << step;
        new_pairs += z80.PC.w == new_save.pc;
    }
    EXPECT_TRUE(finished);
    EXPECT_GE(new_pairs, 2); // killed after the snapshot's rename, and not killed
}

} // namespace
