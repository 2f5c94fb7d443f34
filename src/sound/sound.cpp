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

int16_t *audio_buffer[2];
// The callback runs under the device lock, and the emulation thread takes it to replace
// the buffer, so a buffer is never written while it is copied.
AudioHandover audio_handover;
WavCapture wav_capture;

namespace {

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
        sound.buffer_bytes = bytes;
        sound.write_index = 0;
        sound.write_ptr = 0;
        sound.write_end = bytes / 4;
        audio_handover.play_buffer = audio_buffer[1];
        audio_handover.play_bytes = bytes;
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
    platform_delay(platform_audio_settle_ms());
    platform_audio_pause(false);
    apply_volume();
    sound_init();
    for (int r = 0; r < 16; ++r)
        psg_write(r, psg.psg_registers[r]);
    platform_delay(platform_audio_settle_ms());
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
    sound.sample_period = uint64_t(std::rint(((s * 25) * 40000.0 / rate) * 4294967296.0));
    sound.ticks_per_sample = uint64_t(std::rint((3.125 / (s * 25)) * double(sound.sample_period)));
    sound.tick_budget = sound.ticks_per_sample;
}

namespace {

// The longest stretch of cycles one instruction or interrupt response hands to the sound clock.
constexpr int32_t LONGEST_STEP = 32;

// The whole cycles in the accumulator, short of a sample period: negative just after a
// sample whose fraction borrowed.
inline int32_t cycles_before_sample() {
    return int32_t(whole_cycles(sound.sample_period) - whole_cycles(psg.cycle_accumulator));
}

// The clock takes the cycles of one instruction at a time: it adds them to the whole cycles and
// produces one sample when they reach the sample period. When the period is longer than any
// instruction and no sample is overdue, that is the same as adding any number of
// instructions' cycles at once and producing a sample for every period they reach, so the
// processor may run until the next port access. Otherwise it has to stop at every sample.
inline bool samples_in_bulk() {
    return whole_cycles(sound.sample_period) > uint32_t(2 * LONGEST_STEP) &&
           cycles_before_sample() > 0;
}

} // namespace

void sound_clock(int cycles) {
    if (!config.sound_enabled) return;
    const bool bulk = samples_in_bulk();
    // Only the whole cycles take part until a sample is due: they are added and compared
    // in place.
    const uint32_t whole = whole_cycles(psg.cycle_accumulator) + uint32_t(cycles);
    std::memcpy(reinterpret_cast<char *>(&psg.cycle_accumulator) + WHOLE_HALF, &whole, 4);
    if (whole < whole_cycles(sound.sample_period)) return;
    do {
        psg.cycle_accumulator -= sound.sample_period;
        if (psg.synth) psg.synth();
    } while (bulk && cycles_before_sample() <= 0);
}

uint32_t sound_next_event() {
    if (!config.sound_enabled || samples_in_bulk()) return 0xFFFFFFFFu;
    const int32_t left = cycles_before_sample();
    return left > 0 ? uint32_t(left) : 1;
}

void synth_stereo16() {
    const uint32_t n = uint32_t(sound.tick_budget >> 32);
    sound.tick_budget = (sound.tick_budget & 0xFFFFFFFFu) + sound.ticks_per_sample;
    uint32_t left, right;
    int16_t *const buffer = audio_buffer[sound.write_index];
    // Without buffers (sound never opened) the chip still runs; with no tick there is
    // nothing to average.
    if (!psg_sample(n, &left, &right) || !buffer) return;
    const uint32_t at = sound.write_ptr;
    int16_t *const out = buffer + 2 * size_t(at);
    out[0] = int16_t(uint16_t(left));
    out[1] = int16_t(uint16_t(right));
    sound.write_ptr = at + 1;
    if (at + 1 >= sound.write_end) swap_audio_buffers();
}

// Out of line: it runs once per buffer, and keeps the per-sample path small.
[[gnu::noinline]] void swap_audio_buffers() {
    const int w = sound.write_index;
    platform_audio_lock();
    audio_handover.play_buffer = audio_buffer[w];
    platform_audio_unlock();
    wav_append(audio_buffer[w], sound.buffer_bytes);
    sound.write_ptr = 0;
    sound.write_end = sound.buffer_bytes / 4;
    sound.write_index = uint8_t(1 - w);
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
    if (config.sound_enabled) platform_audio_pause(false);
}

bool sound_wav_open(const char *path) {
    WavCapture &wav = wav_capture;
    if (wav.file) sound_wav_close();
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

bool sound_wav_close() {
    WavCapture &wav = wav_capture;
    if (!wav.file) return false;
    if (audio_buffer[sound.write_index])
        wav_append(audio_buffer[sound.write_index], sound.write_ptr * 4);
    bool ok =
        !wav.failed && std::fseek(wav.file, 0, SEEK_SET) == 0 && wav_write_header(wav.data_bytes);
    if (std::fclose(wav.file) != 0) ok = false;
    wav.file = nullptr;
    return ok;
}
