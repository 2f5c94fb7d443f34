// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the automatic start's choice over arbitrary directories and file contents: the input
// (start_choice_input.h) becomes a disk whose directory the reader lists, and the choice must
// end (the runner's -timeout makes a hang a finding) with a command that can be typed: RUN"
// and a name of printable characters without a quote, or |CPM; so must every candidate the
// trial runs would try, each once. The bytes after the directory are also examined as the
// first bytes of a file.
#include "start_choice_input.h"

#include "media/autorun.h"
#include "media/disk.h"
#include "media/explorer.h"

#include <cstdint>
#include <cstring>

namespace {

void check_command(const char *text) {
    if (std::strcmp(text, "|CPM") == 0) return;
    if (std::strncmp(text, "RUN\"", 4) != 0 || !text[4]) __builtin_trap();
    for (const char *p = text + 4; *p; ++p)
        if (*p <= ' ' || *p >= 127 || *p == '"') __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> disk = start_choice_input::image(data, size);
    if (read_disk_directory(DiskSource{nullptr, disk.data(), disk.size()}) != 0) return 0;
    char spelled[START_NAME_SIZE + 8];
    if (start_spelled_by_cat(spelled, sizeof spelled)) check_command(spelled);
    StartChoice choice;
    if (start_choose(start_choice_input::game(data, size).c_str(), directory_boots, choice))
        check_command(choice.text);
    // Every candidate the trial runs would type, each once.
    StartCandidates candidates;
    const int count =
        start_candidates(start_choice_input::game(data, size).c_str(), directory_boots, candidates);
    if (count < 0 || count > START_MAX_CANDIDATES || count != candidates.count) __builtin_trap();
    for (int k = 0; k < count; ++k) {
        check_command(candidates.choice[k].text);
        for (int j = 0; j < k; ++j)
            if (std::strcmp(candidates.choice[j].text, candidates.choice[k].text) == 0)
                __builtin_trap();
    }

    const size_t area = start_choice_input::AREA + start_choice_input::DIRECTORY_SIZE;
    StartFile file = {};
    start_examine(file, size > area ? data + area : nullptr, size > area ? size - area : 0);
    if (file.references < 0 || file.references > START_MAX_REFERENCES) __builtin_trap();
    for (int r = 0; r < file.references; ++r)
        if (std::strlen(file.referenced[r]) >= START_NAME_SIZE) __builtin_trap();
    return 0;
}
