// SPDX-License-Identifier: GPL-2.0-or-later
// The text editor: word wrap into paragraphs, editing with the buttons and the keyboard's
// codes, and saving what was not edited byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "frontend/pages/editor.h"
#include "media/safe_file.h"
#include "platform/console.h"
#include "support.h"

namespace {

struct EditorTest : ::testing::Test {
    TempDir dir;
    std::string path = dir.file("text.txt");

    void load(const std::string &bytes) {
        write_file(path, bytes);
        ASSERT_TRUE(editor_load(path.c_str()));
    }
    std::string saved() {
        EXPECT_EQ(editor_save(), 0);
        return read_file(path);
    }
    static std::string line(int i) {
        int n = 0;
        const char *t = editor_line_text(i, &n);
        return std::string(t, n);
    }
    static void press(uint32_t word, int times = 1) {
        for (int i = 0; i < times; ++i)
            editor_button(word);
    }
    static void type(const std::string &text) {
        for (unsigned char c : text)
            editor_type(c);
    }
    static std::pair<int, int> cursor() {
        int l, c;
        editor_cursor(&l, &c);
        return {l, c};
    }
};

std::string words(int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += (i ? " " : "") + std::string("word") + std::to_string(i % 10);
    return s;
}

TEST_F(EditorTest, WordWrapOnLoading) {
    struct Case {
        std::string text;
        std::vector<std::string> lines; // the screen lines of the paragraph
    };
    const std::string a120(120, 'a');
    const std::string long_word(60, 'w');
    const Case cases[] = {
        {a120, {std::string(53, 'a'), std::string(53, 'a'), std::string(14, 'a')}},
        // A blank at position 53 ends a full line; blanks after a break are skipped.
        {std::string(53, 'b') + "   end", {std::string(53, 'b'), "end"}},
        // Otherwise the break goes before the last blank among positions 52 down to 1.
        {words(12), {"word0 word1 word2 word3 word4 word5 word6 word7 word8", "word9 word0 word1"}},
        {"x " + long_word, {"x", std::string(53, 'w'), std::string(7, 'w')}},
        {std::string(53, 'c'), {std::string(53, 'c')}},
    };
    for (const auto &c : cases) {
        load(c.text + "\r\n");
        ASSERT_EQ(editor_line_count(), static_cast<int>(c.lines.size())) << c.text;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(line(int(i)), c.lines[i]) << c.text;
            EXPECT_EQ(editor_line_continues(int(i)), i + 1 < c.lines.size()) << c.text << i;
        }
    }
}

// A file with what word wrap and loading change: runs of blanks at a break, a word longer
// than a line, tabs, a form feed, a lone carriage return, both line ends, a line longer than
// the 2047 characters read at once and no line end at the end.
TEST_F(EditorTest, WhatWasNotEditedIsWrittenBackByteForByte) {
    const std::string blanks = std::string(50, 'x') + "      " + std::string(30, 'y');
    const std::string long_word = "start " + std::string(130, 'L') + " end";
    const std::string tabs = "a\tb\t\tc " + words(15);
    const std::string controls = "form\ffeed and a lone\rcarriage return";
    const std::string huge = words(500);
    const std::string file = "first line\r\n" + blanks + "\r\n" + long_word + "\n" + tabs +
                             "\r\n\r\n" + controls + "\n" + huge + "\n" + words(20) + "\r\nlast";
    load(file);
    EXPECT_FALSE(editor_modified());
    EXPECT_EQ(saved(), file);

    // An edit in the first line changes that line only.
    press(BUTTON_RIGHT, 5);
    type("X");
    EXPECT_TRUE(editor_modified());
    std::string expected = file;
    expected.insert(5, "X");
    EXPECT_EQ(saved(), expected);

    // An edit inside the paragraph of single-space words keeps it one line of the file.
    load(file);
    press(BUTTON_LTRIGGER | BUTTON_DOWN); // the start of the last line: "last"
    press(BUTTON_UP);                     // the last screen line of words(20)
    press(BUTTON_LTRIGGER | BUTTON_LEFT);
    type("Z");
    // words(20) wraps into three screen lines, the last one "word8 word9".
    expected = file;
    expected.insert(file.rfind("\r\nlast") - 11, "Z");
    EXPECT_EQ(saved(), expected);
}

TEST_F(EditorTest, TypingAtTheEndOfAFullLineMovesTheWordDown) {
    const std::string full = words(8) + " abcde"; // 53 characters
    ASSERT_EQ(full.size(), 53u);
    load(full + "\r\n");
    press(BUTTON_LTRIGGER | BUTTON_RIGHT);
    type(" next");
    ASSERT_EQ(editor_line_count(), 2);
    EXPECT_EQ(line(0), full);
    EXPECT_EQ(line(1), "next");
    EXPECT_EQ(cursor(), std::make_pair(1, 4));
    EXPECT_EQ(saved(), full + " next\r\n");

    // Typing inside a word at the end of the line takes the whole word down.
    load(full + "\r\n");
    press(BUTTON_LTRIGGER | BUTTON_RIGHT);
    type("fg");
    EXPECT_EQ(line(0), words(8));
    EXPECT_EQ(line(1), "abcdefg");
    EXPECT_EQ(cursor(), std::make_pair(1, 7));
}

TEST_F(EditorTest, ButtonsMoveAndEdit) {
    struct Case {
        std::vector<uint32_t> words;
        std::string codes; // then typed on the keyboard
        std::string file;  // as saved
    };
    const uint32_t RT = BUTTON_RTRIGGER, LT = BUTTON_LTRIGGER;
    const Case cases[] = {
        {{BUTTON_B}, "", " one two\r\nthree\r\n"},
        {{BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_X}, "", "one\r\n two\r\nthree\r\n"},
        {{BUTTON_DOWN, BUTTON_Y}, "", "one twothree\r\n"}, // Y at column 0 joins the lines
        {{LT | BUTTON_RIGHT, BUTTON_A}, "", "one twothree\r\n"},
        {{BUTTON_A, BUTTON_A, BUTTON_A, BUTTON_A}, "", "two\r\nthree\r\n"},
        {{RT | BUTTON_RIGHT, RT | BUTTON_RIGHT}, "!", "one two\r\n!three\r\n"}, // next words
        {{LT | BUTTON_DOWN, RT | BUTTON_LEFT}, "!", "one !two\r\nthree\r\n"},
        {{BUTTON_DOWN, LT | BUTTON_UP}, "#", "#one two\r\nthree\r\n"},
        {{BUTTON_DOWN}, "\x1c", "one two\r\n\r\n"},      // CLR empties the line
        {{}, "\x19\x0a", "\t\r\none two\r\nthree\r\n"},  // TAB, then a line end
        {{BUTTON_RIGHT}, "\x09", "ne two\r\nthree\r\n"}, // DEL as Y
        {{}, "\x07-\x08+", "+one two-\r\nthree\r\n"},    // line end, document start
        // Select "one t", copy it, paste it at the end; cut with X.
        {{RT | BUTTON_SELECT, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_RIGHT,
          RT | BUTTON_Y, BUTTON_DOWN, LT | BUTTON_RIGHT, RT | BUTTON_B},
         "",
         "one two\r\nthreeone t\r\n"},
        {{RT | BUTTON_SELECT, BUTTON_DOWN, BUTTON_RIGHT, RT | BUTTON_X, LT | BUTTON_DOWN,
          LT | BUTTON_RIGHT, RT | BUTTON_B},
         "",
         "hreeone two\r\nt\r\n"},
        // A selection over a line end and Y cuts it.
        {{BUTTON_RIGHT, BUTTON_RIGHT, RT | BUTTON_SELECT, BUTTON_DOWN, BUTTON_Y}, "", "onree\r\n"},
    };
    for (const auto &c : cases) {
        load("one two\r\nthree\r\n");
        for (uint32_t w : c.words)
            press(w);
        type(c.codes);
        EXPECT_EQ(saved(), c.file) << c.codes << " after " << c.words.size() << " words";
    }
}

TEST_F(EditorTest, UpAndDownKeepTheColumnAndLineEnds) {
    load("abcdefgh\r\nab\r\nabcdefghijkl\r\n");
    press(BUTTON_RIGHT, 5);
    press(BUTTON_DOWN);
    EXPECT_EQ(cursor(), std::make_pair(1, 2));
    press(BUTTON_DOWN);
    EXPECT_EQ(cursor(), std::make_pair(2, 5));
    press(BUTTON_LTRIGGER | BUTTON_RIGHT);
    press(BUTTON_UP);
    press(BUTTON_UP);
    EXPECT_EQ(cursor(), std::make_pair(0, 8)); // from a line end to line ends
}

TEST_F(EditorTest, ScrollingFollowsTheCursor) {
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    load(text);
    int top, left;
    press(BUTTON_DOWN, 30);
    editor_view(&top, &left);
    EXPECT_EQ(top, 7);
    press(BUTTON_RTRIGGER | BUTTON_DOWN);
    editor_view(&top, &left);
    EXPECT_EQ(cursor().first, 54);
    EXPECT_EQ(top, 31);
    press(BUTTON_RTRIGGER | BUTTON_UP, 3);
    editor_view(&top, &left);
    EXPECT_EQ(top, 0);
}

TEST_F(EditorTest, EmptyingTheDocumentDeletesTheFile) {
    load("ab\r\n");
    press(BUTTON_A, 2);
    EXPECT_EQ(editor_save(), 0);
    EXPECT_FALSE(file_exists(path.c_str()));
    // A file that is not there is no document either: nothing to delete, no failure.
    EXPECT_EQ(editor_save(), 0);
}

TEST_F(EditorTest, AFileThatCannotBeWrittenKeepsTheOldOneAndTheDocument) {
    const std::string nowhere = dir.file("missing/text.txt");
    ASSERT_TRUE(editor_load(nowhere.c_str()));
    type("kept");
    EXPECT_EQ(editor_save(), 1);
    EXPECT_TRUE(editor_modified());
    EXPECT_EQ(line(0), "kept");

    // The temporary file is written first: a failed save leaves the old file whole.
    load("old text\r\n");
    type("new ");
    EXPECT_EQ(saved(), "new old text\r\n");
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path)->path().filename(), "text.txt");
}

// A file that is there but cannot be read is not opened as an empty document, so nothing can
// be saved over it.
TEST_F(EditorTest, AFileThatCannotBeReadIsRefusedAndKept) {
    struct Case {
        const char *what;
        std::string path;
        void (*make)(const std::string &);
    } cases[] = {
        {"no read access", dir.file("locked.txt"),
         [](const std::string &p) {
             write_file(p, "7 bytes");
             std::filesystem::permissions(p, std::filesystem::perms::none);
         }},
        {"a directory", dir.file("folder.txt"),
         [](const std::string &p) { std::filesystem::create_directory(p); }},
    };
    for (const Case &c : cases) {
        c.make(c.path);
        if (c.path.find("locked") != std::string::npos && access(c.path.c_str(), R_OK) == 0)
            continue; // the superuser reads it anyway
        EXPECT_FALSE(editor_load(c.path.c_str())) << c.what;
        type("abc");
        EXPECT_EQ(editor_save(), 1) << c.what;
        EXPECT_TRUE(std::filesystem::exists(c.path)) << c.what;
        std::filesystem::permissions(c.path, std::filesystem::perms::owner_all);
        if (std::filesystem::is_regular_file(c.path)) {
            EXPECT_EQ(read_file(c.path), "7 bytes");
        }
    }
    // A readable one opens again afterwards.
    load("text\r\n");
    EXPECT_EQ(line(0), "text");
}

TEST_F(EditorTest, Limits) {
    // A paragraph takes no more than 2047 characters.
    load(std::string(2046, 'a'));
    press(BUTTON_LTRIGGER | BUTTON_DOWN);
    press(BUTTON_LTRIGGER | BUTTON_RIGHT);
    type("bc");
    EXPECT_TRUE(saved() == std::string(2046, 'a') + "b");

    // Beyond 50 000 lines the rest of the file is kept as it is and written back.
    std::string many;
    for (int i = 0; i < EDITOR_MAX_LINES + 5; ++i)
        many += std::to_string(i) + "\n";
    load(many);
    EXPECT_EQ(editor_line_count(), EDITOR_MAX_LINES);
    press(BUTTON_LTRIGGER | BUTTON_DOWN);
    press(BUTTON_X); // one line more is refused
    EXPECT_EQ(editor_line_count(), EDITOR_MAX_LINES);
    type("!");
    std::string expected = many;
    expected.insert(many.find("\n49999\n") + 1, "!");
    EXPECT_TRUE(saved() == expected);
}

} // namespace
