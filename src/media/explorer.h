// SPDX-License-Identifier: GPL-2.0-or-later
// The disk's CP/M directory read straight from the image file, the per-game start
// commands of "./run.txt", and the automatic start that types a program's run command.
#pragma once

struct DiskSource;

constexpr int DIRECTORY_MAX_FILES = 64;
constexpr int DIRECTORY_NAME_SIZE = 20;

// The file list of the disk last inserted into drive A.
struct DiskDirectory {
    int count;
    char names[DIRECTORY_MAX_FILES][DIRECTORY_NAME_SIZE]; // "NAME.EXT", "NAME."
    bool has_control[DIRECTORY_MAX_FILES];                // the name held a control character
    bool hidden[DIRECTORY_MAX_FILES]; // CAT does not show it: system attribute, or not user 0
};

extern DiskDirectory disk_directory;
// Set when names that CAT shows hold control codes: CAT draws a picture with them.
extern bool directory_garbled;
// Set when track 0 of the image last read holds the CP/M boot sector, so that |CPM boots it.
extern bool directory_boots;

// Fills disk_directory (and what the automatic start needs to know of each file) from the
// image file; 0, or -1 when the image holds no directory the reader understands (the list is
// then empty). A format fits an image whose track 0 side 0 holds its first sector and which
// has the directory's track.
int read_disk_directory(const char *path);
int read_disk_directory(const DiskSource &source);
// Why the last read_disk_directory found no directory, in words; empty after a success.
const char *directory_failure();
// Reads the directory of the disk just loaded into drive A and rejects a garbled one.
int autorun_scan(const char *path);
int autorun_scan(const DiskSource &source);

// The most lines of run.txt read, and the most entries looked at: the rest of a longer file
// is left unread. A file of more than RUN_TABLE_MAX_BYTES is not read at all.
constexpr int RUN_TABLE_MAX_LINES = 65536;
constexpr int RUN_TABLE_MAX_ENTRIES = 8192;
constexpr long long RUN_TABLE_MAX_BYTES = 1 << 20;
// Takes the file of per-game start commands: 1 when it cannot be opened or is too large
// (stderr says which), else 0. Only the file's place is kept; each look-up reads it again.
int run_table_load(const char *path = "./run.txt");
// The command of the newest entry for the game (without regard to case), or nullptr: the one
// line kept, until the next look-up.
const char *run_table_find(const char *name);

// Types the command that starts the disk in drive A, as the configuration's disk
// startup (disk_startup) says: 2 "auto" without ENTER, 3 "full" with it. 1 when something was
// typed. The command is the game's line in run.txt, else the one CAT's picture spells, else
// the run command of the program the disk's files point to (never a file CAT hides), else
// |CPM for a disk that boots; without any, the explorer decides. This is the rules' first
// choice alone: core_autorun (core/core.h) checks the candidates by trial runs first.
int autorun_start();
// The same with the start-up mode given (2 or 3) instead of read from the configuration.
int autorun_start_mode(int explore_mode);
// autorun_start_mode's parts, for a start that checks its candidates first (the core's trial
// runs): the candidates in order (the game's line in run.txt first, then start_candidates'),
// their count; the typing of the one chosen (`shown` on the menu's line, with `note` after
// it when set, and to the hooks with the rule; `typed` typed, ENTER added in mode 3), 1; and,
// with no candidate, the explorer or the reason nothing was typed, as autorun_start_mode.
struct StartCandidates;
int autorun_candidates(StartCandidates &out);
int autorun_type(const char *shown, const char *typed, const char *rule, const char *note,
                 int explore_mode);
int autorun_type_nothing();
// The list of the disk's files to choose from, on the hooks' screen; 1 when a run command was
// typed. On an empty list the screen says why it is empty, and the hooks are told; the result
// is 0. Every file is listed, hidden ones too.
int disk_explorer();
// The same, except that an empty list returns 0 at once and shows nothing.
int disk_explorer_list();
// Where the automatic start and the explorer reach out, each called with context when set:
// the list screen (the chosen index, or -1 when left without a choice), the typing of a
// command (nothing is typed while unset), what the automatic start typed (without ENTER) and
// the rule that chose it, and why it or the explorer typed nothing. The core fills it from
// its callbacks (core/core.h); nothing else sets it.
struct ExplorerHooks {
    void *context = nullptr;
    int (*screen)(void *context) = nullptr;
    void (*type)(void *context, const char *text, int delay) = nullptr;
    void (*started)(void *context, const char *command, const char *rule) = nullptr;
    void (*typed_nothing)(void *context, const char *why) = nullptr;
};
extern ExplorerHooks explorer_hooks;
// The last automatic start in one line for the menu: "Starting RUN\"DISC" or
// "No program found: ..."; empty before the first.
const char *autorun_message();
// What the explorer shows on an empty list: why there is nothing to choose.
const char *explorer_empty_message();
// Forgets the disk last read and the last automatic start, as at start-up: the list empty, no
// disk scanned, no run table, the menu's line empty. The hooks above are left as installed.
void explorer_reset();
// The main menu's command entry: 0 the run command, 1 "|CPM", 2 "CAT".
void type_menu_command(int choice);
