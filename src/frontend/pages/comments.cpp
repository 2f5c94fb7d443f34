// SPDX-License-Identifier: GPL-2.0-or-later
// The comment index (which games have a comment file in txt/) and the first line of a
// game's comment, as the file requester shows it beside the selected file.
#include "frontend/pages/comments.h"

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "frontend/files/directory.h"
#include "media/settings.h"
#include "media/safe_file.h"

namespace {

// Finds the comment text that belongs to a game file and hands back its opening line. Building the
// index reads the directory once and keeps pairs of base name and file name in comment_index; a
// lookup then compares names in memory and opens a file only where they match. The build has to
// run before the first lookup, since an empty index gives nullptr for every path, and again before
// a newly added file can be found.
struct CommentFile {
    std::string base; // the name without ".txt"
    std::string file;
};

constexpr int FIRST_LINE_SIZE = 60;

// The index's record: the comment files found, and the first line last read from one.
struct CommentIndex {
    std::vector<CommentFile> files;
    char line[FIRST_LINE_SIZE] = {};
};
CommentIndex comments;

} // namespace

void comment_index_build() {
    comments.files.clear();
    char dir[PATH_SIZE];
    if (!path_format(dir, sizeof dir, "%s/txt", paths.home_dir)) return;
    DIR *d = opendir(dir);
    if (!d) return;
    std::unordered_set<std::string> seen;
    int read = 0;
    while (const dirent *entry = read_directory_bounded(d, &read, dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.') continue;
        const char *dot = std::strrchr(name, '.');
        if (!dot || std::strcmp(dot, ".txt") != 0 || is_directory(dir, entry)) continue;
        std::string base(name, static_cast<size_t>(dot - name));
        if (!seen.insert(base).second) continue;
        comments.files.push_back(CommentFile{base, name});
    }
    closedir(d);
}

int comment_index_count() {
    return static_cast<int>(comments.files.size());
}

const char *comment_first_line(const char *path) {
    char *const line = comments.line;
    if (!path) return nullptr;
    const char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    const char *dot = std::strrchr(name, '.');
    const size_t length = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    if (length == 0) return nullptr;
    for (const CommentFile &comment : comments.files) {
        if (comment.base.size() != length || comment.base.compare(0, length, name, length) != 0)
            continue;
        char file[PATH_SIZE * 2];
        if (!path_format(file, sizeof file, "%s/txt/%s", paths.home_dir, comment.file.c_str()))
            continue;
        // A named pipe in the comments' place would hold the page for ever.
        FILE *f = open_regular(file, "r");
        if (!f) continue;
        const bool read = std::fgets(line, FIRST_LINE_SIZE, f) != nullptr;
        std::fclose(f);
        if (!read) return nullptr;
        cut_line_end(line);
        return line[0] ? line : nullptr;
    }
    return nullptr;
}
