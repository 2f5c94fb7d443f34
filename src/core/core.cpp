// The core's entries: the callbacks record and the hooks of the media filled from it, the
// configuration applied, content opened by its row of the table, the playlist, the frame, the
// outputs and the image.
#include "core/core.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/configure.h"
#include "core/disk_writeback.h"
#include "core/machine_record.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "media/disk.h"
#include "media/disk_loader.h"
#include "media/explorer.h"
#include "media/loader.h"
#include "media/safe_file.h"
#include "media/settings.h"
#include "sound/sound.h"

namespace {

CoreCallbacks callbacks;

struct Playlist {
    std::vector<std::string> images;
    int index = -1;
};
Playlist playlist;

// The media's hooks lead to the callbacks.
int choose_file(void *) {
    return callbacks.choose_file ? callbacks.choose_file(callbacks.context) : -1;
}
void type_text(void *, const char *text, int delay) {
    core_type(text, delay);
}
void autorun_started(void *, const char *command, const char *rule) {
    if (callbacks.autorun_started) callbacks.autorun_started(callbacks.context, command, rule);
}
void autorun_typed_nothing(void *, const char *why) {
    if (callbacks.autorun_typed_nothing) callbacks.autorun_typed_nothing(callbacks.context, why);
}

void reset_now() {
    machine_reset();
    if (callbacks.reset) callbacks.reset(callbacks.context);
}

// A drive's disk may go once what the CPC wrote to it is back in its file, or the front end
// lets the changes go.
bool may_replace(void *, int unit) {
    if (disk_writeback_flush(unit)) return true;
    return callbacks.replace_unsaved_disk &&
           callbacks.replace_unsaved_disk(callbacks.context, unit);
}

void reset_hook(void *) {
    reset_now();
}

void disk_changed(int unit, const char *path) {
    if (callbacks.disk_changed) callbacks.disk_changed(callbacks.context, unit, path);
}

int insert_disk(const char *path, int unit, bool from_zip, bool same_game) {
    DiskLoadHooks hooks;
    hooks.may_replace = may_replace;
    hooks.reset = reset_hook;
    hooks.same_game = same_game;
    const std::string entries = content_extensions(LOADER_DISK, '.', true);
    const int result = load_disk_media(path, unit ? 'B' : 'A', from_zip, hooks, entries.c_str());
    if (result != RESULT_OK) return result;
    disk_writeback_insert(unit, path, from_zip);
    disk_changed(unit, path);
    return result;
}

} // namespace

int core_open_playlist(const char *path, int, bool) {
    Playlist list;
    std::string why;
    if (!playlist_read(path, &list.images, &why)) {
        std::fprintf(stderr, "ERROR: %s: %s.\n", path, why.c_str());
        return RESULT_FAILED;
    }
    const char *first = list.images[0].c_str();
    const ContentRow *row = content_row(first);
    if (!row || row->loader != LOADER_DISK) {
        std::fprintf(stderr, "ERROR: %s: %s is no disk image.\n", path, first);
        return RESULT_FAILED;
    }
    const int result = insert_disk(first, 0, false, false);
    if (result != RESULT_OK) return result;
    list.index = 0;
    playlist = list;
    return RESULT_OK;
}

void core_set_callbacks(const CoreCallbacks &given) {
    callbacks = given;
    explorer_hooks = ExplorerHooks{};
    explorer_hooks.screen = callbacks.choose_file ? choose_file : nullptr;
    explorer_hooks.type = type_text;
    explorer_hooks.started = autorun_started;
    explorer_hooks.typed_nothing = autorun_typed_nothing;
}

CoreCallbacks core_get_callbacks() {
    return callbacks;
}

MachineConfig core_config_from_settings() {
    return machine_config_from_settings(settings, paths);
}

int core_configure(const MachineConfig &config) {
    return machine_configure(config);
}

int core_open(const char *path, int unit, int purpose, CoreOpened *opened) {
    CoreOpened none;
    CoreOpened &out = opened ? *opened : none;
    out = CoreOpened{};
    const ContentRow *row = content_row(path);
    // A file of another kind than the purpose's, or of none, is for the purpose's first kind's
    // loader to judge.
    if (purpose != PURPOSE_NONE &&
        (!row || (row->loader != LOADER_ZIP && row->purpose != purpose))) {
        row = nullptr;
        for (size_t i = 0; i < content_row_count && !row; ++i) {
            const ContentRow &r = content_rows[i];
            if (r.purpose == purpose && r.open) row = &r; // the purpose's first: its plain kind
        }
        if (!row) return RESULT_FAILED;
        out.row = row;
        out.loader = row->loader;
        return row->open(path, unit, false);
    }
    if (!row) return RESULT_FAILED;
    bool from_zip = false;
    if (row->loader == LOADER_ZIP) {
        row = content_in_zip(path, purpose);
        if (!row) return RESULT_FAILED;
        from_zip = true;
    }
    if (!row->open) return RESULT_FAILED;
    out.row = row;
    // A playlist opens to disks.
    out.loader = row->loader == LOADER_PLAYLIST ? LOADER_DISK : row->loader;
    return row->open(path, unit, from_zip);
}

int core_insert_disk(const char *path, int unit, bool from_zip) {
    const int result = insert_disk(path, unit & 1, from_zip, false);
    // A disk of its own in drive A leaves the playlist.
    if (result == RESULT_OK && (unit & 1) == 0) playlist = Playlist{};
    return result;
}

int core_load_snapshot(const char *path, bool from_zip) {
    const std::string entries = content_extensions(LOADER_SNAPSHOT, '.', true);
    return load_snapshot_media(path, from_zip, entries.c_str());
}

int core_open_snapshot(const char *path, int, bool from_zip) {
    return core_load_snapshot(path, from_zip);
}

int core_eject_disk(int unit) {
    unit &= 1;
    if (!may_replace(nullptr, unit)) return RESULT_CANT_WRITE_DISK;
    dsk_release(unit ? drive_b : drive_a);
    disk_writeback_insert(unit, "", false);
    disk_changed(unit, "");
    return RESULT_OK;
}

void core_close() {
    disk_writeback_flush_all();
    for (int unit = 0; unit < 2; ++unit) {
        dsk_release(unit ? drive_b : drive_a);
        disk_writeback_insert(unit, "", false);
    }
    playlist = Playlist{};
}

int core_playlist_count() {
    return int(playlist.images.size());
}

int core_playlist_index() {
    return playlist.index;
}

const char *core_playlist_image(int index) {
    return index >= 0 && index < core_playlist_count() ? playlist.images[size_t(index)].c_str()
                                                       : nullptr;
}

int core_playlist_select(int index) {
    const char *image = core_playlist_image(index);
    if (!image) return RESULT_FAILED;
    const int result = insert_disk(image, 0, false, true);
    if (result == RESULT_OK) playlist.index = index;
    return result;
}

int core_reset() {
    int result = RESULT_OK;
    if (machine_config.model != machine_model) result = load_system_rom(machine_config.model);
    reset_now();
    return result;
}

int core_reset_on_model(int model) {
    machine_config.model = model;
    return core_reset();
}

int core_autorun(int mode) {
    return autorun_start_mode(mode);
}

// The front end turns the characters into the CPC's keys with its own key table; the keys go
// into the machine's typing (core/typing.h).
void core_type(const char *text, int delay) {
    if (callbacks.type) callbacks.type(callbacks.context, text, delay);
}

void core_run_frame() {
    machine_run_frame();
    disk_writeback_frame();
}

void core_set_picture(const PixelBuffer &front, const PixelBuffer &back,
                      const PixelFormat &format) {
    renderer_set_buffers(front, back, format);
}

void core_set_samples(int16_t *frames, uint32_t capacity) {
    sound_set_output(frames, capacity);
}

uint32_t core_take_samples() {
    return sound_take();
}

size_t core_image_size() {
    return machine_image_size();
}

bool core_save_image(uint8_t *data, size_t size) {
    return machine_image_save(data, size);
}

bool core_load_image(const uint8_t *data, size_t size) {
    return machine_image_load(data, size) == IMAGE_OK;
}
