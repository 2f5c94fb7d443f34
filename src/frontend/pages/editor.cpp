// SPDX-License-Identifier: GPL-2.0-or-later
// The text editor's page: the buttons and the virtual keyboard's codes as edits and moves of
// the editor's text (editor_text.h), its 24 rows drawn with a blinking cursor and the
// selection, and the page's loop that saves a changed text on leaving.
#include "frontend/pages/editor.h"

#include <cstring>

#include "frontend/input/input.h"
#include "frontend/pages/menu.h"
#include "frontend/ui/surface.h"
#include "frontend/input/vkbd.h"
#include "platform/console.h"
#include "platform/platform.h"

namespace {

// Button timing compares the microsecond time that read_buttons returns, while the _MS constants
// are compared with platform_ticks; mixing the two clocks would put the delays off by a factor of
// 1000.
constexpr uint32_t REPEAT_US = 150000;
constexpr uint32_t FAST_AFTER_US = 300000;
constexpr uint32_t FAST_REPEAT_US = 10000;
constexpr uint32_t REDRAW_MS = 150;
constexpr uint32_t BLINK_MS = 500;
constexpr MenuColour TEXT_COLOUR = {0, 255, 255};

// The page's record: the text, kept while the program runs, and the cursor's blink.
struct EditorPage {
    // Outlives each call of text_editor, which is how reopening the same path finds the text,
    // cursor and view unchanged.
    EditorText text;
    bool blink_on = false;
    uint32_t blink_ms = 0;
};
EditorPage page;

// Draws one screen row in two passes: the unselected characters as a single string, with spaces
// holding the selected places, then each selected character on its own in swapped colours. Rows
// below the last line draw nothing.
void draw_row(int row) {
    const int index = page.text.view_top() + row;
    if (index >= page.text.line_count()) return;
    int length = 0;
    const char *text = page.text.line_text(index, &length);
    const int left = page.text.view_left();
    // With no selection the end line stays -1, so the test below fails for each index and nothing
    // is marked selected.
    int sl = 0, sc = 0, el = -1, ec = 0;
    if (page.text.selecting()) page.text.selection(&sl, &sc, &el, &ec);
    // Each character is one glyph: a tab shows as glyph 1, other control characters as a
    // space, and the bytes that ui_print reads as two-byte sequences are written as such.
    char shown[EDITOR_COLUMNS * 2 + 1];
    int n = 0;
    bool any_selected = false;
    bool selected[EDITOR_COLUMNS] = {};
    for (int k = 0; k < EDITOR_COLUMNS && left + k < length; ++k) {
        const int column = left + k;
        uint8_t c = static_cast<uint8_t>(text[column]);
        if (c == '\t')
            c = 0x01;
        else if (c < 0x20)
            c = ' ';
        selected[k] = (index > sl || (index == sl && column >= sc)) &&
                      (index < el || (index == el && column < ec));
        if (selected[k]) {
            any_selected = true;
            shown[n++] = ' ';
        } else if (c == 0xC2 || c == 0xC3) {
            // Byte 0xC2 becomes C3 82 and 0xC3 becomes C3 83. One column can thus take two bytes,
            // which is why shown has twice EDITOR_COLUMNS plus the terminator.
            shown[n++] = static_cast<char>(0xC3);
            shown[n++] = static_cast<char>(c & 0xBF);
        } else {
            shown[n++] = static_cast<char>(c);
        }
    }
    shown[n] = 0;
    const uint16_t cyan = menu_colour(TEXT_COLOUR);
    ui_print_transparent(1, 10 * row, shown, cyan);
    if (!any_selected) return;
    const uint16_t black = ui_map_rgb(0, 0, 0);
    // Positions come from k, not from the byte count n, because two-byte sequences make n run
    // ahead of the column. ui_draw_char takes the plain byte, so no sequence is needed here.
    for (int k = 0; k < EDITOR_COLUMNS && left + k < length; ++k) {
        if (!selected[k]) continue;
        uint8_t c = static_cast<uint8_t>(text[left + k]);
        if (c == '\t')
            c = 0x01;
        else if (c < 0x20)
            c = ' ';
        ui_draw_char(1 + 6 * k, 10 * row, cyan, black, c, false, true);
    }
}

void message(const char *text) {
    menu_message(editor_draw, 140, 110, text, MENU_ERROR);
}

} // namespace

bool editor_load(const char *path) {
    return page.text.load(path);
}

// Does not call mark_saved itself; text_editor does that after a result of 0.
int editor_save() {
    return page.text.save();
}

// Acts on a word once, with no memory of earlier ones: telling a new press from a repeat is the
// job of text_editor. Triggers are tested before the plain buttons, and RTRIGGER wins over
// LTRIGGER, so a button held with a trigger never falls through to its plain meaning.
int editor_button(uint32_t word) {
    EditorText &t = page.text;
    // Without a line to work on no edit is possible, but SELECT still leaves, so the user is not
    // stuck on the page.
    if (!t.ensure_line()) return word & BUTTON_SELECT ? 1 : 0;
    constexpr uint32_t QUIT = BUTTON_START | BUTTON_LTRIGGER | BUTTON_RTRIGGER;
    // Must come before the START test, which would otherwise take the three-button chord as a
    // request to type.
    if ((word & QUIT) == QUIT) {
        ui_clear_both_buffers();
        ui_quit(0);
    }
    if (word & BUTTON_START) return 2;
    if (word & BUTTON_RTRIGGER) {
        if (word & BUTTON_UP)
            t.move_vertically(-EDITOR_ROWS);
        else if (word & BUTTON_DOWN)
            t.move_vertically(EDITOR_ROWS);
        else if (word & BUTTON_RIGHT)
            t.next_word();
        else if (word & BUTTON_LEFT)
            t.previous_word();
        else if (word & BUTTON_SELECT)
            t.toggle_selection();
        else if (word & BUTTON_Y)
            t.copy_selection();
        else if (word & BUTTON_X)
            t.cut_selection();
        else if (word & BUTTON_B)
            t.paste();
        else if (word & BUTTON_A)
            t.reflow();
    } else if (word & BUTTON_LTRIGGER) {
        if (word & (BUTTON_UP | BUTTON_Y))
            t.go_to(0, 0);
        else if (word & (BUTTON_DOWN | BUTTON_X))
            t.go_to(t.line_count() - 1, 0);
        else if (word & (BUTTON_RIGHT | BUTTON_B))
            t.go_to_line_end();
        else if (word & (BUTTON_LEFT | BUTTON_A))
            t.go_to(t.cursor_line(), 0);
    } else if (word & BUTTON_UP) {
        t.move_vertically(-1);
    } else if (word & BUTTON_DOWN) {
        t.move_vertically(1);
    } else if (word & BUTTON_LEFT) {
        t.move_left();
    } else if (word & BUTTON_RIGHT) {
        t.move_right();
    } else if (word & BUTTON_Y) {
        // With a selection on, Y and A both cut it; only without one do they differ, deleting
        // before or under the cursor.
        t.selecting() ? t.cut_selection() : t.delete_before();
    } else if (word & BUTTON_A) {
        t.selecting() ? t.cut_selection() : t.delete_under();
    } else if (word & BUTTON_B) {
        // Typing drops the selection and keeps its text; it does not replace it.
        t.cancel_selection();
        t.insert(" ", 1);
    } else if (word & BUTTON_X) {
        t.cancel_selection();
        t.split_line();
    } else if (word & BUTTON_SELECT) {
        return 1;
    }
    // Runs after each edit or move, including words that matched nothing; the returns for leaving
    // and typing skip it.
    t.settle_cursor();
    return 0;
}

// Codes 1 and 2 do not arrive here from the page: text_editor takes them as closing the keyboard.
// Codes without a case change nothing.
void editor_type(int code) {
    EditorText &t = page.text;
    if (!t.ensure_line()) return;
    if (code >= 0x20 && code <= 0xFF) {
        t.cancel_selection();
        const char c = static_cast<char>(code);
        t.insert(&c, 1);
    } else {
        switch (code) {
        case 0x07: t.go_to_line_end(); break;
        case 0x08: t.go_to(0, 0); break;
        // Goes through the button's path so that this key also cuts a selection when there is one.
        case 0x09: editor_button(BUTTON_Y); break;
        case 0x0A:
            t.cancel_selection();
            t.split_line();
            break;
        case 0x19:
            t.cancel_selection();
            t.insert("\t", 1);
            break;
        case 0x1C:
            t.cancel_selection();
            t.clear_line();
            break;
        default: break;
        }
    }
    t.settle_cursor();
}

void editor_draw() {
    const EditorText &t = page.text;
    ui_draw_submenu_background();
    for (int row = 0; row < EDITOR_ROWS; ++row)
        draw_row(row);
    // The cursor is kept in document coordinates; taking off the view's origin gives the screen
    // cell, which may lie outside the page and is then not drawn.
    const int line = t.cursor_line() - t.view_top(), column = t.cursor_column() - t.view_left();
    // The cursor stands one pixel left of its character: at column 3 it is at x = 18, while the
    // glyph starts at 19.
    if (page.blink_on && line >= 0 && line < EDITOR_ROWS && column >= 0 && column < EDITOR_COLUMNS)
        ui_fill_rect(6 * column, 10 * line, 0, 10, menu_colour(TEXT_COLOUR));
}

int editor_line_count() {
    return page.text.line_count();
}

const char *editor_line_text(int line, int *length) {
    return page.text.line_text(line, length);
}

bool editor_line_continues(int line) {
    return page.text.line_continues(line);
}

void editor_cursor(int *line, int *column) {
    *line = page.text.cursor_line();
    *column = page.text.cursor_column();
}

// The document position shown in the top left cell; subtract it from editor_cursor's result to get
// the screen cell.
void editor_view(int *top, int *left) {
    *top = page.text.view_top();
    *left = page.text.view_left();
}

bool editor_modified() {
    return page.text.modified();
}

// When it returns false the four outputs are left untouched.
bool editor_selection(int *start_line, int *start_column, int *end_line, int *end_column) {
    if (!page.text.selecting()) return false;
    page.text.selection(start_line, start_column, end_line, end_column);
    return true;
}

bool text_editor(const char *path) {
    wait_buttons_released();
    // The same path is not read again, so a change made to the file on disk in the meantime is not
    // seen.
    if (!page.text.has_path() || std::strcmp(path, page.text.path()) != 0) {
        if (!editor_load(path)) return false;
    }
    uint32_t last_word = 0, word_since = 0, last_act = 0;
    uint32_t last_draw = platform_ticks() - REDRAW_MS;
    bool dirty = true, typing = false;
    page.blink_on = true;
    page.blink_ms = platform_ticks();
    for (;;) {
        const uint32_t now_ms = platform_ticks();
        // Unsigned differences stay right when the tick counter wraps round.
        if (now_ms - page.blink_ms > BLINK_MS) {
            page.blink_on = !page.blink_on;
            page.blink_ms = now_ms;
            dirty = true;
        }
        // Redraws on a change, when the keyboard asks for it while typing, and otherwise at least
        // every 150 ms. The keyboard is drawn after the text so that it lies on top.
        if (dirty || (typing && vkbd_dirty) || now_ms - last_draw >= REDRAW_MS) {
            editor_draw();
            if (typing) vkbd_draw();
            ui_flip();
            last_draw = now_ms;
            dirty = false;
        }
        uint32_t word = 0, now = 0;
        read_buttons(&word, &now);
        word &= 0x7FFF;
        if (typing) {
            // The keyboard sees every read: it types a face button once per press itself.
            const int code = vkbd_navigate(word);
            if (code == 1 || code == 2) {
                // Without this wait the button that closed the keyboard would act on the text
                // next; zeroing last_word makes the next press count as new.
                wait_buttons_released();
                typing = false;
                last_word = 0;
                dirty = true;
            } else if (code > 2) {
                editor_type(code);
                dirty = true;
                page.blink_on = true;
                page.blink_ms = platform_ticks();
            }
            platform_wait_tick();
            continue;
        }
        bool act = false;
        // Any change of the word acts at once and restarts the repeat, also when a button joins
        // one already held. A release only resets the times.
        if (word != last_word) {
            last_word = word;
            word_since = last_act = now;
            act = word != 0;
        } else if (word != 0) {
            // A held button acts at 0, about 150 and about 300 ms, then every 10 ms, as far as the
            // loop's own pace allows.
            const uint32_t every = now - word_since > FAST_AFTER_US ? FAST_REPEAT_US : REPEAT_US;
            if (now - last_act >= every) {
                last_act = now;
                act = true;
            }
        }
        if (!act) {
            platform_wait_tick();
            continue;
        }
        const int result = editor_button(word);
        dirty = true;
        // Restarting the blink keeps the cursor visible while it moves.
        page.blink_on = true;
        page.blink_ms = platform_ticks();
        if (result == 1) break;
        if (result == 2) {
            // The START that opens the keyboard must not close it at once.
            wait_buttons_released();
            vkbd_set_position(0, 0);
            typing = true;
        }
    }
    // After a failed save the text stays marked as modified, so opening the same path and leaving
    // again retries it.
    if (page.text.modified()) {
        if (page.text.save() == 0)
            page.text.mark_saved();
        else
            message("Can't save file !");
    }
    // Keeps the SELECT that left the editor from acting on the caller's page.
    wait_buttons_released();
    return true;
}
