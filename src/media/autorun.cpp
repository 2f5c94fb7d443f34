// SPDX-License-Identifier: GPL-2.0-or-later
// The automatic start's choice of a disk's program. It looks at the disk as a CPC user would:
// the picture that CAT draws when the names hold the text screen's control codes (demo and
// game disks spell their start command that way), the files' AMSDOS headers (a binary whose
// entry lies outside its own bytes is data), and the BASIC programs' tokens (a loader that runs
// or loads another file is the start, the file it loads is not, and a program that saves files
// is a tool that builds or copies the disk). Names then decide among what is left: the game's
// own name, the "-" that marks a start file, DISC or DISK, a loader, and the kind of file.
// The choice is a list of candidates in that order, the files set aside last, so that the
// core's trial runs can pass over one that fails.
#include "media/autorun.h"

#include "media/explorer.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

StartFile start_files[START_MAX_FILES];

namespace {

// The files of disk_directory the choice looks at, never more than start_files holds.
int listed_files() {
    return std::clamp(disk_directory.count, 0, START_MAX_FILES);
}

// Locomotive BASIC's tokens that name files.
constexpr uint8_t TOKEN_CHAIN = 0x85;
constexpr uint8_t TOKEN_LOAD = 0xA8;
constexpr uint8_t TOKEN_MERGE = 0xAB;
constexpr uint8_t TOKEN_OPENOUT = 0xB7;
constexpr uint8_t TOKEN_COMMENT = 0xC0; // '
constexpr uint8_t TOKEN_REM = 0xC5;
constexpr uint8_t TOKEN_RUN = 0xCA;
constexpr uint8_t TOKEN_SAVE = 0xCB;

constexpr size_t HEADER_SIZE = 128;

bool valid_header(const uint8_t *d, size_t n) {
    if (n < HEADER_SIZE) return false;
    uint32_t sum = 0;
    for (int i = 0; i < 67; ++i)
        sum += d[i];
    return sum != 0 && (sum & 0xFFFF) == uint32_t(d[67] | d[68] << 8);
}

void add_reference(StartFile &file, const uint8_t *name, size_t n) {
    while (n > 0 && name[0] == ' ') {
        ++name;
        --n;
    }
    while (n > 0 && name[n - 1] == ' ')
        --n;
    if (n == 0 || n >= START_NAME_SIZE || file.references >= START_MAX_REFERENCES) return;
    char *out = file.referenced[file.references++];
    for (size_t i = 0; i < n; ++i)
        out[i] = char(std::toupper(name[i] & 0x7F));
    out[n] = 0;
}

bool names_file(uint8_t token) {
    return token == TOKEN_RUN || token == TOKEN_LOAD || token == TOKEN_CHAIN ||
           token == TOKEN_MERGE;
}

// One tokenised line's statements: the quoted names after the file keywords, and whether it
// writes to the disk (SAVE, OPENOUT, |ERA, |REN).
void scan_tokens(StartFile &file, const uint8_t *b, size_t m) {
    bool wants_name = false;
    size_t i = 0;
    while (i < m) {
        const uint8_t c = b[i];
        if (c == 0 || c == TOKEN_REM || c == TOKEN_COMMENT) return;
        if (c == '"') {
            size_t j = i + 1;
            while (j < m && b[j] != '"' && b[j] != 0)
                ++j;
            if (wants_name) add_reference(file, b + i + 1, j - i - 1);
            wants_name = false;
            i = j + 1;
            continue;
        }
        if (c == ' ') {
            ++i;
            continue;
        }
        wants_name = names_file(c);
        if (c == TOKEN_SAVE || c == TOKEN_OPENOUT) file.writes_disk = true;
        if (c >= 0x02 && c <= 0x0D) { // a variable: its offset, then its name to a top bit
            i += 3;
            while (i < m && !(b[i] & 0x80))
                ++i;
            ++i;
        } else if (c == 0x7C) { // a bar command: a byte, then its name to a top bit
            size_t j = i + 2, start = j;
            while (j < m && !(b[j] & 0x80))
                ++j;
            if (j < m && j - start == 2) {
                char name[4] = {char(b[start]), char(b[start + 1]), char(b[j] & 0x7F), 0};
                if (strcasecmp(name, "ERA") == 0 || strcasecmp(name, "REN") == 0)
                    file.writes_disk = true;
            }
            i = j + 1;
        } else if (c == 0x19) {
            i += 2;
        } else if (c >= 0x1A && c <= 0x1E) {
            i += 3;
        } else if (c == 0x1F) {
            i += 6;
        } else if (c == 0xFF) {
            i += 2;
        } else {
            ++i;
        }
    }
}

void scan_tokenised(StartFile &file, const uint8_t *d, size_t n) {
    size_t p = 0;
    while (p + 4 <= n) {
        const size_t length = size_t(d[p] | d[p + 1] << 8);
        if (length < 5 || p + length > n) return;
        scan_tokens(file, d + p + 4, length - 4);
        p += length;
    }
}

bool word_at(const uint8_t *d, size_t n, size_t i, const char *word) {
    const size_t w = std::strlen(word);
    if (i + w > n || (i > 0 && std::isalpha(d[i - 1]))) return false;
    for (size_t k = 0; k < w; ++k)
        if (std::toupper(d[i + k]) != word[k]) return false;
    return true;
}

// A program saved as text: the same keywords spelled out.
void scan_text(StartFile &file, const uint8_t *d, size_t n) {
    bool in_string = false, wants_name = false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t c = d[i];
        if (c == '\r' || c == '\n' || c == 0x1A) {
            in_string = wants_name = false;
            continue;
        }
        if (c == '"') {
            size_t j = i + 1;
            while (j < n && d[j] != '"' && d[j] != '\r' && d[j] != '\n')
                ++j;
            if (!in_string && wants_name) add_reference(file, d + i + 1, j - i - 1);
            wants_name = false;
            i = j;
            continue;
        }
        if (c == ' ') continue;
        wants_name = false;
        if (c == '\'' || word_at(d, n, i, "REM")) {
            while (i + 1 < n && d[i + 1] != '\r' && d[i + 1] != '\n')
                ++i;
            continue;
        }
        for (const char *word : {"RUN", "LOAD", "CHAIN", "MERGE"})
            if (word_at(d, n, i, word)) {
                i += std::strlen(word) - 1;
                wants_name = true;
            }
        for (const char *word : {"SAVE", "OPENOUT", "|ERA", "|REN"})
            if (word_at(d, n, i, word)) file.writes_disk = true;
    }
}

// The directory index of the file a command names as AMSDOS finds it (without an extension:
// the name as it is, then .BAS, then .BIN), among the files of user 0; -1 when none.
int find_file(const char *spelled) {
    const char *n = spelled;
    while (*n == ' ')
        ++n;
    if (n[0] && n[1] == ':') {
        if (std::toupper(n[0]) != 'A') return -1;
        n += 2;
    }
    char stem[START_NAME_SIZE] = {}, ext[START_NAME_SIZE] = {};
    const char *dot = std::strchr(n, '.');
    const size_t stem_length = std::min<size_t>(dot ? size_t(dot - n) : std::strlen(n), 8);
    std::memcpy(stem, n, stem_length);
    if (dot) std::snprintf(ext, sizeof ext, "%.3s", dot + 1);
    for (char *p = stem + std::strlen(stem); p > stem && p[-1] == ' ';)
        *--p = 0;
    for (char *p = ext + std::strlen(ext); p > ext && p[-1] == ' ';)
        *--p = 0;
    if (!stem[0]) return -1;
    static const char *const defaults[] = {"", "BAS", "BIN"};
    const int tries = dot ? 1 : 3;
    for (int t = 0; t < tries; ++t) {
        char wanted[32];
        std::snprintf(wanted, sizeof wanted, "%s.%s", stem, dot ? ext : defaults[t]);
        for (int i = 0; i < listed_files(); ++i)
            if (start_files[i].user == 0 && strcasecmp(disk_directory.names[i], wanted) == 0)
                return i;
    }
    return -1;
}

// The text screen as the firmware keeps it while CAT prints, for the control codes the names
// hold: the cursor in a window, pens and papers, inks, and whether text is shown at all.
struct CatScreen {
    static constexpr int ROWS = 25, COLUMNS = 80;
    char cell[ROWS][COLUMNS];
    uint8_t pen_at[ROWS][COLUMNS], paper_at[ROWS][COLUMNS];
    uint8_t ink[16] = {1, 24, 20, 6, 26, 0, 2, 8, 10, 12, 14, 16, 18, 22, 24, 16};
    int width = 40;
    int left = 0, right = 39, top = 0, bottom = ROWS - 1;
    int x = 0, y = 0;
    uint8_t pen = 1, paper = 0;
    bool transparent = false, enabled = true;
    uint8_t code = 0;
    uint8_t params[9];
    int wanted = 0, got = 0;

    CatScreen() { clear(0, 0, ROWS - 1, COLUMNS - 1); }

    uint8_t mask() const { return width == 20 ? 15 : width == 40 ? 3 : 1; }

    void clear(int r0, int c0, int r1, int c1) {
        for (int r = std::max(r0, 0); r <= r1 && r < ROWS; ++r)
            for (int c = std::max(c0, 0); c <= c1 && c < COLUMNS; ++c) {
                cell[r][c] = ' ';
                pen_at[r][c] = paper_at[r][c] = paper;
            }
    }
    void scroll(int step) {
        if (step > 0) {
            for (int r = top; r < bottom; ++r)
                for (int c = left; c <= right; ++c) {
                    cell[r][c] = cell[r + 1][c];
                    pen_at[r][c] = pen_at[r + 1][c];
                    paper_at[r][c] = paper_at[r + 1][c];
                }
            clear(bottom, left, bottom, right);
        } else {
            for (int r = bottom; r > top; --r)
                for (int c = left; c <= right; ++c) {
                    cell[r][c] = cell[r - 1][c];
                    pen_at[r][c] = pen_at[r - 1][c];
                    paper_at[r][c] = paper_at[r - 1][c];
                }
            clear(top, left, top, right);
        }
    }
    // Brings the cursor back into the window as the firmware does before it writes.
    void validate() {
        if (x > right) {
            x = left;
            ++y;
        }
        if (x < left) {
            x = right;
            --y;
        }
        if (y > bottom) {
            scroll(1);
            y = bottom;
        }
        if (y < top) {
            scroll(-1);
            y = top;
        }
    }
    void write(char c) {
        validate();
        if (!transparent || c != ' ') {
            cell[y][x] = c;
            pen_at[y][x] = pen;
            if (!transparent) paper_at[y][x] = paper;
        }
        ++x;
    }
    void obey() {
        const uint8_t *p = params;
        switch (code) {
        case 1: write(char(p[0])); break;
        case 4:
            width = p[0] % 3 == 0 ? 20 : p[0] % 3 == 1 ? 40 : 80;
            pen &= mask();
            paper &= mask();
            left = top = 0;
            right = width - 1;
            bottom = ROWS - 1;
            clear(0, 0, ROWS - 1, COLUMNS - 1);
            x = y = 0;
            break;
        case 6: enabled = true; break;
        case 8:
            validate();
            --x;
            break;
        case 9:
            validate();
            ++x;
            break;
        case 10:
            validate();
            ++y;
            break;
        case 11:
            validate();
            --y;
            break;
        case 12:
            clear(top, left, bottom, right);
            x = left;
            y = top;
            break;
        case 13:
            validate();
            x = left;
            break;
        case 14: paper = p[0] & mask(); break;
        case 15: pen = p[0] & mask(); break;
        case 16:
            validate();
            clear(y, x, y, x);
            break;
        case 17:
            validate();
            clear(y, left, y, x);
            break;
        case 18:
            validate();
            clear(y, x, y, right);
            break;
        case 19:
            validate();
            clear(top, left, y - 1, right);
            clear(y, left, y, x);
            break;
        case 20:
            validate();
            clear(y, x, y, right);
            clear(y + 1, left, bottom, right);
            break;
        case 21: enabled = false; break;
        case 22: transparent = p[0] & 1; break;
        case 24: std::swap(pen, paper); break;
        case 26: {
            int l = std::min(p[0], p[1]), r = std::max(p[0], p[1]);
            int t = std::min(p[2], p[3]), b = std::max(p[2], p[3]);
            left = std::clamp(l - 1, 0, width - 1);
            right = std::clamp(r - 1, 0, width - 1);
            top = std::clamp(t - 1, 0, ROWS - 1);
            bottom = std::clamp(b - 1, 0, ROWS - 1);
            x = left;
            y = top;
            break;
        }
        case 28: ink[p[0] & 15] = p[1] & 31; break;
        case 30:
            x = left;
            y = top;
            break;
        case 31:
            x = left + p[0] - 1;
            y = top + p[1] - 1;
            break;
        default: break;
        }
    }
    void put(uint8_t c) {
        if (wanted > got) {
            params[got++] = c;
            if (got == wanted) {
                wanted = got = 0;
                obey();
            }
            return;
        }
        if (!enabled) {
            if (c == 6) enabled = true;
            return;
        }
        if (c >= 32) {
            write(char(c));
            return;
        }
        static const uint8_t param_count[32] = {0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                                0, 0, 0, 0, 0, 0, 1, 1, 0, 9, 4, 0, 3, 2, 0, 2};
        code = c;
        wanted = param_count[c];
        got = 0;
        if (wanted == 0) obey();
    }
    void put(const char *text) {
        while (*text)
            put(uint8_t(*text++));
    }
    // Row r as it is seen: a character drawn in an ink equal to its paper's is not.
    void row_text(int r, char *out) const {
        for (int c = 0; c < width; ++c) {
            const char ch = cell[r][c];
            const bool seen = ink[pen_at[r][c] & 15] != ink[paper_at[r][c] & 15];
            out[c] = seen && ch >= 32 && ch < 127 ? ch : ' ';
        }
        out[width] = 0;
    }
};

// CAT's listing of the files it shows, sorted by name, each the 8 name bytes, a full stop,
// the 3 bytes of the extension and the size, two to a line of 40 columns.
void draw_cat(CatScreen &screen) {
    int order[START_MAX_FILES];
    int shown = 0;
    for (int i = 0; i < listed_files(); ++i)
        if (!start_files[i].hidden) order[shown++] = i;
    std::stable_sort(order, order + shown, [](int a, int b) {
        return std::memcmp(start_files[a].raw, start_files[b].raw, 11) < 0;
    });
    screen.put("Drive A: user  0\r\n\r\n");
    for (int k = 0; k < shown; ++k) {
        const StartFile &file = start_files[order[k]];
        for (int i = 0; i < 8; ++i)
            screen.put(file.raw[i]);
        screen.put('.');
        for (int i = 8; i < 11; ++i)
            screen.put(file.raw[i]);
        char size[16];
        std::snprintf(size, sizeof size, "%4uK", unsigned(file.kilobytes));
        screen.put(size);
        // To the next column of 20, or the next line when no other fits: as many spaces as
        // reach that column from the cursor, so that a cursor the names stopped (text turned
        // off) or moved does not keep CAT printing them.
        if (screen.wanted > 0) continue;
        screen.validate();
        const int column = screen.x - screen.left;
        const int next = (column / 20 + 1) * 20;
        if (next + 20 > screen.right - screen.left + 1) {
            screen.put("\r\n");
        } else {
            for (int spaces = next - column; spaces > 0; --spaces)
                screen.put(' ');
        }
    }
    screen.put("\r\n");
}

bool typeable(const char *name) {
    if (!name[0]) return false;
    for (const char *p = name; *p; ++p)
        if (*p <= ' ' || *p >= 127 || *p == '"') return false;
    return true;
}

const char *extension(const char *name) {
    const char *dot = std::strchr(name, '.');
    return dot ? dot + 1 : "";
}

bool binary_header(const StartFile &f) {
    return f.header_type >= 0 && (f.header_type & 0x0E) == 2;
}

bool program_header(const StartFile &f) {
    return f.header_type >= 0 && (f.header_type & 0x0E) <= 2;
}

// A binary that its entry address does not enter: data that a loader puts in place.
bool binary_data(const StartFile &f) {
    if (!binary_header(f)) return false;
    return f.entry < f.load || uint32_t(f.entry) >= uint32_t(f.load) + f.length;
}

// Letters and digits only, upper case: "Dark Castles (1986)" becomes "DARKCASTLES1986".
void squeeze(const char *in, size_t length, char *out, size_t size) {
    size_t n = 0;
    for (size_t i = 0; i < length && in[i] && n + 1 < size; ++i)
        if (std::isalnum(uint8_t(in[i]))) out[n++] = char(std::toupper(uint8_t(in[i])));
    out[n] = 0;
}

// The file carries the game's name: the same letters, or the start of a longer name.
bool named_like_game(const char *game, const char *name) {
    char g[64], stem[16];
    squeeze(game, std::strlen(game), g, sizeof g);
    squeeze(name, std::strcspn(name, "."), stem, sizeof stem);
    if (!g[0] || !stem[0]) return false;
    if (std::strcmp(g, stem) == 0) return true;
    const size_t gl = std::strlen(g), sl = std::strlen(stem);
    if (sl >= 4 && gl > sl && std::strncmp(g, stem, sl) == 0) return true;
    return gl >= 4 && sl > gl && std::strncmp(stem, g, gl) == 0;
}

bool disc_name(const char *name) {
    return strncasecmp(name, "DISC.", 5) == 0 || strncasecmp(name, "DISK.", 5) == 0;
}

} // namespace

void start_examine(StartFile &file, const uint8_t *data, size_t size) {
    file.read = size > 0;
    file.header_type = -1;
    file.load = file.length = file.entry = 0;
    file.basic = file.writes_disk = false;
    file.references = 0;
    if (valid_header(data, size)) {
        file.header_type = data[18];
        file.load = uint16_t(data[21] | data[22] << 8);
        file.length = uint16_t(data[24] | data[25] << 8);
        file.entry = uint16_t(data[26] | data[27] << 8);
        // A protected program is stored scrambled: it is BASIC, but its words are not read.
        file.basic = (file.header_type & 0x0E) == 0;
        if (file.header_type == 0) {
            const size_t body = std::min<size_t>(size - HEADER_SIZE, file.length);
            scan_tokenised(file, data + HEADER_SIZE, body);
        }
        return;
    }
    // Without a header AMSDOS runs a file as a program saved as text: one that starts with a
    // line number.
    size_t i = 0;
    while (i < size && data[i] == ' ')
        ++i;
    if (i < size && std::isdigit(data[i])) {
        file.basic = true;
        scan_text(file, data, size);
    }
}

bool start_spelled_by_cat(char *out, size_t size) {
    CatScreen screen;
    draw_cat(screen);
    char row[CatScreen::COLUMNS + 1];
    for (int r = 0; r < CatScreen::ROWS; ++r) {
        screen.row_text(r, row);
        for (char *at = row; (at = strcasestr(at, "RUN")) != nullptr; at += 3) {
            const char *q = at + 3;
            while (*q == ' ')
                ++q;
            if (*q != '"') continue;
            const char *name = q + 1;
            size_t n = 0;
            while (name[n] && name[n] != '"' && name[n] != ' ' && n < 14)
                ++n;
            char spelled[START_NAME_SIZE];
            std::snprintf(spelled, sizeof spelled, "%.*s", int(n), name);
            if (n == 0 || find_file(spelled) < 0) continue;
            std::snprintf(out, size, "RUN\"%s", spelled);
            return true;
        }
    }
    return false;
}

namespace {

// The rules' first choice among the files kept: its index, and the rule in out_rule; -1 when
// no file is kept. `narrowed_by` names the setting aside that left a single file.
int rules_first(const char *game, const bool *keep, int left, const char *narrowed_by,
                const char **out_rule) {
    const int count = listed_files();
    int chosen = -1;
    auto first = [&](auto &&fits, const char *why) {
        for (int i = 0; i < count; ++i)
            if (keep[i] && fits(i)) {
                chosen = i;
                *out_rule = why;
                return true;
            }
        return false;
    };
    if (left == 1 && narrowed_by) {
        first([](int) { return true; }, narrowed_by);
        return chosen;
    }
    if (first([&](int i) { return named_like_game(game, disk_directory.names[i]); },
              "named like the game"))
        return chosen;
    if (first([](int i) { return disk_directory.names[i][0] == '-'; },
              "its name starts with \"-\", the mark of a start file"))
        return chosen;
    if (first([](int i) { return disc_name(disk_directory.names[i]); }, "named DISC or DISK"))
        return chosen;
    if (first(
            [&](int i) {
                const StartFile &f = start_files[i];
                for (int r = 0; r < f.references; ++r) {
                    const int k = find_file(f.referenced[r]);
                    if (k >= 0 && k != i) return true;
                }
                return false;
            },
            "a loader of other files on the disk"))
        return chosen;
    if (first([](int i) { return strcasecmp(extension(disk_directory.names[i]), "BAS") == 0; },
              "the first BASIC file"))
        return chosen;
    if (first([](int i) { return extension(disk_directory.names[i])[0] == 0; },
              "the first file without an extension"))
        return chosen;
    if (first([](int i) { return strcasecmp(extension(disk_directory.names[i]), "BIN") == 0; },
              "the first .BIN file"))
        return chosen;
    first([](int) { return true; }, "the first file with a program's header");
    return chosen;
}

void add_candidate(StartCandidates &out, const char *text, const char *rule) {
    if (out.count >= START_MAX_CANDIDATES) return;
    for (int k = 0; k < out.count; ++k)
        if (strcasecmp(out.choice[k].text, text) == 0) return;
    StartChoice &c = out.choice[out.count++];
    std::snprintf(c.text, sizeof c.text, "%s", text);
    c.rule = rule;
}

} // namespace

int start_candidates(const char *game, bool boots, StartCandidates &out) {
    out.count = 0;
    char spelled[START_NAME_SIZE + 8];
    if (start_spelled_by_cat(spelled, sizeof spelled))
        add_candidate(out, spelled, "the command CAT's picture spells");
    const int count = listed_files();
    bool keep[START_MAX_FILES] = {};
    int left = 0;
    for (int i = 0; i < count; ++i) {
        const StartFile &f = start_files[i];
        const char *ext = extension(disk_directory.names[i]);
        const bool runnable = strcasecmp(ext, "BAS") == 0 || ext[0] == 0 ||
                              strcasecmp(ext, "BIN") == 0 || program_header(f);
        // A name with a control code cannot be typed; one with a 0 byte would be typed cut
        // short, naming another file or none.
        keep[i] = !f.hidden && f.user == 0 && runnable && !disk_directory.has_control[i] &&
                  typeable(disk_directory.names[i]);
        left += keep[i];
    }
    if (left == 0) {
        if (out.count == 0 && boots)
            add_candidate(out, "|CPM", "no program file, and the disk boots CP/M");
        return out.count;
    }
    // Every program file is a candidate: the rules decide the order.
    bool program[START_MAX_FILES];
    std::memcpy(program, keep, sizeof program);

    // Files that are not the start, each set aside unless that would leave none.
    bool loaded[START_MAX_FILES] = {};
    for (int j = 0; j < count; ++j) {
        const StartFile &f = start_files[j];
        if (f.user != 0 || !f.basic || f.writes_disk) continue;
        for (int r = 0; r < f.references; ++r) {
            const int k = find_file(f.referenced[r]);
            if (k < 0 || k == j) continue;
            bool back = false; // two programs that run each other: a menu and its part
            for (int s = 0; s < start_files[k].references; ++s)
                if (find_file(start_files[k].referenced[s]) == j) back = true;
            if (!back) loaded[k] = true;
        }
    }
    const char *narrowed_by = nullptr;
    auto set_aside = [&](auto &&not_start, const char *why) {
        int remaining = 0;
        for (int i = 0; i < count; ++i)
            remaining += keep[i] && !not_start(i);
        if (remaining == 0 || remaining == left) return;
        for (int i = 0; i < count; ++i)
            if (keep[i] && not_start(i)) keep[i] = false;
        left = remaining;
        narrowed_by = why;
    };
    // Data first: a program that saves (its scores, say) is still a program, a data block
    // never is.
    set_aside([](int i) { return binary_data(start_files[i]); },
              "the other binaries are data (their entry is outside their bytes)");
    set_aside([&](int i) { return loaded[i]; }, "the others are loaded by a program");
    set_aside([](int i) { return start_files[i].basic && start_files[i].writes_disk; },
              "the others save files: tools that build or copy the disk");

    // The files kept in the rules' order, then those set aside, in the same order among
    // themselves: each taken out of its set once it is listed.
    bool aside[START_MAX_FILES];
    for (int i = 0; i < count; ++i)
        aside[i] = program[i] && !keep[i];
    for (bool *set : {keep, aside}) {
        int remaining = 0;
        for (int i = 0; i < count; ++i)
            remaining += set[i];
        // The rule that narrowed the choice to one file speaks for that file alone.
        const char *narrowed = set == keep ? narrowed_by : nullptr;
        while (remaining > 0 && out.count < START_MAX_CANDIDATES) {
            const char *rule = nullptr;
            const int i = rules_first(game, set, remaining, narrowed, &rule);
            if (i < 0) break;
            set[i] = false;
            --remaining;
            narrowed = nullptr;
            if (set == aside) rule = "a file the rules set aside";
            char text[DIRECTORY_NAME_SIZE + 8];
            std::snprintf(text, sizeof text, "RUN\"%s", disk_directory.names[i]);
            add_candidate(out, text, rule);
        }
    }
    return out.count;
}

bool start_choose(const char *game, bool boots, StartChoice &out) {
    out.text[0] = 0;
    out.rule = nullptr;
    StartCandidates candidates;
    if (start_candidates(game, boots, candidates) == 0) return false;
    out = candidates.choice[0];
    return true;
}
