// SPDX-License-Identifier: GPL-2.0-or-later
// Rewind, undo and run-ahead on the machine's byte image. The history takes the machine's
// image at every frame end; going back a frame loads the image two frames back and runs one
// frame from it without sound, which draws that frame's picture, then loads the frame's own
// image, which the front end's input of that frame is part of. Running ahead keeps the image,
// runs the frames ahead without sound and loads the image again: only their picture stays.
// The images are kept up to date and loaded piece by piece, where they changed: from one
// frame to the next most of the RAM stays as it was.
#include "frontend/play/rewind.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/core.h"
#include "core/history.h"
#include "core/machine_image.h"
#include "frontend/play/audio_out.h"
#include "frontend/play/game_files.h"
#include "frontend/play/save_slots.h"
#include "frontend/play/pacing.h"
#include "media/settings.h"
#include "video/renderer.h"

namespace {

constexpr uint32_t FRAMES_PER_SECOND = 50;
// What a second of history may take beside the buffers of the images: 60 seconds of a
// 128 KB machine stay within 8 MB in all.
constexpr size_t BYTES_PER_SECOND = 7u * 1024 * 1024 / 60;

bool started = false;
ImageHistory history;
// What the history was opened for, or last failed to open for (not tried again each frame).
int history_seconds = 0;
size_t history_size = 0;
bool held = false;
bool rewound = false; // the last frame was one back

std::vector<uint8_t> ahead_image;
// The frames ahead kept ahead_image up to date at their last run, and the history has not
// forgotten the RAM's writes since.
bool ahead_kept = false;
std::vector<uint8_t> head_image; // the machine's image but its RAM, for the history

// The machine's image and the game's name with it: the name belongs to the machine it names.
struct Undo {
    std::vector<uint8_t> image, pending;
    std::string game, pending_game;
    UndoKind kind = UNDO_NOTHING;
};
Undo undo;

// The frames run here make no sound at all (the sound chip's generators stand still; the
// image loaded after them puts back what they would have changed), and the buffer handed out
// to the sound is found again as it was: the real frames' sound goes on without a gap or a
// repeat.
class Silence {
  public:
    Silence() : saved_(core_samples()), enabled_(machine_config.sound_enabled) {
        core_restore_samples(CoreSamples{});
        machine_config.sound_enabled = false;
    }
    ~Silence() {
        machine_config.sound_enabled = enabled_;
        core_restore_samples(saved_);
    }
    Silence(const Silence &) = delete;
    Silence &operator=(const Silence &) = delete;

  private:
    CoreSamples saved_;
    bool enabled_;
};

// The history as the settings ask for it, for the machine's image as it is now (another
// RAM size starts a new history).
void follow_settings() {
    const int seconds = settings.rewind_seconds;
    if (seconds <= 0 || seconds > MAX_REWIND_SECONDS) {
        if (history.is_open()) history.close();
        history_seconds = 0;
        history_size = 0;
        return;
    }
    const size_t size = machine_image_size();
    if (history_seconds == seconds && history_size == size) return;
    // Buffers of the images beside the changes: the two images, the worst frame's changes
    // (every byte of every 64-byte block, 10 bytes of header each) twice, once compressed,
    // and the compressor's memory.
    const size_t buffers = 2 * size + 2 * ((size + 63) / 64 * 74) + 2 * 64 * 1024;
    const uint32_t frames = uint32_t(seconds) * FRAMES_PER_SECOND + 1;
    history_seconds = seconds;
    history_size = size;
    // Without the memory there is no rewind; the machine runs on as ever.
    history.open(size, buffers + size_t(seconds) * BYTES_PER_SECOND, frames);
}

// Frames to run ahead for this frame's picture: none for a frame that is not shown, in
// "ultra" (whose halves alternate from frame to frame), or while a drive's motor turns: a
// disk written in a frame thrown away would stay written.
int frames_ahead() {
    const int n = settings.run_ahead;
    if (n <= 0 || n > 2) return 0;
    if (machine_config.render_mode == RENDER_ULTRA || frame_counters.skip_counter > 0) return 0;
    if (core_disk_motor_on()) return 0;
    return n;
}

bool load(const uint8_t *image) {
    return machine_image_load_over(image, history.image_size()) == IMAGE_OK;
}

// Brings `copy` to the machine's image as it is now, and forgets the writes: from here on
// the RAM's marks say which of its 1 KB pieces may differ from the copy's. `kept` says that
// the copy was last brought up to date here with nothing forgetting the writes since: only the
// marked pieces are copied then. Without the marks the pieces that changed are found by
// comparing them.
void keep_image(std::vector<uint8_t> &copy, bool kept) {
    const size_t size = machine_image_size(), head = machine_image_head_size();
    const uint8_t *written = machine_image_ram_written();
    constexpr size_t PIECE = ImageHistory::MARK_BYTES; // the RAM is a multiple of it
    if (copy.size() != size || (written && !kept)) {
        copy.resize(size);
        machine_image_save(copy.data(), size);
    } else {
        machine_image_save_head(copy.data(), head);
        const uint8_t *ram = machine_image_ram();
        uint8_t *image_ram = copy.data() + head;
        for (size_t at = 0; at < size - head; at += PIECE)
            if (written ? written[at / PIECE] != 0
                        : std::memcmp(image_ram + at, ram + at, PIECE) != 0)
                std::memcpy(image_ram + at, ram + at, PIECE);
    }
    machine_image_forget_writes();
}

} // namespace

void rewind_start() {
    started = true;
}

bool play_rewind_frame() {
    rewound = false;
    if (!held) {
        // A frame followed by frames run ahead shows their picture, not its own. (Should the
        // frames ahead be refused after it, a drive's motor started in it, the picture shown
        // stays the last one run ahead, which was of this frame.)
        core_draw_picture(!started || frames_ahead() == 0);
        return false;
    }
    core_draw_picture(true);
    rewound = true;
    // At the oldest frame the machine stands still until the key is let go.
    if (!history.is_open() || !history.back()) return true;
    if (const uint8_t *before = history.before_newest()) {
        Silence silence;
        if (load(before)) core_run_machine_frame();
    }
    load(history.newest());
    return true;
}

void play_frame_done() {
    core_draw_picture(true);
    // The frame went back: the history holds it already.
    if (!started || rewound) return;
    follow_settings();
    const uint8_t *image = nullptr;
    const size_t size = machine_image_size();
    if (history.is_open()) {
        head_image.resize(machine_image_head_size());
        machine_image_save_head(head_image.data(), head_image.size());
        // Only the RAM's pieces written since the last frame are compared with the history's
        // newest image.
        history.push(head_image.data(), head_image.size(), machine_image_ram(),
                     machine_image_ram_written());
        machine_image_forget_writes();
        image = history.newest();
        ahead_kept = false;
    }
    const int ahead = frames_ahead();
    if (ahead == 0) return;
    if (!image) {
        keep_image(ahead_image, ahead_kept);
        ahead_kept = true;
        image = ahead_image.data();
    }
    {
        Silence silence;
        // Only the last frame's picture is shown.
        for (int k = 0; k < ahead; ++k) {
            core_draw_picture(k == ahead - 1);
            core_run_machine_frame();
        }
        core_draw_picture(true);
    }
    // The RAM was the image's when the writes were last forgotten, just above: only what
    // the frames ahead wrote goes back.
    machine_image_load_written(image, size);
}

void rewind_hold(bool on) {
    if (on == held) return;
    if (on) {
        if (!started) return;
        follow_settings();
        if (!history.is_open()) return;
        if (history.frames() >= 2) undo_keep(UNDO_REWIND);
        audio_pause();
        held = true;
    } else {
        held = false;
        audio_resume();
    }
}

bool rewind_held() {
    return held;
}

void undo_prepare() {
    undo.pending.resize(machine_image_size());
    machine_image_save(undo.pending.data(), undo.pending.size());
    undo.pending_game = game_name;
}

void undo_commit(UndoKind kind) {
    if (undo.pending.empty()) return;
    undo.image.swap(undo.pending);
    undo.pending.clear();
    undo.game.swap(undo.pending_game);
    undo.kind = kind;
}

void undo_keep(UndoKind kind) {
    undo_prepare();
    undo_commit(kind);
}

UndoKind undo_kind() {
    return undo.kind;
}

const char *undo_name(UndoKind kind) {
    switch (kind) {
    case UNDO_RESET: return "Reset";
    case UNDO_SLOT_LOAD: return "Slot Load";
    case UNDO_SNAPSHOT_LOAD: return "Snapshot Load";
    case UNDO_DISK_LOAD: return "Disk Load";
    case UNDO_REWIND: return "Rewind";
    default: return nullptr;
    }
}

bool undo_run() {
    if (undo.kind == UNDO_NOTHING) return false;
    if (machine_image_load(undo.image.data(), undo.image.size()) != IMAGE_OK) return false;
    // The game's name comes back with its machine, and with it its slots and its files.
    if (undo.game != game_name) {
        std::snprintf(game_name, sizeof game_name, "%s", undo.game.c_str());
        slot_scan();
        load_game_files();
    }
    undo.kind = UNDO_NOTHING;
    undo.image.clear();
    undo.image.shrink_to_fit();
    undo.game.clear();
    return true;
}

size_t rewind_memory_bytes() {
    return history.bytes();
}

uint32_t rewind_frames() {
    return history.frames();
}

size_t rewind_change_bytes() {
    return history.change_bytes();
}

void rewind_reset() {
    started = false;
    history.close();
    history_seconds = 0;
    history_size = 0;
    held = rewound = false;
    ahead_image.clear();
    ahead_kept = false;
    head_image.clear();
    undo = Undo{};
}
