// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the trial runs' judge of a screen's text: the input is the screen, the screen before
// the command and the command, split by 0 bytes, as a guest program could leave any text on
// the screen. The judge must end (the runner's -timeout makes a hang a finding) with one of
// its outcomes and an error line that fits its buffer.
#include "core/start_trial.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string parts[3];
    int part = 0;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && part < 2) {
            ++part;
            continue;
        }
        parts[part] += char(data[i] ? data[i] : ' ');
    }
    char detail[48];
    std::memset(detail, 'x', sizeof detail);
    const TrialOutcome o = trial_judge_screen(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(),
                                              detail, int(sizeof detail));
    if (o > TRIAL_RESET) __builtin_trap();
    if (!std::memchr(detail, 0, sizeof detail)) __builtin_trap();
    if (o != TRIAL_ERROR && detail[0] != 0) __builtin_trap();
    return 0;
}
