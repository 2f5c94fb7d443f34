// SPDX-License-Identifier: GPL-2.0-or-later
// The editor's text on its own, without the page: texts that stand apart, a selection cut and
// pasted back across soft breaks and paragraphs, and a paste that splits a paragraph.
#include <gtest/gtest.h>

#include <string>

#include "frontend/pages/editor_text.h"
#include "support.h"

namespace {

std::string line_of(const EditorText &t, int i) {
    int n = 0;
    const char *s = t.line_text(i, &n);
    return std::string(s, n);
}

TEST(EditorText, TwoTextsStandApart) {
    TempDir dir;
    const std::string a_path = dir.file("a.txt"), b_path = dir.file("b.txt");
    write_file(a_path, "one\r\n");
    write_file(b_path, "two\n");
    EditorText a, b;
    ASSERT_TRUE(a.load(a_path.c_str()));
    ASSERT_TRUE(b.load(b_path.c_str()));
    a.go_to_line_end();
    a.insert("!", 1);
    EXPECT_TRUE(a.modified());
    EXPECT_FALSE(b.modified());
    EXPECT_EQ(b.cursor_column(), 0);
    EXPECT_EQ(a.save(), 0);
    EXPECT_EQ(b.save(), 0);
    EXPECT_EQ(read_file(a_path), "one!\r\n");
    EXPECT_EQ(read_file(b_path), "two\n");
}

// The whole text selected and cut leaves one empty line; pasted back, the file is as it was:
// the blanks of the soft breaks travel with the clipboard and its line ends make paragraphs.
TEST(EditorText, CutAndPasteBackGiveTheSameBytes) {
    const std::string cases[] = {
        "first\r\n" + std::string(50, 'x') + "   " + std::string(30, 'y') + "\r\nlast\r\n",
        "a\tb " + std::string(60, 'w') + " end\r\n\r\nafter an empty line\r\n",
        "one paragraph without a line end at the end",
    };
    TempDir dir;
    const std::string path = dir.file("t.txt");
    for (const std::string &file : cases) {
        write_file(path, file);
        EditorText t;
        ASSERT_TRUE(t.load(path.c_str()));
        t.toggle_selection();
        t.go_to(t.line_count() - 1, 0);
        t.go_to_line_end();
        t.cut_selection();
        EXPECT_FALSE(t.selecting());
        ASSERT_EQ(t.line_count(), 1) << file;
        EXPECT_EQ(line_of(t, 0), "") << file;
        t.paste();
        EXPECT_EQ(t.save(), 0);
        EXPECT_EQ(read_file(path), file);
    }
}

TEST(EditorText, PasteInsideAParagraphSplitsIt) {
    TempDir dir;
    const std::string path = dir.file("t.txt");
    write_file(path, "XY\nabc def\n");
    EditorText t;
    ASSERT_TRUE(t.load(path.c_str()));
    // "X" into the clipboard, then pasted after "abc".
    t.toggle_selection();
    t.move_right();
    t.copy_selection();
    t.go_to(1, 3);
    t.paste();
    EXPECT_EQ(line_of(t, 1), "abcX def");
    EXPECT_EQ(t.cursor_line(), 1);
    EXPECT_EQ(t.cursor_column(), 4);

    // Now with a line end in the clipboard: "Y" up to the next line's start.
    t.go_to(0, 1);
    t.toggle_selection();
    t.go_to(1, 0);
    t.copy_selection();
    t.go_to(1, 3);
    t.paste();
    ASSERT_EQ(t.line_count(), 3);
    EXPECT_EQ(line_of(t, 1), "abcY");
    EXPECT_EQ(line_of(t, 2), "X def");
    EXPECT_EQ(t.cursor_line(), 2);
    EXPECT_EQ(t.cursor_column(), 0);
    EXPECT_EQ(t.save(), 0);
    // The split paragraph's first part gets the editor's line end, the rest keeps the file's.
    EXPECT_EQ(read_file(path), "XY\nabcY\r\nX def\n");
}

} // namespace
