// SPDX-License-Identifier: GPL-2.0-or-later
// The automatic start's trial runs: the commands that could start a disk (or a tape) tried
// one after another in a throwaway copy of the machine, each typed at the Ready prompt and
// run for a few seconds of CPC time with no picture shown and no sound, and judged by what
// the CPC then shows. Back at the Ready prompt, an error line of BASIC or AMSDOS, or the
// start-up banner after a reset is a failure; a program that keeps the screen, runs machine
// code or is still running when its time is up is a success. A command that ends at Ready
// with nothing else to show (a loader that installs an extension, say) may be followed by
// one other, typed after it.
//
// The copy is the machine's byte image and the drives' contents, put back when the trials
// are over: the trials leave the machine, its disks, the picture and the sound as they were.
// They are bounded in CPC time per command, in commands, and in host time for all of them.
#pragma once
#include <cstdint>

// The most commands tried, and the CPC time one may take: its typing, then TRIAL_RUN_FRAMES
// frames (3.5 s) after its ENTER. Before the first, the copy runs until the Ready prompt
// shows, TRIAL_BOOT_FRAMES at most. All trials together stop after TRIAL_TOTAL_FRAMES frames
// or TRIAL_HOST_MS milliseconds of host time, whichever comes first.
constexpr int TRIAL_MAX_COMMANDS = 8;
constexpr int TRIAL_RUN_FRAMES = 175;
constexpr int TRIAL_BOOT_FRAMES = 300;
constexpr int TRIAL_TOTAL_FRAMES = 4000;
constexpr int TRIAL_HOST_MS = 1500;
// The frames a typed key is held and then let go in a trial (the firmware scans the keyboard
// every frame).
constexpr int TRIAL_STEP_FRAMES = 2;
// The longest command tried, without its ENTER: the most keys the typing takes, less one.
constexpr int TRIAL_COMMAND_SIZE = 126;

enum TrialOutcome : uint8_t {
    TRIAL_UNTRIED, // not reached within the bounds
    TRIAL_RUNS,    // still running when its time was up, or running machine code
    TRIAL_READY,   // back at the Ready prompt with no error
    TRIAL_ERROR,   // an error line of BASIC or AMSDOS (detail holds it)
    TRIAL_RESET,   // the start-up banner: the program reset the machine
};

struct TrialVerdict {
    TrialOutcome outcome;
    char detail[48]; // the error line as shown, for TRIAL_ERROR
    int frames;      // from the command's ENTER to the verdict
};

struct TrialResult {
    bool ran;      // the copy reached the Ready prompt: the commands were tried
    int chosen;    // the command to type: the first that ran, else -1
    int follow_up; // a command typed after `chosen` once that ends at Ready, else -1
    // The frames `chosen` took from its ENTER back to the Ready prompt (with a follow-up).
    int ready_frames;
    int tried; // commands judged (a follow-up's trial not counted)
    TrialVerdict verdict[TRIAL_MAX_COMMANDS];
    int frames_run;   // frames of all trials together, the wait for Ready included
    uint32_t host_us; // host time of all trials
};

// Tries the commands (typed without ENTER, TRIAL_COMMAND_SIZE at most; TRIAL_MAX_COMMANDS
// taken) in order, each in a fresh copy of the machine as it is now once that is at the Ready
// prompt, and stops at the first that runs; with none, the first that ends at Ready with no
// error is tried with each other command after it. The commands are typed through the core's
// typing (core_type). Nothing is tried (ran false) when the machine has no ROM or RAM yet,
// the front end types nothing, or the copy shows no Ready prompt in time.
void start_trial(const char *const *commands, int count, TrialResult &out);

// The result of the last start_trial (all zero before the first), for the benchmark.
const TrialResult &start_trial_last();

// What a verdict says in words for a message: "ended at Ready", "reset the machine", ...
// (the error line itself is in the verdict's detail).
const char *trial_outcome_words(const TrialVerdict &verdict);

// The judge of one screen's text (core/screen_text.h, a line per row) after `command` was
// typed at a prompt whose screen was `before`: TRIAL_UNTRIED while nothing is decided yet.
// For TRIAL_ERROR, the error line goes into detail (detail_size bytes).
TrialOutcome trial_judge_screen(const char *screen, const char *before, const char *command,
                                char *detail, int detail_size);
