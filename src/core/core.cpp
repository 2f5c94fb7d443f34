// The core's entries: the callbacks record and the hooks of the media filled from it, the
// configuration applied, content opened by its row of the table, the playlist, the frame, the
// outputs and the image.
#include "core/core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/configure.h"
#include "core/disk_writeback.h"
#include "core/machine_record.h"
#include "machine/config.h"
#include "machine/gate_array.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "media/fdc.h"
#include "media/disk.h"
#include "media/disk_loader.h"
#include "media/cartridge.h"
#include "media/explorer.h"
#include "media/loader.h"
#include "media/safe_file.h"
#include "media/settings.h"
#include "sound/psg.h"
#include "sound/sound.h"
#include "video/crtc.h"
#include "video/palette.h"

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

int core_open_cartridge(const char *path, int, bool) {
    std::string why;
    const int result = cartridge_load(path, &why);
    if (result != RESULT_OK) {
        std::fprintf(stderr, "ERROR: %s: %s.\n", path, why.c_str());
        return result;
    }
    std::snprintf(machine_config.cartridge, sizeof machine_config.cartridge, "%s", path);
    if (!model_is_plus(machine_config.model)) machine_config.model = MODEL_6128_PLUS;
    if (model_ram_kb(machine_config.model) > machine_config.ram_kb)
        set_ram_size(model_ram_kb(machine_config.model));
    const int loaded = load_system_rom(machine_config.model);
    reset_now();
    return loaded;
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

void core_build_tables() {
    cpu_init_tables();
    build_pixel_tables();
}

void core_start_screen_mode() {
    gate_array.requested_mode = gate_array.screen_mode = gate_array.rom_config & 3;
}

void core_release() {
    std::free(system_rom);
    system_rom = nullptr;
    std::free(scratch_buffer);
    scratch_buffer = nullptr;
    for (uint8_t *&slot : rom_slots) {
        std::free(slot);
        slot = nullptr;
    }
}

void core_run_machine_frame() {
    machine_run_frame();
}

uint8_t (&core_keyboard_matrix)[16] = machine.keyboard_matrix;

int core_model() {
    return machine_model;
}

uint8_t *core_ram() {
    return ram_buffer;
}

uint32_t core_ram_size() {
    return ram_buffer_size;
}

int core_set_ram_size(int kilobytes) {
    return set_ram_size(kilobytes);
}

const uint8_t *core_system_rom() {
    return system_rom;
}

const char *core_system_rom_name(int model) {
    return system_rom_names[model];
}

static_assert(sizeof crtc.registers == CORE_CRTC_REGISTERS);

CoreScreen core_screen() {
    return CoreScreen{crtc.registers, crtc.start_address, gate_array.screen_mode & 3};
}

uint32_t core_char_address(uint32_t row_address, uint32_t cc, uint32_t raster_bits) {
    return crtc_char_address(row_address, cc, raster_bits);
}

uint16_t core_map_rgb(const PixelFormat &format, int red, int green, int blue) {
    return map_rgb(format, red, green, blue);
}

// The samples' record is the sound's output, member for member.
static_assert(std::is_same_v<CoreSamplesFull, SoundFull>);
static_assert(sizeof(CoreSamples) == sizeof(SoundOutput));

void core_set_samples(int16_t *frames, uint32_t capacity, CoreSamplesFull full) {
    sound_set_output(frames, capacity, full);
}

CoreSamples core_samples() {
    return CoreSamples{sound_output.frames, sound_output.capacity, sound_output.count,
                       sound_output.full};
}

void core_restore_samples(const CoreSamples &samples) {
    sound_output.frames = samples.frames;
    sound_output.capacity = samples.capacity;
    sound_output.count = samples.count;
    sound_output.full = samples.full;
}

int core_sample_rate(int rate_index) {
    return rate_table[rate_index];
}

void core_sound_init() {
    sound_init();
}

void core_sound_restart() {
    sound_init();
    for (int r = 0; r < 16; ++r)
        psg_write(r, psg.psg_registers[r]);
}

bool core_disk_motor_on() {
    return fdc.motor_on != 0;
}
