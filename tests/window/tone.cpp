// SPDX-License-Identifier: GPL-2.0-or-later
// Measuring the square waves of the sound chip in what the audio device wrote.
#include "tone.h"

#include <algorithm>
#include <cstdint>

namespace {

// A swing below this is noise or a held level, not a tone.
constexpr int SILENT_SWING = 64;

} // namespace

std::vector<TonePiece> measure_pieces(const std::string &bytes, size_t from, size_t frames,
                                      int channel, int rate) {
    std::vector<TonePiece> pieces;
    const size_t piece_bytes = frames * 4;
    std::vector<int> v(frames);
    for (size_t at = from; at + piece_bytes <= bytes.size(); at += piece_bytes) {
        for (size_t i = 0; i < frames; i++) {
            const size_t p = at + i * 4 + size_t(channel) * 2;
            v[i] = int16_t(uint16_t(uint8_t(bytes[p]) | uint8_t(bytes[p + 1]) << 8));
        }
        const auto [low, high] = std::minmax_element(v.begin(), v.end());
        TonePiece piece;
        piece.swing = *high - *low;
        piece.silent = piece.swing < SILENT_SWING;
        if (!piece.silent) {
            // The chip's levels are all of one sign: the wave crosses its midpoint, not zero.
            const double mid = (*low + *high) / 2.0;
            double first = -1, last = -1;
            int crossings = 0;
            for (size_t i = 1; i < frames; i++) {
                if (v[i - 1] < mid && v[i] >= mid) {
                    const double t = double(i - 1) + (mid - v[i - 1]) / double(v[i] - v[i - 1]);
                    if (first < 0) first = t;
                    last = t;
                    crossings++;
                }
            }
            if (crossings >= 3 && last > first)
                piece.frequency = (crossings - 1) * rate / (last - first);
        }
        pieces.push_back(piece);
    }
    return pieces;
}

double median_frequency(const std::vector<TonePiece> &pieces) {
    std::vector<double> f;
    for (const auto &p : pieces)
        if (!p.silent && p.frequency > 0) f.push_back(p.frequency);
    if (f.empty()) return 0;
    std::nth_element(f.begin(), f.begin() + f.size() / 2, f.end());
    return f[f.size() / 2];
}

size_t count_silent(const std::vector<TonePiece> &pieces) {
    return size_t(
        std::count_if(pieces.begin(), pieces.end(), [](const TonePiece &p) { return p.silent; }));
}
