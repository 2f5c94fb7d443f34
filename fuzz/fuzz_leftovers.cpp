// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the readers of the folders the program writes into: the start-up's finishing of slot
// saves cut short and its removal of leftovers, the names of temporaries, the links followed
// to the file a save replaces, and the free names beside a file. The input is a folder, one
// entry a line: "name" a file, "name>target" a symbolic link, "name=picture" a file dated as
// the snapshot "sav_x_0.snz". Nothing that is not one of the program's temporaries may go.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "frontend/play/save_slots.h"
#include "fuzz_home.h"
#include "media/safe_file.h"
#include "media/settings.h"

namespace {

bool usable(const std::string &name) {
    return !name.empty() && name.size() < 250 && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    namespace fs = std::filesystem;
    static bool ready = false;
    if (!ready) {
        config_set_defaults();
        fuzz_home::enter_scratch(FUZZ_TARGET_NAME);
        ready = true;
    }
    std::error_code ignored;
    fs::remove_all("save", ignored);
    fs::create_directory("save");
    std::snprintf(paths.save_dir, sizeof paths.save_dir, "save");
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> kept, names;
    size_t at = 0;
    for (int line = 0; line < 64 && at < text.size(); ++line) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(at, end - at);
        at = end + 1;
        const size_t arrow = entry.find('>');
        const size_t equals = entry.find('=');
        const std::string name = entry.substr(0, std::min(arrow, equals));
        if (!usable(name)) continue;
        const std::string path = "save/" + name;
        if (arrow != std::string::npos && arrow < equals) {
            const std::string target = entry.substr(arrow + 1);
            if (target.empty() || target.find('\0') != std::string::npos ||
                symlink(target.c_str(), path.c_str()) != 0)
                continue;
        } else {
            FILE *f = std::fopen(path.c_str(), "wb");
            if (!f) continue;
            std::fputs(entry.c_str(), f);
            std::fclose(f);
            if (equals != std::string::npos) {
                struct stat st;
                if (stat("save/sav_x_0.snz", &st) == 0) {
                    const timespec times[2] = {st.st_mtim, st.st_mtim};
                    utimensat(AT_FDCWD, path.c_str(), times, 0);
                }
            }
        }
        names.push_back(name);
        if (!safe_is_temp_name(name.c_str())) kept.push_back(path);
    }
    safe_note_start();
    slot_finish_interrupted_saves();
    safe_clean_leftovers("save");
    for (const std::string &path : kept) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) __builtin_trap();
    }
    for (const std::string &name : names) {
        char out[SAFE_TEMP_SIZE];
        if (safe_temp_target(name.c_str(), out, sizeof out) && !safe_is_temp_name(name.c_str()))
            __builtin_trap();
        const std::string path = "save/" + name;
        safe_real_path(path.c_str(), out, sizeof out);
        if (safe_free_name(path.c_str(), out, sizeof out) && access(out, F_OK) == 0)
            __builtin_trap();
    }
    return 0;
}
