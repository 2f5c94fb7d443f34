// SPDX-License-Identifier: GPL-2.0-or-later
// The cheat menu (rows for the page runner) and its RAM search, the import page of the shared cheat
// list and the way to the editor for that list. The menu changes the live cheat table; "Save cheat"
// writes it.
#include "frontend/pages/cheat_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/core.h"
#include "frontend/pages/editor.h"
#include "frontend/files/line_list.h"
#include "frontend/play/game_files.h"
#include "frontend/input/input.h"
#include "frontend/pages/keyboard_menu.h"
#include "frontend/pages/list_runner.h"
#include "frontend/pages/menu.h"
#include "frontend/pages/page_runner.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "media/cheat.h"
#include "core/content.h"
#include "media/safe_file.h"
#include "platform/console.h"
#include "platform/platform.h"

CheatMenuPage cheat_page;

void CheatMenuPage::reset() {
    std::free(search.ram_copy);
    *this = CheatMenuPage{};
}

namespace {

constexpr CheatSearch &search = cheat_page.search;

constexpr int CHEAT_COUNT = sizeof cheat_table / sizeof cheat_table[0];
constexpr size_t NAME_CHARS = sizeof cheat_table[0].name - 1;
constexpr uint32_t SNAPSHOT_BYTES = 576 * 1024;
constexpr uint32_t CHEAT_ADDRESSES = 0x10000;
constexpr int VALUE_X = 90;
constexpr int ADD_ROW = 3;
constexpr int FIRST_ENTRY_ROW = 5; // "Enable", where the list of entries begins
constexpr int MATCH_LINE_CHARS = 38;
constexpr int ENTRY_CHARS = 36;
constexpr int IMPORT_MAX_LINES = 8192;
// Lines of up to a few hundred bytes each: a larger file is not read.
constexpr long long IMPORT_MAX_BYTES = 4 << 20;
constexpr int IMPORT_ROWS = 22;
constexpr int IMPORT_CHARS = 52;
constexpr uint32_t QUIT_BUTTONS = BUTTON_START | BUTTON_LTRIGGER | BUTTON_RTRIGGER;

// The import page's record: the shared list, read on the first import of the run, the
// selected line and the first one shown, and the entry a choice imports into.
struct ImportPage {
    char **lines = nullptr;
    int count = 0;
    bool read = false;
    int selected = 0;
    int top = 0;
    int entry = 0;
    bool imported = false;
};
ImportPage import;

// The RAM the search looks at: the machine's installed RAM, within the search's snapshot.
uint32_t ram_bytes() {
    if (!core_ram()) return 0;
    const uint32_t size = core_ram_size();
    return size < SNAPSHOT_BYTES ? size : SNAPSHOT_BYTES;
}

bool ensure_snapshot() {
    if (search.ram_copy) return true;
    search.ram_copy = static_cast<uint8_t *>(std::calloc(SNAPSHOT_BYTES, 1));
    if (!search.ram_copy) return false;
    std::memcpy(search.ram_copy, core_ram(), ram_bytes());
    return true;
}

bool matches(uint32_t offset) {
    return search.ram_copy[offset] == search.scan_old && core_ram()[offset] == search.scan_new;
}

void clear_entry(int k) {
    cheat_table[k] = Cheat{};
}

// The fixed part, such as "[X] 4000-3E ", takes 12 characters and the name at most 24, which
// together fill ENTRY_CHARS exactly.
void format_entry(char *out, size_t size, int k) {
    const Cheat &c = cheat_table[k];
    char text[64];
    if (c.status == 0)
        std::snprintf(text, sizeof text, "[ ]     -   Empty");
    else
        std::snprintf(text, sizeof text, "[%c] %04X-%02X %.24s", c.status == 1 ? 'X' : ' ',
                      c.address, c.value, c.name);
    pad_text(out, size, text, ENTRY_CHARS);
}

void reset_cheats() {
    page_message("Reset cheat !", MENU_SUCCESS);
    for (int k = 0; k < CHEAT_COUNT; ++k)
        clear_entry(k);
}

// ---- The import page ----

// START with both triggers ends the program, from the list as from the menu.
void quit_if_held(uint32_t word) {
    // All three bits must be set; one trigger alone has its own meaning in page_buttons.
    if ((word & QUIT_BUTTONS) != QUIT_BUTTONS) return;
    ui_clear_both_buffers();
    ui_quit(0);
}

bool blank_line(const char *line) {
    for (; *line; ++line)
        if (*line != ' ') return false;
    return true;
}

void read_import_list() {
    import.read = true;
    char path[PATH_SIZE];
    FILE *f = path_format(path, sizeof path, "%s/cheat.txt", paths.home_dir)
                  ? open_text_capped(path, IMPORT_MAX_BYTES, "cheat list")
                  : nullptr;
    const LineList list = line_list_read(f, IMPORT_MAX_LINES, "no cheat file found !", blank_line);
    import.lines = list.lines;
    import.count = list.count;
}

int import_count() {
    return import.count;
}

const char *import_line(int index) {
    return import.lines[index];
}

// B or X imports the selected line; a line that is no cheat leaves the page open.
ListStep import_chosen(int index, uint32_t) {
    if (!cheat_import_line(import.lines[index], import.entry)) return ListStep::STAY;
    import.imported = true;
    return ListStep::LEAVE;
}

// 22 lines of 52 characters from (0, 5), 10 pixels apart, the selected one in pink.
constexpr ListPage IMPORT_PAGE = {
    .selected = &import.selected,
    .top = &import.top,
    .count = import_count,
    .line = import_line,
    .visible = IMPORT_ROWS,
    .layout = {.x = 0, .first_y = 5, .line_height = 10, .columns = IMPORT_CHARS},
    .look = ListLook::COLOURS,
    .colour = MENU_ITEM,
    .selected_colour = MENU_PINK,
    .page_step = IMPORT_ROWS,
    .leave_first = BUTTON_SELECT,
    .choose = BUTTON_B | BUTTON_X,
    .chosen = import_chosen,
};

// The list page; true when a line was imported into the entry.
bool import_page(int entry) {
    wait_buttons_released();
    if (!import.read) read_import_list();
    if (import.count == 0) return false;
    import.entry = entry;
    import.imported = false;
    list_run(IMPORT_PAGE);
    wait_buttons_released();
    return import.imported;
}

// ---- Item actions ----

int step_entry(int direction) {
    return (cheat_page.selected + direction + CHEAT_COUNT) % CHEAT_COUNT;
}

void toggle_all() {
    int first = 0;
    while (first < CHEAT_COUNT && cheat_table[first].status == 0)
        ++first;
    if (first == CHEAT_COUNT) {
        page_message("Cheats are empty !", MENU_SUCCESS);
        return;
    }
    // The first entry in use decides for all of them, so a mixed table becomes uniform: statuses
    // 0, 1, 2 become 0, 2, 2. Empty entries stay empty.
    const uint8_t state = cheat_table[first].status == 1 ? 2 : 1;
    for (Cheat &c : cheat_table)
        if (c.status != 0) c.status = state;
}

void edit_cheat_list() {
    char path[PATH_SIZE];
    if (path_format(path, sizeof path, "%s/cheat.txt", paths.home_dir) && !text_editor(path))
        page_message("Can't read file !", MENU_ERROR);
}

// ---- The page ----

extern const Page page;

// The match list beside "Add Cheat" on its line and the next, and the ten entries a line each
// from the first entry row down, the selected one in pink.
void decorate() {
    const int line_height = page.layout.line_height;
    const int match_y = page_row_y(page, ADD_ROW);
    char line1[MATCH_LINE_CHARS + 1], line2[MATCH_LINE_CHARS + 1];
    cheat_match_lines(line1, line2);
    menu_print_item(VALUE_X, match_y, line1, cheat_page.cursor == ADD_ROW);
    menu_print_item(VALUE_X, match_y + line_height, line2, cheat_page.cursor == ADD_ROW);
    const int entry_y = page_row_y(page, FIRST_ENTRY_ROW);
    for (int k = 0; k < CHEAT_COUNT; ++k) {
        char entry[ENTRY_CHARS + 1];
        format_entry(entry, sizeof entry, k);
        menu_print(VALUE_X, entry_y + line_height * k, entry,
                   k == cheat_page.selected ? MENU_PINK : MENU_ITEM);
    }
    draw_game_title();
}

uint8_t *const search_bytes[3] = {&search.scan_old, &search.scan_new, &search.poke_value};

void show_byte(int row, char *out, size_t size) {
    std::snprintf(out, size, "%02X", *search_bytes[row]);
}

PageStep step_byte(int row, const PagePress &press) {
    uint8_t &value = *search_bytes[row];
    // The cast wraps the byte, so a step down from 00 gives FF. The scan follows at once because
    // the match list depends on two of these bytes.
    value = static_cast<uint8_t>(value + press.step);
    cheat_scan();
    return PageStep::STAY;
}

PageStep add_row(int, const PagePress &) {
    // Can be 0 even while matches are listed, when they all lie beyond the first 64 KB.
    if (cheat_add_matches() == 0) page_message("No address to add !", MENU_SUCCESS);
    return PageStep::STAY;
}

PageStep save_ram_row(int, const PagePress &) {
    cheat_save_ram();
    page_message("Ram saved !", MENU_SUCCESS);
    return PageStep::STAY;
}

// LEFT and RIGHT pick the entry the entry rows act on.
bool pick_entry(const PagePress &press) {
    if (press.step == 0) return false;
    cheat_page.selected = step_entry(press.step);
    return true;
}

// The entry rows: B and X act on the entry, an empty one said so.
template <void (*act)(Cheat &, int activate)> PageStep entry_row(int, const PagePress &press) {
    if (pick_entry(press)) return PageStep::STAY;
    Cheat &selected = cheat_table[cheat_page.selected];
    if (selected.status == 0)
        page_message("Cheat is empty !", MENU_SUCCESS);
    else
        act(selected, press.activate);
    return PageStep::STAY;
}

void switch_entry(Cheat &c, int) {
    c.status = c.status == 1 ? 2 : 1;
}

void step_entry_value(Cheat &c, int activate) {
    // B adds 1 and X takes 1 away, wrapping within the byte: FF plus 1 gives 00.
    c.value = static_cast<uint8_t>(c.value + activate);
}

void delete_entry(Cheat &c, int) {
    c = Cheat{};
}

PageStep all_row(int, const PagePress &) {
    toggle_all();
    return PageStep::STAY;
}

PageStep import_row(int, const PagePress &press) {
    if (pick_entry(press)) return PageStep::STAY;
    // The target is the first empty entry, or the selected one when the table is full, so a full
    // table has its selected cheat replaced.
    import_page(cheat_target_entry());
    return PageStep::FRESH;
}

PageStep edit_row(int, const PagePress &) {
    edit_cheat_list();
    return PageStep::FRESH;
}

PageStep load_row(int, const PagePress &) {
    page_load(PURPOSE_CHEAT, 'A');
    return PageStep::FRESH;
}

PageStep save_row(int, const PagePress &) {
    page_saved_for("Cheats", cheat_save() == 0);
    return PageStep::STAY;
}

PageStep reset_row(int, const PagePress &) {
    reset_cheats();
    return PageStep::STAY;
}

const PageRow rows[] = {
    page_action("Scan Old   :", step_byte).shown(show_byte, 2),
    page_action("Scan New   :", step_byte).shown(show_byte, 2),
    page_action("Poke Value :", step_byte).shown(show_byte, 2),
    page_action("Add Cheat  :", add_row),
    page_action("Save RAM", save_ram_row),
    page_action("Enable : ", entry_row<switch_entry>).spaced(1),
    page_action("All    : ", all_row),
    page_action("Value  : ", entry_row<step_entry_value>),
    page_action("Import : ", import_row),
    page_action("Edit   : ", edit_row),
    page_action("Delete : ", entry_row<delete_entry>, MENU_SUCCESS).spaced(1),
    page_action("Load cheat", load_row).spaced(4),
    page_action("Save cheat", save_row),
    page_action("Reset cheat", reset_row),
    page_back("Back to Menu").spaced(1),
};
static_assert(std::size(rows) == CHEAT_MENU_ITEMS);

// LTRIGGER goes through the keyboard menu straight back to the main menu; RTRIGGER clears the
// cheats.
PageStep page_buttons(uint32_t word) {
    // Tested first, because the quitting combination contains both triggers and would otherwise
    // open the keyboard menu.
    quit_if_held(word);
    if (word & BUTTON_LTRIGGER) {
        keyboard_menu();
        return PageStep::LEAVE;
    }
    if (!(word & BUTTON_RTRIGGER)) return PageStep::PASS;
    reset_cheats();
    return PageStep::STAY;
}

const Page page = {
    .rows = rows,
    .cursor = &cheat_page.cursor,
    .value_x = VALUE_X,
    .message_x = 150,
    .message_y = 180,
    .decorate = decorate,
    .buttons = page_buttons,
};

} // namespace

void cheat_save_ram() {
    if (!ensure_snapshot()) return;
    std::memcpy(search.ram_copy, core_ram(), ram_bytes());
    cheat_scan();
}

void cheat_scan() {
    search.match_count = 0;
    if (!ensure_snapshot()) return;
    const uint32_t size = ram_bytes();
    for (uint32_t i = 0; i < size; ++i) {
        if (!matches(i)) continue;
        if (search.match_count < MATCH_LIST_SIZE) search.match_list[search.match_count] = i;
        ++search.match_count;
    }
}

void cheat_match_lines(char *out1, char *out2) {
    char lines[2][80] = {"", ""};
    if (search.match_count == 0) std::snprintf(lines[0], sizeof lines[0], "No match");
    const uint32_t stored =
        search.match_count < MATCH_LIST_SIZE ? search.match_count : MATCH_LIST_SIZE;
    for (uint32_t i = 0; i < stored; ++i) {
        char *line = lines[i < 5 ? 0 : 1];
        const size_t used = std::strlen(line);
        const char *comma = i % 5 == 0 ? "" : ",";
        const uint32_t offset = search.match_list[i];
        // A byte past the first 64 KB lies in an expansion bank, which no cheat address
        // names: it is shown as bank:offset.
        if (offset < CHEAT_ADDRESSES)
            std::snprintf(line + used, 80 - used, "%s%04X", comma, offset);
        else
            std::snprintf(line + used, 80 - used, "%s%u:%04X", comma, offset >> 16,
                          offset & 0xFFFF);
    }
    if (search.match_count >= MATCH_LIST_SIZE) {
        char total[24];
        std::snprintf(total, sizeof total, " ... (%u)", search.match_count);
        // The total stays whole; bank-qualified offsets give way to it.
        const size_t room = MATCH_LINE_CHARS - std::strlen(total);
        if (std::strlen(lines[1]) > room) lines[1][room] = 0;
        std::strcat(lines[1], total);
    }
    pad_text(out1, MATCH_LINE_CHARS + 1, lines[0], MATCH_LINE_CHARS);
    pad_text(out2, MATCH_LINE_CHARS + 1, lines[1], MATCH_LINE_CHARS);
}

int cheat_target_entry() {
    for (int k = 0; k < CHEAT_COUNT; ++k)
        if (cheat_table[k].status == 0) return k;
    return cheat_page.selected;
}

int cheat_add_matches() {
    if (search.match_count == 0 || !ensure_snapshot()) return 0;
    int wanted = 0;
    for (const Cheat &c : cheat_table)
        if (c.status == 0) ++wanted;
    if (wanted == 0) wanted = 1;
    uint32_t size = ram_bytes();
    if (size > CHEAT_ADDRESSES) size = CHEAT_ADDRESSES;
    int made = 0;
    for (uint32_t i = 0; i < size && made < wanted; ++i) {
        if (!matches(i)) continue;
        Cheat &c = cheat_table[cheat_target_entry()];
        c = Cheat{};
        c.status = 1;
        c.address = static_cast<uint16_t>(i);
        c.value = search.poke_value;
        std::snprintf(c.name, sizeof c.name, "Cheat %04X", i);
        ++made;
    }
    return made;
}

// Reads hexadecimal address, dash, value and an optional name: "4000-3E Lives" gives address 4000,
// value 3E and the name "Lives". The entry is untouched unless both numbers are found.
bool cheat_import_line(const char *line, int entry) {
    if (entry < 0 || entry >= CHEAT_COUNT) return false;
    char *end = nullptr;
    const unsigned long address = std::strtoul(line, &end, 16);
    // end == line means that no digit was read, and the dash must follow the address directly.
    if (end == line || *end != '-') return false;
    const char *dash = end;
    const char *value_text = dash + 1;
    const unsigned long value = std::strtoul(value_text, &end, 16);
    if (end == value_text) return false;
    Cheat &c = cheat_table[entry];
    c = Cheat{};
    c.status = 1;
    // Larger numbers lose their upper bits: an address of 14000 (hex) is stored as 4000.
    c.address = static_cast<uint16_t>(address);
    c.value = static_cast<uint8_t>(value);
    const char *comment = std::strpbrk(dash, " \t");
    if (comment) {
        while (*comment == ' ' || *comment == '\t')
            ++comment;
        std::strncpy(c.name, comment, NAME_CHARS);
        // strncpy writes no terminator when the name fills all NAME_CHARS.
        c.name[NAME_CHARS] = 0;
    }
    return true;
}

void cheat_menu() {
    wait_buttons_released();
    if (!search.ram_copy) ensure_snapshot();
    cheat_scan();
    page_run(page);
}
