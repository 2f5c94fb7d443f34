// SPDX-License-Identifier: GPL-2.0-or-later
// The spectrum of a held note: a Blackman-windowed FFT of a stretch of samples, the level of the
// note's fundamental and the strongest component that is not one of its harmonics (a tone the
// synthesis added to the music, such as a harmonic above the Nyquist frequency folded back).
// Header-only, for the tone_spectrum program and the sound tests.
#pragma once
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

struct ToneSpectrum {
    double fundamental_db = -1e9; // the note's own peak, dB of amplitude
    double fundamental_hz = 0;    // where it lies
    double foreign_db = -1e9;     // the strongest foreign peak, dB against the fundamental
    double foreign_hz = 0;
};

namespace spectrum_detail {

inline void fft(std::vector<std::complex<double>> &a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    const double pi = 3.14159265358979323846;
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * pi / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

} // namespace spectrum_detail

// `samples` at `rate` per second hold a note of `note_hz`. Components within `guard_hz` of a
// multiple of the note (0 included: the DC level and its leakage) count as the note's; the
// window's main lobe is 3 Hz wide on each side for a second of samples, and its side lobes are
// below -80 dB past 10 Hz.
inline ToneSpectrum tone_spectrum(const std::vector<double> &samples, double rate, double note_hz,
                                  double guard_hz = 10) {
    ToneSpectrum out;
    const size_t n = samples.size();
    if (n < 2 || note_hz <= 0) return out;
    size_t size = 1;
    while (size < 2 * n)
        size <<= 1;
    double mean = 0;
    for (double s : samples)
        mean += s;
    mean /= double(n);
    const double pi = 3.14159265358979323846;
    std::vector<std::complex<double>> a(size);
    for (size_t i = 0; i < n; ++i) {
        const double x = 2 * pi * double(i) / double(n - 1);
        const double w = 0.42 - 0.5 * std::cos(x) + 0.08 * std::cos(2 * x);
        a[i] = (samples[i] - mean) * w;
    }
    spectrum_detail::fft(a);

    const double hz_per_bin = rate / double(size);
    double fundamental = 0, foreign = 0;
    for (size_t k = 1; k < size / 2; ++k) {
        const double hz = double(k) * hz_per_bin;
        const double magnitude = std::abs(a[k]);
        const double multiple = std::round(hz / note_hz);
        if (std::fabs(hz - multiple * note_hz) <= guard_hz) {
            if (multiple == 1 && magnitude > fundamental) {
                fundamental = magnitude;
                out.fundamental_hz = hz;
            }
            continue;
        }
        if (magnitude > foreign) {
            foreign = magnitude;
            out.foreign_hz = hz;
        }
    }
    if (fundamental <= 0) return out;
    out.fundamental_db = 20 * std::log10(fundamental);
    out.foreign_db = foreign > 0 ? 20 * std::log10(foreign / fundamental) : -1e9;
    return out;
}

// The root mean square of the samples around their mean, in dB: a loudness to compare two
// renderings of the same sound by.
inline double rms_db(const std::vector<double> &samples) {
    if (samples.empty()) return -1e9;
    double mean = 0, sum = 0;
    for (double s : samples)
        mean += s;
    mean /= double(samples.size());
    for (double s : samples)
        sum += (s - mean) * (s - mean);
    return 10 * std::log10(sum / double(samples.size()) + 1e-30);
}
