// SPDX-License-Identifier: GPL-2.0-or-later
// The front end's file helpers: the directory test by name and by directory entry, and the
// reader of a text file into a list of lines.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "frontend/files/directory.h"
#include "frontend/files/line_list.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> read_list(FILE *f, int max, bool (*skip)(const char *) = nullptr) {
    const LineList list = line_list_read(f, max, "missing", skip);
    std::vector<std::string> lines;
    for (int i = 0; i < list.count; ++i) {
        lines.emplace_back(list.lines[i]);
        std::free(list.lines[i]);
    }
    std::free(list.lines);
    return lines;
}

std::vector<std::string> read_text(const TempDir &dir, const std::string &text, int max,
                                   bool (*skip)(const char *) = nullptr) {
    write_file(dir.file("t.txt"), text);
    return read_list(std::fopen(dir.file("t.txt").c_str(), "r"), max, skip);
}

TEST(LineList, LinesEndsLimitsAndSkips) {
    TempDir dir;
    using Lines = std::vector<std::string>;
    EXPECT_EQ(read_text(dir, "one\r\ntwo\n\nlast", 10), (Lines{"one", "two", "", "last"}));
    EXPECT_EQ(read_text(dir, "a\nb\nc\n", 2), (Lines{"a", "b"}));
    EXPECT_EQ(read_text(dir, "", 4), Lines{});
    // A line longer than the buffer keeps its start; its rest is no line of its own.
    EXPECT_EQ(read_text(dir, std::string(600, 'x') + "\nnext\n", 4),
              (Lines{std::string(511, 'x'), "next"}));
    EXPECT_EQ(read_text(dir, "a\n\nb\n", 4, [](const char *line) { return line[0] == 0; }),
              (Lines{"a", "b"}));
    EXPECT_EQ(read_list(nullptr, 4), Lines{"missing"});
}

TEST(Directory, ByNameAndByEntry) {
    TempDir dir;
    fs::create_directories(dir.file("sub"));
    write_file(dir.file("plain"), "x");
    fs::create_directory_symlink(dir.file("sub"), dir.file("link"));
    EXPECT_TRUE(is_directory(dir.file("sub").c_str()));
    EXPECT_TRUE(is_directory(dir.file("link").c_str()));
    EXPECT_FALSE(is_directory(dir.file("plain").c_str()));
    EXPECT_FALSE(is_directory(dir.file("none").c_str()));

    const std::map<std::string, bool> expected = {{"sub", true}, {"link", true}, {"plain", false}};
    for (const std::string &base : {dir.path, dir.path + "/"}) {
        DIR *d = opendir(base.c_str());
        ASSERT_NE(d, nullptr);
        std::map<std::string, bool> seen;
        while (const dirent *entry = readdir(d))
            if (entry->d_name[0] != '.') seen[entry->d_name] = is_directory(base.c_str(), entry);
        closedir(d);
        EXPECT_EQ(seen, expected) << base;
    }
    // What readdir cannot tell is asked of the file system, by the joined path.
    dirent unknown{};
    unknown.d_type = DT_UNKNOWN;
    std::snprintf(unknown.d_name, sizeof unknown.d_name, "sub");
    EXPECT_TRUE(is_directory(dir.path.c_str(), &unknown));
    EXPECT_TRUE(is_directory((dir.path + "/").c_str(), &unknown));
    std::snprintf(unknown.d_name, sizeof unknown.d_name, "plain");
    EXPECT_FALSE(is_directory(dir.path.c_str(), &unknown));
}

} // namespace
