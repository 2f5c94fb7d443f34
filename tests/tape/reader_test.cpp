// SPDX-License-Identifier: GPL-2.0-or-later
// The tape reader and writer and the deck, in-process: the image's clock carried to the
// CPC's without drift over a long tape, the blocks' names, the flow blocks (loops, jumps,
// stop), hostile images refused with a reason, WAV levels with hysteresis, a tape written as
// a CDT and read back, and the deck's motor, stop and recording. The fuzz target's seeds are
// written here.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "machine/machine_config.h"
#include "machine/tape_deck.h"
#include "media/tape.h"
#include "support.h"
#include "tape_fixture.h"

namespace {

// Cycles of the tape as the deck plays them: only while it moves.
void play(uint64_t cycles) {
    if (tape_moving()) tape_advance(uint32_t(cycles));
}

bool read(const std::string &bytes, Tape *tape, std::string *why) {
    return tape_read(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), tape, why);
}

uint64_t total_cycles(const Tape &t) {
    uint64_t n = 0;
    for (uint32_t s : t.segments)
        n += s & TAPE_LENGTH;
    return n;
}

std::string tone(uint16_t length, uint16_t count) {
    std::string b(1, char(0x12));
    put16(b, length);
    put16(b, count);
    return b;
}
std::string loop(uint16_t count, const std::string &body) {
    std::string b(1, char(0x24));
    put16(b, count);
    return b + body + char(0x25);
}
std::string jump(int16_t offset) {
    std::string b(1, char(0x23));
    put16(b, uint16_t(offset));
    return b;
}

struct TapeTest : ::testing::Test {
    void SetUp() override {
        machine_config = MachineConfig{};
        tape_deck = TapeDeckState{};
        tape_deck_eject();
    }
    void TearDown() override { tape_deck_eject(); }
};

TEST_F(TapeTest, ImageClockBecomesTheCpcsWithoutDrift) {
    // An hour of pulses of 1000 T (8000/7 cycles each, not a whole number): 65535 pulses
    // a tone, 194 tones.
    const std::string cdt = cdt_header() + loop(194, tone(1000, 65535));
    Tape t;
    std::string why;
    ASSERT_TRUE(read(cdt, &t, &why)) << why;
    const uint64_t units = 194ull * 65535 * 1000;
    ASSERT_EQ(t.segments.size(), 194u * 65535);
    EXPECT_EQ(total_cycles(t), units * 8 / 7);
    // Each pulse is 1142 or 1143 cycles, the levels alternate starting high.
    for (size_t i = 0; i < 100; ++i) {
        const uint32_t len = t.segments[i] & TAPE_LENGTH;
        EXPECT_TRUE(len == 1142 || len == 1143) << i;
        EXPECT_EQ(bool(t.segments[i] & TAPE_LEVEL), i % 2 == 0) << i;
    }
    // The deck played in uneven steps is where the clock says: after pulse k's end it reads
    // the level of pulse k + 1.
    machine_config.tape_auto_play = true;
    tape_deck_insert(std::move(t));
    tape_port_c(0x10, true);
    ASSERT_TRUE(tape_moving());
    uint64_t now = 0;
    const uint64_t target = 1000000ull * 1000 * 8 / 7; // the millionth pulse's end
    while (now + 77777 < target) {
        play(77777);
        now += 77777;
    }
    play(uint32_t(target - now));
    EXPECT_EQ(tape_deck.segment, 1000000u);
    EXPECT_EQ(tape_deck.into, 0u);
    play(1);
    EXPECT_EQ(tape_deck.level, 1); // pulse 1000000 (0-based, even) is high
}

TEST_F(TapeTest, BlocksAreNamedAndFlowBlocksPlay) {
    CpcTapeFile f;
    f.name = "MYGAME";
    f.type = 2;
    f.data = std::string(3000, 'x'); // two blocks of the file
    std::string cdt = cdt_of({f});
    std::string text = "Side A";
    cdt += char(0x30) + std::string(1, char(text.size())) + text;
    cdt += tone(500, 3) + pause_block(0) + tone(500, 2);
    Tape t;
    std::string why;
    ASSERT_TRUE(read(cdt, &t, &why)) << why;
    std::vector<std::string> names;
    for (const TapeBlock &b : t.blocks)
        names.push_back(b.name);
    EXPECT_EQ(names, (std::vector<std::string>{"MYGAME block 1", "Data", "MYGAME block 2", "Data",
                                               "Side A", "Stop the tape"}));
    // The stop block stops the deck after the three pulses; play goes on with the rest (each
    // after the virtual leader: neither has silence before it).
    tape_deck_insert(std::move(t));
    tape_deck_wind(tape.blocks[4].segment);
    tape_deck_play();
    tape_port_c(0x10, true);
    play(TAPE_VIRTUAL_LEADER + 500 * 8 / 7 * 3 + 10);
    EXPECT_FALSE(tape_moving());
    EXPECT_EQ(tape_deck.segment, tape.blocks[5].segment);
    tape_deck_play();
    play(TAPE_VIRTUAL_LEADER + 100000);
    EXPECT_FALSE(tape_moving()); // the tape's end
    EXPECT_EQ(tape_deck.segment, tape.segments.size());

    // A loop plays its body that many times; a jump skips forward.
    ASSERT_TRUE(read(cdt_header() + loop(3, tone(700, 2)) + jump(2) + tone(700, 100) + tone(700, 1),
                     &t, &why))
        << why;
    EXPECT_EQ(t.segments.size(), 7u);
}

TEST_F(TapeTest, HostileImagesAreRefusedWithAReason) {
    const std::string h = cdt_header();
    std::string data_past_end(1, char(0x11));
    data_past_end += std::string(0x0F, '\x10') + std::string("\xFF\xFF\x00", 3) + "abc";
    const struct {
        const char *what;
        std::string bytes;
        const char *reason;
    } cases[] = {
        {"no tape", "hello world, this is no tape", "not a tape image"},
        {"short header", std::string("ZXTape!\x1A\x01", 9), "cut short"},
        {"version 2", std::string("ZXTape!\x1A\x02\x00", 10) + tone(100, 1), "version 2"},
        {"data past the end", h + data_past_end, "runs past its end"},
        {"pulse sequence past the end", h + std::string("\x13\x05\x01\x00", 4), "past its end"},
        {"unknown block past the end", h + std::string("\x77\xFF\xFF\xFF\x7F", 5), "past its end"},
        {"jump to itself", h + jump(0), "jumps outside"},
        {"jump before the start", h + jump(-5), "jumps outside"},
        {"jumps for ever", h + tone(100, 1) + jump(1) + jump(-1), "never end"},
        {"loops of zero-length pulses",
         h + loop(65535, tone(0, 65535) + std::string("\x13\xFF", 2) + std::string(510, '\0')),
         "longer than"},
        {"too many pulses", h + loop(65535, tone(1, 65535)), "longer than"},
        {"nothing to play", h + std::string("\x30\x02hi", 4), "holds no sound"},
        {"wav without data", std::string("RIFF\x04\x00\x00\x00WAVE", 12), "no format"},
        {"voc cut short", std::string("Creative Voice File\x1A", 20), "cut short"},
    };
    for (const auto &c : cases) {
        Tape t;
        std::string why;
        EXPECT_FALSE(read(c.bytes, &t, &why)) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_TRUE(t.segments.empty()) << c.what;
    }
}

TEST_F(TapeTest, WavLevelsComeWithHysteresis) {
    // A square wave at every sample size and channel count.
    std::vector<uint32_t> segments;
    for (int i = 0; i < 40; ++i)
        segments.push_back((i & 1 ? 0 : TAPE_LEVEL) | 4000);
    for (int channels : {1, 2})
        for (int bits : {8, 16}) {
            const std::string wav = wav_of_levels(segments, 22050, channels, bits);
            Tape t;
            std::string why;
            ASSERT_TRUE(read(wav, &t, &why)) << why;
            EXPECT_EQ(t.segments.size(), 40u) << channels << " channels, " << bits << " bits";
            const uint64_t total = total_cycles(t);
            EXPECT_NEAR(double(total), 160000.0, 200.0);
        }
    // Samples that wobble around the middle within the hysteresis make no edge.
    std::string quiet = wav_of_levels({TAPE_LEVEL | 40000}, 8000);
    const size_t data = quiet.find("data") + 8;
    for (size_t i = data; i < quiet.size(); ++i)
        quiet[i] = char(i & 1 ? 0x81 : 0x7F);
    Tape t;
    std::string why;
    ASSERT_TRUE(read(quiet, &t, &why)) << why;
    EXPECT_EQ(t.segments.size(), 1u);
}

TEST_F(TapeTest, TapeWrittenAsCdtReadsBackTheSame) {
    Tape t;
    // Levels of every kind of length: short ones (a direct recording, each edge within a
    // sample of 79 units, 91 cycles), long ones (pulses, exact), a low one of seconds (a
    // pause), and a tape that starts low; a stop in the middle.
    const uint32_t lengths[] = {1333, 2666, 1333, 300, 20000000, 2666, 1333, 400000, 77};
    bool high = false;
    for (uint32_t l : lengths) {
        t.segments.push_back((high ? TAPE_LEVEL : 0) | l);
        high = !high;
    }
    t.segments[4] |= TAPE_STOP;
    const std::string cdt = tape_cdt_bytes(t);
    Tape back;
    std::string why;
    ASSERT_TRUE(read(cdt, &back, &why)) << why;
    std::vector<std::pair<bool, uint64_t>> want, got;
    auto merge = [](const Tape &x, std::vector<std::pair<bool, uint64_t>> &out) {
        for (uint32_t s : x.segments) {
            const bool level = s & TAPE_LEVEL;
            if (!out.empty() && out.back().first == level)
                out.back().second += s & TAPE_LENGTH;
            else
                out.push_back({level, s & TAPE_LENGTH});
        }
    };
    merge(t, want);
    merge(back, got);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].first, want[i].first) << i;
        EXPECT_NEAR(double(got[i].second), double(want[i].second), 2 * 91.0) << i;
    }
    EXPECT_NEAR(double(total_cycles(back)), double(total_cycles(t)), 91.0);
    size_t stops = 0;
    for (uint32_t s : back.segments)
        stops += (s & TAPE_STOP) != 0;
    EXPECT_EQ(stops, 1u);
}

// A long tone of long pulses is gathered into few pulse sequences and reads again; a tape
// whose file would hold more blocks than the reader plays is refused with the reason, and no
// file is written.
TEST_F(TapeTest, LongTapesAreWrittenOrRefused) {
    Tape tone_tape;
    std::string why;
    ASSERT_TRUE(read(cdt_header() + loop(30, tone(4000, 40000)), &tone_tape, &why)) << why;
    const std::string cdt = tape_cdt_bytes(tone_tape);
    EXPECT_LT(cdt.size(), 1200000u * 2 + 1200000u / 255 * 2 + 100);
    Tape back;
    ASSERT_TRUE(read(cdt, &back, &why)) << why;
    EXPECT_NEAR(double(total_cycles(back)), double(total_cycles(tone_tape)), 10.0);

    // Silences of 20 ms between levels shorter than a sample: a pause and a level each.
    Tape many;
    for (int k = 0; k < 700000; ++k) {
        many.segments.push_back(80000);
        many.segments.push_back(TAPE_LEVEL | 20);
    }
    EXPECT_EQ(tape_cdt_bytes(many), "");
    TempDir dir;
    const std::string path = dir.file("many.cdt");
    EXPECT_FALSE(tape_write_cdt(path.c_str(), many, &why));
    EXPECT_EQ(why, "the tape is too long for a CDT file that can be read again");
    EXPECT_FALSE(std::ifstream(path).good());
}

// A CDT's levels as a WAV recording at 44.1 kHz.
std::string wav_at_44k(const std::string &cdt) {
    Tape t;
    std::string why;
    return read(cdt, &t, &why) ? wav_of_levels(t.segments, 44100) : std::string();
}

// What the firmware writes is kept as data blocks: each record's bytes (sync byte, segments
// with their CRC, trailer) in a turbo speed block of the measured lengths, or in a standard
// speed block when its lengths are that block's, also from a recording of its sound; the
// silence between them as pauses; what is no record as a direct recording.
TEST_F(TapeTest, RecordsAreWrittenAsDataBlocks) {
    CpcTapeFile f;
    f.name = "KEPT";
    f.data = basic_program({{10, basic_print("BACK")}});
    const std::vector<std::string> records = firmware_records(f);
    TapeSpeed fast; // the firmware's SPEED WRITE 1
    fast.zero = 583;
    fast.one = 1167;
    // A standard speed block (as a block of the image: its own lengths).
    std::string standard(1, char(0x10));
    put16(standard, 500);
    put16(standard, uint32_t(records[0].size()));
    standard += records[0];
    // Noise: levels of no leader.
    std::string noise(1, char(0x13));
    noise += char(40);
    for (int k = 0; k < 40; ++k)
        put16(noise, 400 + 97 * uint32_t(k % 7));
    const std::vector<std::string> both = {records[0], records[1]};
    const struct {
        const char *what;
        std::string image;
        uint8_t kind;                   // of the data blocks written
        std::vector<std::string> bytes; // theirs, in order
        uint16_t pilot;
        bool direct_first = false; // a direct recording before them
    } cases[] = {
        {"1000 baud", cdt_of({f}), 0x11, both, 2333},
        {"1000 baud recorded at 44.1 kHz", wav_at_44k(cdt_of({f})), 0x11, both, 2333},
        {"2000 baud", cdt_of({f}, fast), 0x11, both, 1167},
        {"standard", cdt_header() + pause_block(2000) + standard, 0x10, {records[0]}, 0},
        {"noise, then a record",
         cdt_header() + noise + pause_block(100) + turbo_block(records[1], {}),
         0x11,
         {records[1]},
         2333,
         true},
    };
    for (const auto &c : cases) {
        Tape t;
        std::string why;
        ASSERT_TRUE(read(c.image, &t, &why)) << c.what << ": " << why;
        const std::string cdt = tape_cdt_bytes(t);
        std::vector<std::string> data;
        uint8_t first = 0; // the first block that plays sound of its own
        for (const CdtBlock &b : cdt_blocks(cdt)) {
            if (!first && (b.id == 0x10 || b.id == 0x11 || b.id == 0x15)) first = b.id;
            if (b.id != 0x10 && b.id != 0x11) continue;
            EXPECT_EQ(b.id, c.kind) << c.what;
            // The records' bytes as written, the header's and the data's CRC among them.
            data.push_back(block_data(b));
            if (b.id == 0x11) {
                EXPECT_NEAR(double(uint8_t(b.body[0]) | uint8_t(b.body[1]) << 8), c.pilot, 2.0)
                    << c.what;
            }
        }
        EXPECT_EQ(data, c.bytes) << c.what;
        if (c.direct_first) {
            EXPECT_EQ(first, 0x15) << c.what;
        }
        // The file plays as the tape did, block for block.
        Tape back;
        ASSERT_TRUE(read(cdt, &back, &why)) << c.what << ": " << why;
        EXPECT_NEAR(double(total_cycles(back)), double(total_cycles(t)), 4e6 * 0.002) << c.what;
    }
}

TEST_F(TapeTest, DeckFollowsTheMotorAndRecordsWhatIsWritten) {
    Tape t;
    t.segments = {TAPE_LEVEL | 1000, 1000, TAPE_LEVEL | 1000};
    // Without auto play the motor alone moves nothing.
    machine_config.tape_auto_play = false;
    tape_deck_insert(Tape(t));
    tape_port_c(0x10, true);
    play(1500);
    EXPECT_FALSE(tape_moving());
    EXPECT_EQ(tape_deck.segment, 0u);
    // Play with the motor off waits; the motor's bit with port C's upper half an input is off.
    tape_port_c(0x00, true);
    tape_deck_play();
    play(1500);
    EXPECT_EQ(tape_deck.segment, 0u);
    tape_port_c(0x10, false);
    EXPECT_FALSE(tape_moving());
    tape_port_c(0x10, true);
    play(1500);
    EXPECT_EQ(tape_deck.segment, 1u);
    EXPECT_EQ(tape_deck.level, 0);

    // Recording from here: the rest is gone, the written levels follow.
    tape_deck_play(true);
    EXPECT_EQ(tape.segments.size(), 2u); // the segment under the head cut where it stood
    EXPECT_EQ(tape.segments[1] & TAPE_LENGTH, 500u);
    play(300);
    tape_port_c(0x30, true); // write high
    play(700);
    tape_port_c(0x10, true); // write low
    play(900);
    tape_port_c(0x00, true); // the motor stops: the level held is on the tape
    play(5000);              // (not moving)
    tape_deck_stop();
    EXPECT_TRUE(tape.changed);
    ASSERT_EQ(tape.segments.size(), 5u);
    EXPECT_EQ(tape.segments[2], 300u);
    EXPECT_EQ(tape.segments[3], TAPE_LEVEL | 700u);
    EXPECT_EQ(tape.segments[4], 900u);
    EXPECT_EQ(tape.blocks.back().name, "Recorded");

    // An image's place beyond a shorter tape is that tape's end.
    tape_deck.segment = 1000;
    tape_deck.into = 77;
    tape_deck_replaced();
    EXPECT_EQ(tape_deck.segment, 5u);
    EXPECT_EQ(tape_deck.into, 0u);
}

// The virtual leader: silence before a block the tape starts to move at with none before it,
// once for each place (the motor's off and on within a frame does not give it again), none
// where the tape has silence before the block or the head stands inside a block.
TEST_F(TapeTest, VirtualLeaderBeforeABareBlock) {
    Tape t;
    t.segments = {TAPE_LEVEL | 1000, 1000, 8000000, TAPE_LEVEL | 1000, 1000};
    t.blocks = {{0, "first"}, {3, "after silence"}};
    tape_deck_insert(Tape(t));
    tape_deck_play();
    tape_port_c(0x10, true);
    play(TAPE_VIRTUAL_LEADER - 100);
    EXPECT_EQ(tape_deck.segment, 0u);
    EXPECT_EQ(tape_deck.level, 0);
    tape_port_c(0x00, true); // the keyboard scan's glitch
    tape_port_c(0x10, true);
    play(600);
    EXPECT_EQ(tape_deck.segment, 0u);
    EXPECT_EQ(tape_deck.into, 500u);
    EXPECT_EQ(tape_deck.level, 1);
    // The motor stops inside the block and starts again: the tape goes on at once.
    tape_port_c(0x00, true);
    tape_port_c(0x10, true);
    play(1000);
    EXPECT_EQ(tape_deck.segment, 1u);
    // Wound to a block with silence before it: none.
    tape_deck_wind(3);
    tape_port_c(0x00, true);
    tape_port_c(0x10, true);
    play(500);
    EXPECT_EQ(tape_deck.segment, 3u);
    EXPECT_EQ(tape_deck.into, 500u);
    // Wound to the first block again: given again.
    tape_deck_wind(0);
    tape_port_c(0x00, true);
    tape_port_c(0x10, true);
    play(500);
    EXPECT_EQ(tape_deck.into, 0u);
    EXPECT_EQ(tape_deck.leader, TAPE_VIRTUAL_LEADER - 500);

    // An image that begins with a text and a pause: the pause is the leader.
    std::string why;
    const std::string text = "Side A";
    ASSERT_TRUE(read(cdt_header() + char(0x30) + char(text.size()) + text + pause_block(2000) +
                         tone(2333, 4096),
                     &t, &why))
        << why;
    ASSERT_EQ(t.blocks[0].segment, 0u);
    tape_deck_insert(std::move(t));
    tape_deck_play();
    tape_port_c(0x00, true);
    tape_port_c(0x10, true);
    play(100);
    EXPECT_EQ(tape_deck.leader, 0u);
    EXPECT_EQ(tape_deck.into, 100u);
}

TEST_F(TapeTest, FuzzSeedsRead) {
    const std::string dir = fuzz_corpus_dir("fuzz_tape");
    CpcTapeFile f;
    f.name = "SEED";
    f.data = basic_program({{10, basic_print("X")}});
    TapeSpeed fast;
    fast.leader_bits = 16;
    const std::string cdt = cdt_of({f}, fast);
    Tape t;
    std::string why;
    ASSERT_TRUE(read(cdt, &t, &why)) << why;
    const std::string seeds[][2] = {
        {"firmware.cdt", cdt},
        {"flow.cdt", cdt_header() + loop(3, tone(700, 2)) + jump(2) + tone(700, 100) +
                         tone(700, 1) + pause_block(0) +
                         std::string("\x2B\x01\x00\x00\x00\x01", 6) +
                         std::string("\x15\x10\x00\x00\x00\x05\x02\x00\x00\xF0\x0F", 11)},
        {"levels.wav",
         wav_of_levels(std::vector<uint32_t>(t.segments.begin(), t.segments.begin() + 60), 8000, 2,
                       16)},
        {"written.cdt", tape_cdt_bytes(t)},
    };
    for (const auto &s : seeds) {
        write_file(dir + "/" + s[0], s[1]);
        Tape back;
        EXPECT_TRUE(read(s[1], &back, &why)) << s[0] << ": " << why;
    }
}

} // namespace

namespace {

// The benchmark's tape (make bench): nine 2 KB blocks of a binary at the firmware's speed,
// about three minutes, written into the build tree.
TEST_F(TapeTest, BenchmarkTapeIsWritten) {
    CpcTapeFile f;
    f.name = "BENCH";
    f.type = 2;
    f.load = 0x1000;
    f.entry = 0x1000;
    f.data = std::string(9 * 2048, char(0xC9));
    const std::string cdt = cdt_of({f});
    Tape t;
    std::string why;
    ASSERT_TRUE(read(cdt, &t, &why)) << why;
    const double seconds = double(total_cycles(t)) / 4e6;
    EXPECT_GT(seconds, 150.0);
    EXPECT_LT(seconds, 240.0);
    write_file(std::string(HANDCPC_BINARY_DIR) + "/bench-tape.cdt", cdt);
}

} // namespace
