// SPDX-License-Identifier: GPL-2.0-or-later
// Automatic typing against the CPC's own firmware: every character the typing table knows
// must come out on the BASIC input line as itself, which checks the matrix places and the
// SHIFT handling of the whole table at once.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support.h"

namespace {

TEST(TypingE2E, EveryPrintableCharacterEchoesAsTyped) {
    REQUIRE_ROMS();
    const std::string typed = "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 "
                              "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}";
    // The runner's --type takes \" and \\ as escapes.
    std::string argument;
    for (char c : typed) {
        if (c == '\\' || c == '"') argument += '\\';
        argument += c;
    }
    const CliResult r =
        run_cli({"--rom-dir", rom_dir(), "--type", argument, "--frames", "1800", "--screen-text"});
    ASSERT_EQ(r.status, 0) << r.err;

    // The input line wraps at 40 columns; join the rows after the prompt.
    std::istringstream lines(r.out);
    std::string line, echoed;
    bool after_prompt = false;
    while (std::getline(lines, line)) {
        if (after_prompt) echoed += line;
        if (line == "Ready") after_prompt = true;
    }
    EXPECT_EQ(echoed, typed);
}

} // namespace
