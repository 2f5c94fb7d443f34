// SPDX-License-Identifier: GPL-2.0-or-later
// The core's entries: the callbacks record and the hooks of the media filled from it, the
// configuration applied, content opened by its row of the table, the playlist, the frame, the
// outputs and the image.
#include "core/core.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/configure.h"
#include "core/disk_writeback.h"
#include "core/machine_record.h"
#include "core/start_trial.h"
#include "core/typing.h"
#include "machine/asic.h"
#include "machine/config.h"
#include "machine/gate_array.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "media/fdc.h"
#include "media/disk.h"
#include "media/disk_loader.h"
#include "media/autorun.h"
#include "media/cartridge.h"
#include "media/explorer.h"
#include "media/loader.h"
#include "media/safe_file.h"
#include "media/settings.h"
#include "media/game_name.h"
#include "media/tape.h"
#include "machine/tape_deck.h"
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

// The file the deck's tape came from ("" for a new tape or none).
std::string tape_path;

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

int core_open_cartridge(const char *path, int, bool from_zip) {
    std::string why;
    const int result = from_zip ? cartridge_load_zip(path, &why) : cartridge_load(path, &why);
    if (result != RESULT_OK) {
        std::fprintf(stderr, "ERROR: %s: %s.\n", path, why.c_str());
        return result;
    }
    game_name_from_file(path);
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

int core_insert_tape(const char *path, int, bool from_zip) {
    Tape image;
    std::string why;
    if (!tape_read_file(path, from_zip, &image, &why)) {
        std::fprintf(stderr, "ERROR: cannot load the tape %s: %s.\n", path, why.c_str());
        return RESULT_BAD_TAPE;
    }
    game_name_from_file(path);
    if (machine_config.reset_on_disk_load) reset_now();
    tape_deck_insert(std::move(image));
    tape_path = path;
    if (machine_config.disk_startup >= 2) core_tape_autostart(machine_config.disk_startup == 3);
    return RESULT_OK;
}

void core_new_tape() {
    tape_deck_insert(Tape{});
    tape_path.clear();
}

void core_eject_tape() {
    tape_deck_eject();
    tape_path.clear();
}

void core_tape_play() {
    tape_deck_play(false);
}

void core_tape_record() {
    tape_deck_play(true);
}

void core_tape_stop() {
    tape_deck_stop();
}

void core_tape_wind(int block) {
    if (block < 0 || tape.blocks.empty()) {
        tape_deck_wind(0);
        return;
    }
    const size_t b = size_t(block) < tape.blocks.size() ? size_t(block) : tape.blocks.size() - 1;
    tape_deck_wind(tape.blocks[b].segment);
}

int core_save_tape(const char *path) {
    tape_deck_stop(); // what was being recorded is on the tape first
    std::string why;
    if (!tape_write_cdt(path, tape, &why)) {
        std::fprintf(stderr, "ERROR: cannot save the tape: %s.\n", why.c_str());
        return RESULT_CANT_WRITE_TAPE;
    }
    tape.changed = false;
    tape_path = path;
    return RESULT_OK;
}

int core_tape_autostart(bool enter) {
    // With the disk ROM in its slot (the 664's and 6128's own, a 464's disk interface) the
    // firmware reads the disk until |TAPE sends its cassette entries to the deck; a 464
    // without it knows only the tape.
    const char *command = rom_slots[7] ? "|TAPE\nRUN\"" : "RUN\"";
    if (callbacks.autorun_started)
        callbacks.autorun_started(callbacks.context, command, "a tape in the deck");
    // "Press PLAY then any key": the firmware starts the motor and forgets the keys pressed
    // before; the key comes a few steps later (a character of no key is a step without one),
    // well within the first record's leader.
    const std::string text = std::string(command) + (enter ? "\n\x01\x01\x01\x01\n" : "");
    core_type(text.c_str(), 12);
    return 1;
}

CoreTape core_tape() {
    CoreTape t;
    t.inserted = tape.inserted;
    t.playing = tape_deck.playing;
    t.recording = tape_deck.recording;
    t.motor = tape_deck.motor;
    t.changed = tape.changed;
    t.block = tape_deck_block();
    t.blocks = int(tape.blocks.size());
    uint64_t before = 0, all = 0;
    for (size_t i = 0; i < tape.segments.size(); ++i) {
        const uint32_t length = tape.segments[i] & TAPE_LENGTH;
        if (i < tape_deck.segment) before += length;
        all += length;
    }
    before += tape_deck.into + tape_deck.since_edge;
    t.position_s = double(before) / 4e6;
    t.length_s = double(all + tape_deck.since_edge) / 4e6;
    t.path = tape_path.c_str();
    return t;
}

const char *core_tape_block_name(int block) {
    return block >= 0 && size_t(block) < tape.blocks.size()
               ? tape.blocks[size_t(block)].name.c_str()
               : nullptr;
}

bool core_tape_moving() {
    return tape_moving();
}

void core_close() {
    disk_writeback_flush_all();
    for (int unit = 0; unit < 2; ++unit) {
        dsk_release(unit ? drive_b : drive_a);
        disk_writeback_insert(unit, "", false);
    }
    playlist = Playlist{};
    core_eject_tape();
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

namespace {

// The name a message gives a command: the file a RUN" names, else the command.
const char *command_name(const char *command) {
    return std::strncmp(command, "RUN\"", 4) == 0 ? command + 4 : command;
}

// Puts `steps` steps without a key into the typing before its key at `position`, so that what
// follows waits for the program typed before it; false when the keys would not fit.
bool typing_pause(int position, int steps) {
    KeyInputState &s = key_input;
    if (steps <= 0 || position < 0 || position > s.length || s.length + steps > TYPING_MAX_KEYS)
        return false;
    std::memmove(s.text + position + steps, s.text + position,
                 size_t(s.length - position) * sizeof s.text[0]);
    for (int k = 0; k < steps; ++k)
        s.text[position + k] = TypedKey{KEY_INPUT_NO_PLACE, 0};
    s.length = uint8_t(s.length + steps);
    return true;
}

} // namespace

int core_autorun(int mode) {
    StartCandidates candidates;
    if (autorun_candidates(candidates) == 0) return autorun_type_nothing();
    const StartChoice &first = candidates.choice[0];
    TrialResult trial;
    trial.ran = false;
    if (candidates.count > 1) {
        const char *commands[START_MAX_CANDIDATES];
        for (int k = 0; k < candidates.count; ++k)
            commands[k] = candidates.choice[k].text;
        start_trial(commands, candidates.count, trial);
    }
    // The trial kept the rules' first choice, or found nothing that runs: today's start.
    if (!trial.ran || trial.chosen < 0 || (trial.chosen == 0 && trial.follow_up < 0))
        return autorun_type(first.text, first.text, first.rule, nullptr, mode);

    const StartChoice &chosen = candidates.choice[trial.chosen];
    // What was passed over and why: "GAME.BIN ended at Ready, DATA.BIN reset the machine".
    char passed[200] = {};
    size_t n = 0;
    const int over = trial.follow_up >= 0 ? trial.tried : trial.chosen;
    for (int k = 0; k < over && n < sizeof passed; ++k) {
        if (k == trial.chosen || k == trial.follow_up) continue;
        const TrialVerdict &v = trial.verdict[k];
        n += size_t(std::snprintf(passed + n, sizeof passed - n, "%s%s %s%s%s", n ? ", " : "",
                                  command_name(candidates.choice[k].text), trial_outcome_words(v),
                                  v.detail[0] ? ": " : "", v.detail));
    }
    char shown[160], typed[300], rule[400], note[200];
    std::snprintf(note, sizeof note, "%s", passed);
    int r = std::snprintf(rule, sizeof rule, "%s; in trial runs %s", chosen.rule, passed);
    if (trial.follow_up < 0) {
        std::snprintf(shown, sizeof shown, "%s", chosen.text);
        std::snprintf(typed, sizeof typed, "%s", chosen.text);
    } else {
        const StartChoice &then = candidates.choice[trial.follow_up];
        std::snprintf(shown, sizeof shown, "%s, then %s", chosen.text, then.text);
        std::snprintf(typed, sizeof typed, "%s\n%s", chosen.text, then.text);
        if (!passed[0]) r = std::snprintf(rule, sizeof rule, "%s; in trial runs", chosen.rule);
        r = std::clamp(r, 0, int(sizeof rule) - 1);
        // The menu's line says why there are two.
        std::snprintf(note, sizeof note, "%s ended at Ready", command_name(chosen.text));
        std::snprintf(rule + r, sizeof rule - size_t(r),
                      "%s%s ended at Ready, and %s runs after it", passed[0] ? "; " : " ",
                      command_name(chosen.text), command_name(then.text));
    }
    const int result = autorun_type(shown, typed, rule, note, mode);
    if (trial.follow_up >= 0) {
        // The second command waits for the first to end: its time to Ready in the trial and a
        // second more, in the typing's steps.
        const int step = std::max<int>(key_input.step_frames, 1);
        const int steps = (trial.ready_frames + 50) / step + 1;
        typing_pause(int(std::strlen(chosen.text)) + 1,
                     std::min(steps, TYPING_MAX_KEYS - int(key_input.length)));
    }
    return result;
}

// The front end turns the characters into the CPC's keys with its own key table; the keys go
// into the machine's typing (core/typing.h).
void core_type(const char *text, int delay) {
    if (callbacks.type) callbacks.type(callbacks.context, text, delay);
}

namespace {

// The tape's level in the frame's samples, at a low level, as a 464's speaker lets it be
// heard while it loads; with "Fast tape" the frame is silent instead. Only frames in which
// the tape moved are touched.
void mix_tape_sound(uint32_t first) {
    const TapeSound &runs = tape_sound;
    const uint32_t last = sound_output.count;
    if (!runs.count || !sound_output.frames || last <= first) return;
    int16_t *frames = sound_output.frames + 2 * size_t(first);
    const uint32_t n = last - first;
    if (machine_config.tape_fast) {
        std::memset(frames, 0, size_t(n) * 2 * sizeof(int16_t));
        return;
    }
    const uint64_t rate = uint64_t(core_sample_rate(machine_config.sound_rate_index));
    if (!rate) return;
    uint64_t played = 0;
    for (uint32_t i = 0; i < runs.count; ++i)
        played += runs.cycles[i];
    // The runs end with the frame.
    const uint64_t span = uint64_t(n) * 4000000 / rate;
    const uint64_t start = span > played ? span - played : 0;
    const int amplitude = 10 * machine_config.volume;
    uint32_t run = 0;
    uint64_t run_end = start + runs.cycles[0];
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t at = uint64_t(i) * 4000000 / rate;
        if (at < start) continue;
        while (at >= run_end && run + 1 < runs.count)
            run_end += runs.cycles[++run];
        const int add = runs.level[run] ? amplitude : -amplitude;
        for (int c = 0; c < 2; ++c) {
            const int v = frames[2 * i + c] + add;
            frames[2 * i + c] = int16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
        }
    }
}

} // namespace

void core_run_frame() {
    tape_sound.count = 0;
    const uint32_t first = sound_output.count;
    machine_run_frame();
    if (tape_sound.count) mix_tape_sound(first);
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
    tape_sound.count = 0;
    machine_run_frame();
}

void core_draw_picture(bool on) {
    render_picture_drawn = on;
}

uint8_t (&core_keyboard_matrix)[16] = machine.keyboard_matrix;

bool core_keyboard_read() {
    return keyboard_read_in_frame;
}

void core_set_analogue(int channel, int value) {
    asic_set_analogue(channel, value);
}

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
