// Writing user files without losing the old one: the new content goes to a temporary file in
// the same directory, which replaces the old file only once it is complete. Also bounded
// path formatting and the pieces every key=value text file of the system is read with.
#pragma once
#include <cstddef>
#include <cstdio>

// Whether something exists at path.
bool file_exists(const char *path);

// snprintf that reports truncation: false when the result did not fit (out is then empty).
bool path_format(char *out, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

constexpr size_t SAFE_TEMP_SIZE = 320;

// Creates an empty temporary file beside path and stores its name in temp
// (SAFE_TEMP_SIZE bytes). false when it cannot be created.
bool safe_begin(const char *path, char *temp);
// ok: renames temp over path (false when that fails, temp is then removed); !ok: removes temp.
bool safe_finish(const char *temp, const char *path, bool ok);

// A stdio stream on a temporary file, committed with safe_close.
struct SafeFile {
    FILE *file;
    char temp[SAFE_TEMP_SIZE];
    const char *path;
};
bool safe_open(SafeFile *sf, const char *path);
// Flushes, closes and renames when everything was written; false on any failure.
bool safe_close(SafeFile *sf);

// The line buffer of the system's text files: a longer line is read as several.
constexpr int TEXT_LINE_SIZE = 512;
// Cuts a line at its first line feed and at its first carriage return.
void cut_line_end(char *line);
// The decimal number at the start of text as atoi reads it (blanks and a sign allowed, 0
// without digits), limited to the range of int instead of overflowing.
int parse_int(const char *text);
// Reads on to the next line of the form key=value, skipping comments (#) and lines without
// "=": line holds the key, *value points to the text after the first "=". false at the end.
bool next_key_value(FILE *f, char *line, int size, char **value);
