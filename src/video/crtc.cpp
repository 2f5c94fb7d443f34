// The 6845 CRTC counted one character time (one microsecond) at a time, the Gate Array's
// interrupt pacing and mode latch, and the monitor that follows the syncs: where its lines
// and frames start and which characters land on the target surface.
#include "video/crtc.h"

#include "machine/config.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "video/pacing.h"
#include "video/renderer.h"

CrtcState crtc;
RendererState renderer;

namespace {

constexpr uint8_t reset_registers[14] = {63, 40, 46, 142, 38, 0, 25, 30, 0, 7, 0, 0, 48, 0};
constexpr uint32_t MONITOR_LINES = 312;

// Lets the monitor close the frame: the renderer starts again at its first row.
inline void monitor_frame_end() {
    config.column = 0;
    config.monitor_line = 0;
    renderer.chars_since_frame = 0;
    frame_end();
}

void set_sync_width(uint8_t value) {
    crtc.hsync_width = value & 0x0F;
    renderer.sync_delay =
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

inline void new_frame() {
    crtc.row_address = crtc.start_address;
    crtc.raster = 0;
    crtc.row_count = 0;
    crtc.flags = (crtc.flags & ~VS_DONE) | V_DISPLAY;
}

void line_start() {
    CrtcState &c = crtc;
    renderer.sync_delay_latched = renderer.sync_delay;
    c.hsync_width_latched = c.hsync_width;
    c.raster = static_cast<uint8_t>(c.raster + 8);
    c.flags &= ~LINE_END;
    c.char_count = 0;
    if (c.flags & VS_ACTIVE) {
        ++c.vsync_count;
        if (c.vsync_count >= c.vsync_width) c.flags = (c.flags & ~VS_ACTIVE) | VS_DONE;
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
        renderer.vsync_hsyncs = 2;
        renderer.frame_end_count = 4;
        gate_array.irq_delay = 2;
    }
    c.flags |= H_DISPLAY;
}

void hsync_end() {
    RendererState &r = renderer;
    crtc.flags &= ~HS_ACTIVE;
    gate_array.screen_mode = gate_array.requested_mode;
    ++r.hsync_total;

    bool count_frame = true;
    if (r.vsync_hsyncs != 0) count_frame = --r.vsync_hsyncs == 0;
    if (count_frame && r.frame_end_count != 0) {
        if (--r.frame_end_count == 0 && r.hsync_total > r.min_hsyncs) monitor_frame_end();
    }

    GateArrayState &ga = gate_array;
    ++ga.line_counter;
    if (ga.irq_delay != 0 && --ga.irq_delay == 0) {
        if (ga.line_counter >= 32) z80.irq_pending = 1;
        ga.line_counter = 0;
    } else if (ga.line_counter == 52) {
        z80.irq_pending = 1;
        ga.line_counter = 0;
    }
}

} // namespace

// The character loop works on local copies of what every character time reads or moves;
// they are written back before anything that looks at the records (line start, sync end
// and with it frame end, which may run the whole front end) and read again afterwards.
void crtc_step(int n) {
    CrtcState &c = crtc;
    RendererState &r = renderer;
    uint32_t count = n > 0 ? static_cast<uint32_t>(n) : 1;

    uint32_t flags, cc, lc, column;
    int32_t left;
    uint32_t *line_ptr;
    auto load = [&] {
        flags = c.flags;
        cc = c.char_count;
        lc = r.line_chars;
        left = r.chars_left;
        column = config.column;
        line_ptr = config.line_ptr;
    };
    auto store = [&] {
        c.flags = flags;
        c.char_count = static_cast<uint8_t>(cc);
        r.line_chars = lc;
        r.chars_left = left;
        config.column = column;
    };

    load();
    do {
        ++lc;
        cc = (cc + 1) & 0xFF;
        if (flags & (LINE_END | HS_ACTIVE)) {
            if (flags & LINE_END) {
                store();
                line_start();
                load();
            } else {
                // A sync that spans the line start is not counted in that character time.
                if (r.sync_char != 2) {
                    ++r.sync_char;
                } else if (--r.sync_delay_count == 0) {
                    // The monitor starts its line.
                    if (config.monitor_line < MONITOR_LINES && r.lines_left != 0) {
                        line_ptr += config.line_step;
                        config.line_ptr = line_ptr;
                    }
                    ++config.monitor_line;
                    column = 0;
                    lc = 0;
                    r.sync_char = 3;
                }
                if (--c.hsync_count == 0) {
                    store();
                    hsync_end();
                    load();
                }
            }
        }
        if (cc == c.registers[2] || cc == c.registers[1] || cc == c.registers[0]) {
            if (cc == c.registers[2] && c.hsync_width_latched != 0) {
                flags |= HS_ACTIVE;
                c.hsync_count = c.hsync_width_latched;
                r.sync_delay_count = r.sync_delay_latched;
                r.sync_char = 0;
            }
            if (cc == c.registers[1]) {
                flags &= ~H_DISPLAY;
                c.displayed_chars = static_cast<uint8_t>(cc);
            }
            if (cc == c.registers[0]) flags |= LINE_END;
        }

        if (left == 0) {
            if (lc == r.window_start_char) {
                if (r.lines_left != 0) {
                    left = r.window_chars;
                    --r.lines_left;
                } else if (config.monitor_line == r.window_start_line) {
                    r.lines_left = r.window_lines;
                }
            }
            continue;
        }
        --left;
        uint32_t *p = line_ptr + column;
        if ((flags & (H_DISPLAY | V_DISPLAY)) == (H_DISPLAY | V_DISPLAY)) {
            if (c.skew_count == 0) {
                if (render_target_ok(p, config.target_begin, config.target_end)) {
                    uint32_t m = (c.row_address + cc * 2) & 0xFFFF;
                    if (m & 0x2000) m = (m + 0x4000) & 0xFFFF;
                    render_display_at(p, (m & 0xC7FF) | ((c.raster & 0x38u) << 8),
                                      gate_array.screen_mode);
                    column += 4;
                }
                continue;
            }
            --c.skew_count;
        }
        if (!config.cpc_display_border) {
            column += 4;
        } else if (render_target_ok(p, config.target_begin, config.target_end)) {
            render_border_at(p);
            column += 4;
        }
    } while (--count);
    store();

    r.chars_since_frame += n > 0 ? static_cast<uint32_t>(n) : 1;
    if (r.chars_since_frame >= FORCED_FRAME_CHARS) monitor_frame_end();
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
    renderer = RendererState{};
    renderer.sync_delay = renderer.sync_delay_latched = 4;
    renderer.min_hsyncs = 240;
    renderer.window_start_char = 11;
    renderer.window_chars = 40;
    renderer.window_start_line = 47;
    renderer.window_lines = 240;
    set_sync_width(crtc.registers[3]);
    crtc.hsync_width_latched = crtc.hsync_width;
    renderer.sync_delay_latched = renderer.sync_delay;
    crtc.adjust_lines = crtc.registers[5] & 0x1F;
    set_skew(crtc.registers[8]);
    crtc.raster_max = static_cast<uint8_t>(crtc.registers[9] << 3);
    crtc.displayed_chars = 40;
    set_start_address();
    crtc.row_address = crtc.start_address;
}

bool crtc_vsync_active() {
    return crtc.flags & VS_ACTIVE;
}
