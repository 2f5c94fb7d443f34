// The cheat menu and its RAM search, the import page of the shared cheat list and the way to
// the editor for that list. The menu changes the live cheat table; "Save cheat" writes it.
#include "frontend/pages/cheat_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/pages/editor.h"
#include "frontend/pages/file_requester.h"
#include "frontend/play/game_files.h"
#include "frontend/files/line_list.h"
#include "frontend/input/input.h"
#include "frontend/pages/keyboard_menu.h"
#include "frontend/pages/menu.h"
#include "frontend/ui/surface.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "media/cheat.h"
#include "media/loader.h"
#include "media/safe_file.h"
#include "platform/console.h"
#include "platform/platform.h"

uint8_t scan_old = 0;
uint8_t scan_new = 0;
uint8_t poke_value = 0;
uint32_t match_count = 0;
uint32_t match_list[MATCH_LIST_SIZE];
int cheat_selected = 0;
int cheat_cursor = 0;

namespace {

constexpr int CHEAT_COUNT = sizeof config.cheat_table / sizeof config.cheat_table[0];
constexpr size_t NAME_CHARS = sizeof config.cheat_table[0].name - 1;
constexpr uint32_t SNAPSHOT_BYTES = 576 * 1024;
constexpr uint32_t CHEAT_ADDRESSES = 0x10000;
constexpr int VALUE_X = 90;
constexpr int MESSAGE_X = 150;
constexpr int MESSAGE_Y = 180;
constexpr int MATCH_LINE_CHARS = 38;
constexpr int ENTRY_CHARS = 36;
constexpr int IMPORT_MAX_LINES = 8192;
constexpr int IMPORT_ROWS = 22;
constexpr int IMPORT_CHARS = 52;
constexpr uint32_t QUIT_BUTTONS = BUTTON_START | BUTTON_LTRIGGER | BUTTON_RTRIGGER;

enum CheatItem : int {
    ITEM_SCAN_OLD,
    ITEM_SCAN_NEW,
    ITEM_POKE_VALUE,
    ITEM_ADD,
    ITEM_SAVE_RAM,
    ITEM_ENABLE,
    ITEM_ALL,
    ITEM_VALUE,
    ITEM_IMPORT,
    ITEM_EDIT,
    ITEM_DELETE,
    ITEM_LOAD,
    ITEM_SAVE,
    ITEM_RESET,
    ITEM_BACK,
};

struct ItemText {
    const char *text;
    int y;
};
const ItemText items[CHEAT_MENU_ITEMS] = {
    {"Scan Old   :", 5}, {"Scan New   :", 15}, {"Poke Value :", 25},  {"Add Cheat  :", 35},
    {"Save RAM", 45},    {"Enable : ", 65},    {"All    : ", 75},     {"Value  : ", 85},
    {"Import : ", 95},   {"Edit   : ", 105},   {"Delete : ", 125},    {"Load cheat", 175},
    {"Save cheat", 185}, {"Reset cheat", 195}, {"Back to Menu", 215},
};

uint8_t *ram_snapshot = nullptr;

// The shared list, read on the first import of the run.
char **import_lines = nullptr;
int import_count = 0;
bool import_read = false;
int import_selected = 0;
int import_top = 0;

// The RAM the search looks at: the machine's RAM size, within what is allocated.
uint32_t ram_bytes() {
    if (!ram_buffer) return 0;
    uint32_t size = ram_buffer_size;
    if (config.ram_size > 0 && static_cast<uint32_t>(config.ram_size) * 1024u < size)
        size = static_cast<uint32_t>(config.ram_size) * 1024u;
    return size < SNAPSHOT_BYTES ? size : SNAPSHOT_BYTES;
}

bool ensure_snapshot() {
    if (ram_snapshot) return true;
    ram_snapshot = static_cast<uint8_t *>(std::calloc(SNAPSHOT_BYTES, 1));
    if (!ram_snapshot) return false;
    std::memcpy(ram_snapshot, ram_buffer, ram_bytes());
    return true;
}

bool matches(uint32_t offset) {
    return ram_snapshot[offset] == scan_old && ram_buffer[offset] == scan_new;
}

void clear_entry(int k) {
    config.cheat_table[k] = Cheat{};
}

void format_entry(char *out, size_t size, int k) {
    const Cheat &c = config.cheat_table[k];
    char text[64];
    if (c.status == 0)
        std::snprintf(text, sizeof text, "[ ]     -   Empty");
    else
        std::snprintf(text, sizeof text, "[%c] %04X-%02X %.24s", c.status == 1 ? 'X' : ' ',
                      c.address, c.value, c.name);
    pad_text(out, size, text, ENTRY_CHARS);
}

void print_byte(int item, uint8_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    menu_print_item(VALUE_X, items[item].y, text, cheat_cursor == item);
}

void draw_cheat_menu() {
    ui_draw_submenu_background();
    for (int i = 0; i < CHEAT_MENU_ITEMS; ++i)
        menu_print_item(10, items[i].y, items[i].text, i == cheat_cursor,
                        i == ITEM_DELETE ? MENU_SUCCESS : MENU_ITEM);
    print_byte(ITEM_SCAN_OLD, scan_old);
    print_byte(ITEM_SCAN_NEW, scan_new);
    print_byte(ITEM_POKE_VALUE, poke_value);
    char line1[MATCH_LINE_CHARS + 1], line2[MATCH_LINE_CHARS + 1];
    cheat_match_lines(line1, line2);
    menu_print_item(VALUE_X, 35, line1, cheat_cursor == ITEM_ADD);
    menu_print_item(VALUE_X, 45, line2, cheat_cursor == ITEM_ADD);
    for (int k = 0; k < CHEAT_COUNT; ++k) {
        char entry[ENTRY_CHARS + 1];
        format_entry(entry, sizeof entry, k);
        menu_print(VALUE_X, 65 + 10 * k, entry, k == cheat_selected ? MENU_PINK : MENU_ITEM);
    }
    draw_game_title();
}

void message(const char *text, MenuColour colour) {
    menu_message(draw_cheat_menu, MESSAGE_X, MESSAGE_Y, text, colour);
}

void reset_cheats() {
    draw_cheat_menu();
    menu_print(MESSAGE_X, MESSAGE_Y, "Reset cheat !", MENU_SUCCESS);
    ui_flip();
    platform_delay(1000);
    for (int k = 0; k < CHEAT_COUNT; ++k)
        clear_entry(k);
}

// ---- The import page ----

bool blank_line(const char *line) {
    for (; *line; ++line)
        if (*line != ' ') return false;
    return true;
}

void read_import_list() {
    import_read = true;
    char path[PATH_SIZE];
    FILE *f = path_format(path, sizeof path, "%s/cheat.txt", config.home_dir)
                  ? open_regular(path, "r")
                  : nullptr;
    const LineList list = line_list_read(f, IMPORT_MAX_LINES, "no cheat file found !", blank_line);
    import_lines = list.lines;
    import_count = list.count;
}

void draw_import_page() {
    ui_draw_submenu_background();
    for (int row = 0; row < IMPORT_ROWS; ++row) {
        const int index = import_top + row;
        char padded[IMPORT_CHARS + 1];
        pad_text(padded, sizeof padded, index < import_count ? import_lines[index] : "",
                 IMPORT_CHARS);
        menu_print(0, 5 + 10 * row, padded, index == import_selected ? MENU_PINK : MENU_ITEM);
    }
}

// The list page; true when a line was imported into the entry.
bool import_page(int entry) {
    wait_buttons_released();
    if (!import_read) read_import_list();
    if (import_count == 0) return false;
    MenuReader reader = {0, 0};
    for (;;) {
        if (import_selected >= import_count) import_selected = import_count - 1;
        const uint32_t word = menu_read(reader, draw_import_page);
        if ((word & QUIT_BUTTONS) == QUIT_BUTTONS) {
            ui_clear_both_buffers();
            ui_quit(0);
        }
        if (word & BUTTON_SELECT) break;
        if (word & BUTTON_UP) {
            if (import_selected > 0) --import_selected;
        } else if (word & BUTTON_DOWN) {
            if (import_selected + 1 < import_count) ++import_selected;
        } else if (word == BUTTON_LEFT) {
            import_selected = import_selected > IMPORT_ROWS ? import_selected - IMPORT_ROWS : 0;
        } else if (word == BUTTON_RIGHT) {
            import_selected += IMPORT_ROWS;
            if (import_selected >= import_count) import_selected = import_count - 1;
        } else if (word & (BUTTON_B | BUTTON_X)) {
            if (cheat_import_line(import_lines[import_selected], entry)) {
                wait_buttons_released();
                return true;
            }
        }
        if (import_selected < import_top) import_top = import_selected;
        if (import_selected >= import_top + IMPORT_ROWS)
            import_top = import_selected - (IMPORT_ROWS - 1);
    }
    wait_buttons_released();
    return false;
}

// ---- Item actions ----

int step_entry(int direction) {
    return (cheat_selected + direction + CHEAT_COUNT) % CHEAT_COUNT;
}

void toggle_all() {
    int first = 0;
    while (first < CHEAT_COUNT && config.cheat_table[first].status == 0)
        ++first;
    if (first == CHEAT_COUNT) {
        message("Cheats are empty !", MENU_SUCCESS);
        return;
    }
    const uint8_t state = config.cheat_table[first].status == 1 ? 2 : 1;
    for (Cheat &c : config.cheat_table)
        if (c.status != 0) c.status = state;
}

void edit_cheat_list() {
    char path[PATH_SIZE];
    if (path_format(path, sizeof path, "%s/cheat.txt", config.home_dir)) text_editor(path);
}

// direction: -1 LEFT, +1 RIGHT; activate: X (-1) or B (+1), 0 for none.
void run_item(int item, int direction, int activate, MenuReader &reader) {
    Cheat &selected = config.cheat_table[cheat_selected];
    switch (item) {
    case ITEM_SCAN_OLD:
    case ITEM_SCAN_NEW:
    case ITEM_POKE_VALUE: {
        uint8_t &value = item == ITEM_SCAN_OLD   ? scan_old
                         : item == ITEM_SCAN_NEW ? scan_new
                                                 : poke_value;
        value = static_cast<uint8_t>(value + direction);
        cheat_scan();
        break;
    }
    case ITEM_ADD:
        if (cheat_add_matches() == 0) message("No address to add !", MENU_SUCCESS);
        break;
    case ITEM_SAVE_RAM:
        cheat_save_ram();
        message("Ram saved !", MENU_SUCCESS);
        break;
    case ITEM_ENABLE:
        if (direction) {
            cheat_selected = step_entry(direction);
        } else if (selected.status == 0) {
            message("Cheat is empty !", MENU_SUCCESS);
        } else {
            selected.status = selected.status == 1 ? 2 : 1;
        }
        break;
    case ITEM_ALL: toggle_all(); break;
    case ITEM_VALUE:
        if (direction) {
            cheat_selected = step_entry(direction);
        } else if (selected.status == 0) {
            message("Cheat is empty !", MENU_SUCCESS);
        } else {
            selected.value = static_cast<uint8_t>(selected.value + activate);
        }
        break;
    case ITEM_IMPORT:
        if (direction) {
            cheat_selected = step_entry(direction);
        } else {
            import_page(cheat_target_entry());
            menu_forget(reader);
        }
        break;
    case ITEM_EDIT:
        edit_cheat_list();
        menu_forget(reader);
        break;
    case ITEM_DELETE:
        if (direction) {
            cheat_selected = step_entry(direction);
        } else if (selected.status == 0) {
            message("Cheat is empty !", MENU_SUCCESS);
        } else {
            clear_entry(cheat_selected);
        }
        break;
    case ITEM_LOAD: {
        const int result = load_picked_file(PURPOSE_CHEAT, 'A');
        menu_forget(reader);
        if (result > 0) message("File loaded !", MENU_SUCCESS);
        if (result < 0) message("Can't load file !", MENU_ERROR);
        break;
    }
    case ITEM_SAVE:
        if (cheat_save() == 0)
            message("File saved !", MENU_SUCCESS);
        else
            message("Can't save file !", MENU_ERROR);
        break;
    case ITEM_RESET: reset_cheats(); break;
    default: break;
    }
}

} // namespace

void cheat_save_ram() {
    if (!ensure_snapshot()) return;
    std::memcpy(ram_snapshot, ram_buffer, ram_bytes());
    cheat_scan();
}

void cheat_scan() {
    match_count = 0;
    if (!ensure_snapshot()) return;
    const uint32_t size = ram_bytes();
    for (uint32_t i = 0; i < size; ++i) {
        if (!matches(i)) continue;
        if (match_count < MATCH_LIST_SIZE) match_list[match_count] = i;
        ++match_count;
    }
}

void cheat_match_lines(char *out1, char *out2) {
    char lines[2][80] = {"", ""};
    if (match_count == 0) std::snprintf(lines[0], sizeof lines[0], "No match");
    const uint32_t stored = match_count < MATCH_LIST_SIZE ? match_count : MATCH_LIST_SIZE;
    for (uint32_t i = 0; i < stored; ++i) {
        char *line = lines[i < 5 ? 0 : 1];
        const size_t used = std::strlen(line);
        const char *comma = i % 5 == 0 ? "" : ",";
        const uint32_t offset = match_list[i];
        // A byte past the first 64 KB lies in an expansion bank, which no cheat address
        // names: it is shown as bank:offset.
        if (offset < CHEAT_ADDRESSES)
            std::snprintf(line + used, 80 - used, "%s%04X", comma, offset);
        else
            std::snprintf(line + used, 80 - used, "%s%u:%04X", comma, offset >> 16,
                          offset & 0xFFFF);
    }
    if (match_count >= MATCH_LIST_SIZE) {
        char total[24];
        std::snprintf(total, sizeof total, " ... (%u)", match_count);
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
        if (config.cheat_table[k].status == 0) return k;
    return cheat_selected;
}

int cheat_add_matches() {
    if (match_count == 0 || !ensure_snapshot()) return 0;
    int wanted = 0;
    for (const Cheat &c : config.cheat_table)
        if (c.status == 0) ++wanted;
    if (wanted == 0) wanted = 1;
    uint32_t size = ram_bytes();
    if (size > CHEAT_ADDRESSES) size = CHEAT_ADDRESSES;
    int made = 0;
    for (uint32_t i = 0; i < size && made < wanted; ++i) {
        if (!matches(i)) continue;
        Cheat &c = config.cheat_table[cheat_target_entry()];
        c = Cheat{};
        c.status = 1;
        c.address = static_cast<uint16_t>(i);
        c.value = poke_value;
        std::snprintf(c.name, sizeof c.name, "Cheat %04X", i);
        ++made;
    }
    return made;
}

bool cheat_import_line(const char *line, int entry) {
    if (entry < 0 || entry >= CHEAT_COUNT) return false;
    char *end = nullptr;
    const unsigned long address = std::strtoul(line, &end, 16);
    if (end == line || *end != '-') return false;
    const char *dash = end;
    const char *value_text = dash + 1;
    const unsigned long value = std::strtoul(value_text, &end, 16);
    if (end == value_text) return false;
    Cheat &c = config.cheat_table[entry];
    c = Cheat{};
    c.status = 1;
    c.address = static_cast<uint16_t>(address);
    c.value = static_cast<uint8_t>(value);
    const char *comment = std::strpbrk(dash, " \t");
    if (comment) {
        while (*comment == ' ' || *comment == '\t')
            ++comment;
        std::strncpy(c.name, comment, NAME_CHARS);
        c.name[NAME_CHARS] = 0;
    }
    return true;
}

void cheat_menu() {
    wait_buttons_released();
    if (!ram_snapshot) ensure_snapshot();
    cheat_scan();
    MenuReader reader = {0, 0};
    for (;;) {
        const uint32_t word = menu_read(reader, draw_cheat_menu);
        if ((word & QUIT_BUTTONS) == QUIT_BUTTONS) {
            ui_clear_both_buffers();
            ui_quit(0);
        }
        if (word & BUTTON_LTRIGGER) {
            // The keyboard menu, then straight back to the main menu.
            keyboard_menu();
            break;
        }
        if (word & BUTTON_RTRIGGER) {
            reset_cheats();
            continue;
        }
        int direction = 0, activate = 0;
        if (word == BUTTON_LEFT) direction = -1;
        if (word == BUTTON_RIGHT) direction = 1;
        if (word == BUTTON_X) activate = -1;
        if (word == BUTTON_B) activate = 1;
        if (direction || activate) {
            run_item(cheat_cursor, direction, activate, reader);
            if (cheat_cursor == ITEM_BACK) break;
            continue;
        }
        if (word & BUTTON_UP)
            cheat_cursor = (cheat_cursor + CHEAT_MENU_ITEMS - 1) % CHEAT_MENU_ITEMS;
        else if (word & BUTTON_DOWN)
            cheat_cursor = (cheat_cursor + 1) % CHEAT_MENU_ITEMS;
        else if (word & (BUTTON_A | BUTTON_SELECT))
            break;
    }
    menu_leave();
}
