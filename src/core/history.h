// SPDX-License-Identifier: GPL-2.0-or-later
// A bounded store of the machine's byte images, one per frame, kept as changes: the newest
// image whole, and for each older one only the bytes in which it differs from the one after
// it, compressed (zlib) where that makes them smaller. The RAM barely changes from one frame
// to the next, so a frame costs a few hundred bytes where a whole image costs 130 KB. All
// memory is taken when the store is opened and never grows: when a new frame's changes do not
// fit, the oldest frames are dropped first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class ImageHistory {
  public:
    ImageHistory();
    ~ImageHistory();
    ImageHistory(const ImageHistory &) = delete;
    ImageHistory &operator=(const ImageHistory &) = delete;

    // Takes `budget` bytes at most, every buffer included, for images of `image_size` bytes,
    // and keeps `max_frames` images at most. False (and the store closed) when the budget
    // does not hold the buffers and the changes of at least a few frames, or the image is
    // larger than a change list can address.
    bool open(size_t image_size, size_t budget, uint32_t max_frames);
    // Frees every buffer.
    void close();
    bool is_open() const { return image_bytes_ != 0; }
    // Forgets every image; the buffers stay.
    void clear();

    // Keeps a new image as the newest; the one that was newest is kept as its changes. The
    // image is `head` (head_size bytes) followed by `tail` (the rest of image_size bytes), so
    // that a caller whose image lies in two places need not copy it into one; only the pieces
    // that changed are copied. `tail_written`, where given, holds a byte for each MARK_BYTES
    // of the tail, nonzero where it may differ from the newest image: the others are taken as
    // they are without being compared. (The first image after open or clear is taken whole.)
    static constexpr size_t MARK_BYTES = 1024;
    void push(const uint8_t *head, size_t head_size, const uint8_t *tail,
              const uint8_t *tail_written = nullptr);
    void push(const uint8_t *image) { push(image, image_bytes_, nullptr); }

    // Images held, the newest included.
    uint32_t frames() const { return frames_; }
    const uint8_t *newest() const { return newest_.get(); }
    size_t image_size() const { return image_bytes_; }
    // Drops the newest image: the one before it is the newest now. False when fewer than two
    // are held (nothing is dropped then).
    bool back();
    // The image before the newest, rebuilt in a buffer of the store's own (valid until the
    // next call), or null when fewer than two are held.
    const uint8_t *before_newest();

    // The bytes taken, every buffer included: at most the budget given to open.
    size_t bytes() const { return held_bytes_; }
    // The bytes of changes held now.
    size_t change_bytes() const { return used_; }

  private:
    struct Entry {
        size_t offset; // in ring_
        size_t size;
        size_t unpacked; // the changes' size before compression, 0 when they are not compressed
    };
    // The changes of an entry in one piece, uncompressed (in scratch_ when they were
    // compressed); their size in *size. Null when they do not unpack (never for the store's
    // own).
    const uint8_t *changes(const Entry &entry, size_t *size);
    // Compresses `size` bytes of scratch_ into packed_; the compressed size, or 0 when they do
    // not come out smaller.
    size_t pack(size_t size);
    // Writes the changes that turn the new image back into newest_ into out, and makes
    // newest_ the new image; returns the size of the changes.
    size_t encode(const uint8_t *head, size_t head_size, const uint8_t *tail,
                  const uint8_t *tail_written, uint8_t *out);
    static void apply(const uint8_t *changes, size_t size, uint8_t *image);
    void drop_oldest();
    // Where `size` contiguous bytes of the ring can be written, dropping the oldest entries
    // until they are free; SIZE_MAX when they can never be.
    size_t reserve(size_t size);

    size_t image_bytes_ = 0, held_bytes_ = 0;
    std::unique_ptr<uint8_t[]> newest_, scratch_, before_, packed_;
    size_t packed_bytes_ = 0;
    struct Zlib; // the compressor's and the decompressor's streams, opened once
    std::unique_ptr<Zlib> zlib_;
    uint8_t piece_[1024]; // a piece of a new image that lies across its head and its tail
    std::unique_ptr<uint8_t[]> ring_;
    size_t ring_bytes_ = 0;
    size_t used_ = 0; // bytes of the entries, not counting what a wrap leaves unused
    std::unique_ptr<Entry[]> entries_;
    uint32_t entry_slots_ = 0, first_ = 0, count_ = 0; // a ring of entries, oldest first
    uint32_t frames_ = 0;
};
