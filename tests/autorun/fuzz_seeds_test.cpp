// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpus of fuzz_start_choice into the build tree (fuzz-corpus/start_choice)
// and checks that each seed's disk is listed and started as the automatic start does it, so
// that the fuzzer starts from inside the choice.
#include "amsdos_files.h"
#include "disk_fixtures.h"
#include "start_choice_input.h"
#include "support.h"

#include "media/autorun.h"
#include "media/disk.h"
#include "media/explorer.h"

#include <gtest/gtest.h>

namespace {

// A fuzz input: the flags, the game's name, the directory's entries and the data area's
// blocks from block 2 (the first after the directory), each of 1024 bytes at most.
std::string seed(bool system, const std::string &game, const std::vector<std::string> &entries,
                 const std::vector<std::string> &blocks = {}) {
    std::string directory;
    for (const std::string &e : entries)
        directory += e;
    directory.resize(start_choice_input::DIRECTORY_SIZE, char(0xE5));
    std::string data;
    for (std::string b : blocks) {
        b.resize(1024, char(0xE5));
        data += b;
    }
    std::string name = game;
    name.resize(start_choice_input::GAME_SIZE, '\0');
    return std::string(1, char(system ? 1 : 0)) + name + directory + data;
}

// A directory entry whose file is in block `block`, `records` records of 128 bytes long.
std::string in_block(const std::string &name8, const std::string &ext3, uint8_t block,
                     uint8_t records) {
    std::string e = dir_entry(0, name8, ext3, 0, records);
    e[16] = char(block);
    return e;
}

TEST(FuzzSeeds, StartChoiceSeedsAreListedAndStarted) {
    const std::string loader = basic_file("LOADER", {RUN + "\"GAME\""});
    const std::string game = basic_file("GAME", {PRINT + "\"GAME\""});
    std::vector<std::string> art = art_entries(true);
    art.push_back(dir_entry(0, "-BLOC", "US"));
    const struct {
        const char *name;
        std::string bytes;
        const char *chosen;
    } seeds[] = {
        {"loader",
         seed(false, "",
              {in_block("GAME", "BAS", 2, uint8_t(game.size() / 128 + 1)),
               in_block("LOADER", "BAS", 3, uint8_t(loader.size() / 128 + 1))},
              {game, loader}),
         "RUN\"LOADER.BAS"},
        {"art", seed(false, "", art), "RUN\"-bloc.us"},
        {"text_off",
         seed(false, "",
              {dir_entry(0,
                         "\x15"
                         "DEMO",
                         "", 0, 0),
               dir_entry(0, "GAME", "BAS")}),
         "RUN\"GAME.BAS"},
        {"named",
         seed(false, "dcastles", {dir_entry(0, "GAME", "BAS"), dir_entry(0, "DCASTLES", "BAS")}),
         "RUN\"DCASTLES.BAS"},
        {"system", seed(true, "", {dir_entry(0, "PIP", "COM")}), "|CPM"},
    };
    const std::string dir = fuzz_corpus_dir("start_choice");
    for (const auto &s : seeds) {
        write_file(dir + "/" + s.name, s.bytes);
        const auto *data = reinterpret_cast<const uint8_t *>(s.bytes.data());
        const std::vector<uint8_t> disk = start_choice_input::image(data, s.bytes.size());
        ASSERT_EQ(read_disk_directory(DiskSource{nullptr, disk.data(), disk.size()}), 0)
            << s.name << ": " << directory_failure();
        StartChoice choice;
        ASSERT_TRUE(start_choose(start_choice_input::game(data, s.bytes.size()).c_str(),
                                 directory_boots, choice))
            << s.name;
        EXPECT_STREQ(choice.text, s.chosen) << s.name;
    }
}

} // namespace
