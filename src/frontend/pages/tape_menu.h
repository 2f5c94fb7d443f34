// SPDX-License-Identifier: GPL-2.0-or-later
// The Tape page: the cassette deck's tape loaded, played, stopped, recorded on, wound to its
// start or to a block of its list, ejected, a new blank tape, the tape saved as a CDT file,
// and the deck's two settings ("Tape: auto play", "Fast tape").
#pragma once
#include "frontend/pages/page_runner.h"

constexpr int TAPE_MENU_ITEMS = 13;

// The Tape page's record: the row and the block chosen in the list, kept between openings.
struct TapeMenuPage {
    int cursor = 0;
    int block = 0;
    void reset() { *this = TapeMenuPage{}; }
};
extern TapeMenuPage tape_page;

void tape_menu();
// The "Load Tape" row of this page and of the main menu: the file requester on the tape
// images, the chosen one into the deck and, when "Disk startup" is auto or full, started (the
// page is then left for the CPC).
PageStep tape_menu_load(int row, const PagePress &press);
