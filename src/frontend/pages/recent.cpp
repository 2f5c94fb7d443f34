// SPDX-License-Identifier: GPL-2.0-or-later
// Files given from outside the menus, and the Recent list of the home.
#include "frontend/pages/recent.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/content.h"
#include "frontend/input/input.h"
#include "frontend/pages/list_runner.h"
#include "frontend/pages/main_menu.h"
#include "frontend/pages/menu.h"
#include "frontend/play/game_files.h"
#include "machine/config.h"
#include "media/safe_file.h"
#include "media/settings.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace {

// The file of the list is small: anything beyond this is not read.
constexpr size_t RECENT_FILE_LIMIT = RECENT_FILES * RECENT_PATH_SIZE * 2;

// Loading and saving both build the path here, so they agree on one file; a false result stops
// either before it opens anything.
bool recent_path(char *out, size_t size) {
    return path_format(out, size, "%s/set/%s", paths.home_dir, RECENT_FILE_NAME);
}

// The result points into path itself, not to a copy. Without a slash it is path, which recent_line
// uses to tell a bare name from one with a folder.
const char *base_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

} // namespace

// Splits at LF, CR or NUL, so a CR LF pair just yields an empty line, which is dropped. The text
// needs no terminator, as length bounds the scan. A line too long for a slot is dropped whole,
// since a cut path would name another file; of equal lines the first keeps its place.
void recent_parse(const char *text, size_t length, RecentList *list) {
    list->count = 0;
    size_t at = 0;
    while (at < length && list->count < RECENT_FILES) {
        size_t end = at;
        while (end < length && text[end] != '\n' && text[end] != '\r' && text[end] != 0)
            ++end;
        const size_t line = end - at;
        if (line > 0 && line < RECENT_PATH_SIZE) {
            char path[RECENT_PATH_SIZE];
            std::memcpy(path, text + at, line);
            path[line] = 0;
            bool seen = false;
            for (int i = 0; i < list->count && !seen; ++i)
                seen = std::strcmp(list->paths[i], path) == 0;
            if (!seen) std::memcpy(list->paths[list->count++], path, line + 1);
        }
        // Steps over the separator; past the last line this exceeds length and ends the loop.
        at = end + 1;
    }
}

// The path must not point into the list: the entries move before it is copied in. An empty or too
// long path leaves the list as it was.
void recent_put_first(RecentList *list, const char *path) {
    const size_t length = std::strlen(path);
    if (length == 0 || length >= RECENT_PATH_SIZE) return;
    // The slot to give up: the path's own if it is listed, else the first free one, else the last,
    // whose entry then falls off.
    int found = list->count < RECENT_FILES ? list->count : RECENT_FILES - 1;
    for (int i = 0; i < list->count; ++i)
        if (std::strcmp(list->paths[i], path) == 0) {
            found = i;
            break;
        }
    // True just for a new path in a list with room. With A, B, C listed, putting C first gives
    // found = 2 and C, A, B; putting D first gives found = 3, a count of 4 and D, A, B, C.
    if (found == list->count) list->count++;
    for (int i = found; i > 0; --i)
        std::memcpy(list->paths[i], list->paths[i - 1], RECENT_PATH_SIZE);
    std::memcpy(list->paths[0], path, length + 1);
}

// The count is cleared first, so a caller that ignores a false result still has a valid, empty
// list.
bool recent_load(RecentList *list) {
    list->count = 0;
    char path[PATH_SIZE];
    if (!recent_path(path, sizeof path) || !file_exists(path)) return false;
    FILE *f = open_regular(path, "rb");
    if (!f) return false;
    // Static to keep the buffer off the stack. It is not terminated: recent_parse gets the length
    // read.
    static char text[RECENT_FILE_LIMIT];
    const size_t length = std::fread(text, 1, sizeof text, f);
    std::fclose(f);
    recent_parse(text, length, list);
    return true;
}

bool recent_save(const RecentList &list) {
    char path[PATH_SIZE];
    if (!recent_path(path, sizeof path)) return false;
    SafeFile sf;
    if (!safe_open(&sf, path)) return false;
    for (int i = 0; i < list.count; ++i)
        std::fprintf(sf.file, "%s\n", list.paths[i]);
    return safe_close(&sf);
}

// On failure message holds the reason and the Recent list is untouched; on success message is
// empty. The kind is checked by content_row before any loading starts.
bool open_outside_file(const char *path, char *message, size_t size) {
    const ContentRow *row = content_row(path);
    if (!row || !content_is_media(*row)) {
        std::fprintf(stderr, "handcpc: %s is no disk image, snapshot, playlist or zip archive\n",
                     path);
        // The precision keeps the text within the callers' 80 bytes: 24 characters before the name
        // and at most 40 of it.
        std::snprintf(message, size, "Not a disk or snapshot: %.40s", base_name(path));
        return false;
    }
    ContentLoader opened = LOADER_NONE;
    const int result = load_game_content(path, 'A', PURPOSE_NONE, &opened);
    if (result != RESULT_OK) {
        std::fprintf(stderr, "handcpc: cannot load %s: %s (result code %d)\n", path,
                     result_words(result), result);
        std::snprintf(message, size, "Can't load %.20s: %s", base_name(path), result_words(result));
        return false;
    }
    // The list is read afresh from its file, changed and written back. A failed write is reported
    // on stderr alone, because the game itself is already loaded.
    RecentList list;
    recent_load(&list);
    recent_put_first(&list, path);
    if (!recent_save(list))
        std::fprintf(stderr, "handcpc: cannot write the Recent list into %s/set\n", paths.home_dir);
    if (opened == LOADER_DISK) start_loaded_disk();
    menu_on_start = false;
    message[0] = 0;
    return true;
}

void open_dropped_files() {
    char path[RECENT_PATH_SIZE];
    if (!platform_take_dropped_file(path, sizeof path)) return;
    char message[80];
    if (!open_outside_file(path, message, sizeof message)) main_menu_with_message(message);
}

namespace {

// Copies at most n characters of text into out (of size), cut with "..." at the end when
// longer; returns the characters written.
size_t put_cut_end(char *out, size_t size, const char *text, size_t length, size_t n) {
    if (size == 0) return 0;
    if (n > size - 1) n = size - 1;
    if (length <= n) {
        std::memcpy(out, text, length);
        return length;
    }
    if (n <= 3) {
        std::memcpy(out, text, n);
        return n;
    }
    std::memcpy(out, text, n - 3);
    std::memcpy(out + n - 3, "...", 3);
    return n;
}

// The same, cut at the start: "..." and the text's last characters.
size_t put_cut_start(char *out, size_t size, const char *text, size_t length, size_t n) {
    if (size == 0) return 0;
    if (n > size - 1) n = size - 1;
    if (length <= n) {
        std::memcpy(out, text, length);
        return length;
    }
    if (n <= 3) {
        std::memcpy(out, text + length - n, n);
        return n;
    }
    std::memcpy(out, "...", 3);
    std::memcpy(out + 3, text + length - (n - 3), n - 3);
    return n;
}

} // namespace

// With 22 name columns of 50, the name gets at most 21 characters and a blank, and the folder the
// remaining 28. A null home is accepted and shortens nothing.
void recent_line(const char *path, const char *home, int name_columns, int columns, char *out,
                 size_t size) {
    if (size == 0) return;
    if (columns < 0) columns = 0;
    if (static_cast<size_t>(columns) > size - 1) columns = static_cast<int>(size - 1);
    if (name_columns > columns) name_columns = columns;
    if (name_columns < 1) name_columns = 1;
    const char *name = base_name(path);
    // The name, then at least one blank before the folder.
    size_t at = put_cut_end(out, size, name, std::strlen(name),
                            static_cast<size_t>(name_columns > 1 ? name_columns - 1 : 1));
    while (at < static_cast<size_t>(name_columns) && at < size - 1)
        out[at++] = ' ';
    // The folder: "/" for a file at the root, nothing for a bare name.
    char folder[RECENT_PATH_SIZE + 2];
    size_t folder_length = name > path ? static_cast<size_t>(name - path - 1) : 0;
    if (name > path && folder_length == 0) folder_length = 1; // "/name"
    if (folder_length >= RECENT_PATH_SIZE) folder_length = RECENT_PATH_SIZE - 1;
    std::memcpy(folder, path, folder_length);
    folder[folder_length] = 0;
    const size_t home_length = home ? std::strlen(home) : 0;
    // The character after the match must end the folder or be a slash, so that home "/home/user"
    // does not match "/home/username". A home of "/" is left alone.
    if (home_length > 1 && std::strncmp(folder, home, home_length) == 0 &&
        (folder[home_length] == 0 || folder[home_length] == '/')) {
        folder[0] = '~';
        // The move takes the terminator along. For "/home/user/games", 16 long with a home of 10,
        // it moves 7 bytes and leaves "~/games", 16 - 9 = 7 long.
        std::memmove(folder + 1, folder + home_length, folder_length - home_length + 1);
        folder_length -= home_length - 1;
    }
    const size_t room = columns > name_columns ? static_cast<size_t>(columns - name_columns) : 0;
    if (at < size - 1) at += put_cut_start(out + at, size - at, folder, folder_length, room);
    out[at] = 0;
}

namespace {

// The page's record: the list as it was read at the opening, its lines as shown, the
// selected line and the first one shown.
constexpr int NAME_COLUMNS = 22;
constexpr int LINE_COLUMNS = 50;
// opened carries the outcome from open_selected past list_run to recent_page.
struct RecentPage {
    RecentList list;
    char lines[RECENT_FILES][LINE_COLUMNS + 1];
    int selected = 0;
    int top = 0;
    bool opened = false;
};
RecentPage recent;

int listed_count() {
    return recent.list.count;
}

const char *listed_line(int index) {
    return recent.lines[index];
}

// "Folder" stands at 10 + 22 * 6 = 142, above the column where recent_line starts the folder.
void draw_title() {
    menu_print(10, 5, "Recent files", MENU_WHITE);
    menu_print(10 + NAME_COLUMNS * 6, 5, "Folder", MENU_WHITE);
}

// Declared ahead, like open_selected, because the table below takes their addresses while
// open_selected needs draw_recent, which draws that table.
void draw_help();

constexpr int MESSAGE_Y = 145;

ListStep open_selected(int index, uint32_t);

// Ten lines from (10, 25), 10 pixels apart: the file's name, then its folder.
constexpr ListPage RECENT_LIST = {
    .selected = &recent.selected,
    .top = &recent.top,
    .count = listed_count,
    .line = listed_line,
    .visible = RECENT_FILES,
    .layout = {.x = 10, .first_y = 25, .line_height = 10, .columns = LINE_COLUMNS},
    .under = draw_title,
    .over = draw_help,
    .choose = BUTTON_B | BUTTON_X,
    .leave = BUTTON_A | BUTTON_SELECT,
    .chosen = open_selected,
};

// Gives the list the argument-free form menu_message expects of a draw function.
void draw_recent() {
    list_draw(RECENT_LIST);
}

void draw_help() {
    char text[60];
    std::snprintf(text, sizeof text, "%s: open   %s: back", platform_button_name(BUTTON_B),
                  platform_button_name(BUTTON_A));
    menu_print(10, 225, text, MENU_GREEN);
}

// A file that fails to open shows its reason for a second and the list stays open, so another can
// be chosen.
ListStep open_selected(int index, uint32_t) {
    if (index < 0 || index >= recent.list.count) return ListStep::STAY;
    char path[RECENT_PATH_SIZE], message[80];
    std::memcpy(path, recent.list.paths[index], RECENT_PATH_SIZE);
    if (open_outside_file(path, message, sizeof message)) {
        recent.opened = true;
        return ListStep::LEAVE;
    }
    menu_message(draw_recent, 10, MESSAGE_Y, message, MENU_ERROR);
    return ListStep::FORGET;
}

} // namespace

// Returns true when a file was opened. The lines are composed once here, as the list does not
// change while the page runs.
bool recent_page() {
    recent_load(&recent.list);
    recent.selected = 0;
    recent.top = 0;
    recent.opened = false;
    const char *home = std::getenv("HOME");
    for (int i = 0; i < recent.list.count; ++i)
        recent_line(recent.list.paths[i], home, NAME_COLUMNS, LINE_COLUMNS, recent.lines[i],
                    sizeof recent.lines[i]);
    // An empty list shows its message and returns without running the list.
    if (recent.list.count == 0) {
        menu_message(draw_recent, 10, 25, "No recent files !", MENU_ERROR);
        return false;
    }
    // The press that opened the page must be released first, or it could choose the first file at
    // once.
    wait_buttons_released();
    list_run(RECENT_LIST);
    menu_leave();
    return recent.opened;
}
