// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers shared by the test programs: where the CPC ROMs are, scratch directories, and a
// way to run handcpc-cli and collect what it printed.
#pragma once
#include <cstdio>
#include <functional>
#include <string>

// The directory holding cpc464.rom, cpc664.rom, cpc6128.rom and amsdos.rom: HANDCPC_ROMS,
// else the project's own roms/. Empty when neither has them.
std::string rom_dir();

// Skips the current test with a message when the ROMs are not installed.
#define REQUIRE_ROMS()                                                                             \
    do {                                                                                           \
        if (rom_dir().empty())                                                                     \
            GTEST_SKIP() << "CPC ROMs not found: the project's roms/ is missing or HANDCPC_ROMS names a folder without them";      \
    } while (0)

// A new empty directory below the build tree, removed with its contents by the destructor.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    std::string path;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// The seed folder of a fuzz target in the build tree (fuzz-corpus/NAME), made if missing.
std::string fuzz_corpus_dir(const char *target);

// The platform and the run-time input as a new process has them, whatever the cases before
// left in this one: for a forked child that starts the program in-process.
void reset_for_a_fresh_start();

// In a forked child: enters the home and starts the program in-process as a new process would
// (a fresh platform and input, the sound chip as at power-on), without the start-up menu and
// the speed limiter; `adjust` may change the settings before the machine is built. Ends the
// child with 10 when the home cannot be entered, 11 when start-up fails.
void start_program_in_child(const std::string &home, const std::function<void()> &adjust = {});

// Runs body in a forked child started so (adjust as above) in the home given; what body writes
// to `out` comes back. The child is ended after `seconds`, so a run that hangs fails instead of
// holding the test.
struct ChildRun {
    int status = -1; // waitpid's
    std::string found;
    bool ok() const;
    // found, or "child status N" when the child did not end with 0
    std::string found_or_status() const;
};
ChildRun run_in_program_child(const std::string &home, const std::function<void(FILE *)> &body,
                              const std::function<void()> &adjust = {}, unsigned seconds = 120);

// A home directory for the emulator: rom/ holds the installed ROMs.
struct CpcHome : TempDir {
    CpcHome();
};

struct CliResult {
    int status = -1;
    std::string out; // standard output
    std::string err; // standard error
};

// Runs handcpc-cli with the arguments (each one word, quoted for the shell here).
CliResult run_cli(const std::initializer_list<std::string> &args);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
