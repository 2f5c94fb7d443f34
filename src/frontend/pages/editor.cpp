// The text editor of comments and of the shared cheat list. Every line of the file is a
// paragraph, word-wrapped into screen lines of at most 53 characters; each edit joins the
// paragraph around the cursor, changes the text and wraps it again. A soft break remembers
// the blanks it took the place of and each file line its own line end, so that what was not
// edited is written back byte for byte.
#include "frontend/pages/editor.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/input/input.h"
#include "frontend/pages/menu.h"
#include "frontend/ui/surface.h"
#include "frontend/input/vkbd.h"
#include "machine/machine_config.h"
#include "media/safe_file.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace {

constexpr int PARAGRAPH_MAX = EDITOR_LINE_SIZE - 1;
constexpr uint8_t LINE_CONTINUES = 1;
enum : uint8_t { END_CRLF, END_LF, END_NONE };
constexpr uint32_t REPEAT_US = 150000;
constexpr uint32_t FAST_AFTER_US = 300000;
constexpr uint32_t FAST_REPEAT_US = 10000;
constexpr uint32_t REDRAW_MS = 150;
constexpr uint32_t BLINK_MS = 500;
constexpr MenuColour TEXT_COLOUR = {0, 255, 255};

struct Line {
    char *text;
    int length;
    int capacity;
    uint8_t flags;  // LINE_CONTINUES: a soft break made by word wrap
    uint8_t ending; // after a line without LINE_CONTINUES: the line end it had in the file
    char *gap;      // after a soft break: the blanks the break took the place of
    int gap_length;
    // On the first line of a paragraph whose text loading changed (a control character turned
    // into a space): the bytes as read, written back while the paragraph is not edited.
    char *raw;
    int raw_length;
};

// A growing byte buffer; false when memory runs out.
struct Buffer {
    char *data = nullptr;
    int length = 0;
    int capacity = 0;
    ~Buffer() { std::free(data); }
    bool reserve(int size) {
        if (size <= capacity) return true;
        int grown = capacity + capacity / 2 + 64;
        if (grown < size) grown = size;
        char *p = static_cast<char *>(std::realloc(data, grown));
        if (!p) return false;
        data = p;
        capacity = grown;
        return true;
    }
    bool append(const char *bytes, int n) {
        if (n <= 0) return true;
        if (!reserve(length + n)) return false;
        std::memcpy(data + length, bytes, n);
        length += n;
        return true;
    }
    bool push(char c) { return append(&c, 1); }
};

// A paragraph to be wrapped into lines.
struct Segment {
    const char *text;
    int length;
    uint8_t ending;
};

struct Document {
    Line *lines;
    int count;
    int allocated;
    char path[PATH_SIZE];
    bool has_path;
    int line, column;
    int top, left;
    int desired;
    bool at_end;
    bool selecting;
    int anchor_line, anchor_column;
    char *clipboard; // paragraphs separated by '\n'
    int clipboard_length;
    bool modified;
    bool blink_on;
    uint32_t blink_ms;
    // What follows the 50 000 lines in a longer file: kept and written back after them.
    char *tail;
    size_t tail_length;
};
Document doc;

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

char *copy_bytes(const char *bytes, int n) {
    char *p = static_cast<char *>(std::malloc(n > 0 ? n : 1));
    if (p && n > 0) std::memcpy(p, bytes, n);
    return p;
}

void free_line(Line &l) {
    std::free(l.text);
    std::free(l.gap);
    std::free(l.raw);
    l = Line{};
}

void clear_lines() {
    for (int i = 0; i < doc.count; ++i)
        free_line(doc.lines[i]);
    doc.count = 0;
    std::free(doc.tail);
    doc.tail = nullptr;
    doc.tail_length = 0;
}

bool reserve_lines(int n) {
    if (n <= doc.allocated) return true;
    int grown = doc.allocated + doc.allocated / 2 + 64;
    if (grown < n) grown = n;
    if (grown > EDITOR_MAX_LINES) grown = EDITOR_MAX_LINES;
    if (grown < n) return false;
    Line *p = static_cast<Line *>(std::realloc(doc.lines, sizeof(Line) * grown));
    if (!p) return false;
    doc.lines = p;
    doc.allocated = grown;
    return true;
}

bool set_text(Line &l, const char *text, int n) {
    if (n > l.capacity) {
        int grown = l.capacity + l.capacity / 2;
        if (grown < n) grown = n;
        char *p = static_cast<char *>(std::realloc(l.text, grown));
        if (!p) return false;
        l.text = p;
        l.capacity = grown;
    }
    if (n > 0) std::memcpy(l.text, text, n);
    l.length = n;
    return true;
}

// One step of word wrap from pos: false for the last piece (the rest, 53 characters or
// fewer); otherwise *piece characters make a line and *gap blanks after them are skipped.
bool next_piece(const char *text, int length, int pos, int *piece, int *gap) {
    if (length - pos <= EDITOR_COLUMNS) {
        *piece = length - pos;
        *gap = 0;
        return false;
    }
    const char *t = text + pos;
    int p = EDITOR_COLUMNS;
    if (!is_blank(t[EDITOR_COLUMNS])) {
        for (int k = EDITOR_COLUMNS - 1; k >= 1; --k)
            if (is_blank(t[k])) {
                p = k;
                break;
            }
    }
    int rest = pos + p;
    while (rest < length && is_blank(text[rest]))
        ++rest;
    *piece = p;
    *gap = rest - (pos + p);
    return true;
}

int count_pieces(const char *text, int length) {
    int n = 1, pos = 0, piece, gap;
    while (next_piece(text, length, pos, &piece, &gap)) {
        pos += piece + gap;
        ++n;
    }
    return n;
}

// Replaces `remove` lines from `first` with the segments wrapped into lines. The cursor goes
// to position cursor_pos of segment cursor_segment. False, with nothing changed, when the
// lines would pass the limit or memory runs out.
bool replace_paragraphs(int first, int remove, const Segment *segments, int n, int cursor_segment,
                        int cursor_pos) {
    int added = 0;
    for (int s = 0; s < n; ++s)
        added += count_pieces(segments[s].text, segments[s].length);
    const int total = doc.count - remove + added;
    if (total > EDITOR_MAX_LINES || !reserve_lines(total)) return false;
    Line *fresh = static_cast<Line *>(std::calloc(added, sizeof(Line)));
    if (!fresh) return false;
    int k = 0, cursor_line = first, cursor_column = 0;
    bool ok = true, found = false;
    for (int s = 0; s < n; ++s) {
        const Segment &seg = segments[s];
        int pos = 0, piece, gap;
        for (;;) {
            const bool more = next_piece(seg.text, seg.length, pos, &piece, &gap);
            Line &l = fresh[k];
            ok = ok && set_text(l, seg.text + pos, piece);
            if (more) {
                l.flags = LINE_CONTINUES;
                l.gap_length = gap;
                l.gap = copy_bytes(seg.text + pos + piece, gap);
                ok = ok && l.gap;
            } else {
                l.ending = seg.ending;
            }
            if (s == cursor_segment && !found) {
                const int c = cursor_pos;
                if (c < pos + piece || (c == pos + piece && (gap > 0 || !more))) {
                    cursor_line = first + k;
                    cursor_column = c - pos;
                    found = true;
                } else if (c < pos + piece + gap) {
                    cursor_line = first + k + 1;
                    cursor_column = 0;
                    found = true;
                }
            }
            ++k;
            if (!more) break;
            pos += piece + gap;
        }
    }
    if (!ok) {
        for (int i = 0; i < added; ++i)
            free_line(fresh[i]);
        std::free(fresh);
        return false;
    }
    for (int i = first; i < first + remove; ++i)
        free_line(doc.lines[i]);
    std::memmove(doc.lines + first + added, doc.lines + first + remove,
                 sizeof(Line) * (doc.count - first - remove));
    std::memcpy(doc.lines + first, fresh, sizeof(Line) * added);
    std::free(fresh);
    doc.count = total;
    doc.line = cursor_line;
    doc.column = cursor_column;
    return true;
}

int paragraph_first(int line) {
    while (line > 0 && (doc.lines[line - 1].flags & LINE_CONTINUES))
        --line;
    return line;
}

int paragraph_last(int line) {
    while (line + 1 < doc.count && (doc.lines[line].flags & LINE_CONTINUES))
        ++line;
    return line;
}

// The text of the paragraph first..last as it stands in the file, blanks of the soft breaks
// included.
bool join_paragraph(int first, int last, Buffer *out) {
    for (int i = first; i <= last; ++i) {
        const Line &l = doc.lines[i];
        if (!out->append(l.text, l.length)) return false;
        if (i < last && !out->append(l.gap, l.gap_length)) return false;
    }
    return out->reserve(1);
}

// Where (line, column) lies in the joined text of the paragraph that starts at first.
int paragraph_offset(int first, int line, int column) {
    int offset = 0;
    for (int i = first; i < line; ++i)
        offset += doc.lines[i].length + doc.lines[i].gap_length;
    return offset + column;
}

int line_length(int line) {
    return doc.lines[line].length;
}

void clamp_cursor() {
    if (doc.count == 0) return;
    if (doc.line >= doc.count) doc.line = doc.count - 1;
    if (doc.line < 0) doc.line = 0;
    if (doc.column > line_length(doc.line)) doc.column = line_length(doc.line);
    if (doc.column < 0) doc.column = 0;
}

void scroll_to_cursor() {
    if (doc.column >= doc.left + EDITOR_COLUMNS) doc.left = doc.column - (EDITOR_COLUMNS - 1);
    if (doc.column < doc.left) doc.left = doc.column > 17 ? doc.column - 17 : 0;
    if (doc.line < doc.top) doc.top = doc.line;
    if (doc.line >= doc.top + EDITOR_ROWS) doc.top = doc.line - (EDITOR_ROWS - 1);
}

// After anything but a vertical move the column to keep is where the cursor is now.
void keep_column() {
    doc.desired = doc.column;
    doc.at_end = doc.column > 0 && doc.column == line_length(doc.line);
}

void edited() {
    doc.modified = true;
    doc.selecting = false;
    keep_column();
}

void empty_document() {
    clear_lines();
    if (!reserve_lines(1)) return;
    doc.lines[0] = Line{};
    doc.lines[0].ending = END_CRLF;
    doc.count = 1;
}

// ---- Editing ----

// The paragraph around the cursor, joined, with the cursor's place in it.
struct Around {
    int first, last, pos;
    Buffer text;
};

bool take_paragraph(int line, int column, Around *a) {
    a->first = paragraph_first(line);
    a->last = paragraph_last(line);
    a->pos = paragraph_offset(a->first, line, column);
    return join_paragraph(a->first, a->last, &a->text);
}

void insert_text(const char *text, int n) {
    Around a;
    if (!take_paragraph(doc.line, doc.column, &a)) return;
    if (a.text.length + n > PARAGRAPH_MAX) return;
    Buffer joined;
    if (!joined.append(a.text.data, a.pos) || !joined.append(text, n) ||
        !joined.append(a.text.data + a.pos, a.text.length - a.pos))
        return;
    const Segment seg = {joined.data, joined.length, doc.lines[a.last].ending};
    if (replace_paragraphs(a.first, a.last - a.first + 1, &seg, 1, 0, a.pos + n)) edited();
}

// Joins the paragraph ending at last with the next one.
void join_with_next(int last) {
    if (last + 1 >= doc.count) return;
    Around a, b;
    if (!take_paragraph(last, line_length(last), &a) || !take_paragraph(last + 1, 0, &b) ||
        !a.text.append(b.text.data, b.text.length))
        return;
    const Segment seg = {a.text.data, a.text.length, doc.lines[b.last].ending};
    if (replace_paragraphs(a.first, b.last - a.first + 1, &seg, 1, 0, a.pos)) edited();
}

void delete_before() {
    Around a;
    if (!take_paragraph(doc.line, doc.column, &a)) return;
    if (a.pos == 0) {
        if (a.first > 0) join_with_next(a.first - 1);
        return;
    }
    std::memmove(a.text.data + a.pos - 1, a.text.data + a.pos, a.text.length - a.pos);
    const Segment seg = {a.text.data, a.text.length - 1, doc.lines[a.last].ending};
    if (replace_paragraphs(a.first, a.last - a.first + 1, &seg, 1, 0, a.pos - 1)) edited();
}

void delete_under() {
    Around a;
    if (!take_paragraph(doc.line, doc.column, &a)) return;
    if (a.pos >= a.text.length) {
        join_with_next(a.last);
        return;
    }
    std::memmove(a.text.data + a.pos, a.text.data + a.pos + 1, a.text.length - a.pos - 1);
    const Segment seg = {a.text.data, a.text.length - 1, doc.lines[a.last].ending};
    if (replace_paragraphs(a.first, a.last - a.first + 1, &seg, 1, 0, a.pos)) edited();
}

// A new line end at the cursor; the cursor goes to the start of the new line.
void split_line() {
    Around a;
    if (!take_paragraph(doc.line, doc.column, &a)) return;
    const Segment segs[2] = {
        {a.text.data, a.pos, END_CRLF},
        {a.text.data + a.pos, a.text.length - a.pos, doc.lines[a.last].ending}};
    if (replace_paragraphs(a.first, a.last - a.first + 1, segs, 2, 1, 0)) edited();
}

// The text of the cursor's screen line goes; the paragraph closes up around it.
void clear_line() {
    const int line = doc.line;
    Around a;
    if (!take_paragraph(line, 0, &a)) return;
    const int n = line_length(line);
    std::memmove(a.text.data + a.pos, a.text.data + a.pos + n, a.text.length - a.pos - n);
    const Segment seg = {a.text.data, a.text.length - n, doc.lines[a.last].ending};
    if (replace_paragraphs(a.first, a.last - a.first + 1, &seg, 1, 0, a.pos)) edited();
}

// Wraps the cursor's paragraph again. Its lines came from the same wrap, so the text and the
// bytes remembered for it stay as they are.
void reflow() {
    Around a;
    if (!take_paragraph(doc.line, doc.column, &a)) return;
    Line &head = doc.lines[a.first];
    char *raw = head.raw;
    const int raw_length = head.raw_length;
    head.raw = nullptr;
    const Segment seg = {a.text.data, a.text.length, doc.lines[a.last].ending};
    if (replace_paragraphs(a.first, a.last - a.first + 1, &seg, 1, 0, a.pos)) {
        doc.lines[a.first].raw = raw;
        doc.lines[a.first].raw_length = raw_length;
    } else {
        head.raw = raw;
    }
    keep_column();
}

void ordered_selection(int *sl, int *sc, int *el, int *ec) {
    int al = doc.anchor_line, ac = doc.anchor_column, bl = doc.line, bc = doc.column;
    if (al >= doc.count) al = doc.count - 1;
    if (ac > line_length(al)) ac = line_length(al);
    if (al > bl || (al == bl && ac > bc)) {
        *sl = bl, *sc = bc, *el = al, *ec = ac;
    } else {
        *sl = al, *sc = ac, *el = bl, *ec = bc;
    }
}

void copy_selection() {
    if (!doc.selecting) return;
    int sl, sc, el, ec;
    ordered_selection(&sl, &sc, &el, &ec);
    Buffer out;
    for (int i = sl; i <= el; ++i) {
        const Line &l = doc.lines[i];
        const int from = i == sl ? sc : 0;
        const int to = i == el ? ec : l.length;
        if (!out.append(l.text + from, to - from)) return;
        if (i < el) {
            if (l.flags & LINE_CONTINUES) {
                if (!out.append(l.gap, l.gap_length)) return;
            } else if (!out.push('\n')) {
                return;
            }
        }
    }
    std::free(doc.clipboard);
    doc.clipboard = out.data;
    doc.clipboard_length = out.length;
    out.data = nullptr;
    doc.selecting = false;
}

void delete_selection() {
    int sl, sc, el, ec;
    ordered_selection(&sl, &sc, &el, &ec);
    Around a, b;
    if (!take_paragraph(sl, sc, &a) || !take_paragraph(el, ec, &b)) return;
    Buffer joined;
    if (!joined.append(a.text.data, a.pos) ||
        !joined.append(b.text.data + b.pos, b.text.length - b.pos))
        return;
    const Segment seg = {joined.data, joined.length, doc.lines[b.last].ending};
    if (replace_paragraphs(a.first, b.last - a.first + 1, &seg, 1, 0, a.pos)) edited();
}

void cut_selection() {
    if (!doc.selecting) return;
    const int al = doc.anchor_line, ac = doc.anchor_column;
    copy_selection();
    doc.selecting = true;
    doc.anchor_line = al;
    doc.anchor_column = ac;
    delete_selection();
    doc.selecting = false;
}

void paste() {
    if (!doc.clipboard || doc.selecting) return;
    Around a;
    if (!take_paragraph(doc.line, doc.column, &a)) return;
    int pieces = 1;
    for (int i = 0; i < doc.clipboard_length; ++i)
        if (doc.clipboard[i] == '\n') ++pieces;
    if (pieces > EDITOR_MAX_LINES) return;
    Segment *segs = static_cast<Segment *>(std::calloc(pieces, sizeof(Segment)));
    if (!segs) return;
    Buffer head, tail;
    const char *clip = doc.clipboard;
    const char *first_end =
        static_cast<const char *>(std::memchr(clip, '\n', doc.clipboard_length));
    const int first_length = first_end ? static_cast<int>(first_end - clip) : doc.clipboard_length;
    const char *last_start = clip;
    for (int i = 0; i < doc.clipboard_length; ++i)
        if (clip[i] == '\n') last_start = clip + i + 1;
    const int last_length = static_cast<int>(clip + doc.clipboard_length - last_start);
    bool ok = head.append(a.text.data, a.pos);
    if (pieces == 1) {
        ok = ok && head.append(clip, first_length) &&
             head.append(a.text.data + a.pos, a.text.length - a.pos);
        segs[0] = {head.data, head.length, doc.lines[a.last].ending};
    } else {
        ok = ok && head.append(clip, first_length) && tail.append(last_start, last_length) &&
             tail.append(a.text.data + a.pos, a.text.length - a.pos) && tail.reserve(1);
        segs[0] = {head.data, head.length, END_CRLF};
        const char *p = first_end + 1;
        for (int s = 1; s < pieces - 1; ++s) {
            const char *end = static_cast<const char *>(std::memchr(p, '\n', last_start - p));
            segs[s] = {p, static_cast<int>(end - p), END_CRLF};
            p = end + 1;
        }
        segs[pieces - 1] = {tail.data, tail.length, doc.lines[a.last].ending};
    }
    for (int s = 0; s < pieces && ok; ++s)
        if (segs[s].length > PARAGRAPH_MAX) ok = false;
    const int cursor = pieces == 1 ? a.pos + first_length : last_length;
    if (ok && replace_paragraphs(a.first, a.last - a.first + 1, segs, pieces, pieces - 1, cursor))
        edited();
    std::free(segs);
}

// ---- Movement ----

void move_left() {
    if (doc.column > 0)
        --doc.column;
    else if (doc.line > 0)
        doc.column = line_length(--doc.line);
    keep_column();
}

void move_right() {
    if (doc.column < line_length(doc.line))
        ++doc.column;
    else if (doc.line + 1 < doc.count)
        ++doc.line, doc.column = 0;
    keep_column();
}

void move_vertically(int lines) {
    int target = doc.line + lines;
    if (target < 0) target = 0;
    if (target >= doc.count) target = doc.count - 1;
    doc.line = target;
    const int n = line_length(target);
    doc.column = doc.at_end || doc.desired > n ? n : doc.desired;
}

// Whether the cursor stands before a blank (a line end counts as one).
bool blank_at_cursor() {
    return doc.column >= line_length(doc.line) || is_blank(doc.lines[doc.line].text[doc.column]);
}

bool step_forward() {
    if (doc.column < line_length(doc.line)) {
        ++doc.column;
        return true;
    }
    if (doc.line + 1 < doc.count) {
        ++doc.line, doc.column = 0;
        return true;
    }
    return false;
}

bool step_back() {
    if (doc.column > 0) {
        --doc.column;
        return true;
    }
    if (doc.line > 0) {
        doc.column = line_length(--doc.line);
        return true;
    }
    return false;
}

// The blank before the cursor, a line start counting as one.
bool blank_before_cursor() {
    return doc.column == 0 || is_blank(doc.lines[doc.line].text[doc.column - 1]);
}

void next_word() {
    while (!blank_at_cursor() && step_forward()) {
    }
    while (blank_at_cursor() && step_forward()) {
    }
    keep_column();
}

void previous_word() {
    while (step_back() && blank_at_cursor()) {
    }
    while (!blank_before_cursor() && step_back()) {
    }
    keep_column();
}

void go_to(int line, int column) {
    doc.line = line;
    doc.column = column;
    keep_column();
}

// ---- Loading and saving ----

const char *ending_bytes(uint8_t ending, int *n) {
    *n = ending == END_CRLF ? 2 : ending == END_LF ? 1 : 0;
    return ending == END_CRLF ? "\r\n" : "\n";
}

// Adds one line of the file (its bytes as read) to the document. False when it no longer
// fits under the line limit.
bool add_file_line(const char *bytes, int n, uint8_t ending) {
    Buffer text;
    if (!text.reserve(n > 0 ? n : 1)) return false;
    bool changed = false;
    for (int i = 0; i < n; ++i) {
        char c = bytes[i];
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            c = ' ';
            changed = true;
        }
        text.data[i] = c;
    }
    text.length = n;
    const Segment seg = {text.data, n, ending};
    const int at = doc.count;
    if (!replace_paragraphs(at, 0, &seg, 1, 0, 0)) return false;
    if (changed) {
        doc.lines[at].raw = copy_bytes(bytes, n);
        doc.lines[at].raw_length = doc.lines[at].raw ? n : 0;
    }
    return true;
}

// The rest of the file from the line that did not fit: its bytes, its line end, the bytes
// already taken after it (carry) and what is left to read.
void keep_tail(const char *line, int n, uint8_t ending, const char *carry, int carry_length,
               FILE *f) {
    Buffer tail;
    int end_length;
    const char *end = ending_bytes(ending, &end_length);
    bool ok =
        tail.append(line, n) && tail.append(end, end_length) && tail.append(carry, carry_length);
    char chunk[4096];
    size_t got;
    while (ok && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        ok = tail.append(chunk, static_cast<int>(got));
    doc.tail = tail.data;
    doc.tail_length = static_cast<size_t>(tail.length);
    tail.data = nullptr;
}

void load_file(FILE *f) {
    Buffer line;
    if (!line.reserve(PARAGRAPH_MAX)) return;
    // False once the document is full: the tail then holds the rest, from this line on.
    auto emit = [&](uint8_t ending, const char *carry, int carry_length) {
        if (add_file_line(line.data, line.length, ending)) {
            line.length = 0;
            return true;
        }
        keep_tail(line.data, line.length, ending, carry, carry_length, f);
        return false;
    };
    bool pending_cr = false;
    int c;
    while ((c = std::getc(f)) != EOF) {
        if (c == '\n') {
            if (!emit(pending_cr ? END_CRLF : END_LF, nullptr, 0)) return;
            pending_cr = false;
            continue;
        }
        // A carriage return not followed by a line feed is an ordinary control character.
        char bytes[2];
        int n = 0;
        if (pending_cr) bytes[n++] = '\r';
        pending_cr = c == '\r';
        if (!pending_cr) bytes[n++] = static_cast<char>(c);
        for (int i = 0; i < n; ++i) {
            // A longer line comes in pieces, each a line of its own without a line end.
            if (line.length == PARAGRAPH_MAX && !emit(END_NONE, bytes + i, n - i)) return;
            line.push(bytes[i]);
        }
    }
    if (pending_cr) {
        if (line.length == PARAGRAPH_MAX && !emit(END_NONE, "\r", 1)) return;
        line.push('\r');
    }
    if (line.length > 0) emit(END_NONE, nullptr, 0);
}

void draw_row(int row) {
    const int index = doc.top + row;
    if (index >= doc.count) return;
    const Line &l = doc.lines[index];
    int sl = 0, sc = 0, el = -1, ec = 0;
    if (doc.selecting) ordered_selection(&sl, &sc, &el, &ec);
    // Each character is one glyph: a tab shows as glyph 1, other control characters as a
    // space, and the bytes that ui_print reads as two-byte sequences are written as such.
    char shown[EDITOR_COLUMNS * 2 + 1];
    int n = 0;
    bool any_selected = false;
    bool selected[EDITOR_COLUMNS] = {};
    for (int k = 0; k < EDITOR_COLUMNS && doc.left + k < l.length; ++k) {
        const int column = doc.left + k;
        uint8_t c = static_cast<uint8_t>(l.text[column]);
        if (c == '\t')
            c = 0x01;
        else if (c < 0x20)
            c = ' ';
        selected[k] = (index > sl || (index == sl && column >= sc)) &&
                      (index < el || (index == el && column < ec));
        if (selected[k]) {
            any_selected = true;
            shown[n++] = ' ';
        } else if (c == 0xC2 || c == 0xC3) {
            shown[n++] = static_cast<char>(0xC3);
            shown[n++] = static_cast<char>(c & 0xBF);
        } else {
            shown[n++] = static_cast<char>(c);
        }
    }
    shown[n] = 0;
    const uint16_t cyan = menu_colour(TEXT_COLOUR);
    ui_print_transparent(1, 10 * row, shown, cyan);
    if (!any_selected) return;
    const uint16_t black = ui_map_rgb(0, 0, 0);
    for (int k = 0; k < EDITOR_COLUMNS && doc.left + k < l.length; ++k) {
        if (!selected[k]) continue;
        uint8_t c = static_cast<uint8_t>(l.text[doc.left + k]);
        if (c == '\t')
            c = 0x01;
        else if (c < 0x20)
            c = ' ';
        ui_draw_char(1 + 6 * k, 10 * row, cyan, black, c, false, true);
    }
}

// An empty line has no buffer yet: nothing to write.
void put(const char *bytes, size_t n, FILE *f) {
    if (n > 0) std::fwrite(bytes, 1, n, f);
}

void message(const char *text) {
    menu_message(editor_draw, 140, 110, text, MENU_ERROR);
}

} // namespace

bool editor_load(const char *path) {
    const size_t n = std::strlen(path);
    if (n >= sizeof doc.path) return false;
    std::memcpy(doc.path, path, n + 1);
    doc.has_path = true;
    clear_lines();
    reserve_lines(64);
    // Only a file that is not there starts as an empty document. One that is there but cannot
    // be read whole (no access, not a plain file, a read error) is refused: saving the part
    // or the nothing that was read would replace it.
    bool readable = true;
    if (file_exists(path)) {
        FILE *f = open_regular(path, "rb");
        readable = f != nullptr;
        if (f) {
            load_file(f);
            if (std::ferror(f)) readable = false;
            std::fclose(f);
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        readable = false;
    }
    if (!readable) {
        // An empty document without a path: nothing it holds can be saved anywhere.
        clear_lines();
        empty_document();
        doc.has_path = false;
        doc.path[0] = '\0';
        return false;
    }
    if (doc.count == 0) empty_document();
    doc.line = doc.column = doc.top = doc.left = doc.desired = 0;
    doc.at_end = false;
    doc.selecting = false;
    doc.modified = false;
    return true;
}

int editor_save() {
    if (!doc.has_path) return 1;
    const bool empty = doc.count == 0 || (doc.count == 1 && doc.lines[0].length == 0);
    if (empty && doc.tail_length == 0) {
        if (std::remove(doc.path) == 0 || errno == ENOENT) return 0;
        return 1;
    }
    SafeFile out;
    if (!safe_open(&out, doc.path)) return 1;
    for (int i = 0; i < doc.count; ++i) {
        const Line &l = doc.lines[i];
        const int last = paragraph_last(i);
        if (l.raw) {
            put(l.raw, l.raw_length, out.file);
        } else {
            for (int k = i; k <= last; ++k) {
                const Line &part = doc.lines[k];
                put(part.text, part.length, out.file);
                if (k < last) put(part.gap, part.gap_length, out.file);
            }
        }
        int end_length;
        const char *end = ending_bytes(doc.lines[last].ending, &end_length);
        put(end, end_length, out.file);
        i = last;
    }
    if (doc.tail_length) put(doc.tail, doc.tail_length, out.file);
    return safe_close(&out) ? 0 : 1;
}

int editor_button(uint32_t word) {
    if (doc.count == 0) empty_document();
    if (doc.count == 0) return word & BUTTON_SELECT ? 1 : 0;
    constexpr uint32_t QUIT = BUTTON_START | BUTTON_LTRIGGER | BUTTON_RTRIGGER;
    if ((word & QUIT) == QUIT) {
        ui_clear_both_buffers();
        ui_quit(0);
    }
    if (word & BUTTON_START) return 2;
    if (word & BUTTON_RTRIGGER) {
        if (word & BUTTON_UP)
            move_vertically(-EDITOR_ROWS);
        else if (word & BUTTON_DOWN)
            move_vertically(EDITOR_ROWS);
        else if (word & BUTTON_RIGHT)
            next_word();
        else if (word & BUTTON_LEFT)
            previous_word();
        else if (word & BUTTON_SELECT) {
            doc.selecting = !doc.selecting;
            doc.anchor_line = doc.line;
            doc.anchor_column = doc.column;
        } else if (word & BUTTON_Y)
            copy_selection();
        else if (word & BUTTON_X)
            cut_selection();
        else if (word & BUTTON_B)
            paste();
        else if (word & BUTTON_A)
            reflow();
    } else if (word & BUTTON_LTRIGGER) {
        if (word & (BUTTON_UP | BUTTON_Y))
            go_to(0, 0);
        else if (word & (BUTTON_DOWN | BUTTON_X))
            go_to(doc.count - 1, 0);
        else if (word & (BUTTON_RIGHT | BUTTON_B))
            go_to(doc.line, line_length(doc.line));
        else if (word & (BUTTON_LEFT | BUTTON_A))
            go_to(doc.line, 0);
    } else if (word & BUTTON_UP) {
        move_vertically(-1);
    } else if (word & BUTTON_DOWN) {
        move_vertically(1);
    } else if (word & BUTTON_LEFT) {
        move_left();
    } else if (word & BUTTON_RIGHT) {
        move_right();
    } else if (word & BUTTON_Y) {
        doc.selecting ? cut_selection() : delete_before();
    } else if (word & BUTTON_A) {
        doc.selecting ? cut_selection() : delete_under();
    } else if (word & BUTTON_B) {
        doc.selecting = false;
        insert_text(" ", 1);
    } else if (word & BUTTON_X) {
        doc.selecting = false;
        split_line();
    } else if (word & BUTTON_SELECT) {
        return 1;
    }
    clamp_cursor();
    scroll_to_cursor();
    return 0;
}

void editor_type(int code) {
    if (doc.count == 0) empty_document();
    if (doc.count == 0) return;
    if (code >= 0x20 && code <= 0xFF) {
        doc.selecting = false;
        const char c = static_cast<char>(code);
        insert_text(&c, 1);
    } else {
        switch (code) {
        case 0x07: go_to(doc.line, line_length(doc.line)); break;
        case 0x08: go_to(0, 0); break;
        case 0x09: editor_button(BUTTON_Y); break;
        case 0x0A:
            doc.selecting = false;
            split_line();
            break;
        case 0x19:
            doc.selecting = false;
            insert_text("\t", 1);
            break;
        case 0x1C:
            doc.selecting = false;
            clear_line();
            break;
        default: break;
        }
    }
    clamp_cursor();
    scroll_to_cursor();
}

void editor_draw() {
    ui_draw_submenu_background();
    for (int row = 0; row < EDITOR_ROWS; ++row)
        draw_row(row);
    if (doc.blink_on && doc.line >= doc.top && doc.line < doc.top + EDITOR_ROWS &&
        doc.column >= doc.left && doc.column < doc.left + EDITOR_COLUMNS)
        ui_fill_rect(6 * (doc.column - doc.left), 10 * (doc.line - doc.top), 0, 10,
                     menu_colour(TEXT_COLOUR));
}

int editor_line_count() {
    return doc.count;
}

const char *editor_line_text(int line, int *length) {
    if (line < 0 || line >= doc.count) {
        *length = 0;
        return "";
    }
    *length = doc.lines[line].length;
    return doc.lines[line].length ? doc.lines[line].text : "";
}

bool editor_line_continues(int line) {
    return line >= 0 && line < doc.count && (doc.lines[line].flags & LINE_CONTINUES);
}

void editor_cursor(int *line, int *column) {
    *line = doc.line;
    *column = doc.column;
}

void editor_view(int *top, int *left) {
    *top = doc.top;
    *left = doc.left;
}

bool editor_modified() {
    return doc.modified;
}

bool editor_selection(int *start_line, int *start_column, int *end_line, int *end_column) {
    if (!doc.selecting) return false;
    ordered_selection(start_line, start_column, end_line, end_column);
    return true;
}

bool text_editor(const char *path) {
    wait_buttons_released();
    if (!doc.has_path || std::strcmp(path, doc.path) != 0) {
        if (!editor_load(path)) return false;
    }
    uint32_t last_word = 0, word_since = 0, last_act = 0;
    uint32_t last_draw = platform_ticks() - REDRAW_MS;
    bool dirty = true, typing = false;
    doc.blink_on = true;
    doc.blink_ms = platform_ticks();
    for (;;) {
        const uint32_t now_ms = platform_ticks();
        if (now_ms - doc.blink_ms > BLINK_MS) {
            doc.blink_on = !doc.blink_on;
            doc.blink_ms = now_ms;
            dirty = true;
        }
        if (dirty || (typing && vkbd_dirty) || now_ms - last_draw >= REDRAW_MS) {
            editor_draw();
            if (typing) vkbd_draw();
            ui_flip();
            last_draw = now_ms;
            dirty = false;
        }
        uint32_t word = 0, now = 0;
        read_buttons(&word, &now);
        word &= 0x7FFF;
        if (typing) {
            // The keyboard sees every read: it types a face button once per press itself.
            const int code = vkbd_navigate(word);
            if (code == 1 || code == 2) {
                wait_buttons_released();
                typing = false;
                last_word = 0;
                dirty = true;
            } else if (code > 2) {
                editor_type(code);
                dirty = true;
                doc.blink_on = true;
                doc.blink_ms = platform_ticks();
            }
            platform_wait_tick();
            continue;
        }
        bool act = false;
        if (word != last_word) {
            last_word = word;
            word_since = last_act = now;
            act = word != 0;
        } else if (word != 0) {
            const uint32_t every = now - word_since > FAST_AFTER_US ? FAST_REPEAT_US : REPEAT_US;
            if (now - last_act >= every) {
                last_act = now;
                act = true;
            }
        }
        if (!act) {
            platform_wait_tick();
            continue;
        }
        const int result = editor_button(word);
        dirty = true;
        doc.blink_on = true;
        doc.blink_ms = platform_ticks();
        if (result == 1) break;
        if (result == 2) {
            // The START that opens the keyboard must not close it at once.
            wait_buttons_released();
            vkbd_set_position(0, 0);
            typing = true;
        }
    }
    if (doc.modified) {
        if (editor_save() == 0)
            doc.modified = false;
        else
            message("Can't save file !");
    }
    wait_buttons_released();
    return true;
}
