// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the disk explorer's listing of a disk: the bytes as a disk image in drive A, whose
// directory the explorer's page lists and draws (every name as the disk spells it), walked
// with a few presses and left by choosing the selected file, which types its run command.
// A name that the page could not draw, or a walk that does not end, shows up here.
#include <cstdint>

#include "fuzz_home.h"
#include "media/disk_loader.h"
#include "media/explorer.h"
#include "platform/console.h"
#include "platform/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        fuzz_home::start(FUZZ_TARGET_NAME);
        ready = true;
    }
    if (!fuzz_home::write_input("input.dsk", data, size)) return 0;
    if (load_disk_media("input.dsk", 'A', false) != 0) return 0;
    headless_clear_buttons();
    for (uint32_t bit : {BUTTON_DOWN, BUTTON_DOWN, BUTTON_RIGHT, BUTTON_UP, BUTTON_X}) {
        headless_push_button(bit, true);
        headless_push_button(bit, false);
    }
    disk_explorer();
    headless_clear_buttons();
    return 0;
}
