// SPDX-License-Identifier: GPL-2.0-or-later
// How the automatic start finds the program a disk's author meant to be started, from what a
// CPC shows of the disk: the picture CAT draws from the directory's names, and what the files
// say of themselves (their AMSDOS headers, and the files a BASIC program runs or loads).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int START_MAX_FILES = 64;
constexpr int START_MAX_REFERENCES = 8;
constexpr int START_NAME_SIZE = 16;

// What the directory reader saw of one listed file beyond its displayed name.
struct StartFile {
    uint8_t raw[11]; // name and extension bytes without their top bits, as CAT prints them
    uint8_t user;
    bool hidden;        // CAT does not show it
    uint32_t kilobytes; // the blocks of all its extents, the size CAT gives
    bool read;          // its first record was read
    int header_type;    // the AMSDOS header's file type byte, -1 without a valid header
    uint16_t load, length, entry;
    bool basic;       // a BASIC program, tokenised or as text
    bool writes_disk; // a BASIC program that saves, erases or renames files
    int references;   // the names it RUNs, LOADs, CHAINs or MERGEs
    char referenced[START_MAX_REFERENCES][START_NAME_SIZE];
};

// One per name of disk_directory, in the same order; the choice reads no more than
// START_MAX_FILES of them.
extern StartFile start_files[START_MAX_FILES];

// Fills the header and BASIC facts of a file from its first bytes.
void start_examine(StartFile &file, const uint8_t *data, size_t size);

// The command the CAT picture spells (RUN" and a name, as drawn) when it names a file of the
// directory; false when it spells none.
bool start_spelled_by_cat(char *out, size_t size);

// The automatic start's choice: the typed text without ENTER and the rule that chose it.
struct StartChoice {
    char text[128];
    const char *rule;
};

// The candidates for the start, best first: the command CAT's picture spells, then every
// program file in the rules' order (the files the rules set aside last), each once; |CPM
// alone for a disk without a program that boots. At most START_MAX_CANDIDATES.
constexpr int START_MAX_CANDIDATES = 8;
struct StartCandidates {
    int count;
    StartChoice choice[START_MAX_CANDIDATES];
};
int start_candidates(const char *game, bool boots, StartCandidates &out);

// Chooses among the files of disk_directory for the game `game`, else "|CPM" when the disk
// boots: the first of start_candidates; false when nothing fits.
bool start_choose(const char *game, bool boots, StartChoice &out);
