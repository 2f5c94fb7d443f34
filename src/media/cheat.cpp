// SPDX-License-Identifier: GPL-2.0-or-later
// The per-game cheat file ("status,address,value,name" lines) and the pokes of the active
// cheats into RAM once per emulated frame.
#include "media/cheat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/settings.h"
#include "machine/machine.h"
#include "media/safe_file.h"
#include "media/game_name.h"

// Keeps a fixed table of memory pokes, filled from a text file, written back to one and applied to
// emulated RAM. Loading clears the table, then packs the accepted lines from slot 0 up. Saving
// skips slots of status 0, so gaps between entries close on the next load.
Cheat cheat_table[10];

namespace {

constexpr int CHEAT_COUNT = sizeof cheat_table / sizeof cheat_table[0];
constexpr size_t NAME_CHARS = sizeof cheat_table[0].name - 1;

// A number in the given base at the start of a field; false when it holds none.
bool read_number(const char *field, int base, long *value) {
    char *end = nullptr;
    *value = std::strtol(field, &end, base);
    // strtol leaves end at field when it finds no digits; text after a number is ignored, so "12x"
    // reads as 12.
    return end != field;
}

// Splits "status,address,value,name" and fills the record; false for a line to skip.
bool parse_cheat(char *line, Cheat *cheat) {
    char *fields[4];
    fields[0] = line;
    // Only the first three commas split the line, in place, so "1,4000,ff,a,b" gives the name
    // "a,b".
    for (int i = 1; i < 4; ++i) {
        char *comma = std::strchr(fields[i - 1], ',');
        if (!comma) return false;
        *comma = '\0';
        fields[i] = comma + 1;
    }
    long status, address, value;
    if (!read_number(fields[0], 10, &status) || !read_number(fields[1], 16, &address) ||
        !read_number(fields[2], 16, &value))
        return false;
    // Tests the byte that will be stored: 256 would become 0, which marks an empty slot.
    if ((status & 0xFF) == 0) return false;
    *cheat = Cheat{};
    cheat->status = static_cast<uint8_t>(status);
    cheat->address = static_cast<uint16_t>(address);
    cheat->value = static_cast<uint8_t>(value);
    std::strncpy(cheat->name, fields[3], NAME_CHARS);
    cheat->name[NAME_CHARS] = '\0';
    return true;
}

} // namespace

void cheat_clear() {
    for (Cheat &c : cheat_table)
        c = Cheat{};
}

int cheat_load(const char *path) {
    cheat_clear();
    FILE *f = open_text_capped(path, CHEAT_FILE_MAX_BYTES, "cheat file");
    if (!f) return 0;
    char line[TEXT_LINE_SIZE];
    int count = 0;
    while (count < CHEAT_COUNT && read_text_line(f, line, sizeof line)) {
        if (line[0] == '#') continue;
        if (parse_cheat(line, &cheat_table[count])) ++count;
    }
    std::fclose(f);
    return 0;
}

int cheat_save() {
    char path[PATH_SIZE];
    if (!path_format(path, sizeof path, "%s/cht/%s.cht", paths.home_dir, game_name)) return 1;
    SafeFile out;
    if (!safe_open(&out, path)) return 1;
    for (const Cheat &c : cheat_table) {
        if (c.status == 0) continue;
        std::fprintf(out.file, "%d,%x,%x,%.24s\n", c.status, c.address, c.value, c.name);
    }
    return safe_close(&out) ? 0 : 1;
}

void cheat_apply() {
    if (!ram_buffer || ram_buffer_size == 0) return;
    const uint32_t size = ram_buffer_size; // the RAM installed
    for (const Cheat &c : cheat_table)
        if (c.status == 1) {
            ram_buffer[c.address % size] = c.value;
            ram_mark(c.address % size, 1);
        }
}
