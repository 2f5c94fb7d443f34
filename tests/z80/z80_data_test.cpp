// SPDX-License-Identifier: GPL-2.0-or-later
// The Z80 core against the project's test data (tests/data/z80): the single-instruction vectors and every group
// of the zexdoc and zexall exercisers, one test per group.
#include "z80_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace {

std::string data_path(const char *name) {
    return std::string(HANDCPC_SOURCE_DIR) + "/tests/data/z80/" + name;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

TEST(Z80Vectors, SampleAllPass) {
    std::string path = data_path("vectors-sample.jsonl.gz");
    if (!exists(path)) GTEST_SKIP() << "no Z80 test data at " << path;
    RunCounts counts{};
    ASSERT_TRUE(run_vector_file(path.c_str(), counts, stdout));
    EXPECT_EQ(counts.failed, 0);
    EXPECT_EQ(counts.passed, 8020);
}

// Both exercisers list 67 groups. zexall compares flags 5 and 3 as well; in these groups
// this processor defines them differently on purpose: BIT takes them from the tested value
// masked with the bit, and there is no hidden address register for the memory forms.
constexpr int group_count = 67;
const std::string zexall_differing[] = {"bit n,(<ix,iy>+1)", "bit n,<b,c,d,e,h,l,(hl),a>"};

void run_group(const char *file, int group) {
    std::string path = data_path(file);
    if (!exists(path)) GTEST_SKIP() << "no Z80 test data at " << path;
    ASSERT_GE(load_cpm_program(path.c_str()), 0);
    ASSERT_EQ(exerciser_group_count(), group_count);
    RunCounts counts{};
    char name[] = "/tmp/handcpc-z80-XXXXXX";
    FILE *echo = fdopen(mkstemp(name), "w+");
    ASSERT_NE(echo, nullptr);
    std::remove(name);
    ASSERT_TRUE(run_cpm_file(path.c_str(), group, counts, echo));
    std::rewind(echo);
    std::string output;
    for (int c; (c = std::fgetc(echo)) != EOF;)
        output += char(c);
    std::fclose(echo);
    // The banner, the group's line and "Tests complete".
    EXPECT_EQ(counts.passed + counts.failed, 1) << output;
    bool differs = false;
    for (const std::string &g : zexall_differing)
        differs |= std::string(file) == "zexall.com" && output.find(g + ".") != std::string::npos;
    if (differs) {
        EXPECT_EQ(counts.failed, 1) << "expected to differ from the exerciser:\n" << output;
    } else {
        EXPECT_EQ(counts.failed, 0) << output;
    }
    EXPECT_NE(output.find("Tests complete"), std::string::npos) << output;
}

class Zexdoc : public testing::TestWithParam<int> {};
class Zexall : public testing::TestWithParam<int> {};

TEST_P(Zexdoc, Group) {
    run_group("zexdoc.com", GetParam());
}
TEST_P(Zexall, Group) {
    run_group("zexall.com", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Exerciser, Zexdoc, testing::Range(0, group_count));
INSTANTIATE_TEST_SUITE_P(Exerciser, Zexall, testing::Range(0, group_count));

} // namespace
