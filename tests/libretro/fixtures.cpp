// SPDX-License-Identifier: GPL-2.0-or-later
// The core tests' files.
#include "fixtures.h"

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

// Prepares what the core is given to load: a system directory with ROM copies, a disk made by two
// command-line tools, and bytes packed by zlib and its zip writer. ROMs are copied only when
// rom_dir() is not empty, so otherwise the directory exists without them. The disk is built in
// order: the BASIC text reaches the host first, then dskform makes the image that cpmcp copies it
// into.
SystemDir::SystemDir(const std::vector<std::string> &left_out) {
    fs::create_directories(roms());
    for (const char *name : {"cpc464.rom", "cpc664.rom", "cpc6128.rom", "amsdos.rom"})
        if (std::find(left_out.begin(), left_out.end(), name) == left_out.end() &&
            !rom_dir().empty())
            fs::copy_file(rom_dir() + "/" + name, roms() + "/" + name);
}

bool have_disk_tools() {
    return std::system("command -v dskform >/dev/null 2>&1 && command -v cpmcp >/dev/null "
                       "2>&1") == 0;
}

const char *const hello_program = "10 MODE 1:PRINT \"HELLO \";\"FROM DISK\"\r\n20 GOTO 20\r\n";

std::string make_hello_disk(const TempDir &dir) {
    const std::string image = dir.file("hello.dsk"), host = dir.file("hello.bas");
    write_file(host, hello_program);
    // The && stops before cpmcp when dskform fails, so a status of 0 means both worked.
    const std::string make = "dskform -type edsk -format cpcdata '" + image +
                             "' >/dev/null 2>&1 && cpmcp -f cpcdata -T edsk '" + image + "' '" +
                             host + "' 0:HELLO.BAS";
    return std::system(make.c_str()) == 0 ? image : "";
}

void write_gzip(const std::string &path, const std::string &bytes) {
    gzFile f = gzopen(path.c_str(), "wb");
    gzwrite(f, bytes.data(), unsigned(bytes.size()));
    gzclose(f);
}

void write_zip(const std::string &path, const std::string &name, const std::string &bytes) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    zip_fileinfo info{};
    // The folder prefix makes a.dsk the entry disks/a.dsk.
    const std::string entry = "disks/" + name;
    zipOpenNewFileInZip(z, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
    zipWriteInFileInZip(z, bytes.data(), unsigned(bytes.size()));
    zipCloseFileInZip(z);
    zipClose(z, nullptr);
}
