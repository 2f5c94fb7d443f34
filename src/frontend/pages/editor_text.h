// SPDX-License-Identifier: GPL-2.0-or-later
// The editor's text: every line of a file is a paragraph, word-wrapped into screen lines of at
// most 53 characters; each edit joins the paragraph around the cursor, changes the text and
// wraps it again. A soft break remembers the blanks it took the place of and each file line
// its own line end, so that what was not edited is written back byte for byte. The text also
// keeps the cursor, the corner of the view that follows it, a selection and a clipboard.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "machine/config.h"

constexpr int EDITOR_COLUMNS = 53;
constexpr int EDITOR_ROWS = 24;
constexpr int EDITOR_MAX_LINES = 50000;
// A paragraph (one line of the file) holds at most this many characters, less one.
constexpr int EDITOR_LINE_SIZE = 2048;

class EditorText {
  public:
    EditorText() = default;
    ~EditorText();
    EditorText(const EditorText &) = delete;
    EditorText &operator=(const EditorText &) = delete;

    // Loads a file (an empty text when there is none) and puts the cursor at its start. False
    // when the path does not fit (the text stays as it was), or, with an empty text and no
    // path, when the file is there but cannot be read whole.
    bool load(const char *path);
    // Writes the text to its file (write-then-rename), or deletes the file when the text is
    // empty. 0, or 1 when the file cannot be written or deleted or the text has no path.
    int save() const;
    // A text without lines gets one empty line; false when even that finds no memory.
    bool ensure_line();

    // The edits at the cursor; a change the line limit or the memory does not allow leaves
    // the text as it was.
    void insert(const char *text, int n);
    void delete_before(); // joins with the paragraph before at a paragraph's start
    void delete_under();  // joins with the next paragraph at a paragraph's end
    void split_line();    // a new line end; the cursor to the start of the new line
    void clear_line();    // the text of the cursor's screen line goes
    void reflow();        // the cursor's paragraph wrapped again

    // The selection runs from where it was started to the cursor.
    void toggle_selection();
    void cancel_selection() { selecting_ = false; }
    void copy_selection();
    void cut_selection();
    // The clipboard at the cursor, its line ends starting new paragraphs; nothing while a
    // selection is on.
    void paste();

    void move_left();
    void move_right();
    // Up or down by lines, keeping the column (or the line end) of the last other move.
    void move_vertically(int lines);
    void next_word();
    void previous_word();
    void go_to(int line, int column);
    void go_to_line_end() { go_to(line_, line_length(line_)); }
    // The cursor back inside the text, and the view moved to show it.
    void settle_cursor();

    int line_count() const { return count_; }
    int line_length(int line) const;
    // The text of a line (not terminated) and its length; "" for a line out of range.
    const char *line_text(int line, int *length) const;
    // Whether the line goes on in the next one (a break made by word wrap).
    bool line_continues(int line) const;
    int cursor_line() const { return line_; }
    int cursor_column() const { return column_; }
    int view_top() const { return top_; }
    int view_left() const { return left_; }
    bool modified() const { return modified_; }
    // After a save: what the file holds is the text.
    void mark_saved() { modified_ = false; }
    bool selecting() const { return selecting_; }
    // The selection's ordered ends.
    void selection(int *start_line, int *start_column, int *end_line, int *end_column) const;
    bool has_path() const { return has_path_; }
    const char *path() const { return path_; }

    // The pieces the text is kept in, defined where it is edited.
    struct Line;
    struct Buffer;
    struct Segment;
    struct Around;

  private:
    void clear_lines();
    bool reserve_lines(int n);
    bool replace_paragraphs(int first, int remove, const Segment *segments, int n,
                            int cursor_segment, int cursor_pos);
    int paragraph_first(int line) const;
    int paragraph_last(int line) const;
    bool join_paragraph(int first, int last, Buffer *out) const;
    int paragraph_offset(int first, int line, int column) const;
    bool take_paragraph(int line, int column, Around *a) const;
    void keep_column();
    void edited();
    void empty_document();
    void join_with_next(int last);
    void delete_selection();
    bool blank_at_cursor() const;
    bool blank_before_cursor() const;
    bool step_forward();
    bool step_back();
    bool add_file_line(const char *bytes, int n, uint8_t ending);
    void keep_tail(const char *line, int n, uint8_t ending, const char *carry, int carry_length,
                   FILE *f);
    void load_file(FILE *f);

    Line *lines_ = nullptr;
    int count_ = 0;
    int allocated_ = 0;
    char path_[PATH_SIZE] = {};
    bool has_path_ = false;
    int line_ = 0, column_ = 0;
    int top_ = 0, left_ = 0;
    int desired_ = 0;
    bool at_end_ = false;
    bool selecting_ = false;
    int anchor_line_ = 0, anchor_column_ = 0;
    char *clipboard_ = nullptr; // paragraphs separated by '\n'
    int clipboard_length_ = 0;
    bool modified_ = false;
    // What follows the 50 000 lines in a longer file: kept and written back after them.
    char *tail_ = nullptr;
    size_t tail_length_ = 0;
};
