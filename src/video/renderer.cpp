// The screen renderer: the byte-to-pen tables, the render target and its position for the
// three render modes, and the copies between the off-screen picture and the screen.
#include "video/renderer.h"

#include <cstring>

#include "video/crtc.h"

Surface *render_surface;
uint8_t mode0_pens[256][2];
uint8_t mode1_pens[256][4];

namespace {

constexpr int PICTURE_LINES = 240;
constexpr int PICTURE_BYTES_PER_ROW = 320 * 2;

uint32_t *first_word(const Surface *surface) {
    return reinterpret_cast<uint32_t *>(surface->pixels);
}

uint32_t *word_at_offset(const Surface *surface, uint32_t bytes) {
    return reinterpret_cast<uint32_t *>(reinterpret_cast<uint8_t *>(surface->pixels) + bytes);
}

void target_surface(Surface *surface) {
    render_surface = surface;
    config.row_words = config.line_step = static_cast<uint32_t>(surface->pitch) / 4;
    config.target_begin = config.line_ptr = first_word(surface);
    config.target_end = config.target_begin + PICTURE_LINES * config.row_words;
    config.start_offset = 0;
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
    }
}

void output_char(int kind, uint16_t address) {
    uint32_t *p = config.line_ptr + config.column;
    if (kind == OUTPUT_BORDER && !config.cpc_display_border) {
        config.column += 4;
        return;
    }
    if (!render_target_ok(p, config.target_begin, config.target_end)) return;
    if (kind == OUTPUT_BORDER)
        render_border_at(p);
    else
        render_display_at(p, address & 0xFFFE, gate_array.screen_mode);
    config.column += 4;
}

void renderer_init_geometry() {
    target_surface(cpc_back_buffer);
}

void set_render_mode(int mode) {
    target_surface(mode < RENDER_NORMAL ? ui_screen : cpc_back_buffer);
    renderer.window_start_line = 47;
    renderer.window_lines = PICTURE_LINES;
    config.cpc_render_mode = static_cast<uint8_t>(mode);
}

void set_upper_half() {
    renderer.window_lines = PICTURE_LINES / 2;
    config.line_ptr = first_word(render_surface);
    renderer.window_start_line = 47;
    config.start_offset = 0;
}

void set_lower_half() {
    config.start_offset = config.row_words * PICTURE_LINES * 4 / 2;
    config.line_ptr = word_at_offset(render_surface, config.start_offset);
    renderer.window_lines = PICTURE_LINES / 2;
    renderer.window_start_line = 166;
}

void present_back_buffer() {
    if (config.cpc_render_mode != RENDER_NORMAL) return;
    const auto *from = reinterpret_cast<const uint8_t *>(cpc_back_buffer->pixels);
    auto *to = reinterpret_cast<uint8_t *>(ui_screen->pixels);
    for (int y = 0; y < PICTURE_LINES; ++y)
        std::memcpy(to + y * ui_screen->pitch, from + y * cpc_back_buffer->pitch,
                    PICTURE_BYTES_PER_ROW);
}

void capture_screen() {
    if (render_surface == cpc_back_buffer) return;
    const auto *from = reinterpret_cast<const uint8_t *>(ui_screen->pixels);
    auto *to = reinterpret_cast<uint8_t *>(cpc_back_buffer->pixels);
    for (int y = 0; y < PICTURE_LINES; ++y)
        std::memcpy(to + y * cpc_back_buffer->pitch, from + y * ui_screen->pitch,
                    PICTURE_BYTES_PER_ROW);
}
