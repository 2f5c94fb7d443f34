// SPDX-License-Identifier: GPL-2.0-or-later
// Writing user files without losing the old one: the new content goes to a temporary file of
// its own in the same directory, which replaces the old file (the real one behind a link) only
// once it is complete and on the card; a file the user may not write is never replaced.
// Also opening files for reading only when they are plain files, bounded path formatting,
// and the pieces every key=value text file of the system is read with.
#pragma once
#include <cstddef>
#include <climits>
#include <cstdio>
#include <ctime>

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

// The file a write to path changes: path itself, or the file a symbolic link at path leads to
// (followed through at most 40 links; a link to nothing leads to the file it names). false
// when the result does not fit in size bytes or the links go round.
bool safe_real_path(const char *path, char *out, size_t size);
// Whether the user may change the file at path (a link followed): it exists, has a write
// permission bit set, the user may write it, and its file system is not read-only. A file
// that cannot be changed is never replaced.
bool safe_may_write(const char *path);
// Whether a new file could be made in the folder of path.
bool safe_folder_writable(const char *path);
// A name beside path that nothing stands at yet: path itself when it is free, else
// "<stem> (2)<ext>", "<stem> (3)<ext>" ... up to (99). false when all are taken or it does
// not fit.
bool safe_free_name(const char *path, char *out, size_t size);

// A temporary file of this program: ".<name>.<six letters>.handcpc.tmp" in the target's
// folder, the name shortened to stay within NAME_MAX; each save makes its own, so that two
// copies of the program saving the same file never share one.
bool safe_is_temp_name(const char *name);
// The target's file name a temporary name was made for; false when the temporary's name had
// to be shortened (or is none of ours).
bool safe_temp_target(const char *temp_name, char *out, size_t size);

// Creates a new empty temporary file beside the file path leads to (a link followed), with
// that file's permissions, holds an advisory lock on it while it is written, and stores its
// name in temp (SAFE_TEMP_SIZE bytes); the folder's leftovers of saves cut short are removed
// first (safe_clean_leftovers). false when it cannot be created, or when the file exists and
// may not be written (safe_may_write).
bool safe_begin(const char *path, char *temp);

// How a complete temporary file becomes the target.
struct SafeCommit {
    // Never over an existing file: the commit fails (errno EEXIST) when one stands there.
    bool only_new = false;
    // When set, receives a descriptor of the new file with its advisory lock (flock) still
    // held; the caller closes it. -1 when the commit fails.
    int *kept_lock = nullptr;
    // When set, the file's modification time (and access time) before it is synced.
    const struct timespec *stamp = nullptr;
};
// Stamps and writes temp out to the storage, without renaming it: a later safe_finish only
// renames. false on failure.
bool safe_prepare(const char *temp, const SafeCommit &commit = SafeCommit{});
// ok: writes temp out to the storage, renames it over the file path leads to and writes the
// folder out (false when that fails, temp is then removed); !ok: removes temp.
bool safe_finish(const char *temp, const char *path, bool ok,
                 const SafeCommit &commit = SafeCommit{});

// Notes the start of the program: the single-named temporaries of earlier versions older than
// it belong to a run that ended.
void safe_note_start();
// Removes the leftovers of saves cut short (a kill, a power cut) in folder dir: only this
// program's temporaries (safe_is_temp_name), only plain files, only those no running save
// holds the lock of (a temporary is locked from its making to its rename; the lock ends with
// its process), and of the single-named temporaries of earlier versions, which took no lock,
// only those older than the program's start or dated a minute or more away from now (a clock
// set back leaves them ahead). Looks at most at the first 100000 entries. The count removed.
int safe_clean_leftovers(const char *dir);

// A seam for tests: when set, called before each step of a save (step "begin", "sync",
// "rename") with the target's path; a non-zero errno value makes that step fail with it, as a
// full or broken file system would.
struct SafeFileSeam {
    int (*at)(const char *step, const char *path) = nullptr;
};
extern SafeFileSeam safe_file_seam;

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
