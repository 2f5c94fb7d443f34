// SPDX-License-Identifier: GPL-2.0-or-later
// Pitch and silence in 16-bit stereo sound as the audio device is handed it: the stream is
// cut into the device's buffers, since each one may be a fresh copy of the emulation's latest
// buffer, and each piece is measured on its own.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct TonePiece {
    bool silent = true;   // no swing worth the name
    double frequency = 0; // Hz from the rising crossings of the midpoint; 0 when too few
    int swing = 0;        // highest minus lowest sample
};

// Measures one channel (0 left, 1 right) of little-endian 16-bit stereo bytes from offset
// `from`, in pieces of `frames` frames; a partial piece at the end is left out.
std::vector<TonePiece> measure_pieces(const std::string &bytes, size_t from, size_t frames,
                                      int channel, int rate);

// The median frequency of the pieces that carry a tone, 0 when none does.
double median_frequency(const std::vector<TonePiece> &pieces);

// How many pieces are silent.
size_t count_silent(const std::vector<TonePiece> &pieces);
