// The disk's CP/M (AMSDOS) directory read straight from the image file, the per-game start
// commands of "./run.txt", and the automatic start that types the command which runs the
// disk's program. Every offset taken from the image is checked against what was read: a
// damaged image yields an empty list, never a read outside the file.
#include "media/explorer.h"

#include "machine/config.h"
#include "media/game_name.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

DiskDirectory disk_directory;
bool directory_garbled;
int (*explorer_screen)();
void (*explorer_typing)(const char *text, int delay);

namespace {

constexpr int HEADER = 256;
constexpr int ENTRY_SIZE = 32;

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

// The image file, plain or through a gzip stream, read at given offsets.
struct ImageReader {
    FILE *plain = nullptr;
    gzFile packed = nullptr;

    bool open(const char *path) {
        const char *dot = std::strrchr(path, '.');
        if (dot && strcasecmp(dot, ".dsz") == 0)
            packed = gzopen(path, "rb");
        else
            plain = std::fopen(path, "rb");
        return plain || packed;
    }
    bool read_at(long offset, uint8_t *into, size_t n) {
        if (plain) {
            if (std::fseek(plain, offset, SEEK_SET) != 0) return false;
            return std::fread(into, 1, n, plain) == n;
        }
        if (gzseek(packed, offset, SEEK_SET) != offset) return false;
        return gzread(packed, into, unsigned(n)) == int(n);
    }
    ~ImageReader() {
        if (plain) std::fclose(plain);
        if (packed) gzclose(packed);
    }
};

// Where each track side lies in the file; size 0 for an absent side.
struct TrackPlace {
    long offset;
    uint32_t size; // with its Track-Info block
};

struct Image {
    ImageReader file;
    bool extended;
    uint32_t tracks;
    uint32_t sides;
    std::vector<TrackPlace> places; // index track * sides + side
    std::vector<uint8_t> buffer;    // one track side
    uint32_t loaded = UINT32_MAX;   // index of the track side in buffer
    uint32_t loaded_size = 0;

    bool load(uint32_t index) {
        if (index == loaded) return true;
        loaded = UINT32_MAX;
        if (index >= places.size() || places[index].size < HEADER) return false;
        const TrackPlace &place = places[index];
        if (!file.read_at(place.offset, buffer.data(), place.size)) return false;
        loaded = index;
        loaded_size = place.size;
        return true;
    }
    // The data of the sector with record number r and head h on a track side, at least
    // `size` bytes of it inside the track side; nullptr when there is none.
    const uint8_t *sector(uint32_t index, uint8_t r, uint8_t h, uint32_t size) {
        if (!load(index)) return nullptr;
        const uint8_t *info = buffer.data();
        uint32_t count = info[0x15];
        uint64_t offset = HEADER;
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t *entry = info + 0x18 + 8 * k;
            uint32_t length = extended ? uint32_t(entry[6] | entry[7] << 8) : 128u << info[0x14];
            if (entry[2] == r && entry[1] == h) {
                if (offset + size > loaded_size) return nullptr;
                return buffer.data() + offset;
            }
            offset += length;
        }
        return nullptr;
    }
};

bool open_image(Image &image, const char *path) {
    uint8_t header[HEADER];
    if (!image.file.open(path) || !image.file.read_at(0, header, HEADER)) return false;
    if (std::memcmp(header, "EXTENDED", 8) == 0)
        image.extended = true;
    else if (std::memcmp(header, "MV - CPC", 8) == 0)
        image.extended = false;
    else
        return false;
    image.tracks = header[0x30];
    image.sides = image.extended ? header[0x31] & 3u : header[0x31];
    if (header[0x30] == 0 || header[0x31] == 0) return false;
    // Only single-sided 40-track disks have a format the reader knows; nothing else of the
    // image need be looked at.
    bool known = false;
    for (const DiskFormat &format : disk_formats)
        if (image.sides == format.sides && image.tracks == format.tracks) known = true;
    if (!known) return false;

    uint32_t count = image.tracks * image.sides;
    image.places.resize(count);
    uint32_t largest = 0;
    long offset = HEADER;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t size;
        if (image.extended)
            size = i < 204 ? uint32_t(header[0x34 + i]) * 256 : 0;
        else
            size = uint32_t(header[0x32] | header[0x33] << 8);
        image.places[i] = {offset, size};
        offset += long(size);
        if (size > largest) largest = size;
    }
    if (largest < HEADER) return false;
    image.buffer.resize(largest);

    // The whole image must be there and plausible.
    for (uint32_t i = 0; i < count; ++i) {
        if (image.extended && image.places[i].size == 0) continue;
        if (!image.load(i)) return false;
        const uint8_t *info = image.buffer.data();
        if (info[0x15] > 29 || info[0x14] > 6) return false;
    }
    return true;
}

// Which known format track 0 side 0 shows; nullptr when none or both fit.
const DiskFormat *choose_format(Image &image) {
    if (!image.load(0)) return nullptr;
    const uint8_t *info = image.buffer.data();
    uint32_t count = info[0x15];
    const DiskFormat *chosen = nullptr;
    int fitting = 0;
    for (const DiskFormat &format : disk_formats) {
        if (count != format.sectors_per_track || image.sides != format.sides ||
            image.tracks != format.tracks)
            continue;
        bool has_first = false;
        for (uint32_t k = 0; k < count; ++k)
            if (info[0x18 + 8 * k + 2] == format.first_sector[0]) has_first = true;
        if (has_first) {
            chosen = &format;
            ++fitting;
        }
    }
    return fitting == 1 ? chosen : nullptr;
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

bool name_has_control[DIRECTORY_MAX_FILES];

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

int read_disk_directory(const char *path) {
    disk_directory.count = 0;
    Image image;
    if (!open_image(image, path)) return -1;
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
            image.sector(track * image.sides + side, uint8_t(format->first_sector[side] + index),
                         format->head[side], format->sector_size);
        if (!data) return -1;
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
        name_has_control[disk_directory.count] = list[i].control;
        std::memcpy(disk_directory.names[disk_directory.count++], list[i].name,
                    DIRECTORY_NAME_SIZE);
    }
    return 0;
}

int autorun_scan(const char *path) {
    directory_garbled = false;
    int result = read_disk_directory(path);
    if (result != 0) {
        disk_directory.count = 0;
        return result;
    }
    if (disk_directory.count > 20) {
        for (int i = 0; i < disk_directory.count; ++i)
            if (name_has_control[i]) {
                disk_directory.count = 0;
                directory_garbled = true;
                break;
            }
    }
    return 0;
}

int run_table_load(const char *path) {
    run_table.clear();
    FILE *f = std::fopen(path, "r");
    if (!f) return 1;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        line[std::strcspn(line, "\n")] = 0;
        line[std::strcspn(line, "\r")] = 0;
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
    return autorun_start_mode(config.psp_explore_disk);
}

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
        const char *chosen = nullptr;
        static const char *const preferred[] = {"BAS", "", "BIN"};
        for (const char *extension : preferred) {
            for (int i = 0; i < disk_directory.count && !chosen; ++i) {
                const char *dot = std::strchr(disk_directory.names[i], '.');
                const char *ext = dot ? dot + 1 : "";
                if (strcasecmp(ext, extension) == 0) chosen = disk_directory.names[i];
            }
            if (chosen) break;
        }
        if (chosen)
            run_command(text, sizeof text, chosen, enter);
        else if (directory_garbled)
            std::snprintf(text, sizeof text, "|CPM%s", enter ? "\n" : "");
        else
            return disk_explorer();
    }
    if (explorer_typing) explorer_typing(text, 12);
    return 1;
}

int disk_explorer() {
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
