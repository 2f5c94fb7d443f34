// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the tape reader: the bytes as a tape image (CDT/TZX, WAV or VOC by their contents),
// then the tape played in the deck for a while and written back as a CDT, which must read
// again (or be refused by the writer as too long for a file that reads).
#include <cstdint>
#include <string>

#include "machine/tape_deck.h"
#include "media/tape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Tape tape_read_into;
    std::string why;
    if (!tape_read(data, size, &tape_read_into, &why)) return 0;
    tape_deck_insert(std::move(tape_read_into));
    tape_deck_play();
    tape_port_c(0x10, true);
    for (int i = 0; i < 200 && tape_moving(); ++i)
        tape_advance(80000);
    tape_port_c(0x00, true);
    const std::string cdt = tape_cdt_bytes(tape);
    Tape again;
    if (!cdt.empty() &&
        !tape_read(reinterpret_cast<const uint8_t *>(cdt.data()), cdt.size(), &again, &why))
        __builtin_trap(); // what was written must read
    tape_deck_eject();
    return 0;
}
