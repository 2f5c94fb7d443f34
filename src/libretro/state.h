// SPDX-License-Identifier: GPL-2.0-or-later
// The libretro core's saved state: one size for the whole session, that of the largest machine
// the options can make. It holds the machine's byte image, zeros, and at its end a trailer that
// says how long the image is and which model and RAM it is of, so that a state of another
// machine is told apart before its image is read. Header only: the fuzz target reads states
// as the core does.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct SessionTrailer {
    char magic[8];
    uint32_t image_bytes;
    int32_t model;
    uint32_t ram_kb;
    uint32_t unused;
};
constexpr char SESSION_MAGIC[8] = {'h', 'c', 'p', 'c', 's', 'e', 's', '1'};

// Writes the trailer into the last bytes of a state of `size` bytes (at least the trailer's).
inline void session_trailer_write(uint8_t *state, size_t size, size_t image_bytes, int model,
                                  uint32_t ram_kb) {
    SessionTrailer t{};
    std::memcpy(t.magic, SESSION_MAGIC, sizeof t.magic);
    t.image_bytes = uint32_t(image_bytes);
    t.model = model;
    t.ram_kb = ram_kb;
    std::memcpy(state + size - sizeof t, &t, sizeof t);
}

// The trailer of a state of `size` bytes: false when it ends in none, or in one whose image
// would not fit before it.
inline bool session_trailer_read(const uint8_t *state, size_t size, SessionTrailer *out) {
    if (size < sizeof(SessionTrailer)) return false;
    std::memcpy(out, state + size - sizeof *out, sizeof *out);
    return std::memcmp(out->magic, SESSION_MAGIC, sizeof out->magic) == 0 &&
           out->image_bytes <= size - sizeof *out;
}
