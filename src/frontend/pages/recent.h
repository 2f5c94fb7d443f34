// SPDX-License-Identifier: GPL-2.0-or-later
// Files given from outside the menus: the one on the command line and the ones dropped on the
// window open the same way, and the last ten opened are kept in the Recent list of the home,
// which the Recent page (START in the main menu) shows and opens again.
#pragma once
#include <cstddef>

// The list's size and the file that keeps it (one absolute path a line, newest first).
constexpr int RECENT_FILES = 10;
constexpr const char *RECENT_FILE_NAME = "recent.txt";
// The longest path the list keeps; a longer line of the file is skipped.
constexpr size_t RECENT_PATH_SIZE = 1024;

// Opens a disk image, snapshot, playlist or zip as the command line does: loaded and started
// at once (a disk as the "Disk startup" setting says), and put first in the Recent list.
// False when it is no such file or does not load, with why on stderr and in message.
bool open_outside_file(const char *path, char *message, size_t size);

// Opens the files dropped on the window while the machine runs, one a call; the menu opens
// with the message when one does not load.
void open_dropped_files();

// The Recent list: read from text (the file's contents), at most RECENT_FILES paths, each
// shorter than RECENT_PATH_SIZE; blank lines and repeated paths are skipped.
struct RecentList {
    char paths[RECENT_FILES][RECENT_PATH_SIZE];
    int count;
};
void recent_parse(const char *text, size_t length, RecentList *list);
// The list with path first, moved up when it was there, the oldest one dropped when full.
void recent_put_first(RecentList *list, const char *path);
// The home's list: read from and written to set/recent.txt of the home.
bool recent_load(RecentList *list);
bool recent_save(const RecentList &list);

// How a path of the list is shown in columns characters: the file's name, and its folder cut
// from the left ("...") to what is left of the line, the home folder written as "~" (home is
// $HOME, or nullptr). name_columns is where the folder starts.
void recent_line(const char *path, const char *home, int name_columns, int columns, char *out,
                 size_t size);

// The Recent page: the list newest first, B or X opens the selected file as the command line
// does, A or SELECT goes back. True when a file was opened (the menu then goes back to the
// CPC); a file that does not load leaves the page open with the message.
bool recent_page();
