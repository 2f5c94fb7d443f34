// The fuzz targets' machine: a scratch home directory with blank system ROMs, entered and set
// up by the program's own start-up, and removed again when the fuzzer exits.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "frontend/input.h"
#include "machine/config.h"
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

// Blank ROMs are NOPs throughout: the processor runs through them without halting.
inline void write_blank_rom(const std::string &path) {
    static const uint8_t rom[32768] = {};
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(rom, 1, sizeof rom, f) != sizeof rom) std::abort();
    std::fclose(f);
}

// Creates the home (prefix names it in /tmp), enters it and starts the machine as the program
// does, without the start-up menu, the speed limiter or expansion ROMs.
inline void start(const char *prefix) {
    std::string templ = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(templ.data()) || chdir(templ.c_str()) != 0) std::abort();
    dir() = templ;
    std::atexit(remove_dir);
    std::filesystem::create_directories("rom");
    for (const char *name : {"cpc464.rom", "cpc664.rom", "cpc6128.rom"})
        write_blank_rom(std::string("rom/") + name);
    startup_prepare();
    menu_on_start = false;
    config.rom_files[7][0] = '\0';
    config.cpc_speed_limiter = 0;
    if (startup_machine() != RESULT_OK) std::abort();
}

} // namespace fuzz_home
