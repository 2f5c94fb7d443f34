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
// Set when the list was thrown away as not being a real directory.
extern bool directory_garbled;

// Fills disk_directory from the image file; 0, or -1 when the image holds no directory
// the reader understands (the list is then empty). A format fits an image with at least its
// tracks, on side 0.
int read_disk_directory(const char *path);
int read_disk_directory(const DiskSource &source);
// Why the last read_disk_directory found no directory, in words; empty after a success.
const char *directory_failure();
// Reads the directory of the disk just loaded into drive A and rejects a garbled one.
int autorun_scan(const char *path);
int autorun_scan(const DiskSource &source);

// Reads the per-game start commands; 1 when the file cannot be opened, else 0.
int run_table_load(const char *path = "./run.txt");
// The command of the newest entry for the game (without regard to case), or nullptr.
const char *run_table_find(const char *name);

// Types the command that starts the disk in drive A, as the "Disk startup" setting
// (psp_explore_disk) says: 2 "auto" without ENTER, 3 "full" with it. 1 when something was
// typed. The program chosen is one that CAT shows (never a hidden file).
int autorun_start();
// The same with the start-up mode given (2 or 3) instead of read from the settings.
int autorun_start_mode(int explore_mode);
// The list of the disk's files to choose from; 1 when a run command was typed. An empty
// list returns 0 at once (and tells autorun_report why); otherwise the screen installed in
// explorer_screen is shown. Every file is listed, hidden ones too.
int disk_explorer();
// The same without telling why an empty list is empty.
int disk_explorer_list();
// The front end's list screen: returns the chosen index, or -1 when left without a choice.
extern int (*explorer_screen)();
// Where the commands are typed: the front end installs its typing engine (start_typing) at
// start-up; a caller may put its own to see what would be typed. Nothing is typed while unset.
extern void (*explorer_typing)(const char *text, int delay);
// Told why the automatic start or the explorer typed nothing, when set (the command-line
// runner prints it; the program itself shows no message).
extern void (*autorun_report)(const char *why);
// The main menu's command entry: 0 the run command, 1 "|CPM", 2 "CAT".
void type_menu_command(int choice);
