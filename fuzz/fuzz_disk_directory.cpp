// Fuzzes the disk directory reader and the autorun choice on arbitrary image files: a
// damaged directory must give an empty or short list, never a read outside the file.
#include "machine/config.h"
#include "media/explorer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

void discard_typing(const char *text, int) {
    if (std::strlen(text) > 600) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static char path[64];
    static bool ready = false;
    if (!ready) {
        config_set_defaults();
        explorer_typing = discard_typing;
        std::snprintf(path, sizeof path, "/tmp/fuzz_disk_directory_%d.dsk", int(getpid()));
        ready = true;
    }
    FILE *f = std::fopen(path, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    autorun_scan(path);
    for (int i = 0; i < disk_directory.count; ++i)
        if (std::strlen(disk_directory.names[i]) > 12) __builtin_trap();
    autorun_start_mode(3);
    std::remove(path);
    return 0;
}
