// Writing user files without losing the old one: the new content goes to a temporary file in
// the same directory, which replaces the old file only once it is complete and on the card.
// Also opening files for reading only when they are plain files, bounded path formatting,
// and the pieces every key=value text file of the system is read with.
#pragma once
#include <cstddef>
#include <climits>
#include <cstdio>

// Whether something exists at path.
bool file_exists(const char *path);

// Whether path names a regular file (not a directory, pipe or device).
bool is_regular_file(const char *path);
// Opens a regular file for reading, without ever waiting on a named pipe: a descriptor, or
// -1 when nothing can be opened at path or what is there is not a regular file (that case
// also says so on stderr, since the user asked for a file that cannot be one).
int open_regular_fd(const char *path);
// The same as a stdio stream in the given reading mode ("r" or "rb"), or nullptr.
FILE *open_regular(const char *path, const char *mode);
// A text file of the system (settings, cheats, key maps, start commands) opened for reading
// as open_regular does, when it holds no more than max_bytes: a larger one (gigabytes, even
// if only seemingly so, as a sparse file) is not read, and stderr says so, naming what kind
// of file it was taken for. nullptr when it is not opened.
FILE *open_text_capped(const char *path, long long max_bytes, const char *what);

// snprintf that reports truncation: false when the result did not fit (out is then empty).
bool path_format(char *out, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

// A target path and the few bytes its temporary name adds.
constexpr size_t SAFE_TEMP_SIZE = PATH_MAX + 64;

// The one temporary name of a target file: ".<name>.handcpc.tmp" in the target's directory,
// so that a save cut short is overwritten by the next save of the same file.
bool safe_temp_name(const char *path, char *temp);
// Creates an empty temporary file beside path and stores its name in temp
// (SAFE_TEMP_SIZE bytes); temporaries that earlier saves into the same directory left
// behind are removed first. false when it cannot be created.
bool safe_begin(const char *path, char *temp);
// ok: writes temp out to the storage, renames it over path and writes the directory out
// (false when that fails, temp is then removed); !ok: removes temp.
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

// The line buffer of the system's text files.
constexpr int TEXT_LINE_SIZE = 512;
// Reads the next line into line (size bytes) and cuts it at its first line feed and its first
// carriage return. A line longer than the buffer keeps its first size - 1 bytes; the rest of
// it is skipped, so that it never reads as a line of its own. false at the end of the file.
bool read_text_line(FILE *f, char *line, int size);
// Cuts a line at its first line feed and at its first carriage return.
void cut_line_end(char *line);
// The decimal number at the start of text as atoi reads it (blanks and a sign allowed, 0
// without digits), limited to the range of int instead of overflowing.
int parse_int(const char *text);
// Reads on to the next line of the form key=value, skipping comments (#) and lines without
// "=": line holds the key, *value points to the text after the first "=". false at the end.
bool next_key_value(FILE *f, char *line, int size, char **value);
