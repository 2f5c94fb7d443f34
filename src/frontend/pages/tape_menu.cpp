// SPDX-License-Identifier: GPL-2.0-or-later
// The Tape page as rows for the page runner, over the core's deck controls.
#include "frontend/pages/tape_menu.h"

#include <cstdio>
#include <iterator>
#include <string>

#include "core/core.h"
#include "frontend/input/input.h"
#include "frontend/pages/menu.h"
#include "frontend/pages/page_runner.h"
#include "frontend/play/game_files.h"
#include "media/game_name.h"
#include "media/safe_file.h"
#include "media/settings.h"

// Puts the core's tape deck behind a table of rows. The handlers call the core, and what is shown
// is asked of core_tape() at each use, so the page itself stores only its cursor and the chosen
// block. That block counts from 0 and goes back to 0 when a tape is loaded, created or ejected
// here. The two toggles write straight into the live settings, and apply makes them take effect.
TapeMenuPage tape_page;

namespace {

// What the deck holds and does, and where the tape stands, in seconds.
void status_label(char *out, size_t size) {
    const CoreTape t = core_tape();
    if (!t.inserted) {
        std::snprintf(out, size, "No tape");
        return;
    }
    // Recording is tested first and so hides the playing state; "play down" means the deck is
    // playing but its motor is off.
    const char *state = t.recording ? "recording"
                        : t.playing ? (t.motor ? "playing" : "play down")
                                    : "stopped";
    // A changed tape at 12.4 of 300 seconds, playing with the motor on, reads "Tape playing 12/300
    // s *".
    std::snprintf(out, size, "Tape %s %.0f/%.0f s%s", state, t.position_s, t.length_s,
                  t.changed ? " *" : "");
}

void block_shown(int, char *out, size_t size) {
    const CoreTape t = core_tape();
    if (t.blocks == 0) {
        std::snprintf(out, size, "none");
        return;
    }
    // The tape may now have fewer blocks than when the choice was made: block 7 of a list of 5
    // becomes 4, shown as 5. The return above for an empty list keeps this from giving -1.
    if (tape_page.block >= t.blocks) tape_page.block = t.blocks - 1;
    const char *name = core_tape_block_name(tape_page.block);
    // The name is cut to 22 characters, which with a two-digit number and a space fills the row's
    // 25.
    std::snprintf(out, size, "%d %.22s", tape_page.block + 1, name ? name : "");
}

PageStep status(int, const PagePress &) {
    return PageStep::STAY;
}

PageStep play(int, const PagePress &) {
    core_tape_play();
    return PageStep::FRESH;
}

PageStep record(int, const PagePress &) {
    // Recording needs a tape in the deck, so an empty deck gets a blank one first.
    if (!core_tape().inserted) core_new_tape();
    core_tape_record();
    return PageStep::FRESH;
}

PageStep stop(int, const PagePress &) {
    core_tape_stop();
    return PageStep::FRESH;
}

PageStep rewind_start(int, const PagePress &) {
    core_tape_wind(-1);
    return PageStep::FRESH;
}

// Serves two kinds of press: a step changes the chosen block without moving the tape, and a press
// without a step winds to it.
PageStep wind_to_block(int, const PagePress &press) {
    const int blocks = core_tape().blocks;
    if (press.step != 0) {
        // Adding blocks before the remainder keeps a step back from going negative: from 0 of 5,
        // -1 gives 4. The test avoids dividing by zero on a tape without blocks.
        if (blocks > 0) tape_page.block = (tape_page.block + press.step + blocks) % blocks;
        return PageStep::STAY;
    }
    core_tape_wind(tape_page.block);
    page_message("Tape wound !", MENU_SUCCESS);
    return PageStep::FRESH;
}

PageStep new_tape(int, const PagePress &) {
    core_new_tape();
    tape_page.block = 0;
    page_message("New blank tape !", MENU_SUCCESS);
    return PageStep::FRESH;
}

// The tape goes to tape/<game>.cdt in the home. Over the file it came from only when it was
// recorded on: the image's own blocks are not written again as pulses for nothing.
PageStep save_tape(int, const PagePress &) {
    const CoreTape t = core_tape();
    if (!t.inserted) {
        page_message("No tape !", MENU_ERROR);
        return PageStep::STAY;
    }
    char path[PATH_SIZE];
    if (!path_format(path, sizeof path, "%s/tape/%s.cdt", paths.home_dir, game_name)) {
        page_saved(false);
        return PageStep::FRESH;
    }
    // Built as a std::string so that the text is compared and not the array's address. An
    // unchanged tape that came from another file is still written.
    if (!t.changed && std::string(path) == t.path) {
        page_message("Tape not changed !", MENU_SUCCESS);
        return PageStep::FRESH;
    }
    page_saved(core_save_tape(path) == 0);
    return PageStep::FRESH;
}

PageStep eject(int, const PagePress &) {
    core_eject_tape();
    tape_page.block = 0;
    return PageStep::FRESH;
}

// The two settings take effect when they change.
void apply() {
    settings_take_effect();
}

const PageRow rows[] = {
    {.text = nullptr, .press = status, .label = status_label},
    page_action("Load Tape", tape_menu_load).spaced(1),
    page_action("Play", play),
    page_action("Stop", stop),
    page_action("Record", record),
    page_action("Rewind to start", rewind_start),
    page_action("Wind to block   :", wind_to_block).shown(block_shown, 25),
    page_action("New blank tape", new_tape),
    page_action("Save tape", save_tape),
    page_action("Eject tape", eject),
    page_toggle("Tape: auto play :", &settings.tape_auto_play).spaced(1),
    page_toggle("Fast tape       :", &settings.tape_fast),
    page_back("Back to Menu").spaced(1),
};
// Keeps the table and TAPE_MENU_ITEMS in step at build time.
static_assert(std::size(rows) == TAPE_MENU_ITEMS);

void leave() {
    apply();
    menu_leave();
}

const Page page = {
    .rows = rows,
    .cursor = &tape_page.cursor,
    .value_x = 140,
    .message_x = 140,
    .message_y = 200,
    .apply = apply,
    .leave = leave,
};

} // namespace

PageStep tape_menu_load(int, const PagePress &) {
    // Zero and negative results both leave the chosen block as it was.
    if (page_load(PURPOSE_TAPE, 'A') <= 0) return PageStep::FRESH;
    tape_page.block = 0;
    // The automatic start typed the command: the machine runs it.
    return settings.psp_explore_disk >= 2 ? PageStep::LEAVE : PageStep::FRESH;
}

void tape_menu() {
    wait_buttons_released();
    page_run(page);
}
