// SPDX-License-Identifier: GPL-2.0-or-later
// The store of images kept as changes, on images of its own: every frame it holds comes back
// byte for byte, the oldest go first when the memory is short, and the memory never grows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "core/history.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr int LONG_RUN = 20000;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int LONG_RUN = 20000;
#else
constexpr int LONG_RUN = 100000;
#endif
#else
constexpr int LONG_RUN = 100000;
#endif

// The next frame's image: a few scattered bytes changed, and now and then a run of them (a
// sprite, a scroll), always the first and the last byte once in a while. The run's bytes take
// `levels` values (from 256, which does not compress, down to a few, which does).
void change(std::vector<uint8_t> &image, std::mt19937 &random, size_t run, unsigned levels = 256) {
    for (int k = 0; k < 12; ++k)
        image[random() % image.size()] ^= uint8_t(1 + random() % 255);
    if (run) {
        const size_t at = random() % image.size();
        for (size_t i = at; i < at + run && i < image.size(); ++i)
            image[i] = uint8_t(random() % levels);
    }
    if (random() % 8 == 0) ++image.front();
    if (random() % 8 == 0) ++image.back();
}

TEST(ImageHistory, EveryFrameHeldComesBackExactly) {
    struct Case {
        size_t image_size, budget, run;
        uint32_t max_frames;
        unsigned levels = 256;
    } cases[] = {
        {64, 128 * 1024, 0, 50},          // one block
        {100, 128 * 1024, 30, 50},        // a block and a part of one
        {131072 + 37, 4 << 20, 600, 200}, // a machine's image, changes well within the budget
        // Changes that compress, and some that do not in between.
        {131072 + 37, 4 << 20, 3000, 200, 3},
        // A budget that holds a few frames only: the oldest are dropped to make room.
        {131072 + 37, 4 * (131072 + 37) + 5 * 152000, 20000, 200},
    };
    for (const Case &c : cases) {
        ImageHistory history;
        ASSERT_TRUE(history.open(c.image_size, c.budget, c.max_frames)) << c.image_size;
        std::mt19937 random(uint32_t(c.image_size + c.run));
        std::vector<uint8_t> image(c.image_size);
        for (uint8_t &b : image)
            b = uint8_t(random());
        std::vector<std::vector<uint8_t>> pushed;
        for (uint32_t frame = 0; frame < c.max_frames + 40; ++frame) {
            change(image, random, c.run, frame % 5 == 0 ? 256 : c.levels);
            // Now whole, now as a head and a tail split anywhere, also inside a block.
            const size_t head = frame % 3 == 0 ? image.size() : (37 + frame * 1009) % image.size();
            history.push(image.data(), head, image.data() + head);
            pushed.push_back(image);
            EXPECT_LE(history.bytes(), c.budget);
        }
        EXPECT_LE(history.frames(), c.max_frames);
        EXPECT_GE(history.frames(), 2u);
        // Back from the newest to the oldest held, each one as it was pushed.
        const uint32_t held = history.frames();
        for (uint32_t k = 0; k < held; ++k) {
            const std::vector<uint8_t> &want = pushed[pushed.size() - 1 - k];
            ASSERT_EQ(std::memcmp(history.newest(), want.data(), want.size()), 0)
                << c.image_size << " " << c.run << ": " << k << " back";
            if (k + 1 < held) {
                const std::vector<uint8_t> &before = pushed[pushed.size() - 2 - k];
                ASSERT_EQ(std::memcmp(history.before_newest(), before.data(), before.size()), 0);
                ASSERT_TRUE(history.back());
            }
        }
        EXPECT_EQ(history.frames(), 1u);
        EXPECT_FALSE(history.back());
        EXPECT_EQ(history.before_newest(), nullptr);
    }
}

// Frames pushed after going back continue from there: the frames gone back over are
// forgotten, the ones before them kept.
TEST(ImageHistory, PushAfterGoingBack) {
    ImageHistory history;
    ASSERT_TRUE(history.open(256, 1 << 20, 20));
    std::vector<uint8_t> image(256);
    auto push = [&](uint8_t value) {
        image[value % 256] = value;
        history.push(image.data());
    };
    for (uint8_t v = 1; v <= 5; ++v)
        push(v);
    ASSERT_TRUE(history.back());
    ASSERT_TRUE(history.back());
    std::vector<uint8_t> at3(256);
    at3[1] = 1, at3[2] = 2, at3[3] = 3;
    EXPECT_EQ(std::memcmp(history.newest(), at3.data(), 256), 0);
    image = at3;
    push(200);
    EXPECT_EQ(history.frames(), 4u);
    ASSERT_TRUE(history.back());
    EXPECT_EQ(std::memcmp(history.newest(), at3.data(), 256), 0);
}

// A long run of a machine-sized image: the memory is taken once and stays within the budget,
// and the newest frames are there whatever came before.
TEST(ImageHistory, LongRunStaysWithinTheBudget) {
    const size_t size = 131072 + 1200, budget = 8u << 20;
    ImageHistory history;
    ASSERT_TRUE(history.open(size, budget, 3001));
    const size_t bytes = history.bytes();
    EXPECT_LE(bytes, budget);
    std::mt19937 random(7);
    std::vector<uint8_t> image(size), previous;
    for (int frame = 0; frame < LONG_RUN; ++frame) {
        previous = image;
        // Mostly small changes, now and then a whole screen's worth.
        change(image, random, frame % 500 == 0 ? 16384 : 40);
        history.push(image.data());
    }
    EXPECT_EQ(history.bytes(), bytes);
    EXPECT_LE(history.change_bytes(), bytes);
    EXPECT_EQ(history.frames(), 3001u);
    EXPECT_EQ(std::memcmp(history.before_newest(), previous.data(), size), 0);
}

TEST(ImageHistory, RefusesWhatCannotWork) {
    ImageHistory history;
    EXPECT_FALSE(history.open(0, 1 << 20, 10));
    EXPECT_FALSE(history.open(1000, 1 << 20, 1));              // no frame to go back to
    EXPECT_FALSE(history.open(131072, 200000, 10));            // not even the buffers
    EXPECT_FALSE(history.open(size_t(8) << 20, 1u << 30, 10)); // more blocks than a change names
    EXPECT_FALSE(history.is_open());
    EXPECT_EQ(history.bytes(), 0u);
    // Pushing into a closed store does nothing.
    const uint8_t byte = 0;
    history.push(&byte);
    EXPECT_EQ(history.frames(), 0u);
}

} // namespace
