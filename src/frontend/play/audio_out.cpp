// SPDX-License-Identifier: GPL-2.0-or-later
// The audio device behind the synthesis: the core fills one of two buffers, and when it is
// full the device's callback is given it and the core the other. The WAV capture takes each
// buffer at the same moment, so the file holds exactly what the device was given.
#include "frontend/play/audio_out.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "media/settings.h"
#include "platform/console.h"
#include "platform/platform.h"

AudioBuffers audio_buffers;
// The callback runs under the device lock, and the emulation thread takes it to replace
// the buffer, so a buffer is never written while it is copied.
AudioHandover audio_handover;

namespace {

// The command-line runner's capture of the samples to a WAV file.
struct WavCapture {
    FILE *file = nullptr;
    uint32_t data_bytes = 0; // sample bytes written so far
    bool failed = false;     // a write failed or the file is full: the rest is dropped
};
WavCapture wav_capture;

constexpr uint32_t WAV_HEADER_BYTES = 44;
constexpr uint32_t WAV_MAX_DATA = 0xFFFFFFFFu - WAV_HEADER_BYTES;

void put_le(uint8_t *p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

bool wav_write_header(uint32_t data_bytes) {
    uint8_t h[WAV_HEADER_BYTES];
    std::memcpy(h, "RIFF", 4);
    put_le(h + 4, 36 + data_bytes, 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put_le(h + 16, 16, 4);             // format chunk size
    put_le(h + 20, 1, 2);              // PCM
    put_le(h + 22, 2, 2);              // channels
    put_le(h + 24, AUDIO_RATE, 4);     // frames per second
    put_le(h + 28, AUDIO_RATE * 4, 4); // bytes per second
    put_le(h + 32, 4, 2);              // bytes per frame
    put_le(h + 34, 16, 2);             // bits per sample
    std::memcpy(h + 36, "data", 4);
    put_le(h + 40, data_bytes, 4);
    return std::fwrite(h, 1, sizeof h, wav_capture.file) == sizeof h;
}

void wav_append(const int16_t *samples, uint32_t bytes) {
    WavCapture &wav = wav_capture;
    if (!wav.file || wav.failed || bytes == 0) return;
    if (bytes > WAV_MAX_DATA - wav.data_bytes) {
        wav.failed = true; // a RIFF file cannot count more; stop rather than wrap its sizes
        return;
    }
    size_t written;
    if constexpr (std::endian::native == std::endian::little) {
        written = std::fwrite(samples, 1, bytes, wav.file);
    } else {
        written = 0;
        for (uint32_t i = 0; i < bytes / 2; ++i) {
            uint8_t le[2] = {uint8_t(samples[i]), uint8_t(uint16_t(samples[i]) >> 8)};
            written += std::fwrite(le, 1, 2, wav.file);
        }
    }
    if (written != bytes) wav.failed = true;
    wav.data_bytes += uint32_t(written);
}

// The core filled the buffer it was given: it goes to the device (and the capture), and the
// core writes the other.
void buffer_full() {
    AudioBuffers &b = audio_buffers;
    const int w = b.writing;
    platform_audio_lock();
    audio_handover.play_buffer = b.buffer[w];
    platform_audio_unlock();
    wav_append(b.buffer[w], b.frames * 4);
    b.writing = uint8_t(1 - w);
    core_set_samples(b.buffer[1 - w], b.frames, buffer_full);
}

} // namespace

bool audio_buffers_open(uint32_t bytes) {
    uint32_t frames = bytes / 4;
    if (frames == 0) frames = AUDIO_FRAMES;
    int16_t *fresh[2] = {static_cast<int16_t *>(std::calloc(frames, 4)),
                         static_cast<int16_t *>(std::calloc(frames, 4))};
    if (!fresh[0] || !fresh[1]) {
        std::free(fresh[0]);
        std::free(fresh[1]);
        return false;
    }
    AudioBuffers &b = audio_buffers;
    platform_audio_lock(); // the callback must not copy a buffer that is going away
    int16_t *old[2] = {b.buffer[0], b.buffer[1]};
    b.buffer[0] = fresh[0];
    b.buffer[1] = fresh[1];
    b.frames = frames;
    b.writing = 0;
    audio_handover.play_buffer = b.buffer[1];
    audio_handover.play_bytes = frames * 4;
    platform_audio_unlock();
    core_set_samples(b.buffer[0], frames, buffer_full);
    std::free(old[0]);
    std::free(old[1]);
    return true;
}

int audio_init() {
    uint32_t granted = 0;
    if (!platform_audio_open(AUDIO_RATE, AUDIO_FRAMES, audio_callback, nullptr, &granted)) {
        std::fprintf(stderr, "Could not open audio: %s\n", platform_audio_error());
        // Synthesis stays harmless should the sound be switched on again later.
        if (audio_buffers_open(AUDIO_FRAMES * 4)) core_sound_init();
        return 1;
    }
    if (!audio_buffers_open(granted)) {
        std::fprintf(stderr, "Could not open audio: %s\n", "out of memory");
        platform_audio_close();
        return 1;
    }
    platform_delay(platform_audio_settle_ms());
    platform_audio_pause(false);
    apply_volume();
    core_sound_restart();
    platform_delay(platform_audio_settle_ms());
    platform_audio_pause(true);
    return 0;
}

void audio_callback(void *, uint8_t *stream, int len) {
    const int16_t *source = audio_handover.play_buffer.load(std::memory_order_acquire);
    if (!source || len <= 0) return;
    int16_t *out = reinterpret_cast<int16_t *>(stream);
    // A callback asking for more than one buffer gets the buffer and then silence.
    uint32_t bytes = uint32_t(len) & ~3u;
    const uint32_t size = audio_handover.play_bytes;
    uint32_t copied = bytes < size ? bytes : size;
    if (volume_has_mixer()) {
        std::memcpy(out, source, copied);
    } else {
        // Without a mixer the menu's volume becomes a gain on the way out.
        int gain = get_volume();
        if (gain < 0) gain = 0;
        if (gain > 100) gain = 100;
        for (uint32_t i = 0; i < copied / 2; ++i)
            out[i] = int16_t(source[i] * gain / 100);
    }
    if (copied < bytes) std::memset(reinterpret_cast<uint8_t *>(out) + copied, 0, bytes - copied);
}

void audio_pause() {
    platform_audio_pause(true);
}

void audio_resume() {
    if (settings.sound_enabled) platform_audio_pause(false);
}

bool audio_wav_open(const char *path) {
    WavCapture &wav = wav_capture;
    if (wav.file) audio_wav_close();
    wav.file = std::fopen(path, "wb");
    if (!wav.file) return false;
    wav.data_bytes = 0;
    wav.failed = false;
    if (!wav_write_header(0)) {
        std::fclose(wav.file);
        wav.file = nullptr;
        return false;
    }
    return true;
}

bool audio_wav_close() {
    WavCapture &wav = wav_capture;
    if (!wav.file) return false;
    // The partial buffer, when the core is still writing into one of ours.
    const AudioBuffers &b = audio_buffers;
    const CoreSamples samples = core_samples();
    if (samples.frames && samples.frames == b.buffer[b.writing])
        wav_append(samples.frames, samples.count * 4);
    bool ok =
        !wav.failed && std::fseek(wav.file, 0, SEEK_SET) == 0 && wav_write_header(wav.data_bytes);
    if (std::fclose(wav.file) != 0) ok = false;
    wav.file = nullptr;
    return ok;
}
