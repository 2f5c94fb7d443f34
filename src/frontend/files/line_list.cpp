// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a text file into a list of lines, each line a string of its own.
#include "frontend/files/line_list.h"

#include <cstdlib>
#include <cstring>

#include "media/safe_file.h"

namespace {

// A line that cannot be copied is left out.
void add_line(LineList *list, const char *text) {
    const size_t n = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (!copy) return;
    std::memcpy(copy, text, n + 1);
    list->lines[list->count++] = copy;
}

} // namespace

LineList line_list_read(FILE *f, int max, const char *missing, bool (*skip)(const char *line)) {
    LineList list{static_cast<char **>(std::calloc(static_cast<size_t>(max), sizeof(char *))), 0};
    if (!list.lines) {
        if (f) std::fclose(f);
        return list;
    }
    if (!f) {
        add_line(&list, missing);
        return list;
    }
    char line[TEXT_LINE_SIZE];
    while (list.count < max && read_text_line(f, line, sizeof line)) {
        if (skip && skip(line)) continue;
        add_line(&list, line);
    }
    std::fclose(f);
    return list;
}
