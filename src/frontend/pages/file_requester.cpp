// SPDX-License-Identifier: GPL-2.0-or-later
// The file requester: lists a directory for what is being loaded, walks into and out of
// sub-directories, shows the slot picture and the comment of the selected file's game, deletes
// a file after a confirmation and returns the path of the file chosen.
#include "frontend/pages/file_requester.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "frontend/pages/comments.h"
#include "frontend/files/directory.h"
#include "frontend/input/input.h"
#include "frontend/pages/list_runner.h"
#include "frontend/pages/menu.h"
#include "frontend/play/game_files.h"
#include "frontend/ui/surface.h"
#include "frontend/input/vkbd.h"
#include "media/settings.h"
#include "media/game_name.h"
#include "core/content.h"
#include "media/safe_file.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace {

constexpr int NAME_COLUMNS = 28;
constexpr int COMMENT_COLUMNS = 51;
constexpr int LIST_Y = 15;
constexpr int PREVIEW_X = 180;
constexpr int PREVIEW_Y = 135;
constexpr int PAGE_STEP = 10;

// A game's first slot picture in the save directory.
struct Thumbnail {
    std::string game;
    std::string file;
};

// What the running requester is for: the purpose, its directory, where the chosen path goes,
// and whether a file was chosen.
struct RequesterRun {
    int purpose;
    char *directory;
    char *chosen;
    size_t chosen_size;
    int result;
};

// The page's record: the listing, the game pictures, what is shown beside the list for the
// selected entry, the letter jumps, the places kept for the run and the running requester.
struct RequesterPage {
    // The entries themselves and the order they are shown in; entry 0 may be the made-up "..".
    RequesterEntry entries[REQUESTER_MAX_ENTRIES + 1];
    RequesterEntry *order[REQUESTER_MAX_ENTRIES + 1];
    int entry_count = 0;
    // The names the directory held for the listing, also those beyond the list's end.
    int names_found = 0;
    std::vector<Thumbnail> thumbnails;
    int preview_for = -1; // the selection the preview and the comment were looked up for
    bool preview_shown = false;
    char comment_text[64] = {};
    // Remembered between letter jumps.
    char last_jump = 0;
    int last_jump_index = -1;
    std::minstd_rand shuffle_random;
    // The selected entry and the first line shown: one pair for every purpose, kept for the run.
    int selection = 0;
    int top = 0;
    // The directory shown last for each purpose, kept for the run ("" until the first opening).
    char directories[PURPOSE_COUNT][PATH_SIZE] = {};
    RequesterRun run = {}; // an outer requester's is kept aside while another runs
};
RequesterPage requester;

bool wanted_file(const char *name, int purpose) {
    const ContentRow *row = content_row(name);
    return row && content_listed(*row, purpose);
}

// A byte 0x81-0x9F or 0xE0-0xEF begins a two-byte character, whose bytes compare as they
// are; any other a-z compares as A-Z.
bool double_byte_lead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF);
}

bool name_before(const char *a, const char *b) {
    bool a_trail = false, b_trail = false;
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        const bool a_lead = !a_trail && double_byte_lead(ca);
        const bool b_lead = !b_trail && double_byte_lead(cb);
        if (!a_trail && !a_lead && ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
        if (!b_trail && !b_lead && cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
        if (ca != cb) return ca < cb;
        if (ca == 0) return false;
        a_trail = a_lead;
        b_trail = b_lead;
    }
}

void add_entry(const char *name, bool directory) {
    RequesterEntry &entry = requester.entries[requester.entry_count];
    std::snprintf(entry.name, sizeof entry.name, "%s%s", name, directory ? "/" : "");
    entry.directory = directory;
    requester.order[requester.entry_count] = &entry;
    ++requester.entry_count;
}

bool at_top(const char *directory) {
    return std::strcmp(directory, "./") == 0;
}

// Every "sav_<game>_<anything>.png" of the save directory: the first file for each game.
void build_thumbnail_index() {
    requester.thumbnails.clear();
    DIR *d = opendir(paths.save_dir);
    if (!d) return;
    char dir[PATH_SIZE + 1];
    std::snprintf(dir, sizeof dir, "%s/", paths.save_dir);
    std::unordered_set<std::string> seen;
    int read = 0;
    while (const dirent *entry = read_directory_bounded(d, &read, paths.save_dir)) {
        const char *name = entry->d_name;
        const size_t length = std::strlen(name);
        if (name[0] == '.' || length <= 8 || strncasecmp(name, "sav_", 4) != 0 ||
            strcasecmp(name + length - 4, ".png") != 0)
            continue;
        const char *last = std::strrchr(name, '_');
        if (last < name + 4 || is_directory(dir, entry)) continue;
        std::string game(name + 4, static_cast<size_t>(last - (name + 4)));
        std::string key = game;
        for (char &c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (!seen.insert(key).second) continue;
        requester.thumbnails.push_back(Thumbnail{game, name});
    }
    closedir(d);
}

// The picture and the comment of the selected file's game, looked up when the selection moved.
void update_preview() {
    if (requester.preview_for == requester.selection) return;
    requester.preview_for = requester.selection;
    requester.preview_shown = false;
    requester.comment_text[0] = 0;
    const RequesterEntry *entry = requester_entry(requester.selection);
    if (!entry || entry->directory) return;
    char game[GAME_NAME_SIZE];
    game_name_of(entry->name, game, sizeof game);
    for (const Thumbnail &t : requester.thumbnails) {
        if (strcasecmp(t.game.c_str(), game) != 0) continue;
        char path[PATH_SIZE * 2];
        requester.preview_shown =
            preview_thumbnail &&
            path_format(path, sizeof path, "%s/%s", paths.save_dir, t.file.c_str()) &&
            png_load_into_surface(preview_thumbnail, path);
        break;
    }
    if (const char *line = comment_first_line(game))
        std::snprintf(requester.comment_text, sizeof requester.comment_text, "%s", line);
}

void draw_frame() {
    const uint16_t colour = menu_colour(MENU_ITEM);
    ui_fill_rect(0, 15, 170, 0, colour);
    ui_fill_rect(0, 200, 170, 0, colour);
    ui_fill_rect(0, 15, 0, 185, colour);
    ui_fill_rect(170, 15, 0, 185, colour);
}

int listed_count() {
    return requester.entry_count;
}

const char *listed_name(int index) {
    return requester.order[index]->name;
}

void draw_beside_list() {
    if (requester.comment_text[0]) {
        char text[sizeof requester.comment_text + 3];
        std::snprintf(text, sizeof text, " %s ", requester.comment_text);
        text[COMMENT_COLUMNS] = 0;
        menu_print(10, 230, text, MENU_SUCCESS);
    }
    draw_frame();
    if (requester.preview_shown) ui_blit_image(PREVIEW_X, PREVIEW_Y, preview_thumbnail);
}

void draw_cut_note() {
    if (requester.names_found > REQUESTER_MAX_ENTRIES) {
        char cut[48];
        std::snprintf(cut, sizeof cut, "First %d of %d names", REQUESTER_MAX_ENTRIES,
                      requester.names_found);
        menu_print(0, 210, cut, MENU_ERROR);
    }
}

ListStep requester_buttons(uint32_t word);
ListStep requester_other(uint32_t word);

// 20 names of 28 characters from (0, 15), 10 pixels apart, in the frame beside the picture
// and above the comment; LEFT and RIGHT alone turn 10 lines.
constexpr ListPage REQUESTER_PAGE = {
    .selected = &requester.selection,
    .top = &requester.top,
    .count = listed_count,
    .line = listed_name,
    .visible = REQUESTER_VISIBLE_LINES,
    .layout = {.x = 0, .first_y = LIST_Y, .line_height = 10, .columns = NAME_COLUMNS},
    .blank_rows = false,
    .under = draw_beside_list,
    .over = draw_cut_note,
    .page_step = PAGE_STEP,
    .quit = false,
    .before_read = update_preview,
    .buttons = requester_buttons,
    .other = requester_other,
};

// The selection inside the list and the list scrolled so that it is shown.
void keep_selection_visible() {
    list_follow(REQUESTER_PAGE);
}

void draw_requester() {
    list_draw(REQUESTER_PAGE);
}

// Into the sub-directory name (ending in "/"); false when the path would not fit.
bool enter_directory(char *directory, const char *name, int purpose) {
    const size_t length = std::strlen(directory);
    if (length + std::strlen(name) >= PATH_SIZE) return false;
    std::memcpy(directory + length, name, std::strlen(name) + 1);
    list_directory(directory, purpose);
    requester.selection = 0;
    requester.top = 0;
    return true;
}

// Up to the parent, with the directory just left selected 3 lines below the top.
void leave_directory(char *directory, int purpose) {
    if (at_top(directory)) return;
    size_t length = std::strlen(directory);
    if (length < 2) return;
    size_t cut = length - 1; // the "/" that ends the path
    while (cut > 0 && directory[cut - 1] != '/')
        --cut;
    if (cut == 0) return; // nothing above it in the path
    char left[258];
    std::snprintf(left, sizeof left, "%s", directory + cut);
    directory[cut] = 0;
    list_directory(directory, purpose);
    requester.selection = 0;
    for (int i = 0; i < requester.entry_count; ++i)
        if (requester.order[i]->directory && std::strcmp(requester.order[i]->name, left) == 0) {
            requester.selection = i;
            break;
        }
    requester.top = std::max(0, requester.selection - 3);
}

void wait_next_press(uint32_t *word) {
    uint32_t now = 0;
    wait_buttons_released();
    wait_buttons(word, &now);
}

// Deletes the selected file after X confirms; a failure is shown and the entry stays.
void delete_selected(const char *directory) {
    draw_requester();
    menu_print(190, 70, "Delete a file", MENU_ERROR);
    // X is the one answer that deletes: the prompt names this platform's key for it.
    char prompt[40];
    std::snprintf(prompt, sizeof prompt, "press %s to confirm !", platform_button_name(BUTTON_X));
    menu_print(170, 80, prompt, MENU_ERROR);
    ui_flip();
    uint32_t word = 0;
    wait_next_press(&word);
    if (word & BUTTON_X) {
        char path[PATH_SIZE * 2];
        const int index = requester.selection;
        if (path_format(path, sizeof path, "%s%s", directory, requester.order[index]->name) &&
            std::remove(path) == 0) {
            std::memmove(requester.order + index, requester.order + index + 1,
                         sizeof requester.order[0] *
                             static_cast<size_t>(requester.entry_count - index - 1));
            --requester.entry_count;
            requester.preview_for = -1;
        } else {
            menu_message(draw_requester, 170, 80, "Can't delete file !", MENU_ERROR);
        }
    }
    wait_buttons_released();
}

constexpr uint32_t KEYBOARD_STEP_US = 150000;

void draw_requester_with_keyboard() {
    draw_requester();
    vkbd_draw();
}

// The letter jump: the buttons go to the virtual keyboard, drawn 90 pixels higher than on the
// CPC picture, until it is closed. True when a blank was typed, which chooses as X does.
bool jump_with_keyboard() {
    vkbd_set_position(0, -90);
    wait_buttons_released();
    uint32_t last_step = 0;
    bool first = true;
    for (;;) {
        draw_requester_with_keyboard();
        ui_flip();
        uint32_t word = 0, now = 0;
        read_buttons(&word, &now);
        if (!first && now - last_step < KEYBOARD_STEP_US) {
            platform_wait_tick();
            continue;
        }
        first = false;
        last_step = now;
        const int result = vkbd_navigate(word);
        if (result == 1 || result == 2) break;
        if (result == ' ') {
            vkbd_set_default_position();
            return true;
        }
        if (result > ' ') {
            requester_jump_to(static_cast<char>(result));
            keep_selection_visible();
        }
    }
    vkbd_set_default_position();
    wait_buttons_released();
    return false;
}

} // namespace

int requester_count() {
    return requester.entry_count;
}

const RequesterEntry *requester_entry(int index) {
    return index >= 0 && index < requester.entry_count ? requester.order[index] : nullptr;
}

int requester_found() {
    return requester.names_found;
}

void list_directory(const char *path, int purpose) {
    requester.entry_count = 0;
    requester.names_found = 0;
    requester.last_jump = 0;
    requester.preview_for = -1;
    if (!at_top(path)) add_entry("..", true);
    // Every name is read and the list cut only after sorting, so that a directory with more
    // names than the list holds shows its first ones in order, not those the disk gave first.
    struct Found {
        std::string name;
        bool directory;
    };
    std::vector<Found> found;
    if (DIR *d = opendir(path)) {
        int read = 0;
        while (const dirent *entry = read_directory_bounded(d, &read, path)) {
            const char *name = entry->d_name;
            if (name[0] == '.') continue;
            const bool directory = is_directory(path, entry);
            if (!directory && !wanted_file(name, purpose)) continue;
            found.push_back({name, directory});
        }
        closedir(d);
    }
    requester.names_found = static_cast<int>(found.size());
    const auto before = [](const Found &a, const Found &b) {
        if (a.directory != b.directory) return a.directory;
        return name_before(a.name.c_str(), b.name.c_str());
    };
    // Shuffled first, so that names equal but for letter case come in no fixed order, as
    // the sort leaves them; ".." stays on top.
    std::shuffle(found.begin(), found.end(), requester.shuffle_random);
    const size_t kept = std::min(found.size(), size_t(REQUESTER_MAX_ENTRIES));
    std::partial_sort(found.begin(), found.begin() + long(kept), found.end(), before);
    for (size_t i = 0; i < kept; ++i)
        add_entry(found[i].name.c_str(), found[i].directory);
}

void requester_jump_to(char c) {
    const auto upper = [](char ch) {
        return static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    };
    const char wanted = upper(c);
    const auto begins = [&](int i) { return upper(requester.order[i]->name[0]) == wanted; };
    int found = -1;
    if (wanted == requester.last_jump && requester.last_jump_index + 1 < requester.entry_count &&
        requester.last_jump_index >= 0 && begins(requester.last_jump_index + 1))
        found = requester.last_jump_index + 1;
    for (int i = 0; found < 0 && i < requester.entry_count; ++i)
        if (begins(i)) found = i;
    requester.last_jump = wanted;
    if (found < 0) return;
    requester.last_jump_index = found;
    requester.selection = found;
    keep_selection_visible();
}

namespace {

// X or B chooses: a file ends the requester with its path, ".." goes up, a directory in;
// START types a letter to jump to on the virtual keyboard, where a blank chooses as X does;
// Y goes up; A and SELECT leave.
ListStep requester_buttons(uint32_t word) {
    RequesterRun &run = requester.run;
    const RequesterEntry *entry = requester_entry(requester.selection);
    bool choose = (word & (BUTTON_X | BUTTON_B)) != 0;
    ListStep step = ListStep::STAY;
    if (word & BUTTON_START) {
        choose = jump_with_keyboard();
        step = ListStep::FORGET;
        entry = requester_entry(requester.selection);
        if (!choose) return step;
    }
    if (choose) {
        if (entry && !entry->directory) {
            if (path_format(run.chosen, run.chosen_size, "%s%s", run.directory, entry->name)) {
                run.result = 1;
                return ListStep::LEAVE;
            }
        } else if (entry && std::strcmp(entry->name, "../") == 0) {
            leave_directory(run.directory, run.purpose);
        } else if (entry) {
            enter_directory(run.directory, entry->name, run.purpose);
        }
        return step;
    }
    if (word & BUTTON_Y) {
        leave_directory(run.directory, run.purpose);
        return ListStep::STAY;
    }
    if (word & (BUTTON_A | BUTTON_SELECT)) return ListStep::LEAVE;
    return ListStep::PASS;
}

// RTRIGGER deletes the selected file after a confirmation.
ListStep requester_other(uint32_t word) {
    const RequesterEntry *entry = requester_entry(requester.selection);
    if (!(word & BUTTON_RTRIGGER) || !entry || entry->directory) return ListStep::STAY;
    delete_selected(requester.run.directory);
    return ListStep::FORGET;
}

} // namespace

int file_requester(int purpose, char *directory, char *chosen, size_t chosen_size) {
    wait_buttons_released();
    requester.shuffle_random.seed(platform_ticks() + 1);
    list_directory(directory, purpose);
    build_thumbnail_index();
    comment_index_build();
    requester.preview_for = -1;
    const RequesterRun outer = requester.run;
    requester.run = RequesterRun{purpose, directory, chosen, chosen_size, 0};
    list_run(REQUESTER_PAGE);
    const int result = requester.run.result;
    requester.run = outer;
    menu_leave();
    return result;
}

namespace {

// The purpose itself, or the disks' for a number that is none.
int known_purpose(int purpose) {
    return purpose > PURPOSE_NONE && purpose < PURPOSE_COUNT && content_purpose_folder(purpose)
               ? purpose
               : PURPOSE_DISK;
}

} // namespace

int requester_selected() {
    return requester.selection;
}

// Field by field: the listing's arrays are too large for a fresh record on the stack.
void requester_reset() {
    requester.entry_count = 0;
    requester.names_found = 0;
    requester.thumbnails.clear();
    requester.preview_for = -1;
    requester.preview_shown = false;
    requester.comment_text[0] = 0;
    requester.last_jump = 0;
    requester.last_jump_index = -1;
    requester.shuffle_random = std::minstd_rand{};
    requester.selection = 0;
    requester.top = 0;
    requester.run = {};
    for (char *directory : requester.directories)
        directory[0] = 0;
}

const char *requester_directory(int purpose) {
    purpose = known_purpose(purpose);
    char *directory = requester.directories[purpose];
    if (!directory[0] && !path_format(directory, PATH_SIZE, "%s/%s/", paths.home_dir,
                                      content_purpose_folder(purpose)))
        std::snprintf(directory, PATH_SIZE, "./");
    return directory;
}

int load_picked_file(int purpose, char drive) {
    purpose = known_purpose(purpose);
    requester_directory(purpose);
    char path[PATH_SIZE];
    if (!file_requester(purpose, requester.directories[purpose], path, sizeof path)) return 0;
    return load_picked_file(purpose, drive, path);
}
