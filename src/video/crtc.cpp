// SPDX-License-Identifier: GPL-2.0-or-later
// The 6845 CRTC counted character time by character time (one microsecond each), the Gate
// Array's interrupt pacing and mode latch, and the monitor that follows the syncs: where its
// lines and frames start and which characters land on the target surface.
//
// Most character times only count and output a character. crtc_step works out how many of
// the coming ones are of that kind (no line start, no register match, no window or monitor
// line change, no sync end, no skew) and runs them in bulk; every other character time goes
// through the full rules one at a time. A line of the usual shape (see regular_line_rest)
// runs from its first character time to its end at once, or from where a catch-up left it
// before its sync. All give the same result character by character.
#include "video/crtc.h"

#include "machine/asic.h"
#include "machine/chips.h"
#include "machine/machine_config.h"
#include "machine/gate_array.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "video/render_char.h"
#include "video/renderer.h"

bool crtc_plain_runs = true;

namespace {

constexpr uint8_t reset_registers[14] = {63, 40, 46, 142, 38, 0, 25, 30, 0, 7, 0, 0, 48, 0};
constexpr uint32_t MONITOR_LINES = 312;

inline uint32_t min_u(uint32_t a, uint32_t b) {
    return a < b ? a : b;
}

// The monitor closes the frame: the renderer starts again at its first row, and the
// processor returns to the front end at the end of the instruction.
void monitor_frame_end() {
    render_frame_start();
    // For the cassette deck, which plays the time since it last did (two stores: a call here
    // would cost the CRTC's loop more than the deck's whole frame).
    monitor_frame_chars = monitor.chars_since_frame;
    ++monitor_frames;
    monitor.chars_since_frame = 0;
    monitor.plain_chars = 0;
    cpu_request_stop();
    crtc_host.plan.valid = false; // also after what the front end did at the frame end
}

void set_sync_width(uint8_t value) {
    crtc.hsync_width = value & 0x0F;
    monitor.sync_delay =
        (crtc.hsync_width >= 2 && crtc.hsync_width <= 6) ? crtc.hsync_width - 2 : 4;
    crtc.vsync_width = (value >> 4) ? (value >> 4) : 16;
}

void set_skew(uint8_t value) {
    const uint8_t skew = (value >> 4) & 3;
    crtc.skew_count = skew == 3 ? 255 : skew;
}

void set_start_address() {
    const uint32_t r12 = crtc.registers[12], r13 = crtc.registers[13];
    crtc.start_address = ((((r12 & 0x30) << 1 | (r12 & 0x0F)) << 8) + r13) << 1;
}

void new_frame() {
    crtc.row_address = crtc.start_address;
    crtc.raster = 0;
    crtc.row_count = 0;
    crtc.flags = (crtc.flags & ~VS_DONE) | V_DISPLAY;
}

// A line begins on a Plus (before the CRTC counts it): the sprites and the soft scroll over
// the line before, which is drawn; the ASIC's count of the frame's lines (0 on the line that
// begins a frame); the split screen, whose line starts from its own address; the raster
// interrupt and the DMA.
void plus_line_start() {
    CrtcState &c = crtc;
    const bool frame_begins =
        c.adjust_count ? c.adjust_count == 1 : (c.flags & FRAME_END) && c.adjust_lines == 0;
    asic.frame_line = frame_begins ? 0 : uint16_t(asic.frame_line + 1);
    plus_picture_line();
    const uint8_t split_line = asic.ram[0x2801];
    if (split_line && asic.frame_line == split_line) {
        const uint32_t hi = asic.ram[0x2802], lo = asic.ram[0x2803];
        uint32_t address = ((((hi & 0x30) << 1 | (hi & 0x0F)) << 8) + lo) << 1;
        // The row's end, counted next, moves the address on: the split's line starts at it.
        if ((c.flags & ROW_END) && !(c.flags & H_DISPLAY)) address -= c.displayed_chars * 2u;
        c.row_address = address;
    }
    asic_line_start();
}

[[gnu::always_inline]] inline void line_start() {
    CrtcState &c = crtc;
    monitor.sync_delay_latched = monitor.sync_delay;
    c.hsync_width_latched = c.hsync_width;
    c.raster = static_cast<uint8_t>(c.raster + 8);
    c.flags &= ~LINE_END;
    c.char_count = 0;
    // One test for both: the plain CPCs pay nothing for the Plus's line.
    if (__builtin_expect(c.flags & (VS_ACTIVE | ASIC_LINES), 0)) {
        if (c.flags & ASIC_LINES) plus_line_start();
        if (c.flags & VS_ACTIVE) {
            ++c.vsync_count;
            if (c.vsync_count >= c.vsync_width) c.flags = (c.flags & ~VS_ACTIVE) | VS_DONE;
        }
    }
    if (c.flags & ROW_END) {
        c.flags &= ~ROW_END;
        c.raster = 0;
        if (!(c.flags & H_DISPLAY)) c.row_address += c.displayed_chars * 2u;
        c.row_count = (c.row_count + 1) & 0x7F;
    }
    if (c.adjust_count) {
        if (--c.adjust_count == 0) new_frame();
    } else if (c.flags & FRAME_END) {
        c.flags &= ~FRAME_END;
        if (c.adjust_lines == 0)
            new_frame();
        else
            c.adjust_count = c.adjust_lines;
    }
    if (c.raster == c.raster_max) {
        c.flags |= ROW_END;
        if (c.adjust_count == 0 && c.row_count == c.registers[4]) c.flags |= FRAME_END;
    }
    if (c.row_count == c.registers[6]) c.flags &= ~V_DISPLAY;
    if (c.row_count == c.registers[7] && !(c.flags & (VS_ACTIVE | VS_DONE))) {
        c.flags |= VS_ACTIVE;
        c.vsync_count = 0;
        monitor.vsync_hsyncs = 2;
        monitor.frame_end_count = 4;
        gate_array_vsync_start();
    }
    c.flags |= H_DISPLAY;
}

void hsync_end() {
    MonitorState &r = monitor;
    crtc.flags &= ~HS_ACTIVE;
    ++r.hsync_total;

    bool count_frame = true;
    if (r.vsync_hsyncs != 0) count_frame = --r.vsync_hsyncs == 0;
    if (count_frame && r.frame_end_count != 0) {
        if (--r.frame_end_count == 0 && r.hsync_total > r.min_hsyncs) monitor_frame_end();
    }
    gate_array_hsync_end();
}

// The monitor starts its line, 2 + sync_delay_latched character times into the sync.
void monitor_line_start() {
    RenderPosition &p = render_position;
    if (p.monitor_line < MONITOR_LINES && monitor.lines_left != 0)
        render_target.line += render_target.line_step;
    ++p.monitor_line;
    p.column = 0;
    monitor.line_chars = 0;
    monitor.sync_char = 3; // no further line start in this sync
}

void sync_step() {
    MonitorState &r = monitor;
    if (r.sync_char != 2)
        ++r.sync_char;
    else if (--r.sync_delay_count == 0)
        monitor_line_start();
    if (--crtc.hsync_count == 0) hsync_end();
}

// One character time by the full rules; with DEFER, a display character is not drawn but left
// to the caller (true then), which draws it before anything else.
template <bool DEFER = false> bool full_char() {
    CrtcState &c = crtc;
    MonitorState &r = monitor;
    ++r.line_chars;
    ++c.char_count;
    if (c.flags & LINE_END)
        line_start();
    else if (c.flags & HS_ACTIVE)
        sync_step(); // a sync that spans the line start is not counted in that character time
    const uint8_t cc = c.char_count;
    if (cc == c.registers[2] && c.hsync_width_latched != 0) {
        c.flags |= HS_ACTIVE;
        c.hsync_count = c.hsync_width_latched;
        r.sync_delay_count = r.sync_delay_latched;
        r.sync_char = 0;
    }
    if (cc == c.registers[1]) {
        c.flags &= ~H_DISPLAY;
        c.displayed_chars = cc;
    }
    if (cc == c.registers[0]) c.flags |= LINE_END;

    if (r.chars_left == 0) {
        if (r.line_chars == r.window_start_char) {
            if (r.lines_left != 0) {
                r.chars_left = r.window_chars;
                --r.lines_left;
            } else if (render_position.monitor_line == r.window_start_line) {
                r.lines_left = r.window_lines;
            }
        }
        return false;
    }
    --r.chars_left;
    if ((c.flags & (H_DISPLAY | V_DISPLAY)) == (H_DISPLAY | V_DISPLAY)) {
        if (c.skew_count == 0) {
            if constexpr (DEFER) return true;
            put_char(OUTPUT_DISPLAY, static_cast<uint16_t>(crtc_char_address(
                                         c.row_address, cc, (c.raster & 0x38u) << 8)));
            return false;
        }
        --c.skew_count;
    }
    put_char(OUTPUT_BORDER, 0);
    return false;
}

// The display character full_char<true> left undrawn, at the current count.
void put_first_char() {
    const CrtcState &c = crtc;
    put_char(OUTPUT_DISPLAY, static_cast<uint16_t>(crtc_char_address(c.row_address, c.char_count,
                                                                     (c.raster & 0x38u) << 8)));
}

// What the plain character times worked out at the last full one do besides counting.
enum : uint32_t {
    RUN_COUNT = 0,       // window closed: nothing output
    RUN_DROP = 1,        // window open, but the characters fall outside the target
    RUN_BORDER = 2,      // border characters at dst (or none drawn, by the setting)
    RUN_BORDER_DROP = 3, // border characters outside the target (still moving on undrawn)
    RUN_DISPLAY = 4,     // display characters from the video bytes at src to dst
    RUN_SYNC = 8,        // a horizontal sync runs as well
};

// How many of the coming character times can run in bulk, and what they do.
uint32_t plain_chars() {
    const CrtcState &c = crtc;
    const MonitorState &r = monitor;
    const uint32_t flags = c.flags;
    if ((flags & LINE_END) || !crtc_plain_runs) return 0;
    // The comparisons see char_count + 1 first; a match after k plain characters.
    const uint32_t cc = c.char_count;
    uint32_t k = (c.registers[0] - cc - 1) & 0xFF;
    k = min_u(k, (c.registers[1] - cc - 1) & 0xFF);
    k = min_u(k, (c.registers[2] - cc - 1) & 0xFF);
    uint32_t kind = RUN_COUNT;
    // With the window closed, the window check looks for this many plain characters.
    const uint32_t window_bound = r.window_start_char - r.line_chars - 1;
    if (r.chars_left != 0) {
        k = min_u(k, static_cast<uint32_t>(r.chars_left));
        const bool display = (flags & (H_DISPLAY | V_DISPLAY)) == (H_DISPLAY | V_DISPLAY);
        if (display && c.skew_count) return 0;
        // A character that does not fit is dropped and the column stays, so the ones after
        // it are dropped as well.
        const RenderTarget &target = render_target;
        const uint32_t at = target.line + render_position.column;
        const bool fits = at + 4 <= target.target_end;
        if (fits) {
            k = min_u(k, (target.target_end - at) / 4);
            crtc_host.run_dst = at;
        }
        if (!display) {
            kind = fits ? RUN_BORDER : RUN_BORDER_DROP;
        } else if (!fits) {
            kind = RUN_DROP;
        } else {
            // Display characters at consecutive addresses: within one 2 KB block and before
            // char_count wraps.
            const uint32_t address =
                crtc_char_address(c.row_address, (cc + 1) & 0xFF, (c.raster & 0x38u) << 8);
            k = min_u(k, (0x800 - (address & 0x7FF)) / 2);
            k = min_u(k, 255 - cc);
            monitor.run_src = address;
            kind = RUN_DISPLAY;
        }
    }
    if (flags & HS_ACTIVE) {
        k = min_u(k, (c.hsync_count ? c.hsync_count : 256u) - 1);
        if (r.sync_char <= 2 && r.sync_delay_count > 0) {
            // The monitor line starts at the start-th of the coming characters. With the
            // window closed before and after it, a run may take it in: line_chars then
            // counts from 0 there towards the window check.
            const uint32_t start = static_cast<uint32_t>(2 - r.sync_char + r.sync_delay_count);
            if (kind == RUN_COUNT && window_bound >= start - 1) {
                k = min_u(k, start + r.window_start_char - 1);
            } else {
                k = min_u(k, start - 1);
                if (kind == RUN_COUNT) k = min_u(k, window_bound);
            }
        } else if (kind == RUN_COUNT) {
            k = min_u(k, window_bound);
        }
        kind |= RUN_SYNC;
    } else if (kind == RUN_COUNT) {
        k = min_u(k, window_bound);
    }
    monitor.run_kind = kind;
    return k;
}

void sync_run(uint32_t k) {
    MonitorState &r = monitor;
    const int32_t s = r.sync_char;
    if (s > 2) {
        r.sync_char = s + static_cast<int32_t>(k);
    } else {
        const int32_t d = r.sync_delay_count;
        const uint32_t start = static_cast<uint32_t>(2 - s + d);
        if (d > 0 && k >= start) {
            // Only in a run with the window closed (see plain_chars).
            monitor_line_start();
            r.line_chars = k - start;
            r.sync_delay_count = 0;
            r.sync_char = 3 + static_cast<int32_t>(k - start);
        } else {
            const uint32_t up = min_u(k, static_cast<uint32_t>(2 - s));
            r.sync_char = s + static_cast<int32_t>(up);
            r.sync_delay_count = d - static_cast<int32_t>(k - up);
        }
    }
    crtc.hsync_count = static_cast<uint8_t>(crtc.hsync_count - k);
}

// What k plain character times output (and count of a running sync), as plain_chars
// described them; the counters are already moved on.
[[gnu::noinline]] void run_output_other(uint32_t k) {
    MonitorState &r = monitor;
    RenderPosition &position = render_position;
    const uint32_t kind = r.run_kind;
    if (kind & RUN_SYNC) sync_run(k);
    switch (kind & ~RUN_SYNC) {
    case RUN_COUNT: return;
    case RUN_DROP: break;
    case RUN_BORDER:
    case RUN_BORDER_DROP:
        if (!machine_config.border) {
            position.column += 4 * k;
            if ((kind & ~RUN_SYNC) == RUN_BORDER) crtc_host.run_dst += k * 4; // kept in step
        } else if ((kind & ~RUN_SYNC) == RUN_BORDER) {
            position.column += 4 * k;
            render_border_run(render_words() + crtc_host.run_dst, k);
            crtc_host.run_dst += k * 4;
        }
        break;
    default:
        position.column += 4 * k;
        render_display_run(render_words() + crtc_host.run_dst, ram_buffer + r.run_src, k);
        crtc_host.run_dst += k * 4;
        r.run_src += k * 2;
        break;
    }
    r.chars_left -= static_cast<int32_t>(k);
}

// Display characters without a sync, the common case, end in a tail call of the renderer.
[[gnu::noinline]] void run_output(uint32_t k) {
    MonitorState &r = monitor;
    if (r.run_kind != RUN_DISPLAY) return run_output_other(k);
    r.chars_left -= static_cast<int32_t>(k);
    render_position.column += 4 * k;
    const uint32_t dst = crtc_host.run_dst, src = r.run_src;
    crtc_host.run_dst = dst + k * 4;
    r.run_src = src + k * 2;
    return render_display_run(render_words() + dst, ram_buffer + src, k);
}

inline void run_plain(uint32_t k) {
    monitor.line_chars += k;
    crtc.char_count = static_cast<uint8_t>(crtc.char_count + k);
    if (monitor.run_kind != RUN_COUNT) run_output(k);
}

// Characters first to first + n - 1 of the line, all display (from the video bytes of the
// current scan line) or all border, as put_char draws them one by one: a border character
// without the border setting moves the column on undrawn, and a character that does not fit
// the target is dropped with those after it. A display run leaves run_src after its last byte,
// as the runs of plain characters do.
void line_output(bool display, uint32_t first, uint32_t n) {
    if (n == 0) return;
    RenderPosition &p = render_position;
    const RenderTarget &t = render_target;
    if (!display && !machine_config.border) {
        p.column += 4 * n;
        return;
    }
    const uint32_t at = t.line + p.column;
    if (at + 4 > t.target_end) return;
    const uint32_t k = min_u(n, (t.target_end - at) / 4);
    uint32_t *dst = render_words() + at;
    p.column += 4 * k;
    if (!display) return render_border_run(dst, k);
    const CrtcState &c = crtc;
    const uint32_t raster_bits = (c.raster & 0x38u) << 8;
    for (uint32_t done = 0; done < k;) {
        // Consecutive addresses within one 2 KB block.
        const uint32_t address = crtc_char_address(c.row_address, first + done, raster_bits);
        const uint32_t part = min_u(k - done, (0x800 - (address & 0x7FF)) / 2);
        render_display_run(dst + done * 4, ram_buffer + address, part);
        monitor.run_src = address + part * 2;
        done += part;
    }
}

// The window's check at a character with the window closed, at the monitor's first
// character of a line: it opens (true) while lines are left, or the lines are counted from the
// window's first line on.
bool window_opens() {
    MonitorState &r = monitor;
    if (r.lines_left != 0) {
        r.chars_left = r.window_chars;
        --r.lines_left;
        return true;
    }
    if (render_position.monitor_line == r.window_start_line) r.lines_left = r.window_lines;
    return false;
}

// The rest of a line from the current character time on (the line's first, which full_char
// ran, or any later one before the horizontal sync: a catch-up may end anywhere) to R0, at
// once, when the line has the usual shape: the display ends before the horizontal sync starts;
// the sync ends within the line, and the monitor's line starts within it; no skew; the
// monitor's window (open from before, or not) closes before the monitor's line starts and
// opens no sooner than on it. Character by character the full rules give the same, with the
// same calls at the same characters (the sync's end to the Gate Array and the monitor, the
// monitor's line start). The character times run, 0 (nothing done) for a line of another
// shape or a count that ends before R0. (run_kind is left as it was: it means nothing while
// plain_chars is 0.)
// LINE_START: called at the line's first character time, whose line start sets H_DISPLAY;
// first_pending: that character is a display one full_char left undrawn, drawn here with the
// others.
template <bool LINE_START> uint32_t regular_line_rest(uint32_t count, bool first_pending = false) {
    CrtcState &c = crtc;
    MonitorState &r = monitor;
    const uint32_t r0 = c.registers[0], r1 = c.registers[1], r2 = c.registers[2];
    const uint32_t w = c.hsync_width_latched;
    const int32_t d = r.sync_delay_latched;
    const uint32_t cc = LINE_START ? 0 : c.char_count;
    if (cc >= r2 || count < r0 - cc || c.skew_count != 0 ||
        (c.flags & (LINE_END | HS_ACTIVE | ASIC_LINES)))
        return 0;
    if (r1 == 0 || r1 >= r2 || w == 0 || r2 + w > r0 || d < 1 || uint32_t(d) + 2 > w) return 0;
    // Before R1 the display runs; from it on it has ended (R1 written since the match, below
    // the count, would leave it running).
    const bool display_runs = LINE_START || cc < r1;
    if (!LINE_START && display_runs != bool(c.flags & H_DISPLAY)) return 0;
    // The monitor's line starts at character m, the sync ends at e.
    const uint32_t m = r2 + 2 + uint32_t(d), e = r2 + w;
    const uint32_t open_chars = static_cast<uint32_t>(r.chars_left);
    if (cc + open_chars >= m) return 0;
    // With the window closed, characters cc + open_chars + 1 to m - 1 check it at these counts.
    const uint64_t from = uint64_t(r.line_chars) + open_chars + 1;
    const uint64_t to = uint64_t(r.line_chars) + m - 1 - cc;
    const uint32_t start = r.window_start_char;
    if (start >= from && start <= to) return 0;

    // Characters cc + 1 to cc + open_chars in the window: display ones up to R1, then border.
    const uint32_t shown =
        (c.flags & V_DISPLAY) && display_runs ? min_u(open_chars, r1 - 1 - cc) : 0;
    if (LINE_START && first_pending)
        line_output(true, 0, shown + 1);
    else
        line_output(true, cc + 1, shown);
    line_output(false, cc + 1 + shown, open_chars - shown);
    r.chars_left = 0;
    if (display_runs) {
        c.flags &= ~H_DISPLAY;
        c.displayed_chars = static_cast<uint8_t>(r1);
    }

    // The sync from R2 on: the monitor's line at m, then its end at e, and the window's check
    // at m + its first character, whose border characters follow, those from e on after the
    // sync's end.
    c.flags |= HS_ACTIVE;
    monitor_line_start();
    r.sync_delay_count = 0;
    const uint32_t open_at = m + start;
    if (start > r0 - m) {
        hsync_end();
    } else if (open_at < e) {
        if (window_opens()) {
            const uint32_t n = min_u(static_cast<uint32_t>(r.chars_left), r0 - open_at);
            const uint32_t before = min_u(n, e - 1 - open_at);
            line_output(false, open_at + 1, before);
            hsync_end();
            line_output(false, e, n - before);
            r.chars_left -= static_cast<int32_t>(n);
        } else {
            hsync_end();
        }
    } else {
        hsync_end();
        if (window_opens()) {
            const uint32_t n = min_u(static_cast<uint32_t>(r.chars_left), r0 - open_at);
            line_output(false, open_at + 1, n);
            r.chars_left -= static_cast<int32_t>(n);
        }
    }

    c.char_count = static_cast<uint8_t>(r0);
    c.flags |= LINE_END;
    c.hsync_count = 0;
    r.line_chars = r0 - m;
    r.sync_char = static_cast<int32_t>(3 + e - m);
    return r0 - cc;
}

// Character times by the full rules, one at a time, with runs of plain ones in between, and
// lines of the usual shape at once.
[[gnu::noinline]] void crtc_step_full(uint32_t count) {
    MonitorState &r = monitor;
    r.chars_since_frame += count;
    // The last catch-up ended inside a line: the rest of it at once when it has the usual
    // shape and this one runs past its end.
    if (!(crtc.flags & LINE_END) && crtc_plain_runs) {
        if (const uint32_t ran = regular_line_rest<false>(count)) {
            count -= ran;
            r.plain_chars = 0; // the next character begins a line
        }
    }
    while (count) {
        const uint32_t plain = r.plain_chars;
        if (plain == 0) {
            if ((crtc.flags & LINE_END) && crtc_plain_runs && count > crtc.registers[0]) {
                // A line begins; a display character first is drawn with the line's rest.
                const bool first_pending = full_char<true>();
                --count;
                if (const uint32_t ran = regular_line_rest<true>(count, first_pending)) {
                    count -= ran;
                    continue; // plain_chars stays 0: the next character begins a line
                }
                if (first_pending) put_first_char();
            } else {
                full_char(); // may end the frame, and with it run the whole front end
                --count;
            }
            r.plain_chars = plain_chars();
        } else {
            const uint32_t k = min_u(count, plain);
            r.plain_chars = plain - k;
            run_plain(k);
            count -= k;
        }
    }
    // Checked on this path only: a plain run is shorter than 256 character times (R0 is
    // matched within 256), so the check is late by less than that.
    if (r.chars_since_frame >= FORCED_FRAME_CHARS) monitor_frame_end();
}

} // namespace

// Kept free of anything that needs saved registers, so that the common case costs little
// more than the counting: the other work is reached by tail calls.
void crtc_step(int n) {
    MonitorState &r = monitor;
    const uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 1;
    const uint32_t plain = r.plain_chars;
    if (count > plain) return crtc_step_full(count);
    r.plain_chars = plain - count;
    r.chars_since_frame += count;
    r.line_chars += count;
    crtc.char_count = static_cast<uint8_t>(crtc.char_count + count);
    if (r.run_kind != RUN_COUNT) return run_output(count);
}

namespace {

// The catch-ups come at least this often, which bounds the memory the CRTC may read between two.
constexpr uint32_t LONGEST_PLAN = 4096;
// Character times one instruction or interrupt response may run past a planned catch-up.
constexpr uint32_t OVERRUN_CHARS = 8;
// Near the forced frame end the catch-ups come after every instruction, where the check of
// crtc_step_full is made.
constexpr uint32_t FORCED_FRAME_MARGIN = 2 * LONGEST_PLAN;

// Character times until the one in which the count of characters next equals value (0 for
// none): the count goes up by one each character time, from 0 again after the one equal to R0.
uint32_t chars_until_count(uint32_t value) {
    const CrtcState &c = crtc;
    const uint32_t first = (c.flags & LINE_END) ? 0 : (c.char_count + 1u) & 0xFF;
    const uint32_t r0 = c.registers[0];
    const uint32_t to_value = (value - first) & 0xFF, to_end = (r0 - first) & 0xFF;
    if (to_value <= to_end) return 1 + to_value;
    return value <= r0 ? 2 + to_end + value : 0;
}

// A lower bound of the character times until the one in which a horizontal sync next ends (0
// for none: no sync can start before a register changes).
uint32_t chars_until_hsync_end() {
    const CrtcState &c = crtc;
    uint32_t best = 0xFFFFFFFFu;
    if (c.flags & HS_ACTIVE) best = c.hsync_count ? c.hsync_count : 256;
    const uint32_t start = chars_until_count(c.registers[2]);
    uint32_t width = c.hsync_width_latched < c.hsync_width ? c.hsync_width_latched : c.hsync_width;
    if (width == 0) width = 1;
    if (start && start + width < best) best = start + width;
    return best == 0xFFFFFFFFu ? 0 : best;
}

// A lower bound of the line starts until the one at which a vertical sync may begin.
uint32_t lines_until_vsync() {
    const CrtcState &c = crtc;
    if (c.flags & FRAME_END || c.adjust_count) return 1;
    if (c.row_count == c.registers[7] && !(c.flags & (VS_ACTIVE | VS_DONE))) return 1;
    // The row ends at the line start at which the raster reaches raster_max, and the row count
    // changes at the next one.
    uint32_t lines = 1;
    if (!(c.flags & ROW_END)) {
        lines = ((c.raster_max - c.raster) & 0xFF) >> 3;
        if (lines == 0) lines = 32;
        ++lines;
    }
    // Then rows of raster_max / 8 + 1 lines each go by before the count reaches R7, either
    // counting up or from 0 after the row R4 has closed the frame.
    if (c.raster > c.raster_max) return lines;
    const uint32_t to_r7 = (c.registers[7] - c.row_count - 1u) & 0x7F;
    const uint32_t through_new_frame = ((c.registers[4] - c.row_count) & 0x7F) + c.registers[7];
    const uint32_t rows = to_r7 < through_new_frame ? to_r7 : through_new_frame;
    return lines + rows * ((c.raster_max >> 3) + 1u);
}

// A lower bound of the line starts until the one at which a new frame may begin, and with it
// the display (0 for none known).
uint32_t lines_until_new_frame() {
    const CrtcState &c = crtc;
    if (c.adjust_count) return c.adjust_count;
    if (c.flags & FRAME_END) return 1;
    if (c.raster > c.raster_max) return 1;
    // The frame ends at the line start at which row R4's last line begins, and the new one
    // begins at the next.
    const uint32_t rows = (c.registers[4] - c.row_count) & 0x7F;
    const uint32_t lines_left_in_row = (c.flags & ROW_END) ? 0 : ((c.raster_max - c.raster) >> 3);
    return 1 + lines_left_in_row + rows * ((c.raster_max >> 3) + 1u);
}

// Every line alike: R0 + 1 character times with one horizontal sync that ends inside it.
bool regular_lines() {
    const CrtcState &c = crtc;
    const uint32_t r0 = c.registers[0], r2 = c.registers[2];
    return c.char_count <= r0 && c.hsync_width != 0 && c.hsync_width == c.hsync_width_latched &&
           r2 + c.hsync_width <= r0 && !((c.flags & HS_ACTIVE) && c.char_count < r2);
}

// The 16 KB blocks of the base RAM that hold the video bytes of the addresses from `from` on,
// span bytes further, as crtc_char_address forms them: bit 13 of the offset carries into the
// next block.
uint32_t blocks_of(uint32_t from, uint32_t span) {
    if (span >= 0x10000) return 0xF;
    uint32_t blocks = 0;
    for (uint32_t half = from >> 13; half <= (from + span) >> 13; ++half) {
        const uint32_t h = half & 7;
        blocks |= 1u << (((h >> 1) + (h & 1)) & 3);
    }
    return blocks;
}

} // namespace

// The events the processor notices without a port, an interrupt request and the monitor's
// frame end, both come at the end of a horizontal sync. From the Gate Array's line counter and
// the CRTC's rows the plan knows how many syncs pass before one of them can come: none while a
// vertical sync runs its course, and no more than the lines before a vertical sync could begin.
uint32_t crtc_next_event(uint32_t *blocks) {
    const CrtcState &c = crtc;
    const MonitorState &r = monitor;
    const GateArrayState &ga = gate_array;
    if (crtc_host.plan.valid && r.chars_since_frame < crtc_host.plan.until) {
        *blocks = crtc_host.plan.blocks;
        return crtc_host.plan.until - r.chars_since_frame;
    }
    crtc_host.plan.valid = false;
    uint32_t chars = LONGEST_PLAN;
    if (!crtc_plain_runs || r.chars_since_frame + FORCED_FRAME_MARGIN >= FORCED_FRAME_CHARS) {
        chars = 1;
    } else {
        const uint32_t forced = FORCED_FRAME_CHARS - FORCED_FRAME_MARGIN - r.chars_since_frame;
        if (forced < chars) chars = forced;
        const uint32_t first = chars_until_hsync_end();
        if (first != 0) {
            uint32_t syncs = 1;
            // The Plus's raster interrupt, split and DMA act at any line.
            if (!(ga.irq_delay || r.vsync_hsyncs || r.frame_end_count || (c.flags & ASIC_LINES)) &&
                regular_lines()) {
                syncs = (52 - ga.line_counter) & 0xFF;
                if (syncs == 0) syncs = 256;
                const uint32_t lines = lines_until_vsync();
                if (lines < syncs) syncs = lines;
            }
            const uint32_t until = first + (syncs - 1) * (c.registers[0] + 1u);
            if (until < chars) chars = until;
        }
    }
    // The rows that may start in these character times move row_address on by up to 255
    // characters each, and a new frame starts from start_address.
    const uint32_t horizon = chars + OVERRUN_CHARS;
    uint32_t rows = horizon + 2;
    if (regular_lines() && c.raster <= c.raster_max)
        rows = horizon / ((c.registers[0] + 1u) * ((c.raster_max >> 3) + 1u)) + 2;
    const uint32_t span = rows * 512;
    *blocks = blocks_of(c.row_address & 0xFFFF, span) | blocks_of(c.start_address & 0xFFFF, span);
    // Below the display (or above it, in the vertical total adjust) the CRTC reads no video
    // memory until the next frame begins: the processor's writes need not wait for it.
    if (!(c.flags & (V_DISPLAY | ASIC_LINES)) && regular_lines()) {
        const uint32_t lines = lines_until_new_frame();
        if (lines > 1 && uint64_t(lines - 1) * (c.registers[0] + 1u) > horizon) *blocks = 0;
    }
    if (chars > 1) crtc_host.plan = {true, r.chars_since_frame + chars, *blocks};
    return chars;
}

bool crtc_reads_soon(uint32_t address, uint32_t chars) {
    const CrtcState &c = crtc;
    if (chars == 0) return false;
    // Into the next line (or a Plus's, whose split screen may start it elsewhere): taken as
    // read.
    const uint32_t cc = c.char_count, r0 = c.registers[0], r1 = c.registers[1];
    if ((c.flags & (LINE_END | ASIC_LINES)) || cc >= r0 || chars > r0 - cc) return true;
    if ((c.flags & (H_DISPLAY | V_DISPLAY)) != (H_DISPLAY | V_DISPLAY)) return false;
    const uint32_t raster_bits = (c.raster & 0x38u) << 8;
    const uint32_t pair = address & 0xFFFE;
    if ((pair & 0x3800) != raster_bits) return false;
    // The display characters of this line in these character times, up to R1's: their
    // addresses run on by 2 within a 2 KB block, so only the j-th of them can be the pair.
    const uint32_t first = cc + 1;
    const uint32_t last = r1 > cc && r1 - 1 < cc + chars ? r1 - 1 : cc + chars;
    if (first > last) return false;
    const uint32_t j = ((pair - crtc_char_address(c.row_address, first, raster_bits)) & 0x7FF) >> 1;
    return j <= last - first && crtc_char_address(c.row_address, first + j, raster_bits) == pair;
}

void crtc_asic_lines(bool on) {
    const bool was = crtc.flags & ASIC_LINES;
    crtc.flags = on ? crtc.flags | ASIC_LINES : crtc.flags & ~uint32_t(ASIC_LINES);
    crtc_host.plan.valid = false;
    if (on && !was) {
        asic.frame_line = crtc_frame_line();
        plus_picture_forget();
        asic_analogue_inputs();
    }
}

bool crtc_asic_lines_on() {
    return crtc.flags & ASIC_LINES;
}

uint16_t crtc_frame_line() {
    const CrtcState &c = crtc;
    return uint16_t(c.row_count * ((c.raster_max >> 3) + 1u) + (c.raster >> 3));
}

void crtc_forget_plan() {
    crtc_host.plan.valid = false;
}

void crtc_select(uint8_t value) {
    crtc.selected_register = value;
}

void crtc_write(uint8_t value) {
    const uint8_t r = crtc.selected_register;
    if (r >= 16) return;
    crtc.registers[r] = value;
    switch (r) {
    case 3: set_sync_width(value); break;
    case 5: crtc.adjust_lines = value & 0x1F; break;
    case 8: set_skew(value); break;
    case 9: crtc.raster_max = static_cast<uint8_t>(value << 3); break;
    case 12:
    case 13: set_start_address(); break;
    default: break;
    }
    monitor.plain_chars = 0;
    crtc_host.plan.valid = false;
}

uint8_t crtc_read() {
    const uint8_t r = crtc.selected_register;
    return (r >= 12 && r <= 17) ? crtc.registers[r] : 0;
}

void crtc_reset() {
    crtc = CrtcState{};
    crtc.flags = H_DISPLAY | V_DISPLAY;
    for (int i = 0; i < 14; ++i)
        crtc.registers[i] = reset_registers[i];
    monitor = MonitorState{};
    monitor.min_hsyncs = 240;
    monitor_window_for_view();
    set_sync_width(crtc.registers[3]);
    crtc.hsync_width_latched = crtc.hsync_width;
    monitor.sync_delay_latched = monitor.sync_delay;
    crtc.adjust_lines = crtc.registers[5] & 0x1F;
    set_skew(crtc.registers[8]);
    crtc.raster_max = static_cast<uint8_t>(crtc.registers[9] << 3);
    crtc.displayed_chars = 40;
    set_start_address();
    crtc.row_address = crtc.start_address;
    crtc_host.plan.valid = false;
}

bool crtc_records_valid(const CrtcState &c, const MonitorState &m) {
    // The sync delay is 0-4 (set_sync_width); its count starts there and falls by one a
    // character time for as long as the sync lasts (256 at most), and the sync's character
    // counts up from 0 as long.
    auto within = [](int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; };
    constexpr int32_t SYNC_SPAN = 2 * 256;
    // More than any window of the picture: a line holds 256 characters, a frame 312 lines
    // (a CRTC that never ends its frame gets one forced after FORCED_FRAME_CHARS).
    constexpr int32_t WINDOW_MAX = 1024;
    return within(m.sync_delay, 0, 4) && within(m.sync_delay_latched, 0, 4) &&
           within(m.sync_delay_count, -SYNC_SPAN, 4) && within(m.sync_char, 0, SYNC_SPAN) &&
           within(m.frame_end_count, 0, 4) && within(m.vsync_hsyncs, 0, 2) &&
           within(m.window_chars, 0, WINDOW_MAX) && within(m.window_lines, 0, WINDOW_MAX) &&
           within(m.chars_left, 0, WINDOW_MAX) && within(m.lines_left, 0, WINDOW_MAX) &&
           m.chars_since_frame <= FORCED_FRAME_CHARS && c.row_count < 128;
}

bool crtc_vsync_active() {
    return crtc.flags & VS_ACTIVE;
}

void crtc_state_changed() {
    monitor.plain_chars = 0;
    crtc_host.plan.valid = false;
}

void crtc_target_changed() {
    MonitorState &r = monitor;
    const RenderTarget &target = render_target;
    const uint64_t at = uint64_t(target.line) + render_position.column;
    crtc_host.run_dst = uint32_t(at);
    const uint32_t kind = r.run_kind & ~RUN_SYNC;
    if (r.plain_chars && (kind == RUN_BORDER || kind >= RUN_DISPLAY) &&
        at + 4 * uint64_t(r.plain_chars) > target.target_end)
        r.plain_chars = 0;
    crtc_host.plan.valid = false;
}

uint32_t monitor_frames, monitor_frame_chars;

uint32_t monitor_time() {
    return monitor.chars_since_frame;
}
