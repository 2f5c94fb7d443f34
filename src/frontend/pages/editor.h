// SPDX-License-Identifier: GPL-2.0-or-later
// The full-screen text editor of the game comments and the shared cheat list: 53 columns by
// 24 rows, long lines word-wrapped into paragraphs, a blinking cursor, a selection with copy,
// cut and paste, typing on the virtual keyboard, and saving on leaving.
#pragma once
#include <cstdint>

#include "frontend/pages/editor_text.h"

// Opens the editor on a file and returns when the user leaves. A new path is loaded (a file
// that is not there gives an empty document with this path); the same path again finds the
// document and the cursor as they were left. A modified document is saved on leaving; when it
// cannot be written "Can't save file !" is shown and the document is kept as it is. false,
// without opening, when the file is there but cannot be read: the caller says so.
bool text_editor(const char *path);

// The pieces of the page, on the one text it keeps while the program runs, also for tests.

// Loads a file into the document (an empty document when there is none). False, with no
// document, when the path does not fit or the file is there but cannot be read.
bool editor_load(const char *path);
// Writes the document to its file (write-then-rename), or deletes the file when the document
// is empty. 0, or 1 when the file cannot be written or deleted.
int editor_save();
// One button word as the editor acts on it: 0 go on, 1 leave, 2 start typing.
int editor_button(uint32_t word);
// One result of the virtual keyboard in typing mode: a character or a control code.
void editor_type(int code);
void editor_draw();

int editor_line_count();
// The text of a line (not terminated) and its length.
const char *editor_line_text(int line, int *length);
// Whether the line goes on in the next one (a break made by word wrap).
bool editor_line_continues(int line);
void editor_cursor(int *line, int *column);
void editor_view(int *top, int *left);
bool editor_modified();
// Whether the selection is on, and its ordered ends.
bool editor_selection(int *start_line, int *start_column, int *end_line, int *end_column);
