// SPDX-License-Identifier: GPL-2.0-or-later
// The cheat file and the pokes at every frame end.
#include "snapshot/media_fixture.h"
#include "frontend/play/save_slots.h"

#include "machine/ports.h"
#include "media/cheat.h"

namespace {

using CheatTest = MediaTest;

// Five of the nine lines leave no entry: the # line, status 0, the one without a name, and those
// whose status or address is not a number. The others fill the table from entry 0 in file order,
// without gaps.
TEST_F(CheatTest, LinesValidAndNot) {
    write_file(path("cht/c.cht"), "1,a000,ff,Infinite lives\r\n"
                                  "#1,1,1,comment\n"
                                  "0,b000,1,empty slot\n"
                                  "1,b000,1\n"
                                  "x,b000,1,no status\n"
                                  "1,zz,1,no address\n"
                                  "2,C000,3F,kept, with a comma\n"
                                  "257,1,1ff,wrapped\n"
                                  "1,2,3,A name that is thirty chars!!\n");
    // Status is read as decimal, address and value as hexadecimal, both numbers cut to 8 bits: 257
    // is 0x101 and leaves 1, 1ff leaves FF. The name runs to the line's end, commas included but
    // not the CR, and keeps 24 characters at most.
    ASSERT_EQ(cheat_load(path("cht/c.cht").c_str()), 0);
    const Cheat *t = cheat_table;
    EXPECT_EQ(t[0].status, 1);
    EXPECT_EQ(t[0].address, 0xA000);
    EXPECT_EQ(t[0].value, 0xFF);
    EXPECT_STREQ(t[0].name, "Infinite lives");
    EXPECT_EQ(t[1].status, 2);
    EXPECT_EQ(t[1].address, 0xC000);
    EXPECT_STREQ(t[1].name, "kept, with a comma");
    EXPECT_EQ(t[2].status, 1); // 257 in 8 bits
    EXPECT_EQ(t[2].value, 0xFF);
    EXPECT_STREQ(t[3].name, "A name that is thirty ch");
    EXPECT_EQ(std::strlen(t[3].name), 24u);
    EXPECT_EQ(t[4].status, 0);

    // Both bytes are cleared first, so an FF found afterwards can only come from the poke.
    ram_buffer[0xA000] = 0;
    ram_buffer[0xC000] = 0;
    cheat_apply();
    EXPECT_EQ(ram_buffer[0xA000], 0xFF);
    EXPECT_EQ(ram_buffer[0xC000], 0) << "status 2 is present but inactive";
}

TEST_F(CheatTest, TenOfTwelveAndMissingFileEmpties) {
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "1," + std::to_string(i) + ",1,c" + std::to_string(i) + "\n";
    write_file(path("cht/twelve.cht"), text);
    cheat_load(path("cht/twelve.cht").c_str());
    EXPECT_STREQ(cheat_table[9].name, "c9");
    // Loading a file that is not there must still empty the table, or the cheats loaded just
    // before would stay active.
    cheat_load(path("cht/none.cht").c_str());
    for (const Cheat &c : cheat_table)
        EXPECT_EQ(c.status, 0);
}

// Entries 1 and 4 are written as consecutive lines, in lowercase hexadecimal without leading zeros
// (0x0A becomes a), so loading them back fills entries 0 and 1.
TEST_F(CheatTest, SavingClosesTheGaps) {
    set_game_name("mygame");
    cheat_table[1] = Cheat{1, 0x1234, 0x56, "first"};
    cheat_table[4] = Cheat{3, 0xBEEF, 0x0A, "second"};
    ASSERT_EQ(cheat_save(), 0);
    EXPECT_EQ(read_file(path("cht/mygame.cht")), "1,1234,56,first\n3,beef,a,second\n");
    cheat_load(path("cht/mygame.cht").c_str());
    EXPECT_STREQ(cheat_table[0].name, "first");
    EXPECT_EQ(cheat_table[1].address, 0xBEEF);
    EXPECT_EQ(cheat_table[1].status, 3);
    EXPECT_EQ(cheat_table[4].status, 0);

    // The directory does not exist, so the file cannot be created and the save reports 1.
    std::snprintf(paths.home_dir, sizeof paths.home_dir, "%s/nowhere", home.path.c_str());
    EXPECT_EQ(cheat_save(), 1);
}

TEST_F(CheatTest, PokeGoesToBaseRamWhateverTheMap) {
    port_out(0x7F00, 0xC4); // page 1 shows expansion block 4
    cheat_table[0] = Cheat{1, 0x4000, 0x77, "x"};
    cheat_apply();
    EXPECT_EQ(ram_buffer[0x4000], 0x77);
    // Block 4 starts at 4 * 0x4000 = 0x10000 in the buffer; the processor's read at 0x4000 lands
    // there and so still sees 0.
    EXPECT_EQ(ram_buffer[0x10000], 0);
    EXPECT_EQ(mem_read(0x4000), 0);
    // Under the lower ROM too.
    cheat_table[1] = Cheat{1, 0x0010, 0x66, "y"};
    cheat_apply();
    EXPECT_EQ(ram_buffer[0x0010], 0x66);
}

} // namespace
