// SPDX-License-Identifier: GPL-2.0-or-later
// What the core's tests load: a system directory holding the ROMs, disks made by the disk
// tools with a BASIC program on them, and the same disk packed as the core takes it.
#pragma once
#include <string>
#include <vector>

#include "support.h"

// A system directory (TempDir) whose handcpc/ holds the installed ROMs but the ones left out.
struct SystemDir : TempDir {
    explicit SystemDir(const std::vector<std::string> &left_out = {});
    std::string roms() const { return path + "/handcpc"; }
};

// dskform and cpmcp, which make the disks, are installed.
bool have_disk_tools();

// The BASIC program on the disks: it prints HELLO FROM DISK and waits.
extern const char *const hello_program;
// A data disk holding HELLO.BAS, in dir; "" when the tools failed.
std::string make_hello_disk(const TempDir &dir);
// The same bytes gzip-compressed, and inside a zip archive (as disks/name).
void write_gzip(const std::string &path, const std::string &bytes);
void write_zip(const std::string &path, const std::string &name, const std::string &bytes);

#define REQUIRE_DISK_TOOLS()                                                                       \
    do {                                                                                           \
        REQUIRE_ROMS();                                                                            \
        if (!have_disk_tools()) GTEST_SKIP() << "dskform (libdsk-utils) or cpmcp missing";         \
    } while (0)
