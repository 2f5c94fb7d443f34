// SPDX-License-Identifier: GPL-2.0-or-later
// The table of content kinds and what is read from it; the playlist reader.
#include "core/content.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/core.h"
#include "media/loader.h"
#include "media/safe_file.h"
#include "media/zip.h"

// The queries work on one ordered table: a path finds its row by extension, and the rest filter
// the rows by purpose, loader or zip flag. Row order decides where several rows fit, so a zip
// holding both a .dsk and a .sna opens to the disk when no purpose is given. The playlist reader
// stands apart from the table: it gathers paths as text and leaves their kinds to its caller. Its
// refusals go through one helper, which empties the list so that no half-read playlist gets out.
const ContentRow content_rows[] = {
    {".dsk", CONTENT_DISK, "disk", PURPOSE_DISK, LOADER_DISK, true, core_insert_disk},
    {".dsz", CONTENT_COMPRESSED_DISK, "disk", PURPOSE_DISK, LOADER_DISK, false, core_insert_disk},
    {".m3u", CONTENT_PLAYLIST, "disk", PURPOSE_DISK, LOADER_PLAYLIST, false, core_open_playlist},
    {".sna", CONTENT_SNAPSHOT, "snap", PURPOSE_SNAPSHOT, LOADER_SNAPSHOT, true, core_open_snapshot},
    {".snz", CONTENT_COMPRESSED_SNAPSHOT, "snap", PURPOSE_SNAPSHOT, LOADER_SNAPSHOT, false,
     core_open_snapshot},
    {".cdt", CONTENT_TAPE, "tape", PURPOSE_TAPE, LOADER_TAPE, true, core_insert_tape},
    {".tzx", CONTENT_TAPE, "tape", PURPOSE_TAPE, LOADER_TAPE, true, core_insert_tape},
    {".voc", CONTENT_TAPE, "tape", PURPOSE_TAPE, LOADER_TAPE, true, core_insert_tape},
    {".wav", CONTENT_TAPE, "tape", PURPOSE_TAPE, LOADER_TAPE, true, core_insert_tape},
    {".cpr", CONTENT_CARTRIDGE, "disk", PURPOSE_CARTRIDGE, LOADER_CARTRIDGE, true,
     core_open_cartridge},
    {".zip", CONTENT_ZIP, nullptr, PURPOSE_NONE, LOADER_ZIP, false, nullptr},
    {".kbd", CONTENT_KEYBOARD_MAP, "kbd", PURPOSE_KEYBOARD, LOADER_KEYBOARD_MAP, false, nullptr},
    {".joy", CONTENT_JOYSTICK_MAP, "joy", PURPOSE_JOYSTICK, LOADER_JOYSTICK_MAP, false, nullptr},
    {".cht", CONTENT_CHEATS, "cht", PURPOSE_CHEAT, LOADER_CHEATS, false, nullptr},
    {".set", CONTENT_SETTINGS, "set", PURPOSE_SETTINGS, LOADER_SETTINGS, false, nullptr},
};
const size_t content_row_count = sizeof content_rows / sizeof content_rows[0];

const ContentRow *content_row(const char *path) {
    // A null path finds no row, so content_kind gives CONTENT_NONE for it.
    const char *dot = path ? extension_of(path) : nullptr;
    if (!dot) return nullptr;
    for (const ContentRow &row : content_rows)
        if (strcasecmp(dot, row.extension) == 0) return &row;
    return nullptr;
}

ContentKind content_kind(const char *path) {
    const ContentRow *row = content_row(path);
    return row ? row->kind : CONTENT_NONE;
}

bool content_is_media(const ContentRow &row) {
    // The zip row has no opening function, since what opens depends on the entry found inside, so
    // its loader is tested instead.
    return row.open || row.loader == LOADER_ZIP;
}

bool content_purpose_takes_zip(int purpose) {
    for (const ContentRow &row : content_rows)
        if (row.in_zip && row.purpose == purpose) return true;
    return false;
}

bool content_listed(const ContentRow &row, int purpose) {
    // The zip row's own purpose is PURPOSE_NONE, so without this test the comparison below would
    // list it.
    if (purpose == PURPOSE_NONE) return false;
    if (row.purpose == purpose) return true;
    return row.loader == LOADER_ZIP && content_purpose_takes_zip(purpose);
}

const char *content_purpose_folder(int purpose) {
    if (purpose == PURPOSE_NONE) return nullptr;
    for (const ContentRow &row : content_rows)
        if (row.purpose == purpose && row.folder) return row.folder;
    return nullptr;
}

std::vector<const char *> content_folders() {
    std::vector<const char *> folders;
    for (const ContentRow &row : content_rows) {
        if (!row.folder) continue;
        bool seen = false;
        // Compared by text, as equal literals need not share an address; the cartridges' "disk"
        // thus adds no second entry.
        for (const char *folder : folders)
            seen = seen || std::strcmp(folder, row.folder) == 0;
        if (!seen) folders.push_back(row.folder);
    }
    return folders;
}

std::string content_extensions(ContentLoader loader, char sep, bool in_zip_only) {
    std::string list;
    for (const ContentRow &row : content_rows) {
        // For LOADER_DISK this gives dsk and dsz, but only dsk with in_zip_only.
        if (row.loader != loader || (in_zip_only && !row.in_zip)) continue;
        if (!list.empty()) list += sep;
        // Steps over the dot, so every extension in the table must begin with one.
        list += row.extension + 1;
    }
    return list;
}

std::string content_media_extensions() {
    std::string list;
    for (const ContentRow &row : content_rows) {
        if (!content_is_media(row)) continue;
        if (!list.empty()) list += '|';
        list += row.extension + 1;
    }
    return list;
}

const ContentRow *content_in_zip(const char *archive, int purpose) {
    // The archive is searched last, only for rows that already fit.
    for (const ContentRow &row : content_rows)
        if (row.in_zip && (purpose == PURPOSE_NONE || row.purpose == purpose) &&
            zip_find_first(archive, row.extension + 1))
            return &row;
    return nullptr;
}

namespace {

// The line without the blanks around it (a CR at its end among them).
std::string trimmed(const std::string &line) {
    size_t begin = 0, end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t'))
        ++begin;
    // Stopping at begin keeps end from running below zero on a line of blanks, which comes out
    // empty.
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r'))
        --end;
    return line.substr(begin, end - begin);
}

bool refuse(std::vector<std::string> *images, std::string *why, const std::string &reason) {
    images->clear();
    *why = reason;
    return false;
}

} // namespace

bool playlist_read(const char *path, std::vector<std::string> *images, std::string *why) {
    images->clear();
    FILE *file = open_regular(path, "rb");
    if (!file) return refuse(images, why, std::string("cannot open the playlist ") + path);
    // One byte over the bound: a file of exactly 65536 bytes passes, and a longer one shows itself
    // by filling the extra byte.
    std::string text(PLAYLIST_LARGEST_FILE + 1, '\0');
    const size_t length = std::fread(&text[0], 1, text.size(), file);
    std::fclose(file);
    if (length > PLAYLIST_LARGEST_FILE)
        return refuse(images, why,
                      "the playlist is longer than " + std::to_string(PLAYLIST_LARGEST_FILE) +
                          " bytes");
    // Drops the unread zero bytes, which would otherwise be taken for part of the text.
    text.resize(length);

    const char *slash = std::strrchr(path, '/');
    // Keeps the slash: "/games/list.m3u" gives "/games/", and a bare name gives "", leaving its
    // images relative to the current directory.
    const std::string folder = slash ? std::string(path, size_t(slash - path) + 1) : "";
    size_t at = 0;
    int line_number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        // Blank and comment lines count too, so the number in a message matches the line in an
        // editor.
        ++line_number;
        // Measured before trimming, so blanks, a CR and comments count towards the limit.
        if (end - at > PLAYLIST_LONGEST_LINE)
            return refuse(images, why,
                          "line " + std::to_string(line_number) +
                              " of the playlist is longer than " +
                              std::to_string(PLAYLIST_LONGEST_LINE) + " bytes");
        const std::string line = trimmed(text.substr(at, end - at));
        // Moves on before any continue, which would otherwise loop forever; after a last line
        // without a newline it passes the end and stops the loop.
        at = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // A path used as a C string would be cut short at the NUL and name another file.
        if (line.find('\0') != std::string::npos)
            return refuse(images, why,
                          "line " + std::to_string(line_number) +
                              " of the playlist holds a NUL byte");
        // Tested before adding, so the 100th image is taken and the 101st refused.
        if (int(images->size()) == PLAYLIST_MAX_IMAGES)
            return refuse(images, why,
                          "the playlist names more than " + std::to_string(PLAYLIST_MAX_IMAGES) +
                              " images");
        images->push_back(line[0] == '/' ? line : folder + line);
    }
    if (images->empty()) return refuse(images, why, "the playlist names no disk image");
    why->clear();
    return true;
}
