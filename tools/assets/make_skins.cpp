// SPDX-License-Identifier: GPL-2.0-or-later
// Draws the on-screen keyboard's skins from its layout table and the interface font: per
// skin, per page and shift, the 150x150 keyboard (with the centre cell selected, and with
// none while a direction is held) and the 192x192 sheet of the nine selected cells.
//
// Usage: make_skins DIR   writes DIR/<skin>/<image>.png, leaving a file alone when it
// already holds the same picture (so a rebuild does not touch unchanged files).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/ui/png_rgb.h"
#include "frontend/ui/surface.h"
#include "frontend/input/vkbd.h"

namespace {

struct Rgb {
    int r, g, b;
};

// One look: the panel, the plain cells, the selected cell, and the colour of each face
// button's character (Y, A, X, B).
struct Skin {
    const char *name;
    Rgb panel, panel_text;
    Rgb cell, cell_edge;
    Rgb selected, selected_edge;
    Rgb choice[VKBD_CHOICES];
    Rgb choice_selected[VKBD_CHOICES];
};

const Skin skins[] = {
    {"default",
     {24, 28, 44},
     {160, 170, 210},
     {52, 62, 96},
     {112, 124, 176},
     {248, 240, 200},
     {255, 160, 0},
     {{120, 230, 120}, {255, 120, 120}, {130, 180, 255}, {250, 230, 90}},
     {{0, 120, 0}, {190, 0, 0}, {0, 60, 200}, {130, 90, 0}}},
    {"green",
     {0, 0, 0},
     {0, 160, 0},
     {0, 40, 0},
     {0, 140, 0},
     {120, 255, 120},
     {255, 255, 255},
     {{160, 255, 160}, {160, 255, 160}, {160, 255, 160}, {160, 255, 160}},
     {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
};

// What a cell shows for a character: itself, or a short name for a special key.
const char *label(unsigned char c, char *one) {
    switch (c) {
    case 0x00: return "";
    case 0x03: return "CTL";
    case 0x04: return "CPY";
    case 0x05: return "BOT";
    case 0x06: return "HOM";
    case 0x07: return "END";
    case 0x08: return "TOP";
    case 0x09: return "DEL";
    case 0x0A: return "ENT";
    case 0x0B: return "ESC";
    case 0x16: return "LSH";
    case 0x17: return "RET";
    case 0x18: return "RSH";
    case 0x19: return "TAB";
    case 0x1A: return "^EN";
    case 0x1B: return "CAP";
    case 0x1C: return "CLR";
    case ' ': return "SPC";
    default: break;
    }
    if (c >= 0x0D && c <= 0x15) {
        std::snprintf(one, 4, "F%d", c - 0x0C);
        return one;
    }
    one[0] = static_cast<char>(c);
    one[1] = 0;
    return one;
}

uint16_t pixel(Rgb c) {
    return ui_map_rgb(c.r, c.g, c.b);
}

void fill(Surface *s, int x, int y, int w, int h, Rgb c) {
    const uint16_t p = pixel(c);
    for (int row = y; row < y + h; ++row)
        for (int col = x; col < x + w; ++col)
            if (row >= 0 && row < s->height && col >= 0 && col < s->width)
                s->pixels[row * (s->pitch / 2) + col] = p;
}

// A text in the interface font, each glyph pixel drawn scale x scale.
void text(Surface *s, int x, int y, const char *t, Rgb c, int scale) {
    const uint16_t p = pixel(c);
    for (; *t; ++t, x += 6 * scale) {
        const uint8_t *glyph = font_6x10 + static_cast<unsigned char>(*t) * 10;
        for (int r = 0; r < 10; ++r)
            for (int j = 0; j < 6; ++j)
                if (glyph[r] >> (5 - j) & 1)
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) {
                            const int px = x + j * scale + dx, py = y + r * scale + dy;
                            if (px >= 0 && px < s->width && py >= 0 && py < s->height)
                                s->pixels[py * (s->pitch / 2) + px] = p;
                        }
    }
}

void box(Surface *s, int x, int y, int size, Rgb inside, Rgb edge, int edge_width) {
    fill(s, x, y, size, size, edge);
    fill(s, x + edge_width, y + edge_width, size - 2 * edge_width, size - 2 * edge_width, inside);
}

// The four characters of a cell in a diamond, as the face buttons lie: X on top, Y on the
// left, A on the right, B below.
void diamond(Surface *s, int x, int y, int size, const char *cell, const Rgb *colours, bool large) {
    // Positions in choice order Y, A, X, B: the centre of each character's place.
    const int mid = size / 2;
    const int edge = large ? 12 : 11;
    const int centre_x[VKBD_CHOICES] = {edge, size - edge, mid, mid};
    const int centre_y[VKBD_CHOICES] = {mid, mid, large ? 13 : 7, size - (large ? 13 : 7)};
    for (int k = 0; k < VKBD_CHOICES; ++k) {
        char one[4];
        const char *t = label(static_cast<unsigned char>(cell[k]), one);
        const int n = static_cast<int>(std::strlen(t));
        const int scale = large && n == 1 ? 2 : 1;
        const int w = 6 * scale * n, h = 10 * scale;
        int tx = x + centre_x[k] - w / 2, ty = y + centre_y[k] - h / 2;
        // Three-letter names keep inside the cell.
        if (tx < x + 2) tx = x + 2;
        if (tx + w > x + size - 2) tx = x + size - 2 - w;
        text(s, tx, ty, t, colours[k], scale);
    }
}

constexpr int PLAIN = 42; // a plain cell, centred in its 64-pixel place
constexpr int PLAIN_OFFSET = (VKBD_CELL_SIZE - PLAIN) / 2; // 11

void selected_cell(Surface *s, int x, int y, const Skin &skin, const char *cell) {
    box(s, x, y, VKBD_CELL_SIZE, skin.selected, skin.selected_edge, 3);
    diamond(s, x, y, VKBD_CELL_SIZE, cell, skin.choice_selected, true);
}

Surface *keyboard(const Skin &skin, int page, int shift, bool centre_selected) {
    Surface *s = surface_create(VKBD_SIZE, VKBD_SIZE);
    fill(s, 0, 0, VKBD_SIZE, VKBD_SIZE, skin.panel);
    fill(s, 0, 0, VKBD_SIZE, 1, skin.cell_edge);
    fill(s, 0, VKBD_SIZE - 1, VKBD_SIZE, 1, skin.cell_edge);
    fill(s, 0, 0, 1, VKBD_SIZE, skin.cell_edge);
    fill(s, VKBD_SIZE - 1, 0, 1, VKBD_SIZE, skin.cell_edge);
    static const char *const names[2][2] = {{"abc", "ABC"}, {"123", "#$%"}};
    text(s, 3, 1, names[page][shift], skin.panel_text, 1);
    text(s, VKBD_SIZE - 3 - 6 * 11, VKBD_SIZE - 11, "L pg R shft", skin.panel_text, 1);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const int x = VKBD_CELL_PITCH * column + PLAIN_OFFSET;
            const int y = VKBD_CELL_PITCH * row + PLAIN_OFFSET;
            box(s, x, y, PLAIN, skin.cell, skin.cell_edge, 1);
            diamond(s, x, y, PLAIN, vkbd_layout[page][shift][row][column], skin.choice, false);
        }
    if (centre_selected)
        selected_cell(s, VKBD_CELL_PITCH, VKBD_CELL_PITCH, skin, vkbd_layout[page][shift][1][1]);
    return s;
}

Surface *sheet(const Skin &skin, int page, int shift) {
    Surface *s = surface_create(VKBD_SHEET_SIZE, VKBD_SHEET_SIZE);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            selected_cell(s, VKBD_CELL_SIZE * column, VKBD_CELL_SIZE * row, skin,
                          vkbd_layout[page][shift][row][column]);
    return s;
}

// Whether the file already holds this picture, as the PNG writer stores it.
bool same_picture(const Surface *s, const std::string &path) {
    uint8_t *rgb = nullptr;
    int w = 0, h = 0;
    if (!png_read_rgb(path.c_str(), &rgb, &w, &h)) return false;
    bool same = w == s->width && h == s->height;
    for (int y = 0; same && y < h; ++y)
        for (int x = 0; same && x < w; ++x) {
            const uint16_t p = s->pixels[y * (s->pitch / 2) + x];
            const uint8_t *q = rgb + (y * w + x) * 3;
            same =
                q[0] == (p >> 11 & 31) << 3 && q[1] == (p >> 5 & 63) << 2 && q[2] == (p & 31) << 3;
        }
    std::free(rgb);
    return same;
}

// Writes beside the target and renames, so a reader never sees half a file.
bool write_picture(Surface *s, const std::string &path) {
    if (same_picture(s, path)) return true;
    const std::string temp = path + ".new";
    if (!png_save_surface(s, temp.c_str()) || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "make_skins: cannot write %s\n", path.c_str());
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_skins DIR\n");
        return 2;
    }
    const std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    bool ok = true;
    for (const Skin &skin : skins) {
        const std::string dir = out + "/" + skin.name;
        mkdir(dir.c_str(), 0755);
        for (int page = 0; page < 2; ++page)
            for (int shift = 0; shift < 2; ++shift) {
                Surface *pictures[3] = {keyboard(skin, page, shift, true),
                                        keyboard(skin, page, shift, false),
                                        sheet(skin, page, shift)};
                for (int kind = 0; kind < 3; ++kind) {
                    const char *file = vkbd_image_files[vkbd_image_slot(page, shift, kind)];
                    ok = write_picture(pictures[kind], dir + "/" + file) && ok;
                    surface_free(pictures[kind]);
                }
            }
    }
    return ok ? 0 : 1;
}
