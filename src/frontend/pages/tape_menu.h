// SPDX-License-Identifier: GPL-2.0-or-later
// The Tape page: the cassette deck's tape loaded, played, stopped, recorded on, wound to its
// start or to a block of its list, ejected, a new blank tape, the tape saved as a CDT file,
// and the deck's two settings ("Tape: auto play", "Fast tape").
#pragma once

constexpr int TAPE_MENU_ITEMS = 13;

// The Tape page's record: the row and the block chosen in the list, kept between openings.
struct TapeMenuPage {
    int cursor = 0;
    int block = 0;
    void reset() { *this = TapeMenuPage{}; }
};
extern TapeMenuPage tape_page;

void tape_menu();
