// SPDX-License-Identifier: GPL-2.0-or-later
// The 6845 CRTC and the monitor model. The machine drives them through the entries of
// machine/chips.h (the step after every instruction, the ports, the reset), defined here.
//
// The CRTC emulated is a type 0 (HD6845S/UM6845) in the behaviours CPC programs rely on:
// R0-R9 and R12/R13 counted character by character (line, sync and row ends, vertical total
// adjust, the start address latched at each frame), R3's horizontal and vertical sync widths
// (a vertical width of 0 meaning 16), R8's display skew (3: no display), and R12-R17 read back as
// written (the others read 0). Not emulated: interlace (R8's low bits), the
// cursor (R10/R11, R14/R15 as a cursor), the light pen, and the other CRTC types' quirks. The
// monitor follows the syncs with its own delay and forces a frame when none comes.
#pragma once
#include <cstdint>
#include <type_traits>

#include "machine/chips.h"

// CrtcState.flags
enum : uint32_t {
    VS_ACTIVE = 0x001,
    HS_ACTIVE = 0x002,
    H_DISPLAY = 0x004,
    V_DISPLAY = 0x008,
    LINE_END = 0x010,
    FRAME_END = 0x020,
    ROW_END = 0x040,
    VS_DONE = 0x100,
    ASIC_LINES = 0x200, // a Plus: the ASIC acts at every line's start
};

struct CrtcState {
    uint32_t flags;
    uint32_t start_address; // from R12/R13; becomes row_address at every new frame
    uint32_t row_address;   // character 0 of the current character row
    uint8_t char_count;
    uint8_t row_count; // 7 bits
    uint8_t raster;    // scan line within the row times 8
    uint8_t hsync_width;
    uint8_t hsync_width_latched;
    uint8_t hsync_count;
    uint8_t vsync_width; // 16 when R3 says 0
    uint8_t vsync_count;
    uint8_t adjust_lines;
    uint8_t adjust_count;
    uint8_t skew_count; // display characters still to be shown as border
    uint8_t raster_max;
    uint8_t displayed_chars;
    uint8_t selected_register;
    uint8_t registers[18]; // as written, unmasked
};
// The machine's state is saved and restored by copying its records.
static_assert(std::is_trivially_copyable_v<CrtcState>);

// The monitor: where its lines and frames begin, and which characters of which lines are
// visible on the target surface.
struct MonitorState {
    int32_t sync_delay;
    int32_t sync_delay_latched;
    int32_t sync_delay_count;
    int32_t frame_end_count;
    int32_t sync_char;
    int32_t vsync_hsyncs;
    uint32_t hsync_total;
    uint32_t min_hsyncs;
    uint32_t line_chars;
    int32_t chars_left;
    uint32_t window_start_char;
    int32_t window_chars;
    int32_t lines_left;
    uint32_t window_start_line;
    int32_t window_lines;
    // Character times since the last frame end; a CRTC programmed so that the monitor
    // never finds a frame gets one forced after FORCED_FRAME_CHARS.
    uint32_t chars_since_frame;
    // Coming character times in which nothing but counting and output happens, so that
    // crtc_step can run them in bulk; 0 = work it out at the next character time. What they
    // output: run_kind (crtc.cpp's RUN_ values), from the video bytes at run_src (offset in
    // ram_buffer) to CrtcHost::run_dst (word offset in the render buffer, the host's).
    uint32_t plain_chars;
    uint32_t run_src;
    uint32_t run_kind;
};
static_assert(std::is_trivially_copyable_v<MonitorState>);

// Four standard frames (312 lines of 64 characters): long enough for any picture a CPC
// monitor could hold, short enough that the buttons stay alive.
constexpr uint32_t FORCED_FRAME_CHARS = 4 * 312 * 64;

extern CrtcState &crtc; // both in the machine's record (core/machine_record.h)
extern MonitorState &monitor;

// The last plan of crtc_next_event: no event before chars_since_frame reaches until, and the
// blocks the CRTC may read until then. Time alone does not bring an event sooner, so the plan
// holds until something from outside changes the chips (a port write, a reset, a snapshot,
// the front end) or the frame ends.
struct CrtcPlan {
    bool valid;
    uint32_t until;
    uint32_t blocks;
};

// What the CRTC derives for the host: where its planned run of characters writes (a word
// offset in the render target, the render position's line and column when the run was
// planned, kept in step with them; apart from run_src: side by side the compiler packs their
// updates into vector registers, which costs more than it saves) and its plan. In the host
// record beside the machine's (core/machine_record.h).
struct CrtcHost {
    uint32_t run_dst;
    CrtcPlan plan;
};
extern CrtcHost &crtc_host;

// The video memory address of character cc of a row in the scan line whose bits 11-13
// raster_bits holds; the offset's carry out of bit 12 moves into the next 16 KB page.
inline uint32_t crtc_char_address(uint32_t row_address, uint32_t cc, uint32_t raster_bits) {
    uint32_t m = (row_address + cc * 2) & 0xFFFF;
    if (m & 0x2000) m = (m + 0x4000) & 0xFFFF;
    return (m & 0xC7FF) | raster_bits;
}

// Off: every character time goes through the full rules (the tests compare both ways).
extern bool crtc_plain_runs;
// To be called after CrtcState or MonitorState were changed directly (crtc_reset and
// crtc_write see to it themselves).
void crtc_state_changed();
// Whether a loaded CRTC and monitor hold counters the chips could have reached: the sync
// delay and its count, the sync's character, the frame end's and the vertical sync's counts
// of syncs, the window's characters and lines and what is left of them. Out of these ranges
// a counter would run on past the range of its type instead of reaching the value that ends
// it.
bool crtc_records_valid(const CrtcState &c, const MonitorState &m);
// The render target's line was worked out again (render_position_apply): the planned run
// writes from the render position on, and is dropped (planned again by the full rules) where
// it would not fit the target.
void crtc_target_changed();
