// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the zip archive reader: the bytes as an archive picked for a snapshot and for a disk,
// through the loaders the file requester uses (the entry choice, the bounded read into memory,
// the bounded stream to the temporary file, and the readers behind them).
#include <cstdint>
#include <cstdio>

#include "fuzz_home.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "media/disk.h"
#include "media/fdc.h"
#include "media/disk_loader.h"
#include "media/explorer.h"
#include "media/loader.h"
#include "media/zip.h"

namespace {

void discard_typing(void *, const char *, int) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = false;
    if (!ready) {
        fuzz_home::start(FUZZ_TARGET_NAME);
        explorer_hooks.type = discard_typing;
        ready = true;
    }
    const char *path = "input.zip";
    if (!fuzz_home::write_input(path, data, size)) return 0;
    zip_find_first(path, "dsk.sna");
    load_snapshot_media(path, true);
    load_disk_media(path, 'A', true);
    dsk_release(drive_a);
    drive_heads[0].track = 0;
    // Later inputs start from a machine of the usual size.
    if (machine_config.ram_kb != 128) set_ram_size(128);
    return 0;
}
