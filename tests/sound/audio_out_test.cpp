// SPDX-License-Identifier: GPL-2.0-or-later
// The audio device behind the synthesis: the double buffer and its callback, the device
// opened and paused on the headless platform, and the WAV capture of what the core handed out.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

#include "frontend/play/audio_out.h"
#include "media/settings.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "sound_fixture.h"

namespace {

class AudioOutTest : public SoundTest {
  protected:
    void SetUp() override {
        SoundTest::SetUp();
        config_set_defaults(); // the front end's audio follows the user's settings
        ASSERT_TRUE(audio_buffers_open(AUDIO_FRAMES * 4));
    }
};

std::vector<Frame> captured;

void capture_synth() {
    synth_stereo16();
    captured.push_back(last_frame());
}

void capture_cycles(uint64_t cycles) {
    captured.clear();
    sound_synth = capture_synth;
    run_cycles(cycles);
}

TEST_F(AudioOutTest, FullBufferOf1024FramesIsHandedToTheCallback) {
    console_reset_for_test(); // mixer volume 50, no mixer on this platform
    ASSERT_FALSE(volume_has_mixer());
    psg_write(7, 0x3F);
    psg_write(8, 15);
    for (int i = 0; i < 1023; ++i)
        synth_stereo16();
    EXPECT_EQ(audio_buffers.writing, 0);
    std::vector<int16_t> stream(AUDIO_FRAMES * 2, -1);
    audio_callback(nullptr, reinterpret_cast<uint8_t *>(stream.data()), 4096);
    EXPECT_EQ(stream[0], 0); // still the zeroed start buffer
    synth_stereo16();
    EXPECT_EQ(audio_buffers.writing, 1);
    EXPECT_EQ(sound_output.frames, audio_buffers.buffer[1]);
    EXPECT_EQ(sound_output.count, 0u);

    // The menu's volume (50) is applied as a gain on the way out.
    audio_callback(nullptr, reinterpret_cast<uint8_t *>(stream.data()), 4096);
    EXPECT_EQ(stream[0], 14137 * 50 / 100);
    EXPECT_EQ(stream[2047], 721 * 50 / 100);
    for (int i = 0; i < 25; ++i)
        volume_up();
    ASSERT_EQ(get_volume(), 100);
    audio_callback(nullptr, reinterpret_cast<uint8_t *>(stream.data()), 4096);
    EXPECT_EQ(stream[0], 14137);
    EXPECT_EQ(stream[1], 721);
    // No new buffer in between (a stalled emulation): the same one plays again.
    std::fill(stream.begin(), stream.end(), int16_t(-1));
    audio_callback(nullptr, reinterpret_cast<uint8_t *>(stream.data()), 4096);
    EXPECT_EQ(stream[2046], 14137);
    EXPECT_EQ(stream[2047], 721);

    // A larger request gets the buffer, then silence; a smaller one the buffer's start.
    std::vector<int16_t> big(AUDIO_FRAMES * 4, -1);
    audio_callback(nullptr, reinterpret_cast<uint8_t *>(big.data()), 8192);
    EXPECT_EQ(big[2046], 14137);
    EXPECT_EQ(big[2048], 0);
    EXPECT_EQ(big[4095], 0);
    std::vector<int16_t> small(4, -1);
    audio_callback(nullptr, reinterpret_cast<uint8_t *>(small.data()), 4);
    EXPECT_EQ(small[0], 14137);
    EXPECT_EQ(small[2], -1);
}

TEST_F(AudioOutTest, AudioInitOpensThePlatformDeviceAndLeavesItPaused) {
    psg.psg_registers[8] = 15;
    psg.psg_registers[7] = 0x3F;
    ASSERT_EQ(audio_init(), 0);
    EXPECT_EQ(audio_buffers.frames, 1024u);
    EXPECT_EQ(sound_output.frames, audio_buffers.buffer[0]);
    EXPECT_EQ(sound_synth, synth_sample);
    EXPECT_EQ(psg.fixed_level[0], 1); // the stored registers were written again
    EXPECT_EQ(psg.tone_on[0], 0);
    capture_cycles(4000);
    EXPECT_EQ(captured.back().left, 14137);
    EXPECT_TRUE(headless_audio_is_open());
    EXPECT_TRUE(headless_audio_is_paused());
    audio_resume();
    EXPECT_FALSE(headless_audio_is_paused());
    audio_pause();
    EXPECT_TRUE(headless_audio_is_paused());
    settings.sound_enabled = false; // sound switched off: resuming does nothing
    audio_resume();
    EXPECT_TRUE(headless_audio_is_paused());
    platform_audio_close();
}

// The device grants bytes: whole frames of them make the buffers, and nothing the default.
TEST_F(AudioOutTest, BuffersOfTheGrantedSize) {
    for (const auto &[bytes, frames] :
         {std::pair{4098u, 1024u}, {4u, 1u}, {3u, 1024u}, {0u, 1024u}}) {
        ASSERT_TRUE(audio_buffers_open(bytes));
        EXPECT_EQ(audio_buffers.frames, frames) << bytes;
        EXPECT_EQ(sound_output.capacity, frames) << bytes;
        EXPECT_EQ(audio_handover.play_bytes, frames * 4) << bytes;
        EXPECT_EQ(audio_handover.play_buffer.load(), audio_buffers.buffer[1]);
    }
}

uint32_t le32(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint32_t le16(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8;
}

TEST_F(AudioOutTest, WavFileHoldsEverySynthesizedFrame) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("handcpc_sound_" + std::to_string(::getpid()) + ".wav");
    psg_write(7, 0x3F);
    psg_write(8, 15);
    ASSERT_TRUE(audio_wav_open(path.c_str()));
    for (int i = 0; i < 1500; ++i)
        synth_stereo16(); // one full buffer and a partial one
    ASSERT_TRUE(audio_wav_close());
    EXPECT_FALSE(audio_wav_close());

    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(path);
    ASSERT_EQ(b.size(), 44u + 1500 * 4);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    EXPECT_EQ(le32(b, 4), 36u + 1500 * 4);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1u);     // PCM
    EXPECT_EQ(le16(b, 22), 2u);     // stereo
    EXPECT_EQ(le32(b, 24), 44100u); // frames per second
    EXPECT_EQ(le32(b, 28), 44100u * 4);
    EXPECT_EQ(le16(b, 32), 4u);
    EXPECT_EQ(le16(b, 34), 16u);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 1500u * 4);
    for (size_t at = 44; at < b.size(); at += 4) {
        ASSERT_EQ(le16(b, at), 14137u);
        ASSERT_EQ(le16(b, at + 2), 721u);
    }
}

TEST_F(AudioOutTest, WavFileThatCannotBeCreated) {
    EXPECT_FALSE(audio_wav_open("/nonexistent-dir/x.wav"));
    EXPECT_FALSE(audio_wav_close());
}

} // namespace
