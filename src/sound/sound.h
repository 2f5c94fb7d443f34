// Sound synthesis and the hand-over of samples to the audio device: level tables, sample
// timing, the synthesizer, the double buffer and the device callback.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "machine/chips.h"

extern const int rate_table[5];       // samples per second, by snd_playback_rate
extern const int amplitude_table[16]; // the chip's amplitude steps on a 0..65535 scale

// The output levels, built by sound_init from the fixed pans and snd_volume. They are kept
// beside the synthesis record, not in it: they are a function of the user's settings, not
// of the emulated machine, so a machine state put back by copying plays at today's volume.
extern int pan_left[3], pan_right[3]; // A, B, C, 0..255
extern int32_t level_left[3][32];     // by channel and level index (2i and 2i+1: step i)
extern int32_t level_right[3][32];

// The synthesis in step with the emulated CPU, and where its next sample goes.
struct SoundState {
    uint64_t sample_period;    // CPU cycles per sample, 32.32 fixed point
    uint64_t ticks_per_sample; // chip ticks per sample, 32.32
    uint64_t tick_budget;      // ticks available for the next sample, 32.32
    uint32_t buffer_bytes;     // size of each audio buffer, as the device granted it
    // The next frame's place in audio_buffer[write_index] and the frames a buffer holds:
    // counts, not pointers, so that a copy of the record stays valid.
    uint32_t write_ptr;
    uint32_t write_end;
    uint8_t write_index; // the buffer being written, 0 or 1
};

// The machine's state is saved and restored by copying its records byte for byte (rewind
// too), so the synthesis holds plain values only: nothing a copy would have to duplicate.
static_assert(std::is_trivially_copyable_v<SoundState>);

extern SoundState &sound; // in the machine's record (core/machine_record.h)

// The two buffers of sound.buffer_bytes each, allocated when the sound opens.
extern int16_t *audio_buffer[2];

// What the audio thread reads. Not emulation state: a machine state put back by copying
// leaves it alone.
struct AudioHandover {
    std::atomic<int16_t *> play_buffer{nullptr}; // the buffer the callback copies
    uint32_t play_bytes = 0;                     // its size, for the callback
};
extern AudioHandover audio_handover;

// The command-line runner's capture of the samples to a WAV file.
struct WavCapture {
    FILE *file = nullptr;
    uint32_t data_bytes = 0; // sample bytes written so far
    bool failed = false;     // a write failed or the file is full: the rest is dropped
};
extern WavCapture wav_capture;

constexpr int AUDIO_RATE = 44100; // the device plays this whatever snd_playback_rate says
constexpr int AUDIO_FRAMES = 1024;

// Opens the device and prepares everything; 0 on success, 1 when the device cannot be
// opened (sound is then off for the run, but the buffers exist and synthesis stays safe).
int audio_init();
// Pans, level tables, sample timing, generator reset, synthesizer choice.
void sound_init();
// sample_period, ticks_per_sample and tick_budget from the sound tick ratio and rate.
void sound_timing();
// The sample clock of the chip step: the instruction's cycles.
void sound_clock(int cycles);
// One sample frame from the ticks that fall into it.
void synth_stereo16();
// Hands the full buffer to the device callback and starts writing the other.
void swap_audio_buffers();
// The device's callback: copies the last full buffer to the stream.
void audio_callback(void *userdata, uint8_t *stream, int len);
void audio_pause();
void audio_resume();

// Allocates the two buffers of `bytes` each (a whole number of frames) and makes buffer 0
// the write buffer; audio_init calls it with the size the device grants. False when out
// of memory.
bool sound_buffers_open(uint32_t bytes);

// Capture of the synthesized samples to a 44100 Hz 16-bit stereo WAV file, as they are
// handed to the device (handcpc-cli --wav). Close writes the partial buffer and fixes the
// header. Both return false when the file cannot be created or written.
bool sound_wav_open(const char *path);
bool sound_wav_close();
