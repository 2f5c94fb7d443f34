// SPDX-License-Identifier: GPL-2.0-or-later
// Every handcpc-cli command the README shows works as written, in a home prepared as
// `make run` prepares build/home.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support.h"

namespace {

// Pulls the commands out of the README, prepares a new home for each, points the build paths in it
// at the tested program and that home, and runs the result through the shell. A command is a
// single line inside a code fence that begins with build/handcpc-cli; the same words in running
// text are ignored.
std::vector<std::string> readme_commands() {
    std::ifstream readme(std::string(HANDCPC_SOURCE_DIR) + "/README.md");
    std::vector<std::string> commands;
    std::string line;
    bool in_code = false;
    while (std::getline(readme, line)) {
        if (line.rfind("```", 0) == 0)
            in_code = !in_code;
        else if (in_code && line.rfind("build/handcpc-cli ", 0) == 0)
            commands.push_back(line);
    }
    return commands;
}

void replace_all(std::string &s, const std::string &from, const std::string &to) {
    // The search resumes behind the inserted text: the new path may itself contain
    // build/handcpc-cli and would otherwise be replaced without end.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

TEST(Readme, EveryCliCommandWorksAsWritten) {
    REQUIRE_ROMS();
    const auto commands = readme_commands();
    // With no command found the loop would check nothing and still pass.
    ASSERT_FALSE(commands.empty());
    for (std::string command : commands) {
        TempDir home;
        const std::string prepare = "HANDCPC_ROMS='" + rom_dir() + "' " + HANDCPC_SOURCE_DIR +
                                    "/scripts/prepare-home.sh '" + home.path + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(prepare.c_str()), 0);
        const char *cli = std::getenv("HANDCPC_CLI");
        replace_all(command, "build/handcpc-cli",
                    cli ? cli : std::string(HANDCPC_BINARY_DIR) + "/handcpc-cli");
        replace_all(command, "build/home", home.path);
        const std::string run = "HANDCPC_ROMS='" + rom_dir() + "' " + command + " >'" +
                                home.file("out") + "' 2>&1 </dev/null";
        const int raw = std::system(run.c_str());
        // system() returns a wait status, not an exit code, so it is unpacked before the
        // comparison with 0.
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command << "\n"
                                                             << read_file(home.file("out"));
    }
}

} // namespace
