// SPDX-License-Identifier: GPL-2.0-or-later
// The kinds of content a user opens, in one table: each row an extension, its kind, the home's
// folder it lives in, the file requester's list it shows in, the loader that opens it and
// whether a zip archive may hold it. The requester, the home's folders, the loaders and every
// front end's list of what it opens read this table; a new kind is a new row. Also the
// playlist (.m3u): disk images in order, one a line. Tape images (.cdt, .tzx, .wav, .voc) go
// into the cassette deck.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

enum ContentKind : int {
    CONTENT_NONE,
    CONTENT_DISK,
    CONTENT_COMPRESSED_DISK,
    CONTENT_SNAPSHOT,
    CONTENT_COMPRESSED_SNAPSHOT,
    CONTENT_ZIP,
    CONTENT_PLAYLIST,
    CONTENT_KEYBOARD_MAP,
    CONTENT_JOYSTICK_MAP,
    CONTENT_CHEATS,
    CONTENT_SETTINGS,
    CONTENT_TAPE,
    CONTENT_CARTRIDGE,
};

// What the file requester was opened for: the list of kinds it shows. The numbers index the
// requester's remembered directories.
enum RequesterPurpose : int {
    PURPOSE_NONE = 0,
    PURPOSE_SNAPSHOT = 1,
    PURPOSE_DISK = 2,
    PURPOSE_KEYBOARD = 3,
    PURPOSE_JOYSTICK = 4,
    PURPOSE_CHEAT = 5,
    PURPOSE_TAPE = 6,
    PURPOSE_SETTINGS = 7,
    PURPOSE_CARTRIDGE = 8,
    PURPOSE_COUNT = 9,
};

// Who opens a kind: the core for the machine's media (disks, snapshots, what a zip holds, a
// playlist), the front end for its own files.
enum ContentLoader : int {
    LOADER_NONE,
    LOADER_DISK,
    LOADER_SNAPSHOT,
    LOADER_ZIP,      // the first entry of a kind a zip may hold, by the table's order
    LOADER_PLAYLIST, // its first image into drive A
    LOADER_KEYBOARD_MAP,
    LOADER_JOYSTICK_MAP,
    LOADER_CHEATS,
    LOADER_SETTINGS,
    LOADER_TAPE, // into the cassette deck
    LOADER_CARTRIDGE, // a Plus's cartridge: the machine becomes a Plus and starts it
};

// How the core opens a kind of media: path into the drive unit (where a disk goes), read out
// of a zip archive when from_zip. RESULT_OK or the loader's result code.
using ContentOpen = int (*)(const char *path, int unit, bool from_zip);

struct ContentRow {
    const char *extension; // from the last dot, compared without regard to case
    ContentKind kind;
    const char *folder;       // the home's folder it lives in; nullptr: beside what it holds
    RequesterPurpose purpose; // the requester list it shows in; PURPOSE_NONE: see content_listed
    ContentLoader loader;
    bool in_zip;      // a zip archive may hold it, and opens to it
    ContentOpen open; // the core's opening of it; nullptr: a zip, or the front end's own file
};

extern const ContentRow content_rows[];
extern const size_t content_row_count;

// The row of a file by the part of its name from the last dot (a dot in a directory name is
// none), without regard to case; nullptr for a kind not in the table.
const ContentRow *content_row(const char *path);
ContentKind content_kind(const char *path);
// Whether the kind is a game's media that the core opens (disk, snapshot, zip, playlist).
bool content_is_media(const ContentRow &row);
// Whether the requester opened for purpose lists a file of the row: a row of that purpose,
// and a zip archive where the purpose has a kind a zip may hold.
bool content_listed(const ContentRow &row, int purpose);
// Whether a zip archive may hold a kind of the purpose.
bool content_purpose_takes_zip(int purpose);
// The home's folder where the requester of the purpose starts ("disk"), or nullptr for a
// number that is no purpose.
const char *content_purpose_folder(int purpose);
// The home's folders the content lives in, each once, in the table's order.
std::vector<const char *> content_folders();
// The extensions the rows of a loader have, without dots, joined by sep ("dsk|dsz"); with
// in_zip_only, those a zip may hold.
std::string content_extensions(ContentLoader loader, char sep, bool in_zip_only = false);
// Every extension of the table's media kinds without dots, joined by '|' (a front end's list
// of what it opens).
std::string content_media_extensions();
// The row of the first entry of the zip archive that the table lets a zip hold, trying the
// kinds in the table's order (only those of purpose unless PURPOSE_NONE); nullptr when the
// archive holds none or cannot be read.
const ContentRow *content_in_zip(const char *archive, int purpose = PURPOSE_NONE);

// A playlist's bounds: its size, the length of a line and the count of images. A list beyond
// them is refused.
constexpr size_t PLAYLIST_LARGEST_FILE = 64 * 1024;
constexpr size_t PLAYLIST_LONGEST_LINE = 1024;
constexpr int PLAYLIST_MAX_IMAGES = 100;

// Reads a playlist: one disk image a line, in order; blank lines and lines starting with #
// skipped, blanks around a line and a CR before its end dropped; a relative path is taken
// from the list's own folder. false with *why when the list cannot be read, is beyond the
// bounds or names no image (*images is then empty). The images are not opened here.
bool playlist_read(const char *path, std::vector<std::string> *images, std::string *why);
