// The libretro core: the machine behind a libretro front end's API. A call of retro_run is one
// frame of the machine, its picture handed to the video callback and its samples to the
// audio callback; the saved state is the machine's byte image, which holds the typing and the
// host keyboard's queue.
// The front end paces, shows, plays and keeps the files; the core opens no device and never
// waits. The machine is configured, its content opened and reset through the core's entries
// (core/core.h), as the program and the runner do; a playlist's disks are changed through
// the front end's disk control.
#include <libretro.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/content.h"
#include "core/core.h"
#include "core/disk_writeback.h"
#include "core/machine_image.h"
#include "libretro/input.h"
#include "libretro/keys.h"
#include "core/configure.h"
#include "media/settings.h"
#include "platform/platform.h"
#include "video/renderer.h"

// The colours go straight into the picture's 16-bit pixels: there is no palette to hand on.
void platform_set_palette(const uint8_t (*)[4]) {}

namespace {

// The pictures the core can hand over, and the one it does: today the 320x240 view the
// renderer draws. Everything that depends on the picture's size reads it from here.
struct PictureSize {
    unsigned width, height;
};
constexpr PictureSize VIEW_PICTURE = {320, 240};
constexpr PictureSize LARGEST_PICTURE = VIEW_PICTURE;
PictureSize picture_size() {
    return VIEW_PICTURE;
}

// One standard CPC frame: 312 lines of 64 microseconds.
constexpr double FRAMES_PER_SECOND = 1e6 / (312 * 64);
constexpr int SOUND_RATE_INDEX = 2; // 44100 Hz
constexpr int SOUND_TICK_RATIO = 4; // the chip's own pitch
constexpr uint32_t SOUND_FRAMES = 8192;

constexpr PixelFormat RGB565 = {5, 11, 6, 5, 5, 0};

retro_environment_t environ_cb;
retro_video_refresh_t video_cb;
retro_audio_sample_batch_t audio_batch_cb;
retro_input_poll_t input_poll_cb;
retro_input_state_t input_state_cb;
retro_log_printf_t log_cb;

uint16_t picture[LARGEST_PICTURE.width * LARGEST_PICTURE.height];
int16_t samples[SOUND_FRAMES * 2];

// The content loaded: its path and what it opens as (LOADER_DISK or LOADER_SNAPSHOT; a zip's
// entry and a playlist's images count as what they are); LOADER_NONE while there is none.
struct Loaded {
    ContentLoader kind = LOADER_NONE;
    std::string path;
};
Loaded loaded;

// The machine's configuration as the options and the core's fixed choices shape it.
MachineConfig core_config;

// The core's options, as the front end's menu offers them.
struct Options {
    int model = MODEL_6128;
    int ram_kb = 0; // 0: the model's own
    bool green = false;
    bool autorun = true;
    bool border = true;
    bool write_back = false; // what the CPC writes goes back to the content's files
};

const retro_variable variables[] = {
    {"handcpc_model", "Model (on restart); 6128|464|664|464 Plus|6128 Plus|GX4000"},
    {"handcpc_ram", "RAM size in KB (on restart); auto|64|128|192|320|576"},
    {"handcpc_monitor", "Monitor; colour|green"},
    {"handcpc_autorun", "Autorun a disk on load; enabled|disabled"},
    {"handcpc_border", "Render border; enabled|disabled"},
    {"handcpc_disk_write_back", "Write disk changes back to the image files; disabled|enabled"},
    {nullptr, nullptr},
};

void log(retro_log_level level, const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (log_cb)
        log_cb(level, "%s\n", text);
    else
        std::fprintf(stderr, "%s\n", text);
}

// A failure the player must see: in the log and on the screen.
void tell(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log(RETRO_LOG_ERROR, "%s", text);
    retro_message message{text, 600};
    if (environ_cb) environ_cb(RETRO_ENVIRONMENT_SET_MESSAGE, &message);
}

const char *variable(const char *key) {
    retro_variable v{key, nullptr};
    if (!environ_cb || !environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE, &v)) return nullptr;
    return v.value;
}

bool is(const char *value, const char *wanted) {
    return value && std::strcmp(value, wanted) == 0;
}

Options read_options() {
    Options o;
    const char *v = variable("handcpc_model");
    if (is(v, "464"))
        o.model = MODEL_464;
    else if (is(v, "664"))
        o.model = MODEL_664;
    else if (is(v, "464 Plus"))
        o.model = MODEL_464_PLUS;
    else if (is(v, "6128 Plus"))
        o.model = MODEL_6128_PLUS;
    else if (is(v, "GX4000"))
        o.model = MODEL_GX4000;
    v = variable("handcpc_ram");
    if (v && !is(v, "auto")) o.ram_kb = std::atoi(v);
    if (o.ram_kb < 64 || o.ram_kb > 576) o.ram_kb = 0;
    o.green = is(variable("handcpc_monitor"), "green");
    o.autorun = !is(variable("handcpc_autorun"), "disabled");
    o.border = !is(variable("handcpc_border"), "disabled");
    o.write_back = is(variable("handcpc_disk_write_back"), "enabled");
    return o;
}

int ram_for(const Options &o) {
    return o.ram_kb ? o.ram_kb : model_ram_kb(o.model);
}

// The options that change the running machine at once: the monitor, the border and the
// write-back (turned off, what is not written yet stays in memory).
void apply_live_options(const Options &o) {
    // Without the border nothing draws it: what was there goes.
    if (machine_config.border != o.border) std::memset(picture, 0, sizeof picture);
    core_config.border = o.border;
    core_config.green = o.green;
    core_config.disk_write_back = o.write_back;
    machine_configure_live(core_config);
}

bool is_regular_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The ROMs a machine of the model needs: its system ROM and the disk ROM. false, with the
// message, when one is not there.
bool roms_present(int model) {
    for (const char *name : {core_system_rom_name(model), "amsdos.rom"}) {
        const std::string path = std::string(core_config.rom_dir) + "/" + name;
        if (is_regular_file(path)) continue;
        tell("handcpc: the ROM %s is missing: copy it into %s", name, core_config.rom_dir);
        return false;
    }
    return true;
}

// The machine as the options shape it: its ROMs read, reset.
bool build_machine(const Options &o) {
    if (!roms_present(o.model)) return false;
    core_config.model = o.model;
    core_config.ram_kb = ram_for(o);
    core_config.disk_write_back = o.write_back;
    if (core_configure(core_config) != RESULT_OK) {
        tell("handcpc: the ROMs in %s cannot be read", core_config.rom_dir);
        return false;
    }
    return true;
}

const char *content_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

bool start_content(const Options &o) {
    const char *path = loaded.path.c_str();
    CoreOpened opened;
    const int r = core_open(path, 0, PURPOSE_NONE, &opened);
    if (opened.loader == LOADER_DISK) {
        if (r != RESULT_OK) {
            tell("handcpc: %s holds no disk image that can be read (result code %d)",
                 content_name(path), r);
            return false;
        }
        if (o.autorun) core_autorun(3);
        return true;
    }
    if (r == RESULT_NO_SYSTEM_ROM) {
        tell("handcpc: the snapshot %s is of a model whose ROM is missing from %s",
             content_name(path), core_config.rom_dir);
        return false;
    }
    if (r != RESULT_OK) {
        tell("handcpc: %s is no snapshot that can be read (result code %d)", content_name(path), r);
        return false;
    }
    return true;
}

// What the content is by the table of content kinds: a disk, a snapshot, a playlist of disks,
// or an archive holding a disk or a snapshot.
bool classify(const char *path) {
    loaded = Loaded{};
    loaded.path = path;
    const ContentRow *row = content_row(path);
    if (row && row->loader == LOADER_ZIP) row = content_in_zip(path);
    if (row && (row->loader == LOADER_DISK || row->loader == LOADER_PLAYLIST))
        loaded.kind = LOADER_DISK;
    else if (row && row->loader == LOADER_SNAPSHOT)
        loaded.kind = LOADER_SNAPSHOT;
    if (loaded.kind == LOADER_NONE) {
        tell("handcpc: %s is no disk image, snapshot, playlist or zip archive holding one",
             content_name(path));
        return false;
    }
    return true;
}

std::string directory(unsigned which) {
    const char *dir = nullptr;
    if (!environ_cb || !environ_cb(which, &dir) || !dir || !*dir) return {};
    return dir;
}

// A directory the machine appends its file names to (up to 16 bytes); false when the path
// leaves no room for them (the field is then empty).
constexpr size_t LONGEST_DIRECTORY = PATH_SIZE - 17;
bool set_path(char (&field)[PATH_SIZE], const std::string &value) {
    const bool fits = value.size() <= LONGEST_DIRECTORY;
    std::snprintf(field, sizeof field, "%s", fits ? value.c_str() : "");
    return fits;
}

// The parts of the program the core uses, set up once per content as the program's start-up
// does, without a display, an audio device or the front end's files. false, with the
// message, when the front end's directories are too long for the machine's paths.
bool prepare_machine(const Options &o) {
    config_set_defaults();
    const std::string system = directory(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY);
    const std::string roms = (system.empty() ? std::string(".") : system) + "/handcpc";
    // The one file the loaders write, a zip's disk image while it is read, goes there.
    std::string save = directory(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY);
    if (save.empty()) save = P_tmpdir;
    for (const auto &[field, value] : {std::pair{&paths.rom_dir, roms}, {&paths.home_dir, save}})
        if (!set_path(*field, value)) {
            // The reason first: a message is cut at its buffer's end, the path may not be.
            tell("handcpc: a directory path too long (at most %zu bytes): %s", LONGEST_DIRECTORY,
                 value.c_str());
            return false;
        }
    core_config = machine_config_from_settings(settings, paths);
    core_config.sound_tick_ratio = SOUND_TICK_RATIO;
    core_config.sound_rate_index = SOUND_RATE_INDEX;
    core_config.reset_on_disk_load = true;
    core_config.green = o.green;
    core_config.border = o.border;
    core_config.render_mode = RENDER_FAST;
    std::memset(picture, 0, sizeof picture);
    core_build_tables();
    const PictureSize size = picture_size();
    const PixelBuffer buffer{picture, int(size.width * 2), int(size.height)};
    core_set_picture(buffer, buffer, RGB565);
    // The colours, the sound and the render mode follow with the machine (build_machine).
    core_set_samples(samples, SOUND_FRAMES);
    CoreCallbacks callbacks;
    callbacks.type = [](void *, const char *text, int delay) { typing_start(text, delay); };
    callbacks.autorun_typed_nothing = [](void *, const char *why) {
        log(RETRO_LOG_WARN, "handcpc: the automatic start typed nothing: %s", why);
    };
    keyboard_overflow_report = [] {
        log(RETRO_LOG_WARN, "handcpc: keys come faster than the machine takes them: some are lost");
    };
    // A disk whose changes cannot be written stays in, and the player is told.
    callbacks.replace_unsaved_disk = [](void *, int unit) {
        tell("handcpc: the changes to the disk in drive %c cannot be written to %s: it stays in",
             unit ? 'B' : 'A', disk_writeback_target(unit));
        return false;
    };
    core_set_callbacks(callbacks);
    return true;
}

void hand_out_samples() {
    const uint32_t frames = core_take_samples();
    uint32_t sent = 0;
    // A front end may take fewer frames than it was given: the rest follows.
    while (sent < frames && audio_batch_cb) {
        const size_t taken = audio_batch_cb(samples + 2 * sent, frames - sent);
        if (taken == 0) break;
        sent += uint32_t(taken);
    }
}

// The saved state of earlier versions: the machine's byte image, then this trailer with the
// typing's progress (the typing was not in the image then). Such a state still loads.
struct OldTyping {
    char text[128];
    uint32_t length, position;
    uint32_t delay;     // steps before the first character, 0 when idle
    uint32_t countdown; // frames to the next step
    uint8_t holding;
    MatrixKey held;
};
struct StateTrailer {
    char magic[8];
    OldTyping typing;
};
constexpr char TRAILER_MAGIC[8] = {'h', 'c', 'p', 'c', 't', 'y', 'p', '1'};

// The front end's disk control: a playlist's images, one of them in drive A unless ejected.
bool ejected = false;
unsigned chosen_image = 0;

// Only a playlist's disks are changed: a disk of its own stays in.
bool set_eject_state(bool eject) {
    if (eject == ejected) return true;
    if (core_playlist_count() == 0) return false;
    if (eject) {
        if (core_eject_disk(0) != RESULT_OK) return false;
        ejected = true;
        return true;
    }
    if (core_playlist_select(int(chosen_image)) != RESULT_OK) {
        tell("handcpc: the disk %s cannot be read",
             core_playlist_image(int(chosen_image)) ? core_playlist_image(int(chosen_image)) : "");
        return false;
    }
    ejected = false;
    return true;
}
bool get_eject_state() {
    return ejected;
}
unsigned get_image_index() {
    return chosen_image;
}
// The front end chooses the next image while the drive is open.
bool set_image_index(unsigned index) {
    if (!ejected || index >= unsigned(core_playlist_count())) return false;
    chosen_image = index;
    return true;
}
unsigned get_num_images() {
    return unsigned(core_playlist_count());
}
bool replace_image_index(unsigned, const retro_game_info *) {
    return false;
}
bool add_image_index() {
    return false;
}
const retro_disk_control_callback disk_control = {
    set_eject_state, get_eject_state,     get_image_index, set_image_index,
    get_num_images,  replace_image_index, add_image_index,
};

// A state of the earlier kind: the image and the typing of its trailer, refused (with the
// machine unchanged) when the trailer is not one or holds a typing that could not be; `why`
// then says why the image was refused, if it was.
bool unserialize_with_trailer(const uint8_t *bytes, size_t size, MachineImageResult &why) {
    if (size < sizeof(StateTrailer)) return false;
    const size_t image = size - sizeof(StateTrailer);
    StateTrailer trailer;
    std::memcpy(&trailer, bytes + image, sizeof trailer);
    if (std::memcmp(trailer.magic, TRAILER_MAGIC, sizeof trailer.magic) != 0) return false;
    const OldTyping &t = trailer.typing;
    if (t.length >= sizeof t.text || t.position > t.length ||
        std::memchr(t.text, 0, t.length) != nullptr)
        return false;
    why = machine_image_load(bytes, image);
    if (why != IMAGE_OK) return false;
    typing_stop();
    if (t.delay == 0) return true;
    char text[sizeof t.text];
    std::memcpy(text, t.text, t.length);
    text[t.length] = 0;
    typing_start(text, int(t.delay > 0xFFFF ? 0xFFFF : t.delay));
    key_input.position = uint8_t(t.position);
    key_input.countdown = t.countdown < key_input.step_frames ? t.countdown : key_input.step_frames;
    key_input.holding = t.holding != 0 && t.held.place != KEY_NONE;
    if (key_input.holding) key_input.held = TypedKey{t.held.place, t.held.mods};
    return true;
}

} // namespace

RETRO_API unsigned retro_api_version() {
    return RETRO_API_VERSION;
}

RETRO_API void retro_set_environment(retro_environment_t cb) {
    environ_cb = cb;
    environ_cb(RETRO_ENVIRONMENT_SET_VARIABLES, const_cast<retro_variable *>(variables));
    bool no_game = false;
    environ_cb(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
    retro_log_callback logging{};
    log_cb = environ_cb(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging) ? logging.log : nullptr;
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t cb) {
    video_cb = cb;
}
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) {
    audio_batch_cb = cb;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t cb) {
    input_poll_cb = cb;
}
RETRO_API void retro_set_input_state(retro_input_state_t cb) {
    input_state_cb = cb;
}

RETRO_API void retro_init() {
    loaded = Loaded{};
}

// What the machine allocated goes with the core: a front end may unload it and load it again.
RETRO_API void retro_deinit() {
    loaded = Loaded{};
    core_release();
}

RETRO_API void retro_get_system_info(retro_system_info *info) {
    *info = retro_system_info{};
    info->library_name = "handcpc";
    info->library_version = HANDCPC_VERSION;
    static const std::string extensions = content_media_extensions();
    info->valid_extensions = extensions.c_str();
    info->need_fullpath = true;
    info->block_extract = true;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info *info) {
    *info = retro_system_av_info{};
    const PictureSize size = picture_size();
    info->geometry.base_width = size.width;
    info->geometry.base_height = size.height;
    info->geometry.max_width = LARGEST_PICTURE.width;
    info->geometry.max_height = LARGEST_PICTURE.height;
    info->geometry.aspect_ratio = 4.0f / 3.0f;
    info->timing.fps = FRAMES_PER_SECOND;
    info->timing.sample_rate = double(core_sample_rate(SOUND_RATE_INDEX));
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API bool retro_load_game(const retro_game_info *game) {
    if (!game || !game->path) {
        tell("handcpc: the core needs a disk image, snapshot or zip archive to start");
        return false;
    }
    retro_pixel_format format = RETRO_PIXEL_FORMAT_RGB565;
    if (!environ_cb(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        log(RETRO_LOG_ERROR, "handcpc: the front end does not show RGB565 pictures");
        return false;
    }
    retro_input_descriptor descriptors[2 * PAD_BUTTON_COUNT + 1] = {};
    for (unsigned port = 0; port < 2; ++port)
        for (int i = 0; i < PAD_BUTTON_COUNT; ++i)
            descriptors[port * PAD_BUTTON_COUNT + unsigned(i)] = retro_input_descriptor{
                port, RETRO_DEVICE_JOYPAD, 0, pad_buttons[i].id, pad_buttons[i].name};
    environ_cb(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, descriptors);
    retro_keyboard_callback keyboard{keyboard_event};
    environ_cb(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
    environ_cb(RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE,
               const_cast<retro_disk_control_callback *>(&disk_control));
    ejected = false;
    chosen_image = 0;

    const Options o = read_options();
    if (!prepare_machine(o)) return false;
    typing_stop();
    keyboard_clear();
    if (!classify(game->path) || !build_machine(o)) return false;
    if (!start_content(o)) {
        core_close();
        return false;
    }
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info *, size_t) {
    return false;
}

RETRO_API void retro_unload_game() {
    typing_stop();
    keyboard_clear();
    // What the CPC wrote goes back when the write-back option asks for it.
    core_close();
    loaded = Loaded{};
}

// Starts the content again: a disk in a machine reset (of the model and RAM the options name
// now), typed into again; a snapshot loaded again.
RETRO_API void retro_reset() {
    if (loaded.kind == LOADER_NONE) return;
    const Options o = read_options();
    apply_live_options(o);
    typing_stop();
    keyboard_clear();
    if (o.model != machine_config.model || ram_for(o) != machine_config.ram_kb) {
        if (!build_machine(o)) return;
    } else {
        core_reset();
    }
    if (loaded.kind == LOADER_DISK) {
        // The disk's directory was read when it was loaded.
        if (o.autorun) core_autorun(3);
    } else {
        start_content(o);
    }
}

RETRO_API void retro_run() {
    bool updated = false;
    if (environ_cb(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated)
        apply_live_options(read_options());
    if (input_poll_cb) input_poll_cb();
    uint8_t pads[2 * PAD_BUTTON_COUNT];
    int count = 0;
    if (input_state_cb)
        for (unsigned port = 0; port < 2; ++port)
            for (const PadButton &b : pad_buttons)
                if (input_state_cb(port, RETRO_DEVICE_JOYPAD, 0, b.id))
                    pads[count++] = b.place[port];
    input_frame(pads, count);
    core_run_frame();
    const PictureSize size = picture_size();
    if (video_cb) video_cb(picture, size.width, size.height, size.width * 2);
    hand_out_samples();
}

RETRO_API size_t retro_serialize_size() {
    return core_image_size();
}

RETRO_API bool retro_serialize(void *data, size_t size) {
    return data && core_save_image(static_cast<uint8_t *>(data), size);
}

RETRO_API bool retro_unserialize(const void *data, size_t size) {
    if (!data) return false;
    const auto *bytes = static_cast<const uint8_t *>(data);
    MachineImageResult r = machine_image_load(bytes, size);
    size_t image = size;
    // Not an image of the state's whole size: an image with the earlier kind's trailer?
    if (r == IMAGE_BAD_SIZE && unserialize_with_trailer(bytes, size, r)) {
        r = IMAGE_OK;
        image = size - sizeof(StateTrailer);
    }
    const unsigned version = machine_image_version(bytes, image);
    if (r == IMAGE_NEWER_VERSION) {
        log(RETRO_LOG_WARN,
            "handcpc: the saved state is of a newer build (machine image version %u) and was "
            "refused",
            version);
        return false;
    }
    if (r != IMAGE_OK) {
        log(RETRO_LOG_WARN, "handcpc: the saved state was refused (%d)", int(r));
        return false;
    }
    if (version < MACHINE_IMAGE_VERSION)
        log(RETRO_LOG_INFO,
            "handcpc: a saved state of an older build (machine image version %u) was loaded",
            version);
    return true;
}

RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char *) {}

RETRO_API unsigned retro_get_region() {
    return RETRO_REGION_PAL;
}

RETRO_API void *retro_get_memory_data(unsigned id) {
    return id == RETRO_MEMORY_SYSTEM_RAM && loaded.kind != LOADER_NONE ? core_ram() : nullptr;
}

RETRO_API size_t retro_get_memory_size(unsigned id) {
    return id == RETRO_MEMORY_SYSTEM_RAM && loaded.kind != LOADER_NONE ? core_ram_size() : 0;
}
