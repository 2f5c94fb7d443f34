// Reads the text on the CPC screen by matching each character cell against the font in the
// system ROM, as the command-line runner's --screen-text and --until need it.
#pragma once
#include <string>

// One line per character row, trailing blanks dropped, '?' for a cell that matches no glyph.
std::string screen_text();
