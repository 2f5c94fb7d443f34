// SPDX-License-Identifier: GPL-2.0-or-later
// The screen renderer: CPC video memory bytes to pixels of the render target, the choice of
// that target among the buffers the front end hands over, and the three render modes
// ("ultra", "fast", "normal").
#pragma once
#include <cstdint>
#include <type_traits>

enum : int { OUTPUT_DISPLAY = 0, OUTPUT_BORDER = 1 };
enum : int { RENDER_ULTRA = 0, RENDER_FAST = 1, RENDER_NORMAL = 2 };

// Where red, green and blue lie in a 16-bit pixel.
struct PixelFormat {
    uint8_t red_bits, red_shift;
    uint8_t green_bits, green_shift;
    uint8_t blue_bits, blue_shift;
};

// A buffer of 16-bit pixels to draw into: its first pixel, bytes per row (a multiple of 4) and
// rows. The renderer draws 320x240 pixels at its top left (the whole view 384x272).
struct PixelBuffer {
    uint16_t *pixels;
    int pitch;
    int height;
};

// The two buffers a render mode chooses from: the screen ("ultra" and "fast" draw straight
// into it) and the off-screen picture ("normal", and any stored mode above it). The front end
// hands them over at start-up and presents what was drawn. Not part of the machine's state.
enum : uint32_t { BUFFER_SCREEN = 0, BUFFER_OFF_SCREEN = 1 };
extern PixelBuffer render_buffers[2];
// Their pixel format, for the colour words.
extern PixelFormat render_pixel_format;

// Where the renderer draws the next character, in the machine's terms: the row of the target
// that receives the current line (rows moved down since the frame's first), the word within
// it (a word holds two pixels, the left one in its low half) and the monitor's line counter.
// The renderer moves down by the render target's line alone: the row is worked out from it by
// render_position_store when the record is read as a whole (the image's save).
struct RenderPosition {
    uint32_t row;
    uint32_t column;
    uint32_t monitor_line;
};
static_assert(std::is_trivially_copyable_v<RenderPosition>); // saved and restored by copying

extern RenderPosition &render_position; // in the machine's record (core/machine_record.h)

// The render target, the host's: the buffer the render mode chose, its geometry in words, and
// the current row's start there (line = start_offset / 4 + row * row_words). In the host
// record beside the machine's (core/machine_record.h).
struct RenderTarget {
    uint32_t *words;     // render_buffers[buffer].pixels
    uint32_t buffer;     // BUFFER_SCREEN or BUFFER_OFF_SCREEN
    uint32_t row_words;  // words per row of the buffer (its pitch / 4)
    uint32_t line_step;  // words added per output line (the same value)
    uint32_t line;       // start of the row that receives the current line
    uint32_t target_end; // end of the target area: 240 rows (272 in the whole view)
    uint32_t
        start_offset; // bytes: the row at which a frame starts (120 rows for "ultra"'s lower half)
};

extern RenderTarget &render_target;

// The pens of each byte's pixels, left to right (build_pixel_tables, once): two in mode 0,
// four in mode 1; and for the runs of mode 1 and 2, the byte's two pixel pairs, each as one of
// the 16 pairs of pens 0-3 (the left pixel's pen in the low two bits).
extern uint8_t mode0_pens[256][2];
extern uint8_t mode1_pens[256][4];
extern uint8_t mode1_pairs[256][2];
extern uint8_t mode2_pairs[256][2];
// The display words of the 16 pen pairs, rebuilt from pen_colours when the colours of
// pens 0-3 (key) have changed: derived from the pens, not part of the machine's state.
struct PenPairWords {
    uint32_t key[4];
    uint32_t words[16];
};
extern PenPairWords pen_pair_words;

void build_pixel_tables();
// Whether the frames run now draw their picture (true unless a front end says otherwise): the
// frames whose picture is thrown away (run-ahead's) run without drawing, and end with the same
// machine state as if they had drawn. The host's, not part of the machine's state.
extern bool render_picture_drawn;
// The first word of the buffer the renderer draws into now: render_buffers[buffer].pixels,
// kept in step whenever the buffers or the render mode change.
inline uint32_t *render_words() {
    return render_target.words;
}
// Brings render_position's row up to date from the render target's line.
void render_position_store();
// Works out the render target's line again from render_position's row (after the machine's
// record was replaced directly), and the CRTC's planned run from it.
void render_position_apply();
// The Plus's stage, called as each line begins: over the line before (drawn by then) the soft
// scroll's pixels and border extension, then the ASIC's sprites; the line beginning is noted
// for the next call.
void plus_picture_line();
// No line is pending for the Plus's stage (its lines begin again after a pause).
void plus_picture_forget();
// One character (eight screen pixels) at the current render position.
void output_char(int kind, uint16_t address);
// Display characters whose video bytes follow each other from src on, in the current screen
// mode, to p on; p has room for them.
void render_display_run(uint32_t *p, const uint8_t *src, uint32_t chars);
// Border characters (the colour of pen 16) to p on; p has room for them.
void render_border_run(uint32_t *p, uint32_t chars);
// Hands over the two buffers, both in the screen's pixel format, and points the render
// position at the off-screen one (start-up then chooses the render mode).
void renderer_set_buffers(const PixelBuffer &screen, const PixelBuffer &off_screen,
                          const PixelFormat &format);
// Points the render position at the off-screen buffer (start-up does this before choosing the
// render mode).
void renderer_init_geometry();
// The size of the whole view's picture, drawn at the off-screen buffer's top left.
constexpr int WHOLE_PICTURE_WIDTH = 384;
constexpr int WHOLE_PICTURE_HEIGHT = 272;
// Whether the picture is the whole screen (the view setting, where the off-screen buffer has
// room for it): then every render mode draws off screen.
bool renderer_whole_view();
// The monitor's window onto the frame for the view (the CRTC's reset puts it there too).
void monitor_window_for_view();
// Selects the target for the render mode and the view, resets the render position and the
// monitor's window.
void set_render_mode(int mode);
// "ultra": the next frame draws the upper or the lower half.
void set_upper_half();
void set_lower_half();
// The monitor's frame has ended: the next one starts at the frame's first row.
void render_frame_start();
