// SPDX-License-Identifier: GPL-2.0-or-later
// handcpc-z80test: checks the Z80 core against single-instruction vectors or runs a CP/M
// program such as the zexdoc and zexall exercisers, and prints "N passed, M failed".
#include "z80_harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

// Turns the command line into one call of a harness runner and the runner's counts into the exit
// status: 0 when nothing failed, 1 when something did, 2 for bad arguments or an unusable file.
static int usage() {
    std::fprintf(stderr, "usage: handcpc-z80test vectors FILE[.gz]\n"
                         "       handcpc-z80test cpm FILE.com [GROUP]\n");
    return 2;
}

int main(int argc, char **argv) {
    if (argc < 3) return usage();
    const char *mode = argv[1], *path = argv[2];
    struct stat st;
    // Stops directories and pipes here, since opening a directory for reading can succeed on
    // Linux.
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "handcpc-z80test: cannot open %s\n", path);
        return 2;
    }
    RunCounts counts{};
    bool opened;
    if (std::strcmp(mode, "vectors") == 0 && argc == 3) {
        opened = run_vector_file(path, counts, stdout);
    } else if (std::strcmp(mode, "cpm") == 0 && argc <= 4) {
        int group = -1;
        if (argc == 4) {
            char *end;
            long g = std::strtol(argv[3], &end, 10);
            // "12x" leaves end at the x and is refused; the upper bound also keeps the cast to int
            // lossless.
            if (*end || g < 0 || g > 1000) return usage();
            group = int(g);
        }
        opened = run_cpm_file(path, group, counts, stdout);
        // The runner returns false both for an unreadable file and for an absent group, so loading
        // the program again tells which it was.
        if (!opened && group >= 0 && load_cpm_program(path) >= 0) {
            std::fprintf(stderr, "handcpc-z80test: %s has no test group %d\n", path, group);
            return 2;
        }
    } else {
        return usage();
    }
    if (!opened) {
        std::fprintf(stderr, "handcpc-z80test: cannot open %s\n", path);
        return 2;
    }
    std::printf("%d passed, %d failed\n", counts.passed, counts.failed);
    return counts.failed == 0 ? 0 : 1;
}
