// SPDX-License-Identifier: GPL-2.0-or-later
// Snapshots whose memory is in "MEM0" to "MEM8" chunks: banks placed by their number, stored
// or run-length compressed, other chunks passed over, the RAM grown for the highest bank, and
// every damaged chunk refused before the machine is touched.
#include "media_fixture.h"

#include <zlib.h>

#include "chunks.h"

namespace {

std::string bank_pattern(int number) {
    std::string bank(65536, '\0');
    for (size_t i = 0; i < bank.size(); ++i)
        // Long runs (compressible), single bytes and the run mark itself.
        bank[i] = char(i % 1024 < 600 ? number : (i % 7 == 0 ? 0xE5 : i * 13 + number));
    return bank;
}

std::string header_of_machine() {
    uint8_t header[SNAPSHOT_HEADER_SIZE];
    snapshot_build_header(header);
    return std::string(reinterpret_cast<char *>(header), sizeof header);
}

// Loads the bytes from memory, from a plain file and from a gzip file; the codes must agree.
int load_three_ways(const std::string &dir, const std::string &bytes) {
    const int from_memory =
        snapshot_load_memory(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    write_file(dir + "/c.sna", bytes);
    const int from_plain = snapshot_load((dir + "/c.sna").c_str());
    gzFile gz = gzopen((dir + "/c.snz").c_str(), "wb");
    gzwrite(gz, bytes.data(), unsigned(bytes.size()));
    gzclose(gz);
    const int from_gzip = snapshot_load((dir + "/c.snz").c_str());
    EXPECT_EQ(from_memory, from_plain);
    EXPECT_EQ(from_memory, from_gzip);
    return from_memory;
}

using Chunks = MediaTest;

TEST_F(Chunks, BanksArePlacedByTheirNumber) {
    z80.PC.w = 0x4000;
    const std::string header = header_of_machine();
    const std::string bank0 = bank_pattern(0), bank1 = bank_pattern(1);
    const std::string bytes =
        chunked_snapshot(header, {{1, bank1, false}, {0, bank0, true}}, chunk("CPC+", "xyz"),
                         chunk("BRKS", std::string(20, '\1')));
    ASSERT_LT(bytes.size(), 256u + 2 * 65536);
    z80.PC.w = 0;
    ASSERT_EQ(load_three_ways(home.path, bytes), RESULT_OK);
    EXPECT_EQ(z80.PC.w, 0x4000);
    EXPECT_EQ(ram_buffer_size, 128u * 1024);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(ram_buffer), 65536), bank0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(ram_buffer) + 65536, 65536), bank1);

    // The highest bank says how much RAM the machine needs.
    ASSERT_EQ(load_three_ways(home.path, chunked_snapshot(header, {{8, bank_pattern(8), true}})),
              RESULT_OK);
    EXPECT_EQ(machine_config.ram_kb, 576);
    EXPECT_EQ(ram_buffer_size, 576u * 1024);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(ram_buffer) + 8 * 65536, 65536),
              bank_pattern(8));
    EXPECT_EQ(ram_buffer[0], 0);
}

TEST_F(Chunks, DamagedChunksAreRefusedBeforeTheMachineIsTouched) {
    const std::string header = header_of_machine();
    const std::string packed = run_length(bank_pattern(0));
    struct Case {
        const char *what;
        std::string bytes;
        int code;
    } cases[] = {
        {"a bank one byte short",
         chunked_snapshot(header, {}, chunk("MEM0", packed.substr(0, packed.size() - 1))), 17},
        {"a bank one byte long", chunked_snapshot(header, {}, chunk("MEM0", packed + "x")), 17},
        {"a run past the bank",
         chunked_snapshot(header, {}, chunk("MEM0", packed + "\xE5\x09\x01")), 17},
        {"a run mark at the end", chunked_snapshot(header, {}, chunk("MEM0", packed + "\xE5")), 17},
        {"a chunk longer than a bank",
         chunked_snapshot(header, {}, chunk("MEM1", std::string(65537, 'x'))), 17},
        {"a chunk cut short", chunked_snapshot(header, {}, chunk("MEM0", packed).substr(0, 100)),
         17},
        {"no memory chunk", chunked_snapshot(header, {}, chunk("MEM9", std::string(65536, 'x'))),
         18},
        {"a version 2 file",
         [&] {
             std::string v2 = chunked_snapshot(header, {{0, bank_pattern(0), false}});
             v2[0x10] = 2;
             return v2;
         }(),
         18},
    };
    for (const Case &c : cases) {
        machine_reset();
        z80.PC.w = 0x1234;
        EXPECT_EQ(load_three_ways(home.path, c.bytes), c.code) << c.what;
        EXPECT_EQ(z80.PC.w, 0x1234) << c.what;
        EXPECT_EQ(ram_buffer_size, 128u * 1024) << c.what;
    }
}

TEST_F(Chunks, RunMarkFollowedByZeroIsTheMarkItself) {
    // 100 single 0xE5 bytes, then runs of zeros to the end of the bank.
    std::string packed;
    for (int i = 0; i < 100; ++i)
        packed += std::string("\xE5\x00", 2);
    for (int i = 0; i < 256; ++i)
        packed += std::string("\xE5\xFF\x00", 3);
    packed += std::string("\xE5\x9C\x00", 3);
    std::memset(ram_buffer, 0x77, 65536);
    ASSERT_EQ(load_three_ways(home.path,
                              chunked_snapshot(header_of_machine(), {}, chunk("MEM0", packed))),
              RESULT_OK);
    EXPECT_EQ(ram_buffer[0], 0xE5);
    EXPECT_EQ(ram_buffer[99], 0xE5);
    EXPECT_EQ(ram_buffer[100], 0);
    EXPECT_EQ(ram_buffer[65535], 0);
}

} // namespace
