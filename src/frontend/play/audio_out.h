// SPDX-License-Identifier: GPL-2.0-or-later
// The audio device behind the synthesis: the double buffer the core writes and the device's
// callback reads, opening and settling the device, pausing it around the menus, and the
// command-line runner's capture of the samples to a WAV file.
#pragma once
#include <atomic>
#include <cstdint>

constexpr int AUDIO_RATE = 44100; // the device plays this whatever snd_playback_rate says
constexpr int AUDIO_FRAMES = 1024;

// The two buffers of `frames` stereo frames each: the core writes one while the callback
// copies the other.
struct AudioBuffers {
    int16_t *buffer[2] = {nullptr, nullptr};
    uint32_t frames = 0;
    uint8_t writing = 0; // the buffer handed out to the core, 0 or 1
};
extern AudioBuffers audio_buffers;

// What the audio thread reads.
struct AudioHandover {
    std::atomic<int16_t *> play_buffer{nullptr}; // the buffer the callback copies
    uint32_t play_bytes = 0;                     // its size, for the callback
};
extern AudioHandover audio_handover;

// Opens the device and prepares everything; 0 on success, 1 when the device cannot be
// opened (sound is then off for the run, but the buffers exist and synthesis stays safe).
int audio_init();
// Allocates the two buffers of `bytes` each (rounded down to whole frames; 0 gives
// AUDIO_FRAMES), makes buffer 0 the one the core writes and buffer 1 the one that plays.
// False when out of memory: the buffers in use stay.
bool audio_buffers_open(uint32_t bytes);
// The device's callback: copies the last full buffer to the stream.
void audio_callback(void *userdata, uint8_t *stream, int len);
void audio_pause();
void audio_resume();

// Capture of the samples the core hands out to a 44100 Hz 16-bit stereo WAV file, buffer by
// buffer as they go to the device (handcpc-cli --wav). Close writes the partial buffer and
// fixes the header. Both return false when the file cannot be created or written.
bool audio_wav_open(const char *path);
bool audio_wav_close();
