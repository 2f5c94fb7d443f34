// SPDX-License-Identifier: GPL-2.0-or-later
// The store of images as changes. A frame's changes are a list of the 64-byte blocks in which
// the older image differs from the newer one: the block's number, a mask of the bytes that
// differ and, for each of them, the older byte XOR the newer (what changes in a byte is
// mostly a few of its bits, which compresses well). A list of some size is compressed with
// zlib's fastest level where that makes it smaller. The lists lie one after the other in a
// ring of bytes, oldest first; the newest image is whole, and going back one frame turns the
// bytes of the newest list back in it.
#include "core/history.h"

#include <zlib.h>

#include <bit>
#include <cstring>
#include <new>

namespace {

constexpr size_t BLOCK = 64;
// Blocks compared at once before the single blocks are: most of the image is equal, and one
// long comparison costs far less than many short ones.
constexpr size_t CHUNK = 1024;
constexpr size_t BLOCK_HEADER = 2 + 8; // its number (16 bits) and its byte mask
constexpr size_t MAX_BLOCKS = 65536;

// Lists shorter than this are kept as they are: compressing them saves little, and the
// compressor's reset alone costs about as much as comparing the whole image.
constexpr size_t SMALLEST_PACKED = 1024;
// The compressor's window and memory (2 ^ (12 + 2) + 2 ^ (5 + 9) bytes) and the decompressor's
// (2 ^ 12 bytes), with room for their records: what the store counts for them.
constexpr int WINDOW_BITS = 12, MEMORY_LEVEL = 5;
constexpr size_t ZLIB_BYTES = 64 * 1024;

size_t worst_case(size_t image_size) {
    return (image_size + BLOCK - 1) / BLOCK * (BLOCK_HEADER + BLOCK);
}

// Which of the block's `n` bytes differ, bit i for byte i.
uint64_t differing_bytes(const uint8_t *a, const uint8_t *b, size_t n) {
    uint64_t mask = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x == y) continue;
        for (size_t k = 0; k < 8; ++k)
            if (a[i + k] != b[i + k]) mask |= uint64_t(1) << (i + k);
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) mask |= uint64_t(1) << i;
    return mask;
}

} // namespace

struct ImageHistory::Zlib {
    z_stream deflater{}, inflater{};
    bool deflating = false, inflating = false;
    ~Zlib() {
        if (deflating) deflateEnd(&deflater);
        if (inflating) inflateEnd(&inflater);
    }
};

ImageHistory::ImageHistory() = default;
ImageHistory::~ImageHistory() = default;

bool ImageHistory::open(size_t image_size, size_t budget, uint32_t max_frames) {
    close();
    if (image_size == 0 || max_frames < 2 || (image_size + BLOCK - 1) / BLOCK > MAX_BLOCKS)
        return false;
    const size_t scratch = worst_case(image_size);
    const size_t fixed =
        2 * image_size + 2 * scratch + ZLIB_BYTES + size_t(max_frames) * sizeof(Entry);
    // The ring holds at least one frame whose every byte changed.
    if (budget < fixed + scratch) return false;
    const size_t ring = budget - fixed;
    newest_.reset(new (std::nothrow) uint8_t[image_size]);
    before_.reset(new (std::nothrow) uint8_t[image_size]);
    scratch_.reset(new (std::nothrow) uint8_t[scratch]);
    packed_.reset(new (std::nothrow) uint8_t[scratch]);
    ring_.reset(new (std::nothrow) uint8_t[ring]);
    entries_.reset(new (std::nothrow) Entry[max_frames]);
    zlib_.reset(new (std::nothrow) Zlib);
    if (zlib_) {
        zlib_->deflating = deflateInit2(&zlib_->deflater, 1, Z_DEFLATED, WINDOW_BITS, MEMORY_LEVEL,
                                        Z_DEFAULT_STRATEGY) == Z_OK;
        zlib_->inflating = inflateInit2(&zlib_->inflater, WINDOW_BITS) == Z_OK;
    }
    if (!newest_ || !before_ || !scratch_ || !packed_ || !ring_ || !entries_ || !zlib_ ||
        !zlib_->deflating || !zlib_->inflating) {
        close();
        return false;
    }
    packed_bytes_ = scratch;
    image_bytes_ = image_size;
    ring_bytes_ = ring;
    entry_slots_ = max_frames;
    held_bytes_ = fixed + ring;
    clear();
    return true;
}

void ImageHistory::close() {
    newest_.reset();
    before_.reset();
    scratch_.reset();
    packed_.reset();
    zlib_.reset();
    ring_.reset();
    entries_.reset();
    image_bytes_ = held_bytes_ = ring_bytes_ = packed_bytes_ = 0;
    entry_slots_ = 0;
    clear();
}

void ImageHistory::clear() {
    first_ = count_ = frames_ = 0;
    used_ = 0;
}

size_t ImageHistory::encode(const uint8_t *head, size_t head_size, const uint8_t *tail,
                            const uint8_t *tail_written, uint8_t *out) {
    uint8_t *at = out;
    uint8_t *const older = newest_.get();
    for (size_t chunk = 0; chunk < image_bytes_; chunk += CHUNK) {
        const size_t length = chunk + CHUNK < image_bytes_ ? CHUNK : image_bytes_ - chunk;
        // A chunk of the tail none of whose pieces was written is as it was.
        if (tail_written && chunk >= head_size) {
            const size_t first = (chunk - head_size) / MARK_BYTES;
            const size_t last = (chunk + length - 1 - head_size) / MARK_BYTES;
            bool written = false;
            for (size_t k = first; k <= last; ++k)
                written |= tail_written[k] != 0;
            if (!written) continue;
        }
        // The chunk of the new image, in one piece.
        const uint8_t *newer;
        if (chunk + length <= head_size) {
            newer = head + chunk;
        } else if (chunk >= head_size) {
            newer = tail + (chunk - head_size);
        } else {
            const size_t in_head = head_size - chunk;
            std::memcpy(piece_, head + chunk, in_head);
            std::memcpy(piece_ + in_head, tail, length - in_head);
            newer = piece_;
        }
        if (std::memcmp(older + chunk, newer, length) == 0) continue;
        for (size_t start = 0; start < length; start += BLOCK) {
            const size_t n = start + BLOCK < length ? BLOCK : length - start;
            const uint8_t *old_block = older + chunk + start;
            if (std::memcmp(old_block, newer + start, n) == 0) continue;
            const uint64_t mask = differing_bytes(old_block, newer + start, n);
            const uint16_t number = uint16_t((chunk + start) / BLOCK);
            std::memcpy(at, &number, 2);
            std::memcpy(at + 2, &mask, 8);
            at += BLOCK_HEADER;
            const uint8_t *new_block = newer + start;
            for (uint64_t bits = mask; bits != 0; bits &= bits - 1) {
                const int i = std::countr_zero(bits);
                *at++ = uint8_t(old_block[i] ^ new_block[i]);
            }
        }
        std::memcpy(older + chunk, newer, length);
    }
    return size_t(at - out);
}

void ImageHistory::apply(const uint8_t *changes, size_t size, uint8_t *image) {
    const uint8_t *at = changes, *end = changes + size;
    while (at < end) {
        uint16_t number;
        uint64_t mask;
        std::memcpy(&number, at, 2);
        std::memcpy(&mask, at + 2, 8);
        at += BLOCK_HEADER;
        uint8_t *block = image + size_t(number) * BLOCK;
        for (uint64_t bits = mask; bits != 0; bits &= bits - 1)
            block[std::countr_zero(bits)] ^= *at++;
    }
}

size_t ImageHistory::pack(size_t size) {
    if (size < SMALLEST_PACKED) return 0;
    z_stream &z = zlib_->deflater;
    if (deflateReset(&z) != Z_OK) return 0;
    z.next_in = scratch_.get();
    z.avail_in = uInt(size);
    z.next_out = packed_.get();
    z.avail_out = uInt(size - 1); // only what comes out smaller is kept
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 0;
    return size_t(z.total_out);
}

const uint8_t *ImageHistory::changes(const Entry &entry, size_t *size) {
    const uint8_t *stored = ring_.get() + entry.offset;
    if (entry.unpacked == 0) {
        *size = entry.size;
        return stored;
    }
    z_stream &z = zlib_->inflater;
    if (inflateReset(&z) != Z_OK) return nullptr;
    z.next_in = const_cast<Bytef *>(stored);
    z.avail_in = uInt(entry.size);
    z.next_out = scratch_.get();
    z.avail_out = uInt(entry.unpacked);
    if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != entry.unpacked) return nullptr;
    *size = entry.unpacked;
    return scratch_.get();
}

void ImageHistory::drop_oldest() {
    used_ -= entries_[first_].size;
    first_ = (first_ + 1) % entry_slots_;
    --count_;
    --frames_;
}

size_t ImageHistory::reserve(size_t size) {
    if (size > ring_bytes_) return SIZE_MAX;
    while (count_ > 0) {
        const Entry &oldest = entries_[first_];
        const Entry &newest = entries_[(first_ + count_ - 1) % entry_slots_];
        const size_t head = newest.offset + newest.size, tail = oldest.offset;
        if (newest.offset >= oldest.offset) {
            // One stretch from tail to head: room after it, else before it.
            if (ring_bytes_ - head >= size) return head;
            if (tail >= size) return 0;
        } else if (tail - head >= size) {
            return head;
        }
        drop_oldest();
    }
    return 0;
}

void ImageHistory::push(const uint8_t *head, size_t head_size, const uint8_t *tail,
                        const uint8_t *tail_written) {
    if (!is_open()) return;
    if (head_size > image_bytes_) head_size = image_bytes_;
    if (frames_ == 0) {
        std::memcpy(newest_.get(), head, head_size);
        if (head_size < image_bytes_)
            std::memcpy(newest_.get() + head_size, tail, image_bytes_ - head_size);
        frames_ = 1;
        return;
    }
    const size_t unpacked = encode(head, head_size, tail, tail_written, scratch_.get());
    const size_t packed = pack(unpacked);
    const size_t size = packed ? packed : unpacked;
    if (count_ + 1 >= entry_slots_) drop_oldest();
    const size_t offset = reserve(size);
    if (offset == SIZE_MAX) {
        clear();
    } else {
        std::memcpy(ring_.get() + offset, packed ? packed_.get() : scratch_.get(), size);
        entries_[(first_ + count_) % entry_slots_] = Entry{offset, size, packed ? unpacked : 0};
        ++count_;
        used_ += size;
    }
    ++frames_;
}

bool ImageHistory::back() {
    if (frames_ < 2) return false;
    const uint32_t last = (first_ + count_ - 1) % entry_slots_;
    size_t size = 0;
    const uint8_t *list = changes(entries_[last], &size);
    if (!list) return false;
    apply(list, size, newest_.get());
    used_ -= entries_[last].size;
    --count_;
    --frames_;
    return true;
}

const uint8_t *ImageHistory::before_newest() {
    if (frames_ < 2) return nullptr;
    const Entry &last = entries_[(first_ + count_ - 1) % entry_slots_];
    size_t size = 0;
    const uint8_t *list = changes(last, &size);
    if (!list) return nullptr;
    std::memcpy(before_.get(), newest_.get(), image_bytes_);
    apply(list, size, before_.get());
    return before_.get();
}
