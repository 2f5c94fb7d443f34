// SPDX-License-Identifier: GPL-2.0-or-later
// tone_spectrum: the purity of a held note in a WAV the runner wrote (16-bit stereo PCM).
//
//   tone_spectrum FILE.wav NOTE_HZ [SKIP_S [LENGTH_S]]
//
// Takes the left channel from SKIP_S seconds (default 1) after the first sample that is not
// silent, for LENGTH_S seconds (default 1), and prints the fundamental's level and the
// strongest component that is not a harmonic of the note, against the fundamental:
//   foreign_db=-38.2 foreign_hz=5327.6 rms_db=75.1
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "spectrum.h"

namespace {

uint32_t le32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int fail(const char *what, const char *file) {
    std::fprintf(stderr, "tone_spectrum: %s: %s\n", file, what);
    return 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3 || argc > 5) {
        std::fputs("usage: tone_spectrum FILE.wav NOTE_HZ [SKIP_S [LENGTH_S]]\n", stderr);
        return 2;
    }
    const char *file = argv[1];
    const double note_hz = std::atof(argv[2]);
    const double skip_s = argc > 3 ? std::atof(argv[3]) : 1.0;
    const double length_s = argc > 4 ? std::atof(argv[4]) : 1.0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("cannot open", file);
    const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), {}};
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4))
        return fail("not a WAV file", file);

    // The chunks: "fmt " for the layout, "data" for the samples.
    size_t at = 12, data = 0, data_size = 0;
    uint32_t rate = 0;
    unsigned channels = 0, bits = 0;
    while (at + 8 <= b.size()) {
        const uint32_t size = le32(&b[at + 4]);
        const size_t body = at + 8;
        if (size > b.size() - body) break;
        if (!std::memcmp(&b[at], "fmt ", 4) && size >= 16) {
            channels = unsigned(b[body + 2] | b[body + 3] << 8);
            rate = le32(&b[body + 4]);
            bits = unsigned(b[body + 14] | b[body + 15] << 8);
        } else if (!std::memcmp(&b[at], "data", 4)) {
            data = body;
            data_size = size;
            break;
        }
        at = body + size + (size & 1);
    }
    if (!data || channels != 2 || bits != 16 || rate == 0)
        return fail("not 16-bit stereo PCM", file);

    const size_t frames = data_size / 4;
    auto left = [&](size_t i) {
        const unsigned char *p = &b[data + 4 * i];
        return double(int16_t(uint16_t(p[0] | p[1] << 8)));
    };
    size_t first = 0;
    while (first < frames && left(first) == 0)
        ++first;
    const size_t from = first + size_t(skip_s * rate), count = size_t(length_s * rate);
    if (first == frames || from + count > frames)
        return fail("the note is shorter than asked", file);
    std::vector<double> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = left(from + i);

    const ToneSpectrum s = tone_spectrum(samples, rate, note_hz);
    std::printf("foreign_db=%.1f foreign_hz=%.1f rms_db=%.2f\n", s.foreign_db, s.foreign_hz,
                rms_db(samples));
    return 0;
}
