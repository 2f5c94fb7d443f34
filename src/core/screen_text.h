// SPDX-License-Identifier: GPL-2.0-or-later
// Reads the text on the CPC screen by matching each character cell against the font in the
// system ROM, as the command-line runner's --screen-text and --until and the automatic start's
// trial runs need it.
#pragma once
#include <string>

// One line per character row, trailing blanks dropped, '?' for a cell that matches no glyph.
std::string screen_text();

// The same, read again only when what it is read from changed since the last call (the base
// RAM, the font, the screen mode and the CRTC's registers and start address): --until asks
// after every frame, and most frames change none of it.
const std::string &screen_text_cached();
