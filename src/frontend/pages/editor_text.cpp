// SPDX-License-Identifier: GPL-2.0-or-later
// The editor's text: the paragraphs of a file as word-wrapped lines, the edits and moves of
// the cursor, the selection and clipboard, and loading and saving the file so that what was
// not edited is written back byte for byte.
#include "frontend/pages/editor_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "media/safe_file.h"

namespace {

constexpr int PARAGRAPH_MAX = EDITOR_LINE_SIZE - 1;
constexpr uint8_t LINE_CONTINUES = 1;
enum : uint8_t { END_CRLF, END_LF, END_NONE };

} // namespace

struct EditorText::Line {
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
struct EditorText::Buffer {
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
struct EditorText::Segment {
    const char *text;
    int length;
    uint8_t ending;
};

// The paragraph around the cursor, joined, with the cursor's place in it.
struct EditorText::Around {
    int first, last, pos;
    Buffer text;
};

namespace {

using Line = EditorText::Line;
using Buffer = EditorText::Buffer;
using Segment = EditorText::Segment;
using Around = EditorText::Around;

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

const char *ending_bytes(uint8_t ending, int *n) {
    *n = ending == END_CRLF ? 2 : ending == END_LF ? 1 : 0;
    return ending == END_CRLF ? "\r\n" : "\n";
}

// An empty line has no buffer yet: nothing to write.
void put(const char *bytes, size_t n, FILE *f) {
    if (n > 0) std::fwrite(bytes, 1, n, f);
}

} // namespace

EditorText::~EditorText() {
    clear_lines();
    std::free(lines_);
    std::free(clipboard_);
}

void EditorText::clear_lines() {
    for (int i = 0; i < count_; ++i)
        free_line(lines_[i]);
    count_ = 0;
    std::free(tail_);
    tail_ = nullptr;
    tail_length_ = 0;
}

bool EditorText::reserve_lines(int n) {
    if (n <= allocated_) return true;
    int grown = allocated_ + allocated_ / 2 + 64;
    if (grown < n) grown = n;
    if (grown > EDITOR_MAX_LINES) grown = EDITOR_MAX_LINES;
    if (grown < n) return false;
    Line *p = static_cast<Line *>(std::realloc(lines_, sizeof(Line) * grown));
    if (!p) return false;
    lines_ = p;
    allocated_ = grown;
    return true;
}

// Replaces `remove` lines from `first` with the segments wrapped into lines. The cursor goes
// to position cursor_pos of segment cursor_segment. False, with nothing changed, when the
// lines would pass the limit or memory runs out.
bool EditorText::replace_paragraphs(int first, int remove, const Segment *segments, int n,
                                    int cursor_segment, int cursor_pos) {
    int added = 0;
    for (int s = 0; s < n; ++s)
        added += count_pieces(segments[s].text, segments[s].length);
    const int total = count_ - remove + added;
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
        free_line(lines_[i]);
    std::memmove(lines_ + first + added, lines_ + first + remove,
                 sizeof(Line) * (count_ - first - remove));
    std::memcpy(lines_ + first, fresh, sizeof(Line) * added);
    std::free(fresh);
    count_ = total;
    line_ = cursor_line;
    column_ = cursor_column;
    return true;
}

int EditorText::paragraph_first(int line) const {
    while (line > 0 && (lines_[line - 1].flags & LINE_CONTINUES))
        --line;
    return line;
}

int EditorText::paragraph_last(int line) const {
    while (line + 1 < count_ && (lines_[line].flags & LINE_CONTINUES))
        ++line;
    return line;
}

// The text of the paragraph first..last as it stands in the file, blanks of the soft breaks
// included.
bool EditorText::join_paragraph(int first, int last, Buffer *out) const {
    for (int i = first; i <= last; ++i) {
        const Line &l = lines_[i];
        if (!out->append(l.text, l.length)) return false;
        if (i < last && !out->append(l.gap, l.gap_length)) return false;
    }
    return out->reserve(1);
}

// Where (line, column) lies in the joined text of the paragraph that starts at first.
int EditorText::paragraph_offset(int first, int line, int column) const {
    int offset = 0;
    for (int i = first; i < line; ++i)
        offset += lines_[i].length + lines_[i].gap_length;
    return offset + column;
}

int EditorText::line_length(int line) const {
    return lines_[line].length;
}

void EditorText::settle_cursor() {
    if (count_ == 0) return;
    if (line_ >= count_) line_ = count_ - 1;
    if (line_ < 0) line_ = 0;
    if (column_ > line_length(line_)) column_ = line_length(line_);
    if (column_ < 0) column_ = 0;
    if (column_ >= left_ + EDITOR_COLUMNS) left_ = column_ - (EDITOR_COLUMNS - 1);
    if (column_ < left_) left_ = column_ > 17 ? column_ - 17 : 0;
    if (line_ < top_) top_ = line_;
    if (line_ >= top_ + EDITOR_ROWS) top_ = line_ - (EDITOR_ROWS - 1);
}

// After anything but a vertical move the column to keep is where the cursor is now.
void EditorText::keep_column() {
    desired_ = column_;
    at_end_ = column_ > 0 && column_ == line_length(line_);
}

void EditorText::edited() {
    modified_ = true;
    selecting_ = false;
    keep_column();
}

void EditorText::empty_document() {
    clear_lines();
    if (!reserve_lines(1)) return;
    lines_[0] = Line{};
    lines_[0].ending = END_CRLF;
    count_ = 1;
}

// ---- Editing ----

bool EditorText::take_paragraph(int line, int column, Around *a) const {
    a->first = paragraph_first(line);
    a->last = paragraph_last(line);
    a->pos = paragraph_offset(a->first, line, column);
    return join_paragraph(a->first, a->last, &a->text);
}

void EditorText::insert(const char *text, int n) {
    Around a;
    if (!take_paragraph(line_, column_, &a)) return;
    if (a.text.length + n > PARAGRAPH_MAX) return;
    Buffer joined;
    if (!joined.append(a.text.data, a.pos) || !joined.append(text, n) ||
        !joined.append(a.text.data + a.pos, a.text.length - a.pos))
        return;
    const Segment seg = {joined.data, joined.length, lines_[a.last].ending};
    if (replace_paragraphs(a.first, a.last - a.first + 1, &seg, 1, 0, a.pos + n)) edited();
}

// Joins the paragraph ending at last with the next one.
void EditorText::join_with_next(int last) {
    if (last + 1 >= count_) return;
    Around a, b;
    if (!take_paragraph(last, line_length(last), &a) || !take_paragraph(last + 1, 0, &b) ||
        !a.text.append(b.text.data, b.text.length))
        return;
    const Segment seg = {a.text.data, a.text.length, lines_[b.last].ending};
    if (replace_paragraphs(a.first, b.last - a.first + 1, &seg, 1, 0, a.pos)) edited();
}

void EditorText::delete_before() {
    Around a;
    if (!take_paragraph(line_, column_, &a)) return;
    if (a.pos == 0) {
        if (a.first > 0) join_with_next(a.first - 1);
        return;
    }
    std::memmove(a.text.data + a.pos - 1, a.text.data + a.pos, a.text.length - a.pos);
    const Segment seg = {a.text.data, a.text.length - 1, lines_[a.last].ending};
    if (replace_paragraphs(a.first, a.last - a.first + 1, &seg, 1, 0, a.pos - 1)) edited();
}

void EditorText::delete_under() {
    Around a;
    if (!take_paragraph(line_, column_, &a)) return;
    if (a.pos >= a.text.length) {
        join_with_next(a.last);
        return;
    }
    std::memmove(a.text.data + a.pos, a.text.data + a.pos + 1, a.text.length - a.pos - 1);
    const Segment seg = {a.text.data, a.text.length - 1, lines_[a.last].ending};
    if (replace_paragraphs(a.first, a.last - a.first + 1, &seg, 1, 0, a.pos)) edited();
}

// A new line end at the cursor; the cursor goes to the start of the new line.
void EditorText::split_line() {
    Around a;
    if (!take_paragraph(line_, column_, &a)) return;
    const Segment segs[2] = {{a.text.data, a.pos, END_CRLF},
                             {a.text.data + a.pos, a.text.length - a.pos, lines_[a.last].ending}};
    if (replace_paragraphs(a.first, a.last - a.first + 1, segs, 2, 1, 0)) edited();
}

// The text of the cursor's screen line goes; the paragraph closes up around it.
void EditorText::clear_line() {
    const int line = line_;
    Around a;
    if (!take_paragraph(line, 0, &a)) return;
    const int n = line_length(line);
    std::memmove(a.text.data + a.pos, a.text.data + a.pos + n, a.text.length - a.pos - n);
    const Segment seg = {a.text.data, a.text.length - n, lines_[a.last].ending};
    if (replace_paragraphs(a.first, a.last - a.first + 1, &seg, 1, 0, a.pos)) edited();
}

// Wraps the cursor's paragraph again. Its lines came from the same wrap, so the text and the
// bytes remembered for it stay as they are.
void EditorText::reflow() {
    Around a;
    if (!take_paragraph(line_, column_, &a)) return;
    Line &head = lines_[a.first];
    char *raw = head.raw;
    const int raw_length = head.raw_length;
    head.raw = nullptr;
    const Segment seg = {a.text.data, a.text.length, lines_[a.last].ending};
    if (replace_paragraphs(a.first, a.last - a.first + 1, &seg, 1, 0, a.pos)) {
        lines_[a.first].raw = raw;
        lines_[a.first].raw_length = raw_length;
    } else {
        head.raw = raw;
    }
    keep_column();
}

void EditorText::selection(int *sl, int *sc, int *el, int *ec) const {
    int al = anchor_line_, ac = anchor_column_, bl = line_, bc = column_;
    if (al >= count_) al = count_ - 1;
    if (ac > line_length(al)) ac = line_length(al);
    if (al > bl || (al == bl && ac > bc)) {
        *sl = bl, *sc = bc, *el = al, *ec = ac;
    } else {
        *sl = al, *sc = ac, *el = bl, *ec = bc;
    }
}

void EditorText::copy_selection() {
    if (!selecting_) return;
    int sl, sc, el, ec;
    selection(&sl, &sc, &el, &ec);
    Buffer out;
    for (int i = sl; i <= el; ++i) {
        const Line &l = lines_[i];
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
    std::free(clipboard_);
    clipboard_ = out.data;
    clipboard_length_ = out.length;
    out.data = nullptr;
    selecting_ = false;
}

void EditorText::delete_selection() {
    int sl, sc, el, ec;
    selection(&sl, &sc, &el, &ec);
    Around a, b;
    if (!take_paragraph(sl, sc, &a) || !take_paragraph(el, ec, &b)) return;
    Buffer joined;
    if (!joined.append(a.text.data, a.pos) ||
        !joined.append(b.text.data + b.pos, b.text.length - b.pos))
        return;
    const Segment seg = {joined.data, joined.length, lines_[b.last].ending};
    if (replace_paragraphs(a.first, b.last - a.first + 1, &seg, 1, 0, a.pos)) edited();
}

void EditorText::cut_selection() {
    if (!selecting_) return;
    const int al = anchor_line_, ac = anchor_column_;
    copy_selection();
    selecting_ = true;
    anchor_line_ = al;
    anchor_column_ = ac;
    delete_selection();
    selecting_ = false;
}

void EditorText::paste() {
    if (!clipboard_ || selecting_) return;
    Around a;
    if (!take_paragraph(line_, column_, &a)) return;
    int pieces = 1;
    for (int i = 0; i < clipboard_length_; ++i)
        if (clipboard_[i] == '\n') ++pieces;
    if (pieces > EDITOR_MAX_LINES) return;
    Segment *segs = static_cast<Segment *>(std::calloc(pieces, sizeof(Segment)));
    if (!segs) return;
    Buffer head, tail;
    const char *clip = clipboard_;
    const char *first_end = static_cast<const char *>(std::memchr(clip, '\n', clipboard_length_));
    const int first_length = first_end ? static_cast<int>(first_end - clip) : clipboard_length_;
    const char *last_start = clip;
    for (int i = 0; i < clipboard_length_; ++i)
        if (clip[i] == '\n') last_start = clip + i + 1;
    const int last_length = static_cast<int>(clip + clipboard_length_ - last_start);
    bool ok = head.append(a.text.data, a.pos);
    if (pieces == 1) {
        ok = ok && head.append(clip, first_length) &&
             head.append(a.text.data + a.pos, a.text.length - a.pos);
        segs[0] = {head.data, head.length, lines_[a.last].ending};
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
        segs[pieces - 1] = {tail.data, tail.length, lines_[a.last].ending};
    }
    for (int s = 0; s < pieces && ok; ++s)
        if (segs[s].length > PARAGRAPH_MAX) ok = false;
    const int cursor = pieces == 1 ? a.pos + first_length : last_length;
    if (ok && replace_paragraphs(a.first, a.last - a.first + 1, segs, pieces, pieces - 1, cursor))
        edited();
    std::free(segs);
}

// ---- Movement ----

void EditorText::move_left() {
    if (column_ > 0)
        --column_;
    else if (line_ > 0)
        column_ = line_length(--line_);
    keep_column();
}

void EditorText::move_right() {
    if (column_ < line_length(line_))
        ++column_;
    else if (line_ + 1 < count_)
        ++line_, column_ = 0;
    keep_column();
}

void EditorText::move_vertically(int lines) {
    int target = line_ + lines;
    if (target < 0) target = 0;
    if (target >= count_) target = count_ - 1;
    line_ = target;
    const int n = line_length(target);
    column_ = at_end_ || desired_ > n ? n : desired_;
}

// Whether the cursor stands before a blank (a line end counts as one).
bool EditorText::blank_at_cursor() const {
    return column_ >= line_length(line_) || is_blank(lines_[line_].text[column_]);
}

bool EditorText::step_forward() {
    if (column_ < line_length(line_)) {
        ++column_;
        return true;
    }
    if (line_ + 1 < count_) {
        ++line_, column_ = 0;
        return true;
    }
    return false;
}

bool EditorText::step_back() {
    if (column_ > 0) {
        --column_;
        return true;
    }
    if (line_ > 0) {
        column_ = line_length(--line_);
        return true;
    }
    return false;
}

// The blank before the cursor, a line start counting as one.
bool EditorText::blank_before_cursor() const {
    return column_ == 0 || is_blank(lines_[line_].text[column_ - 1]);
}

void EditorText::next_word() {
    while (!blank_at_cursor() && step_forward()) {
    }
    while (blank_at_cursor() && step_forward()) {
    }
    keep_column();
}

void EditorText::previous_word() {
    while (step_back() && blank_at_cursor()) {
    }
    while (!blank_before_cursor() && step_back()) {
    }
    keep_column();
}

void EditorText::go_to(int line, int column) {
    line_ = line;
    column_ = column;
    keep_column();
}

// ---- Loading and saving ----

// Adds one line of the file (its bytes as read) to the document. False when it no longer
// fits under the line limit.
bool EditorText::add_file_line(const char *bytes, int n, uint8_t ending) {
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
    const int at = count_;
    if (!replace_paragraphs(at, 0, &seg, 1, 0, 0)) return false;
    if (changed) {
        lines_[at].raw = copy_bytes(bytes, n);
        lines_[at].raw_length = lines_[at].raw ? n : 0;
    }
    return true;
}

// The rest of the file from the line that did not fit: its bytes, its line end, the bytes
// already taken after it (carry) and what is left to read.
void EditorText::keep_tail(const char *line, int n, uint8_t ending, const char *carry,
                           int carry_length, FILE *f) {
    Buffer tail;
    int end_length;
    const char *end = ending_bytes(ending, &end_length);
    bool ok =
        tail.append(line, n) && tail.append(end, end_length) && tail.append(carry, carry_length);
    char chunk[4096];
    size_t got;
    while (ok && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        ok = tail.append(chunk, static_cast<int>(got));
    tail_ = tail.data;
    tail_length_ = static_cast<size_t>(tail.length);
    tail.data = nullptr;
}

void EditorText::load_file(FILE *f) {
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

bool EditorText::load(const char *path) {
    const size_t n = std::strlen(path);
    if (n >= sizeof path_) return false;
    std::memcpy(path_, path, n + 1);
    has_path_ = true;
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
        has_path_ = false;
        path_[0] = '\0';
        return false;
    }
    if (count_ == 0) empty_document();
    line_ = column_ = top_ = left_ = desired_ = 0;
    at_end_ = false;
    selecting_ = false;
    modified_ = false;
    return true;
}

int EditorText::save() const {
    if (!has_path_) return 1;
    const bool empty = count_ == 0 || (count_ == 1 && lines_[0].length == 0);
    if (empty && tail_length_ == 0) {
        if (std::remove(path_) == 0 || errno == ENOENT) return 0;
        return 1;
    }
    SafeFile out;
    if (!safe_open(&out, path_)) return 1;
    for (int i = 0; i < count_; ++i) {
        const Line &l = lines_[i];
        const int last = paragraph_last(i);
        if (l.raw) {
            put(l.raw, l.raw_length, out.file);
        } else {
            for (int k = i; k <= last; ++k) {
                const Line &part = lines_[k];
                put(part.text, part.length, out.file);
                if (k < last) put(part.gap, part.gap_length, out.file);
            }
        }
        int end_length;
        const char *end = ending_bytes(lines_[last].ending, &end_length);
        put(end, end_length, out.file);
        i = last;
    }
    if (tail_length_) put(tail_, tail_length_, out.file);
    return safe_close(&out) ? 0 : 1;
}

bool EditorText::ensure_line() {
    if (count_ == 0) empty_document();
    return count_ > 0;
}

void EditorText::toggle_selection() {
    selecting_ = !selecting_;
    anchor_line_ = line_;
    anchor_column_ = column_;
}

const char *EditorText::line_text(int line, int *length) const {
    if (line < 0 || line >= count_) {
        *length = 0;
        return "";
    }
    *length = lines_[line].length;
    return lines_[line].length ? lines_[line].text : "";
}

bool EditorText::line_continues(int line) const {
    return line >= 0 && line < count_ && (lines_[line].flags & LINE_CONTINUES);
}
