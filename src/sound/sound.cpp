// Sound synthesis in step with the emulated CPU, the double buffer handed to the audio
// device, the device's callback, and the WAV capture of the command-line runner.
#include "sound/sound.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/config.h"
#include "platform/console.h"
#include "platform/platform.h"
#include "sound/psg.h"

const int rate_table[5] = {11025, 22050, 44100, 48000, 96000};
const int amplitude_table[16] = {0,     836,   1212,  1773,  2619,  3875,  5397,  8823,
                                 10392, 16706, 23339, 29292, 36969, 46421, 55195, 65535};
namespace {
constexpr int default_pan_left[3] = {255, 170, 13};
constexpr int default_pan_right[3] = {13, 170, 255};
} // namespace

int pan_left[3], pan_right[3];
int32_t level_left[3][32];
int32_t level_right[3][32];
uint64_t ticks_per_sample;
uint64_t tick_budget;

int16_t *audio_buffer[2];
uint8_t write_index;
int16_t *write_end;

namespace {

// The buffer the callback copies. The emulation thread replaces it under the device lock,
// and the callback runs under that lock, so a buffer is never written while it is copied.
std::atomic<int16_t *> play_buffer{nullptr};

FILE *wav_file = nullptr;
uint32_t wav_data_bytes = 0;
bool wav_failed = false;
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
    return std::fwrite(h, 1, sizeof h, wav_file) == sizeof h;
}

void wav_capture(const int16_t *samples, uint32_t bytes) {
    if (!wav_file || wav_failed || bytes == 0) return;
    if (bytes > WAV_MAX_DATA - wav_data_bytes) {
        wav_failed = true; // a RIFF file cannot count more; stop rather than wrap its sizes
        return;
    }
    size_t written;
    if constexpr (std::endian::native == std::endian::little) {
        written = std::fwrite(samples, 1, bytes, wav_file);
    } else {
        written = 0;
        for (uint32_t i = 0; i < bytes / 2; ++i) {
            uint8_t le[2] = {uint8_t(samples[i]), uint8_t(uint16_t(samples[i]) >> 8)};
            written += std::fwrite(le, 1, 2, wav_file);
        }
    }
    if (written != bytes) wav_failed = true;
    wav_data_bytes += uint32_t(written);
}

void no_synth() {}

// The whole-cycle half of a 32.32 fixed-point value, in memory.
constexpr size_t WHOLE_HALF = std::endian::native == std::endian::little ? 4 : 0;
inline uint32_t whole_cycles(const uint64_t &value) {
    uint32_t whole;
    std::memcpy(&whole, reinterpret_cast<const char *>(&value) + WHOLE_HALF, 4);
    return whole;
}

} // namespace

bool sound_buffers_open(uint32_t bytes) {
    bytes &= ~3u;
    if (bytes == 0) bytes = AUDIO_FRAMES * 4;
    int16_t *fresh[2] = {static_cast<int16_t *>(std::calloc(1, bytes)),
                         static_cast<int16_t *>(std::calloc(1, bytes))};
    platform_audio_lock(); // the callback must not copy a buffer that is going away
    int16_t *old[2] = {audio_buffer[0], audio_buffer[1]};
    const bool ok = fresh[0] && fresh[1];
    if (ok) {
        audio_buffer[0] = fresh[0];
        audio_buffer[1] = fresh[1];
        config.buffer_bytes = bytes;
        write_index = 0;
        config.write_ptr = audio_buffer[0];
        write_end = audio_buffer[0] + bytes / 2;
        play_buffer = audio_buffer[1];
    }
    platform_audio_unlock();
    if (!ok) {
        std::free(fresh[0]);
        std::free(fresh[1]);
        return false; // the old buffers, if any, stay in use
    }
    std::free(old[0]);
    std::free(old[1]);
    return true;
}

int audio_init() {
    uint32_t granted = 0;
    if (!platform_audio_open(AUDIO_RATE, AUDIO_FRAMES, audio_callback, nullptr, &granted)) {
        std::fprintf(stderr, "Could not open audio: %s\n", platform_audio_error());
        // Synthesis stays harmless should the sound be switched on again later.
        if (sound_buffers_open(AUDIO_FRAMES * 4)) sound_init();
        return 1;
    }
    if (!sound_buffers_open(granted)) {
        std::fprintf(stderr, "Could not open audio: %s\n", "out of memory");
        platform_audio_close();
        return 1;
    }
    platform_delay(1000);
    platform_audio_pause(false);
    apply_volume();
    sound_init();
    for (int r = 0; r < 16; ++r)
        psg_write(r, psg.psg_registers[r]);
    platform_delay(1000);
    platform_audio_pause(true);
    return 0;
}

void sound_init() {
    for (int c = 0; c < 3; ++c) {
        pan_left[c] = default_pan_left[c];
        pan_right[c] = default_pan_right[c];
    }
    int total_left = pan_left[0] + pan_left[1] + pan_left[2];
    int total_right = pan_right[0] + pan_right[1] + pan_right[2];
    int total = total_left > total_right ? total_left : total_right;
    if (total == 0) total = 1;
    const int l = 8355585 / total;

    // Above 100 the three channels together would pass 32767 and wrap; below 0 the levels
    // would turn negative.
    int volume = config.snd_volume;
    if (volume > 100) volume = 100;
    if (volume < 0) volume = 0;
    const double k = std::exp(volume * std::log(2.0) / 100) - 1;

    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c) {
            const int pans[2] = {pan_left[c], pan_right[c]};
            int32_t *tables[2] = {level_left[c], level_right[c]};
            for (int side = 0; side < 2; ++side) {
                double e1 = std::rint((pans[side] * (1.0 / 255)) * amplitude_table[i]);
                double e2 = std::rint((int(e1) * (1.0 / 65535)) * l);
                int32_t level = int32_t(std::rint(int(e2) * k));
                tables[side][2 * i] = tables[side][2 * i + 1] = level;
            }
        }
    }

    sound_timing();
    psg_reset(); // also takes the new levels
    psg.synth = synth_stereo16;
}

void sound_timing() {
    int index = config.snd_playback_rate;
    if (index < 0 || index > 4) index = 2; // the settings loader already folds bad values
    const int rate = rate_table[index];
    int s = config.speed;
    if (s < 1) s = 1; // a ratio of 0 would make the period and tick count meaningless
    config.sample_period = uint64_t(std::rint(((s * 25) * 40000.0 / rate) * 4294967296.0));
    ticks_per_sample = uint64_t(std::rint((3.125 / (s * 25)) * double(config.sample_period)));
    tick_budget = ticks_per_sample;
}

void sound_clock(int cycles) {
    if (!config.sound_enabled) return;
    // Only the whole cycles take part until a sample is due: they are added and compared
    // in place, which keeps this per-instruction path to a few instructions.
    const uint32_t whole = whole_cycles(psg.cycle_accumulator) + uint32_t(cycles);
    std::memcpy(reinterpret_cast<char *>(&psg.cycle_accumulator) + WHOLE_HALF, &whole, 4);
    if (whole >= whole_cycles(config.sample_period)) {
        psg.cycle_accumulator -= config.sample_period;
        (psg.synth ? psg.synth : no_synth)();
    }
}

void synth_stereo16() {
    const uint32_t n = uint32_t(tick_budget >> 32);
    tick_budget = (tick_budget & 0xFFFFFFFFu) + ticks_per_sample;
    uint32_t left, right;
    int16_t *out = config.write_ptr;
    // Without buffers (sound never opened) the chip still runs; with no tick there is
    // nothing to average.
    if (!psg_sample(n, &left, &right) || !out) return;
    out[0] = int16_t(uint16_t(left));
    out[1] = int16_t(uint16_t(right));
    config.write_ptr = out + 2;
    if (config.write_ptr >= write_end) swap_audio_buffers();
}

// Out of line: it runs once per buffer, and keeps the per-sample path small.
[[gnu::noinline]] void swap_audio_buffers() {
    const int w = write_index;
    platform_audio_lock();
    play_buffer = audio_buffer[w];
    platform_audio_unlock();
    wav_capture(audio_buffer[w], config.buffer_bytes);
    int16_t *next = audio_buffer[1 - w];
    config.write_ptr = next;
    write_end = next + config.buffer_bytes / 2;
    write_index = uint8_t(1 - w);
}

void audio_callback(void *, uint8_t *stream, int len) {
    const int16_t *source = play_buffer.load(std::memory_order_acquire);
    if (!source || len <= 0) return;
    int16_t *out = reinterpret_cast<int16_t *>(stream);
    // A callback asking for more than one buffer gets the buffer and then silence.
    uint32_t bytes = uint32_t(len) & ~3u;
    uint32_t copied = bytes < config.buffer_bytes ? bytes : config.buffer_bytes;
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
    if (config.sound_enabled) platform_audio_pause(false);
}

bool sound_wav_open(const char *path) {
    if (wav_file) sound_wav_close();
    wav_file = std::fopen(path, "wb");
    if (!wav_file) return false;
    wav_data_bytes = 0;
    wav_failed = false;
    if (!wav_write_header(0)) {
        std::fclose(wav_file);
        wav_file = nullptr;
        return false;
    }
    return true;
}

bool sound_wav_close() {
    if (!wav_file) return false;
    if (audio_buffer[write_index] && config.write_ptr) {
        const int16_t *start = audio_buffer[write_index];
        wav_capture(start, uint32_t(config.write_ptr - start) * 2);
    }
    bool ok =
        !wav_failed && std::fseek(wav_file, 0, SEEK_SET) == 0 && wav_write_header(wav_data_bytes);
    if (std::fclose(wav_file) != 0) ok = false;
    wav_file = nullptr;
    return ok;
}
