// SPDX-License-Identifier: GPL-2.0-or-later
// The screen renderer: the byte-to-pen tables, and the render target with its position for
// the three render modes.
#include "video/renderer.h"

#include <cstring>

#include "machine/asic.h"
#include "machine/machine_config.h"
#include "machine/machine.h"

#include "video/crtc.h"
#include "video/render_char.h"

PixelBuffer render_buffers[2];
PixelFormat render_pixel_format;
uint8_t mode0_pens[256][2];
uint8_t mode1_pens[256][4];
uint8_t mode1_pairs[256][2];
uint8_t mode2_pairs[256][2];
PenPairWords pen_pair_words;
bool render_picture_drawn = true;

namespace {

// The line the Plus's stage draws over at the next line's start: where it lies in the
// target, where its first display character is, and its number in the frame. The host's,
// dropped whenever the target or the frame starts again.
struct PlusLine {
    bool valid;
    uint32_t line;
    int32_t display_first; // picture pixels
    uint16_t frame_line;
};
PlusLine plus_line;

inline const uint32_t *current_pair_words() {
    PenPairWords &c = pen_pair_words;
    const uint32_t *pal = pen_colours;
    if (pal[0] != c.key[0] || pal[1] != c.key[1] || pal[2] != c.key[2] || pal[3] != c.key[3]) {
        for (int i = 0; i < 4; ++i)
            c.key[i] = pal[i];
        for (int i = 0; i < 16; ++i)
            c.words[i] = (pal[i & 3] & 0xFFFF) | pal[i >> 2] << 16;
    }
    return c.words;
}

// The two display words of every byte in modes 0, 1 and 2, for the colours the pens had when
// it was built: one load per word instead of two. Rebuilding costs about as much as drawing
// 256 characters, so a table is rebuilt only once that many have been drawn with the same
// new colours; programs that change the colours every few lines keep drawing by pens.
template <int PENS> struct ByteWords {
    uint32_t key[PENS];     // the colours of the pens the table was built for
    uint32_t pending[PENS]; // new colours not yet in the table
    uint32_t pending_chars; // characters drawn with them so far
    bool built;
    uint32_t words[256][2];
};
ByteWords<16> mode0_words;
ByteWords<4> mode1_words;
ByteWords<2> mode2_words;
constexpr uint32_t REBUILD_CHARS = 256;

// The table for the pens' colours now, or null when the run should be drawn by pens.
template <int MODE, int PENS> const uint32_t (*byte_words(ByteWords<PENS> &t, uint32_t chars))[2] {
    const uint32_t *pal = pen_colours;
    bool same = t.built;
    for (int i = 0; i < PENS; ++i)
        same &= pal[i] == t.key[i];
    if (same) return t.words;
    bool pending = true;
    for (int i = 0; i < PENS; ++i)
        pending &= pal[i] == t.pending[i];
    if (!pending) {
        for (int i = 0; i < PENS; ++i)
            t.pending[i] = pal[i];
        t.pending_chars = 0;
    }
    t.pending_chars += chars;
    if (t.pending_chars < REBUILD_CHARS) return nullptr;
    for (int i = 0; i < PENS; ++i)
        t.key[i] = pal[i];
    for (int b = 0; b < 256; ++b) {
        if constexpr (MODE == 0) {
            t.words[b][0] = pal[mode0_pens[b][0]];
            t.words[b][1] = pal[mode0_pens[b][1]];
        } else {
            const uint8_t(*table)[2] = MODE == 1 ? mode1_pairs : mode2_pairs;
            t.words[b][0] = (pal[table[b][0] & 3] & 0xFFFF) | pal[table[b][0] >> 2] << 16;
            t.words[b][1] = (pal[table[b][1] & 3] & 0xFFFF) | pal[table[b][1] >> 2] << 16;
        }
    }
    t.built = true;
    return t.words;
}

// Packing the four words into vector registers costs more than four plain stores.
#if defined(__GNUC__) && !defined(__clang__)
#define SCALAR_STORES __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define SCALAR_STORES
#endif

SCALAR_STORES void display_run_by_bytes(uint32_t *p, const uint8_t *src, uint32_t chars,
                                        const uint32_t (*words)[2]) {
    // A byte's two words move as one (two on a 32-bit host), two characters a round.
    for (; chars >= 2; chars -= 2, src += 4, p += 8) {
        std::memcpy(p, words[src[0]], 8);
        std::memcpy(p + 2, words[src[1]], 8);
        std::memcpy(p + 4, words[src[2]], 8);
        std::memcpy(p + 6, words[src[3]], 8);
    }
    if (chars) {
        std::memcpy(p, words[src[0]], 8);
        std::memcpy(p + 2, words[src[1]], 8);
    }
}

template <int MODE>
SCALAR_STORES void display_run(uint32_t *p, const uint8_t *src, uint32_t chars) {
    const uint32_t *pal = pen_colours;
    const uint32_t(*words)[2] = nullptr;
    if constexpr (MODE == 0) words = byte_words<0>(mode0_words, chars);
    if constexpr (MODE == 1) words = byte_words<1>(mode1_words, chars);
    if constexpr (MODE == 2) words = byte_words<2>(mode2_words, chars);
    if (words) return display_run_by_bytes(p, src, chars, words);
    const uint32_t *pairs = MODE == 1 || MODE == 2 ? current_pair_words() : nullptr;
    for (const uint8_t *stop = src + chars * 2; src != stop; src += 2, p += 4) {
        const uint8_t b0 = src[0], b1 = src[1];
        if constexpr (MODE == 0) {
            p[0] = pal[mode0_pens[b0][0]];
            p[1] = pal[mode0_pens[b0][1]];
            p[2] = pal[mode0_pens[b1][0]];
            p[3] = pal[mode0_pens[b1][1]];
        } else if constexpr (MODE == 1 || MODE == 2) {
            const uint8_t(*table)[2] = MODE == 1 ? mode1_pairs : mode2_pairs;
            p[0] = pairs[table[b0][0]];
            p[1] = pairs[table[b0][1]];
            p[2] = pairs[table[b1][0]];
            p[3] = pairs[table[b1][1]];
        } else {
            p[0] = pal[mode0_pens[b0][0] & 3];
            p[1] = pal[mode0_pens[b0][1] & 3];
            p[2] = pal[mode0_pens[b1][0] & 3];
            p[3] = pal[mode0_pens[b1][1] & 3];
        }
    }
}

// The monitor's window onto the frame for each view: its first character after the line
// starts, its characters, its first line and its lines. The whole view adds four characters
// (32 pixels) each side and 16 lines above and below.
struct ViewWindow {
    uint32_t start_char;
    int32_t chars;
    uint32_t start_line;
    int32_t lines;
};
constexpr ViewWindow view_windows[2] = {{11, 40, 47, 240}, {7, 48, 31, 272}};
static_assert(view_windows[SCREEN_VIEW_WHOLE].chars * 8 == WHOLE_PICTURE_WIDTH);
static_assert(view_windows[SCREEN_VIEW_WHOLE].lines == WHOLE_PICTURE_HEIGHT);

const ViewWindow &view_window() {
    return view_windows[renderer_whole_view() ? SCREEN_VIEW_WHOLE : SCREEN_VIEW_320X240];
}

void target_buffer(uint32_t buffer) {
    RenderTarget &t = render_target;
    t.buffer = buffer;
    t.words = reinterpret_cast<uint32_t *>(render_buffers[buffer].pixels);
    t.row_words = t.line_step = static_cast<uint32_t>(render_buffers[buffer].pitch) / 4;
    t.line = 0;
    t.target_end = static_cast<uint32_t>(view_window().lines) * t.row_words;
    t.start_offset = 0;
}

} // namespace

void build_pixel_tables() {
    for (int b = 0; b < 256; ++b) {
        auto bit = [b](int n) { return (b >> n) & 1; };
        mode0_pens[b][0] = static_cast<uint8_t>(bit(7) | bit(3) << 1 | bit(5) << 2 | bit(1) << 3);
        mode0_pens[b][1] = static_cast<uint8_t>(bit(6) | bit(2) << 1 | bit(4) << 2 | bit(0) << 3);
        mode1_pens[b][0] = static_cast<uint8_t>(bit(7) | bit(3) << 1);
        mode1_pens[b][1] = static_cast<uint8_t>(bit(6) | bit(2) << 1);
        mode1_pens[b][2] = static_cast<uint8_t>(bit(5) | bit(1) << 1);
        mode1_pens[b][3] = static_cast<uint8_t>(bit(4) | bit(0) << 1);
        mode1_pairs[b][0] = static_cast<uint8_t>(mode1_pens[b][0] | mode1_pens[b][1] << 2);
        mode1_pairs[b][1] = static_cast<uint8_t>(mode1_pens[b][2] | mode1_pens[b][3] << 2);
        mode2_pairs[b][0] = static_cast<uint8_t>(bit(7) | bit(5) << 2);
        mode2_pairs[b][1] = static_cast<uint8_t>(bit(3) | bit(1) << 2);
    }
}

void render_display_run(uint32_t *p, const uint8_t *src, uint32_t chars) {
    if (!render_picture_drawn) return;
    switch (gate_array.screen_mode) {
    case 0: display_run<0>(p, src, chars); break;
    case 1: display_run<1>(p, src, chars); break;
    case 2: display_run<2>(p, src, chars); break;
    default: display_run<3>(p, src, chars); break;
    }
}

void render_border_run(uint32_t *p, uint32_t chars) {
    if (!render_picture_drawn) return;
    // Two words a store.
    const uint64_t w = pen_colours[16] | uint64_t(pen_colours[16]) << 32;
    for (uint32_t i = 0; i < chars * 2; ++i)
        std::memcpy(p + 2 * i, &w, 8);
}

void output_char(int kind, uint16_t address) {
    put_char(kind, address);
}

void renderer_set_buffers(const PixelBuffer &screen, const PixelBuffer &off_screen,
                          const PixelFormat &format) {
    render_buffers[BUFFER_SCREEN] = screen;
    render_buffers[BUFFER_OFF_SCREEN] = off_screen;
    render_pixel_format = format;
    target_buffer(BUFFER_OFF_SCREEN);
    crtc_state_changed();
}

void render_position_store() {
    const RenderTarget &t = render_target;
    const uint32_t first = t.start_offset / 4;
    render_position.row = t.row_words && t.line >= first ? (t.line - first) / t.row_words : 0;
}

void render_position_apply() {
    plus_line.valid = false;
    RenderTarget &t = render_target;
    t.words = reinterpret_cast<uint32_t *>(render_buffers[t.buffer].pixels);
    t.line = t.start_offset / 4 + render_position.row * t.row_words;
    crtc_target_changed();
}

void renderer_init_geometry() {
    target_buffer(BUFFER_OFF_SCREEN);
    crtc_state_changed();
}

bool renderer_whole_view() {
    // Only where the off-screen buffer can hold it.
    const PixelBuffer &b = render_buffers[BUFFER_OFF_SCREEN];
    return machine_config.screen_view == SCREEN_VIEW_WHOLE && b.pixels &&
           b.pitch >= WHOLE_PICTURE_WIDTH * 2 && b.height >= WHOLE_PICTURE_HEIGHT;
}

void monitor_window_for_view() {
    const ViewWindow &w = view_window();
    monitor.window_start_char = w.start_char;
    monitor.window_chars = w.chars;
    monitor.window_start_line = w.start_line;
    monitor.window_lines = w.lines;
}

void set_render_mode(int mode) {
    // The whole view is drawn off screen: the screen itself holds 320x240.
    const bool whole = renderer_whole_view();
    target_buffer(mode < RENDER_NORMAL && !whole ? BUFFER_SCREEN : BUFFER_OFF_SCREEN);
    monitor_window_for_view();
    machine_config.render_mode = mode;
    crtc_state_changed();
}

void set_upper_half() {
    RenderTarget &t = render_target;
    const ViewWindow &w = view_window();
    monitor.window_lines = w.lines / 2;
    t.line = 0;
    monitor.window_start_line = w.start_line;
    t.start_offset = 0;
    crtc_state_changed();
}

void set_lower_half() {
    RenderTarget &t = render_target;
    const ViewWindow &w = view_window();
    t.start_offset = t.row_words * static_cast<uint32_t>(w.lines) * 4 / 2;
    t.line = t.start_offset / 4;
    monitor.window_lines = w.lines / 2;
    // The monitor counts the window's first line one later than the line it starts on.
    monitor.window_start_line = w.start_line + static_cast<uint32_t>(w.lines) / 2 - 1;
    crtc_state_changed();
}

void plus_picture_forget() {
    plus_line.valid = false;
}

void render_frame_start() {
    plus_line.valid = false;
    RenderPosition &r = render_position;
    r.column = 0;
    r.monitor_line = 0;
    render_target.line = render_target.start_offset / 4;
}

namespace {

// The 16-bit pixel of a palette entry's colour word.
inline uint16_t entry_pixel(int entry) {
    return static_cast<uint16_t>(asic_colours.words[entry]);
}

// A sprite's magnification field (2 bits) as a factor: 0 hides it.
constexpr int magnification[4] = {0, 1, 2, 4};

// The soft scroll's pixels move the display right by that many mode 2 pixels (half as many
// picture pixels), the border filling the gap; the border extension covers the first
// character's eight pixels.
void soft_scroll(uint16_t *line, int display_first, int display_end, int width, uint8_t scroll) {
    const uint16_t border = static_cast<uint16_t>(pen_colours[16]);
    const int shift = (scroll & 0x0F) / 2;
    int first = display_first < 0 ? 0 : display_first;
    int end = display_end > width ? width : display_end;
    if (shift && end > first) {
        for (int x = end - 1; x >= first + shift; --x)
            line[x] = line[x - shift];
        for (int x = first; x < first + shift && x < end; ++x)
            line[x] = border;
    }
    if (scroll & 0x80)
        for (int x = first; x < display_first + 8 && x < end; ++x)
            line[x] = border;
}

} // namespace

namespace {

void draw_sprites(uint16_t *line, int display_first, int width, int frame_line) {
    for (int s = 15; s >= 0; --s) {
        const uint8_t *reg = asic.ram + 0x2000 + 8 * s;
        const int mx = magnification[(reg[4] >> 2) & 3], my = magnification[reg[4] & 3];
        if (!mx || !my) continue;
        const int x = int16_t(uint16_t(reg[0] | reg[1] << 8));
        const int y = int16_t(uint16_t(reg[2] | reg[3] << 8));
        const int dy = frame_line - y;
        if (dy < 0 || dy >= 16 * my) continue;
        const uint8_t *row = asic.ram + 256 * s + 16 * (dy / my);
        // A sprite pixel is mx mode 2 pixels wide; a picture pixel is two of them.
        const int left = display_first + (x >> 1);
        const int pixels = 8 * mx;
        for (int p = 0; p < pixels; ++p) {
            const int at = left + p;
            if (at < 0 || at >= width) continue;
            const uint8_t pen = row[(2 * p) / mx] & 0x0F;
            if (pen) line[at] = entry_pixel(16 + pen);
        }
    }
}

} // namespace

void plus_picture_line() {
    const PlusLine done = plus_line;
    const RenderTarget &t = render_target;
    // The line beginning now, if its first character lands in the picture.
    plus_line.valid = monitor.chars_left != 0 && t.words && t.line + t.row_words <= t.target_end;
    plus_line.line = t.line;
    plus_line.display_first = int32_t(render_position.column) * 2;
    plus_line.frame_line = asic.frame_line;
    if (!done.valid || done.line + t.row_words > t.target_end || !render_picture_drawn) return;
    auto *line = reinterpret_cast<uint16_t *>(t.words + done.line);
    const int width = monitor.window_chars * 8;
    const uint8_t scroll = asic.ram[0x2804];
    if (scroll && (crtc.flags & V_DISPLAY))
        soft_scroll(line, done.display_first, done.display_first + crtc.registers[1] * 8, width,
                    scroll);
    draw_sprites(line, done.display_first, width, done.frame_line);
}
