// SPDX-License-Identifier: GPL-2.0-or-later
// The fuzz targets' working place: a scratch directory of their own, below $TMPDIR (else
// /tmp), removed again when the fuzzer exits; and for the targets that need the whole
// program, a home directory with blank system ROMs, entered and set up by the program's own
// start-up.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "frontend/input/input.h"
#include "media/settings.h"
#include "app/startup.h"

namespace fuzz_home {

inline std::string &dir() {
    static std::string path;
    return path;
}

inline void remove_dir() {
    std::error_code ignored;
    if (!dir().empty()) std::filesystem::remove_all(dir(), ignored);
}

// A crashed or killed run cannot clean up after itself: the next run of the same target
// removes the directories of runs whose process is gone.
inline void remove_abandoned(const std::string &base, const std::string &prefix) {
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix + "-", 0) != 0) continue;
        const int pid = std::atoi(name.c_str() + prefix.size() + 1);
        if (pid <= 0 || pid == getpid()) continue;
        if (std::filesystem::exists("/proc/" + std::to_string(pid))) continue;
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

// Creates the scratch directory (prefix-<pid>-XXXXXX) and enters it.
inline void enter_scratch(const char *prefix) {
    const char *tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp ? tmp : "/tmp";
    remove_abandoned(base, prefix);
    std::string templ = base + "/" + prefix + "-" + std::to_string(getpid()) + "-XXXXXX";
    if (!mkdtemp(templ.data()) || chdir(templ.c_str()) != 0) std::abort();
    dir() = templ;
    std::atexit(remove_dir);
}

// Blank ROMs are NOPs throughout, but for an LD A,A at their end (a ROM of zeros only is
// refused): the processor runs through them without halting.
inline void write_blank_rom(const std::string &path) {
    static uint8_t rom[32768] = {};
    rom[sizeof rom - 1] = 0x7F;
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(rom, 1, sizeof rom, f) != sizeof rom) std::abort();
    std::fclose(f);
}

// Writes the fuzzer's bytes to a file in the scratch directory.
inline bool write_input(const char *path, const uint8_t *data, size_t size) {
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Enters a scratch home and starts the machine as the program does, without the start-up
// menu, the speed limiter or expansion ROMs.
inline void start(const char *prefix) {
    enter_scratch(prefix);
    std::filesystem::create_directories("rom");
    for (const char *name : {"cpc464.rom", "cpc664.rom", "cpc6128.rom"})
        write_blank_rom(std::string("rom/") + name);
    startup_prepare();
    menu_on_start = false;
    paths.rom_files[7][0] = '\0';
    settings.cpc_speed_limiter = 0;
    if (startup_machine() != RESULT_OK) std::abort();
}

} // namespace fuzz_home
