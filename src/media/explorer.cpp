// The disk's CP/M (AMSDOS) directory read from the image file (through the disk image
// reader, not from drive A's memory), the per-game start commands of "./run.txt", and the
// automatic start that types the command which runs the disk's program. A damaged image
// yields an empty list, never a read outside what was read of the file.
#include "media/explorer.h"

#include "machine/config.h"
#include "media/disk.h"
#include "media/game_name.h"
#include "media/safe_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>
#include <vector>

DiskDirectory disk_directory;
bool directory_garbled;
int (*explorer_screen)();
void (*explorer_typing)(const char *text, int delay);
void (*autorun_report)(const char *why);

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

// Only a disk with at least a known format's tracks can hold its directory and data area:
// many disk tools write 41 or 42 tracks, and a double-sided image keeps an AMSDOS format on
// side 0 (the formats are single-sided, so their logical tracks are side 0's). Nothing more of
// another image is read.
bool fits_geometry(const DiskFormat &format, uint32_t tracks, uint32_t sides) {
    return sides >= format.sides && tracks >= format.tracks;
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
            set_problem("%u tracks: fewer than the 40 of an AMSDOS data or system disk",
                        seen_tracks);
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

// Which known format track 0 side 0 shows; nullptr when none or both fit.
const DiskFormat *choose_format(const ScratchImage &image) {
    const DiskTrack &track = image.drive.track[0][0];
    uint32_t sides = image.drive.sides + 1;
    const DiskFormat *chosen = nullptr;
    int fitting = 0;
    for (const DiskFormat &format : disk_formats) {
        if (track.sectors != format.sectors_per_track ||
            !fits_geometry(format, image.drive.tracks, sides))
            continue;
        bool has_first = false;
        for (uint32_t k = 0; k < track.sectors; ++k)
            if (track.sector[k].id[2] == format.first_sector[0]) has_first = true;
        if (has_first) {
            chosen = &format;
            ++fitting;
        }
    }
    if (fitting == 0)
        set_problem("track 0 holds %u sectors and none of an AMSDOS format (9 sectors, from "
                    "&C1 for data or &41 for system)",
                    track.sectors);
    if (fitting > 1) set_problem("track 0 holds sectors of both the data and the system format");
    return fitting == 1 ? chosen : nullptr;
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

struct RunEntry {
    char name[256];
    char command[512];
};

std::vector<RunEntry> run_table;

// The run command of a name: RUN" and the name, nothing closing the quote.
void run_command(char *out, size_t size, const char *name, bool enter) {
    std::snprintf(out, size, "RUN\"%s%s", name, enter ? "\n" : "");
}

bool is_cpm(const char *command) {
    return strcasecmp(command, "|CPM") == 0;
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
    if (!open_image(image, source)) return -1;
    const DiskFormat *format = choose_format(image);
    if (!format) return -1;

    uint32_t entries = format->last_entry + 1;
    static uint8_t raw[DIRECTORY_MAX_FILES * ENTRY_SIZE];
    static_assert(sizeof raw >= 64 * ENTRY_SIZE);
    // Entry i lies in block i * 32 / block size at i * 32 mod block size, and the directory
    // blocks are the first ones, so the entries are the first bytes of the data area, read
    // sector by sector.
    uint32_t bytes = entries * ENTRY_SIZE;
    for (uint32_t offset = 0; offset < bytes; offset += format->sector_size) {
        uint32_t position = offset;
        uint32_t logical =
            format->reserved_tracks + position / format->sector_size / format->sectors_per_track;
        uint32_t index = position / format->sector_size % format->sectors_per_track;
        uint32_t track = logical / format->sides;
        uint32_t side = logical % format->sides;
        const uint8_t *data =
            sector_data(image, track, side, uint8_t(format->first_sector[side] + index),
                        format->head[side], format->sector_size);
        if (!data) {
            set_problem("a sector of the %s format's directory is missing", format->name);
            return -1;
        }
        uint32_t n = bytes - offset < format->sector_size ? bytes - offset : format->sector_size;
        std::memcpy(raw + offset, data, n);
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
        disk_directory.has_control[disk_directory.count] = list[i].control;
        // CAT shows the files of user 0 (AMSDOS's user at start-up) without the system
        // attribute (the top bit of the second extension byte).
        disk_directory.hidden[disk_directory.count] =
            list[i].user != 0 || (list[i].attributes & SYSTEM_ATTRIBUTE) != 0;
        std::memcpy(disk_directory.names[disk_directory.count++], list[i].name,
                    DIRECTORY_NAME_SIZE);
    }
    return 0;
}

int read_disk_directory(const char *path) {
    return read_disk_directory(DiskSource{path});
}

int autorun_scan(const DiskSource &source) {
    directory_garbled = false;
    int result = read_disk_directory(source);
    if (result != 0) {
        disk_directory.count = 0;
        return result;
    }
    if (disk_directory.count > 20) {
        for (int i = 0; i < disk_directory.count; ++i)
            if (disk_directory.has_control[i]) {
                disk_directory.count = 0;
                directory_garbled = true;
                break;
            }
    }
    return 0;
}

int autorun_scan(const char *path) {
    return autorun_scan(DiskSource{path});
}

int run_table_load(const char *path) {
    run_table.clear();
    FILE *f = open_regular(path, "r");
    if (!f) return 1;
    char line[TEXT_LINE_SIZE];
    while (read_text_line(f, line, sizeof line)) {
        if (line[0] == '#') continue;
        char *equals = std::strchr(line, '=');
        if (!equals) continue;
        *equals = 0;
        RunEntry entry;
        if (std::strlen(line) >= sizeof entry.name) continue; // could name no game
        std::strcpy(entry.name, line);
        std::snprintf(entry.command, sizeof entry.command, "%s", equals + 1);
        run_table.push_back(entry);
    }
    std::fclose(f);
    return 0;
}

const char *run_table_find(const char *name) {
    for (size_t i = run_table.size(); i-- > 0;)
        if (strcasecmp(run_table[i].name, name) == 0) return run_table[i].command;
    return nullptr;
}

int autorun_start() {
    return autorun_start_mode(settings.psp_explore_disk);
}

namespace {

// Why nothing was typed, to autorun_report when one listens.
void report_nothing_typed() {
    if (!autorun_report) return;
    char why[DIRECTORY_MAX_FILES * (DIRECTORY_NAME_SIZE + 10) + 200];
    if (disk_directory.count == 0) {
        if (directory_garbled)
            std::snprintf(why, sizeof why,
                          "the directory looked garbled (more than 20 names, one with a "
                          "control character) and was thrown away");
        else if (directory_problem[0])
            std::snprintf(why, sizeof why, "the disk has no directory the reader knows: %s",
                          directory_problem);
        else
            std::snprintf(why, sizeof why, "the disk's directory lists no file");
    } else {
        int n = std::snprintf(why, sizeof why,
                              "no file that CAT shows is named .BAS, without an extension or "
                              ".BIN; the disk holds:");
        for (int i = 0; i < disk_directory.count && n > 0 && size_t(n) < sizeof why; ++i)
            n += std::snprintf(why + n, sizeof why - size_t(n), " %s%s", disk_directory.names[i],
                               disk_directory.hidden[i] ? " (hidden)" : "");
    }
    autorun_report(why);
}

} // namespace

int autorun_start_mode(int explore_mode) {
    bool enter = explore_mode == 3;
    char text[600];
    const char *command = run_table_find(game_name);
    if (command) {
        if (is_cpm(command))
            std::snprintf(text, sizeof text, "|CPM%s", enter ? "\n" : "");
        else
            run_command(text, sizeof text, command, enter);
    } else {
        // Only a file that CAT shows: RUN" of a hidden data block starts no program.
        const char *chosen = nullptr;
        static const char *const preferred[] = {"BAS", "", "BIN"};
        for (const char *extension : preferred) {
            for (int i = 0; i < disk_directory.count && !chosen; ++i) {
                if (disk_directory.hidden[i]) continue;
                const char *dot = std::strchr(disk_directory.names[i], '.');
                const char *ext = dot ? dot + 1 : "";
                if (strcasecmp(ext, extension) == 0) chosen = disk_directory.names[i];
            }
            if (chosen) break;
        }
        if (chosen) {
            run_command(text, sizeof text, chosen, enter);
        } else if (directory_garbled) {
            std::snprintf(text, sizeof text, "|CPM%s", enter ? "\n" : "");
        } else {
            const int typed = disk_explorer_list();
            if (!typed) report_nothing_typed();
            return typed;
        }
    }
    if (explorer_typing) explorer_typing(text, 12);
    return 1;
}

int disk_explorer() {
    const int typed = disk_explorer_list();
    if (!typed && disk_directory.count == 0) report_nothing_typed();
    return typed;
}

int disk_explorer_list() {
    if (disk_directory.count == 0 || !explorer_screen) return 0;
    int chosen = explorer_screen();
    if (chosen < 0 || chosen >= disk_directory.count) return 0;
    char text[64];
    run_command(text, sizeof text, disk_directory.names[chosen], false);
    if (explorer_typing) explorer_typing(text, 10);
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
    if (explorer_typing) explorer_typing(text, 1);
}
