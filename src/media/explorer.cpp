// SPDX-License-Identifier: GPL-2.0-or-later
// The disk's CP/M (AMSDOS) directory read from the image file (through the disk image
// reader, not from drive A's memory), the per-game start commands of "./run.txt", and the
// automatic start that types the command which runs the disk's program. A damaged image
// yields an empty list, never a read outside what was read of the file.
#include "media/explorer.h"

#include "machine/config.h"
#include "media/autorun.h"
#include "media/disk.h"
#include "media/game_name.h"
#include "media/safe_file.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

DiskDirectory disk_directory;
bool directory_garbled;
bool directory_boots;
ExplorerHooks explorer_hooks;

namespace {

constexpr int ENTRY_SIZE = 32;
constexpr uint16_t SYSTEM_ATTRIBUTE = 0x002; // in DirectoryEntry::attributes

// A CP/M disk format the directory reader knows.
struct DiskFormat {
    const char *name;
    uint8_t first_sector[2];
    uint32_t sectors_per_track;
    uint32_t tracks;
    uint32_t sides;
    uint32_t sector_size;
    uint32_t records_per_track;
    uint32_t block_shift;
    uint32_t block_mask;
    uint32_t extent_mask;
    uint32_t last_block;
    uint32_t last_entry;
    uint8_t directory_bits[2];
    uint32_t check_size;
    uint32_t reserved_tracks;
    uint32_t side_order;
    uint8_t head[2];
};

const DiskFormat disk_formats[] = {
    {"data", {0xC1, 0xC1}, 9, 40, 1, 512, 36, 3, 7, 0, 179, 63, {0xC0, 0x00}, 16, 0, 0, {0, 0}},
    {"system", {0x41, 0x41}, 9, 40, 1, 512, 36, 3, 7, 0, 170, 63, {0xC0, 0x00}, 16, 2, 0, {0, 0}},
};

// Why the last image read has no directory; empty when it has one.
char directory_problem[160];
// Set by the first autorun_scan: a disk was loaded into drive A.
bool directory_scanned;

__attribute__((format(printf, 1, 2))) void set_problem(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(directory_problem, sizeof directory_problem, format, args);
    va_end(args);
}

// The image read into a drive record and buffers of the reader's own, so that the drives'
// contents and the controller are left alone.
struct ScratchImage {
    DiskDrive drive;
    DiskBuffers buffers;
    ~ScratchImage() { dsk_free(drive, buffers); }
};

// AMSDOS reads a directory wherever its track is there: short images of a few tracks, the 41
// or 42 tracks many disk tools write, and double-sided images keep an AMSDOS format on side 0
// (the formats are single-sided, so their logical tracks are side 0's).
bool fits_geometry(const DiskFormat &format, uint32_t tracks, uint32_t sides) {
    return sides >= format.sides && tracks > format.reserved_tracks;
}

// The geometry the last image's header gave, for telling why it has no directory.
uint32_t seen_tracks, seen_sides;

bool known_geometry(uint32_t tracks, uint32_t sides) {
    seen_tracks = tracks;
    seen_sides = sides;
    for (const DiskFormat &format : disk_formats)
        if (fits_geometry(format, tracks, sides)) return true;
    return false;
}

// Reads the whole image, which must be there and plausible: what the image reader accepts,
// with no sector size code above 6 on any track side.
bool open_image(ScratchImage &image, const DiskSource &source) {
    DiskImageCheck check = {known_geometry, 0};
    seen_tracks = seen_sides = 0;
    if (dsk_parse(source, image.drive, image.buffers, &check) != RESULT_OK) {
        if (seen_tracks != 0 && !known_geometry(seen_tracks, seen_sides))
            set_problem("%u tracks: no track for a directory", seen_tracks);
        else
            set_problem("not a disk image the reader understands, or a damaged one");
        return false;
    }
    if (check.largest_size_code > 6) {
        set_problem("a track holds sectors of size code %u (above 6)", check.largest_size_code);
        return false;
    }
    return true;
}

// Which known format track 0 side 0 shows, as AMSDOS tells it: by the first sector number
// of a format among the track's sectors, whatever else the track holds (copy protections add
// sectors to it). A track with sectors of both formats is taken as the first of its sectors
// says, the one the controller finds first. nullptr when none fits.
const DiskFormat *choose_format(const ScratchImage &image) {
    const DiskTrack &track = image.drive.track[0][0];
    uint32_t sides = image.drive.sides + 1;
    const DiskFormat *short_of_tracks = nullptr;
    for (uint32_t k = 0; k < track.sectors; ++k)
        for (const DiskFormat &format : disk_formats)
            if (track.sector[k].id[2] == format.first_sector[0]) {
                if (fits_geometry(format, image.drive.tracks, sides)) return &format;
                if (!short_of_tracks) short_of_tracks = &format;
            }
    if (short_of_tracks)
        set_problem("%u tracks: the %s format's directory lies on track %u", image.drive.tracks,
                    short_of_tracks->name, short_of_tracks->reserved_tracks);
    else
        set_problem("track 0 holds %u sectors and none of an AMSDOS format (from &C1 for data "
                    "or &41 for system)",
                    track.sectors);
    return nullptr;
}

// |CPM loads the boot sector, &41 on track 0: without it a disk does not boot.
bool holds_boot_sector(const ScratchImage &image) {
    const DiskTrack &track = image.drive.track[0][0];
    for (uint32_t k = 0; k < track.sectors; ++k)
        if (track.sector[k].id[2] == 0x41 && track.sector[k].size >= 512) return true;
    return false;
}

// The data of the first sector with record number r and head h on a track side, at least
// `size` bytes of it inside the side's data; nullptr when there is none.
const uint8_t *sector_data(const ScratchImage &image, uint32_t t, uint32_t s, uint8_t r, uint8_t h,
                           uint32_t size) {
    if (t >= DISK_MAX_TRACKS || s >= DISK_MAX_SIDES) return nullptr;
    const DiskTrack &track = image.drive.track[t][s];
    for (uint32_t k = 0; k < track.sectors; ++k) {
        const DiskSector &sector = track.sector[k];
        if (sector.id[2] != r || sector.id[1] != h) continue;
        if (uint64_t(sector.offset) + size > track.size) return nullptr;
        return image.buffers.data[t][s] + sector.offset;
    }
    return nullptr;
}

struct DirectoryEntry {
    uint8_t user;
    uint8_t extent;
    uint8_t records;
    uint8_t attributes; // the top bits of the 11 name bytes, first name byte in bit 10
    char name[DIRECTORY_NAME_SIZE];
    bool control; // a name character below 32
};

// The displayed name: 8 name characters and 3 of the extension without their top bits and
// trailing blanks, joined by ".".
void entry_name(const uint8_t *raw, DirectoryEntry &entry) {
    int n = 8;
    while (n > 0 && (raw[n] & 0x7F) == ' ')
        --n;
    int e = 3;
    while (e > 0 && (raw[8 + e] & 0x7F) == ' ')
        --e;
    std::memset(entry.name, 0, sizeof entry.name);
    char *out = entry.name;
    entry.control = false;
    for (int i = 0; i < n; ++i)
        *out++ = char(raw[1 + i] & 0x7F);
    *out++ = '.';
    for (int i = 0; i < e; ++i)
        *out++ = char(raw[9 + i] & 0x7F);
    *out = 0;
    for (int i = 1; i <= 11; ++i)
        if ((raw[i] & 0x7F) < 32) entry.control = true;
    entry.attributes = 0;
    for (int i = 0; i < 11; ++i)
        entry.attributes = uint8_t(entry.attributes << 1 | raw[1 + i] >> 7);
}

bool same_file(const DirectoryEntry &a, const DirectoryEntry &b) {
    return a.user == b.user && std::memcmp(a.name, b.name, sizeof a.name) == 0;
}

// The per-game start commands: the file's place (made absolute when it was taken, so that
// a change of directory does not lose it), and the command of the game last looked up.
struct RunTable {
    char path[PATH_MAX];
    char command[512];
};
RunTable run_table;

// The run command of a name: RUN" and the name, nothing closing the quote.
void run_command(char *out, size_t size, const char *name, bool enter) {
    std::snprintf(out, size, "RUN\"%s%s", name, enter ? "\n" : "");
}

bool is_cpm(const char *command) {
    return strcasecmp(command, "|CPM") == 0;
}

// Up to n bytes of the data area from byte `from` on, sector by sector as the format lays them
// out; how many were there before a sector was missing.
uint32_t read_data_area(const ScratchImage &image, const DiskFormat &format, uint32_t from,
                        uint8_t *out, uint32_t n) {
    uint32_t done = 0;
    while (done < n) {
        const uint32_t position = from + done;
        const uint32_t sector_index = position / format.sector_size;
        const uint32_t logical = format.reserved_tracks + sector_index / format.sectors_per_track;
        const uint32_t index = sector_index % format.sectors_per_track;
        const uint32_t side = logical % format.sides;
        const uint8_t *data = sector_data(image, logical / format.sides, side,
                                          uint8_t(format.first_sector[side] + index),
                                          format.head[side], format.sector_size);
        if (!data) break;
        const uint32_t at = position % format.sector_size;
        const uint32_t part = std::min(format.sector_size - at, n - done);
        std::memcpy(out + done, data + at, part);
        done += part;
    }
    return done;
}

// The first bytes of file `first` (its listed entry) are enough to tell its header and, for a
// loader, the files it names.
constexpr uint32_t EXAMINED_BYTES = 16384;

void examine_file(const ScratchImage &image, const DiskFormat &format, const DirectoryEntry *list,
                  const uint8_t *raw, uint32_t entries, uint32_t first, StartFile &file) {
    static uint8_t bytes[EXAMINED_BYTES];
    const uint32_t block_size = 128u << format.block_shift;
    uint32_t have = 0;
    file.kilobytes = 0;
    bool whole = true; // every extent so far complete, so the next one follows it
    for (uint32_t extent = 0; extent < 256; ++extent) {
        int found = -1;
        for (uint32_t j = 0; j < entries && found < 0; ++j)
            if (list[j].user != 0xE5 && same_file(list[j], list[first]) && list[j].extent == extent)
                found = int(j);
        if (found < 0) break;
        const uint8_t *e = raw + uint32_t(found) * ENTRY_SIZE;
        for (int b = 16; b < 32; ++b)
            if (e[b]) file.kilobytes += block_size / 1024;
        uint32_t wanted = std::min<uint32_t>(e[15], 128) * 128;
        for (int b = 16; b < 32 && wanted > 0 && whole && have < EXAMINED_BYTES; ++b) {
            const uint32_t block = e[b];
            const uint32_t part = std::min({wanted, block_size, EXAMINED_BYTES - have});
            if (block == 0 || block > format.last_block ||
                read_data_area(image, format, block * block_size, bytes + have, part) != part) {
                whole = false;
                break;
            }
            have += part;
            wanted -= part;
        }
        if (wanted > 0) whole = false;
    }
    if (list[first].user != 0) have = 0; // not a file of the user that commands reach
    start_examine(file, bytes, have);
}

} // namespace

const char *directory_failure() {
    return directory_problem;
}

int read_disk_directory(const DiskSource &source) {
    disk_directory.count = 0;
    directory_problem[0] = 0;
    std::unique_ptr<ScratchImage> scratch(new (std::nothrow) ScratchImage());
    if (!scratch) {
        set_problem("out of memory");
        return -1;
    }
    ScratchImage &image = *scratch;
    directory_boots = false;
    if (!open_image(image, source)) return -1;
    directory_boots = holds_boot_sector(image);
    const DiskFormat *format = choose_format(image);
    if (!format) return -1;

    const uint32_t entries = std::min<uint32_t>(format->last_entry + 1, DIRECTORY_MAX_FILES);
    static uint8_t raw[DIRECTORY_MAX_FILES * ENTRY_SIZE];
    // Entry i lies in block i * 32 / block size at i * 32 mod block size, and the directory
    // blocks are the first ones, so the entries are the first bytes of the data area.
    uint32_t bytes = entries * ENTRY_SIZE;
    if (read_data_area(image, *format, 0, raw, bytes) != bytes) {
        set_problem("a sector of the %s format's directory is missing", format->name);
        return -1;
    }

    DirectoryEntry list[DIRECTORY_MAX_FILES];
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t *e = raw + i * ENTRY_SIZE;
        list[i].user = e[0];
        list[i].extent = e[12];
        list[i].records = e[15];
        entry_name(e, list[i]);
    }
    for (uint32_t i = 0; i < entries && disk_directory.count < DIRECTORY_MAX_FILES; ++i) {
        if (list[i].user == 0xE5) continue;
        bool listed = true;
        for (uint32_t j = 0; j < entries && listed; ++j) {
            if (j == i || list[j].user == 0xE5 || !same_file(list[i], list[j])) continue;
            if (list[j].extent < list[i].extent || (list[j].extent == list[i].extent && j < i))
                listed = false;
        }
        if (!listed) continue;
        const int d = disk_directory.count++;
        disk_directory.has_control[d] = list[i].control;
        // CAT shows the files of user 0 (AMSDOS's user at start-up) without the system
        // attribute (the top bit of the second extension byte).
        disk_directory.hidden[d] =
            list[i].user != 0 || (list[i].attributes & SYSTEM_ATTRIBUTE) != 0;
        std::memcpy(disk_directory.names[d], list[i].name, DIRECTORY_NAME_SIZE);
        StartFile &file = start_files[d];
        file.user = list[i].user;
        file.hidden = disk_directory.hidden[d];
        for (int k = 0; k < 11; ++k)
            file.raw[k] = raw[i * ENTRY_SIZE + 1 + k] & 0x7F;
        examine_file(image, *format, list, raw, entries, i, file);
    }
    return 0;
}

int read_disk_directory(const char *path) {
    return read_disk_directory(DiskSource{path});
}

int autorun_scan(const DiskSource &source) {
    directory_scanned = true;
    directory_garbled = false;
    int result = read_disk_directory(source);
    if (result != 0) {
        disk_directory.count = 0;
        return result;
    }
    // Names with control codes draw a picture when CAT lists them: the list is kept, and the
    // automatic start reads the picture.
    for (int i = 0; i < disk_directory.count; ++i)
        if (disk_directory.has_control[i] && !disk_directory.hidden[i]) directory_garbled = true;
    return 0;
}

int autorun_scan(const char *path) {
    return autorun_scan(DiskSource{path});
}

namespace {

// The run table's file, opened with its bounds; nullptr (said on stderr) when it cannot be.
FILE *open_run_table(const char *path) {
    return open_text_capped(path, RUN_TABLE_MAX_BYTES, "run.txt");
}

} // namespace

int run_table_load(const char *path) {
    run_table = RunTable{};
    FILE *f = open_run_table(path);
    if (!f) return 1;
    std::fclose(f);
    if (!realpath(path, run_table.path) &&
        !path_format(run_table.path, sizeof run_table.path, "%s", path))
        return 1;
    return 0;
}

const char *run_table_find(const char *name) {
    if (!run_table.path[0]) return nullptr;
    FILE *f = open_run_table(run_table.path);
    if (!f) return nullptr;
    char line[TEXT_LINE_SIZE];
    int lines = 0, entries = 0;
    bool found = false;
    while (read_text_line(f, line, sizeof line)) {
        if (++lines > RUN_TABLE_MAX_LINES || entries >= RUN_TABLE_MAX_ENTRIES) {
            std::fprintf(stderr,
                         "ERROR: %s is too long; only its first %d lines and %d entries are "
                         "read.\n",
                         run_table.path, RUN_TABLE_MAX_LINES, RUN_TABLE_MAX_ENTRIES);
            break;
        }
        if (line[0] == '#') continue;
        char *equals = std::strchr(line, '=');
        if (!equals) continue;
        *equals = 0;
        if (std::strlen(line) >= 256) continue; // could name no game
        ++entries;
        if (strcasecmp(line, name) != 0) continue;
        std::snprintf(run_table.command, sizeof run_table.command, "%s", equals + 1);
        found = true;
    }
    std::fclose(f);
    return found ? run_table.command : nullptr;
}

int autorun_start() {
    return autorun_start_mode(machine_config.disk_startup);
}

namespace {

// The menu's line on what the automatic start did.
char start_line[80];

// Why nothing was typed, to the hooks when one listens, and in short for the menu.
void report_nothing_typed() {
    if (disk_directory.count == 0)
        std::snprintf(start_line, sizeof start_line, "No program found: %s",
                      directory_problem[0] ? "no directory AMSDOS reads" : "the disk is empty");
    else
        std::snprintf(start_line, sizeof start_line, "No program found: CAT shows the files");
    if (!explorer_hooks.typed_nothing) return;
    char why[DIRECTORY_MAX_FILES * (DIRECTORY_NAME_SIZE + 10) + 200];
    if (disk_directory.count == 0) {
        if (!directory_scanned)
            std::snprintf(why, sizeof why, "no disk was loaded into drive A");
        else if (directory_problem[0])
            std::snprintf(why, sizeof why, "the disk has no directory the reader knows: %s",
                          directory_problem);
        else
            std::snprintf(why, sizeof why, "the disk's directory lists no file");
    } else {
        int n =
            std::snprintf(why, sizeof why, "no file that CAT shows is a program%s; the disk holds:",
                          directory_garbled ? ", nor does CAT's picture spell a command" : "");
        for (int i = 0; i < disk_directory.count && n > 0 && size_t(n) < sizeof why; ++i) {
            if (disk_directory.has_control[i]) continue;
            n += std::snprintf(why + n, sizeof why - size_t(n), " %s%s", disk_directory.names[i],
                               disk_directory.hidden[i] ? " (hidden)" : "");
        }
    }
    explorer_hooks.typed_nothing(explorer_hooks.context, why);
}

} // namespace

void explorer_reset() {
    disk_directory = DiskDirectory{};
    directory_garbled = false;
    directory_boots = false;
    directory_problem[0] = 0;
    directory_scanned = false;
    run_table = RunTable{};
    start_line[0] = 0;
}

const char *autorun_message() {
    return start_line;
}

int autorun_candidates(StartCandidates &out) {
    out.count = 0;
    const char *command = run_table_find(game_name);
    if (!command) return start_candidates(game_name, directory_boots, out);
    StartCandidates rules;
    start_candidates(game_name, directory_boots, rules);
    StartChoice &line = out.choice[out.count++];
    if (is_cpm(command))
        std::snprintf(line.text, sizeof line.text, "|CPM");
    else
        std::snprintf(line.text, sizeof line.text, "RUN\"%.120s", command);
    line.rule = "the game's line in run.txt";
    for (int k = 0; k < rules.count && out.count < START_MAX_CANDIDATES; ++k)
        if (strcasecmp(rules.choice[k].text, line.text) != 0)
            out.choice[out.count++] = rules.choice[k];
    return out.count;
}

int autorun_type(const char *shown, const char *typed, const char *rule, const char *note,
                 int explore_mode) {
    const bool enter = explore_mode == 3;
    // The command cut to 70 characters, the note after it cut where the line ends.
    std::string line = "Starting " + std::string(shown).substr(0, 70);
    if (note && note[0]) line += std::string(": ") + note;
    std::snprintf(start_line, sizeof start_line, "%s", line.c_str());
    if (explorer_hooks.started) explorer_hooks.started(explorer_hooks.context, shown, rule);
    char text[300];
    std::snprintf(text, sizeof text, "%.296s%s", typed, enter ? "\n" : "");
    if (explorer_hooks.type) explorer_hooks.type(explorer_hooks.context, text, 12);
    return 1;
}

int autorun_type_nothing() {
    start_line[0] = 0;
    const int typed = disk_explorer_list();
    if (!typed) report_nothing_typed();
    return typed;
}

int autorun_start_mode(int explore_mode) {
    start_line[0] = 0;
    StartCandidates candidates;
    if (autorun_candidates(candidates) == 0) return autorun_type_nothing();
    const StartChoice &choice = candidates.choice[0];
    return autorun_type(choice.text, choice.text, choice.rule, nullptr, explore_mode);
}

int disk_explorer() {
    if (disk_directory.count == 0) {
        report_nothing_typed();
        if (explorer_hooks.screen)
            explorer_hooks.screen(
                explorer_hooks.context); // it says that the list is empty, and why
        return 0;
    }
    return disk_explorer_list();
}

const char *explorer_empty_message() {
    if (!directory_scanned) return "No files: no disk was loaded into drive A";
    if (directory_problem[0]) return "No files: the disk has no directory AMSDOS reads";
    return "No files: the disk's directory lists none";
}

int disk_explorer_list() {
    if (disk_directory.count == 0 || !explorer_hooks.screen) return 0;
    int chosen = explorer_hooks.screen(explorer_hooks.context);
    if (chosen < 0 || chosen >= disk_directory.count) return 0;
    char text[64];
    run_command(text, sizeof text, disk_directory.names[chosen], false);
    std::snprintf(start_line, sizeof start_line, "Starting %s", text);
    if (explorer_hooks.type) explorer_hooks.type(explorer_hooks.context, text, 10);
    return 1;
}

void type_menu_command(int choice) {
    char text[600];
    if (choice == 0) {
        const char *command = run_table_find(game_name);
        if (!command) command = game_name;
        if (is_cpm(command))
            std::snprintf(text, sizeof text, "|CPM");
        else
            run_command(text, sizeof text, command, false);
    } else if (choice == 1) {
        std::snprintf(text, sizeof text, "|CPM\n");
    } else {
        std::snprintf(text, sizeof text, "CAT\n");
    }
    if (explorer_hooks.type) explorer_hooks.type(explorer_hooks.context, text, 1);
}
