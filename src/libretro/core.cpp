// SPDX-License-Identifier: GPL-2.0-or-later
// The libretro core: the machine behind a libretro front end's API. A call of retro_run is one
// frame of the machine, its picture handed to the video callback and its samples to the
// audio callback; the saved state is the machine's byte image, which holds the typing and the
// host keyboard's queue, in a state of one size for the whole session. The front end's disk
// control changes the disks of drive A (a playlist's, or images it adds), an option works the
// cassette deck's keys, its cheats and achievements read the RAM through the memory map.
// The front end paces, shows, plays and keeps the files; the core opens no device and never
// waits. The machine is configured, its content opened and reset through the core's entries
// (core/core.h), as the program and the runner do; a playlist's disks are changed through
// the front end's disk control.
#include <libretro.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/content.h"
#include "core/core.h"
#include "core/disk_writeback.h"
#include "core/machine_image.h"
#include "libretro/builtin_roms.h"
#include "libretro/input.h"
#include "libretro/keys.h"
#include "libretro/state.h"
#include "core/configure.h"
#include "media/settings.h"
#include "platform/platform.h"
#include "video/renderer.h"

// The colours go straight into the picture's 16-bit pixels: there is no palette to hand on.
void platform_set_palette(const uint8_t (*)[4]) {}

namespace {

// The pictures the core can hand over, and the one it does: the 320x240 view or the whole
// screen, as the option chooses. Everything that depends on the picture's size reads it from
// here.
struct PictureSize {
    unsigned width, height;
};
constexpr PictureSize VIEW_PICTURE = {320, 240};
constexpr PictureSize LARGEST_PICTURE = {WHOLE_PICTURE_WIDTH, WHOLE_PICTURE_HEIGHT};
PictureSize picture_size() {
    return renderer_whole_view() ? LARGEST_PICTURE : VIEW_PICTURE;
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
constexpr size_t PICTURE_PITCH = LARGEST_PICTURE.width * 2;
int16_t samples[SOUND_FRAMES * 2];

// The content loaded: its path and what it opens as (LOADER_DISK or LOADER_SNAPSHOT; a zip's
// entry and a playlist's images count as what they are); LOADER_NONE for none (the machine
// started at BASIC). `running` while a game (or none) is loaded.
struct Loaded {
    ContentLoader kind = LOADER_NONE;
    std::string path;
    std::string opened; // the disk's file opened: the path, or its copy in the save directory
    bool running = false;
};
Loaded loaded;

// The machine's configuration as the options and the core's fixed choices shape it.
MachineConfig core_config;

// Where what the CPC writes to a disk goes: nowhere (it lasts while the content is open), into
// copies of the disks in the front end's save directory (the player's files stay as they
// are), or into the disks' own files.
enum : int { WRITE_BACK_NONE = 0, WRITE_BACK_SAVE_COPIES = 1, WRITE_BACK_FILES = 2 };

// The cassette deck's option: play pressed when the CPC turns the motor on (auto play), play
// pressed now, the keys lifted (the tape stands, whatever the motor does), or the tape wound
// to its start. A choice acts when it is made; auto play holds from then on but for "stop".
enum : int { TAPE_AUTO_PLAY = 0, TAPE_PLAY = 1, TAPE_STOP_KEYS = 2, TAPE_REWIND = 3 };

// The core's options, as the front end's menu offers them.
struct Options {
    int model = MODEL_6128;
    int ram_kb = 0; // 0: the model's own
    bool green = false;
    bool autorun = true;
    bool border = true;
    bool whole = false; // the whole screen rather than the 320x240 view
    int sound_filter = SOUND_FILTER_BAND_LIMITED;
    int joystick[2] = {0, 1};                // the CPC joystick of each RetroPad, -1 for none
    int write_back = WRITE_BACK_SAVE_COPIES; // where what the CPC writes to its disks goes
    bool drive_b = false;                    // a playlist's second disk in drive B
    int tape = TAPE_AUTO_PLAY;               // the cassette deck's keys
};

// The options as RetroArch's menu shows them: in categories, each with a line that says what
// it does. The keys and values are those of the first releases (the values' labels are new).
retro_core_option_v2_category option_categories[] = {
    {"system", "System", "The CPC model and its RAM."},
    {"video", "Video", "The monitor and how much of the screen is shown."},
    {"audio", "Audio", "How the sound chip's output is turned into samples."},
    {"input", "Input", "Which CPC joystick each RetroPad is."},
    {"media", "Media",
     "Starting disks and tapes, drive B, the cassette deck and what happens to what the CPC "
     "writes."},
    {nullptr, nullptr, nullptr},
};

retro_core_option_v2_definition option_definitions[] = {
    {"handcpc_model",
     "Model (on restart)",
     "Model",
     "The CPC the core runs from the next restart (a Plus or the GX4000 with its cartridge, or "
     "the system cartridge built from the 6128's ROMs).",
     nullptr,
     "system",
     {{"6128", "CPC 6128"},
      {"464", "CPC 464"},
      {"664", "CPC 664"},
      {"464 Plus", "464 Plus"},
      {"6128 Plus", "6128 Plus"},
      {"GX4000", "GX4000"},
      {}},
     "6128"},
    {"handcpc_ram",
     "RAM size in KB (on restart)",
     "RAM size in KB",
     "The RAM from the next restart: auto is the model's own (64 KB, 128 KB for the 6128); more "
     "is a RAM expansion.",
     nullptr,
     "system",
     {{"auto", "auto"},
      {"64", "64"},
      {"128", "128"},
      {"192", "192"},
      {"320", "320"},
      {"576", "576"},
      {}},
     "auto"},
    {"handcpc_monitor",
     "Monitor",
     nullptr,
     "The colour monitor or the green screen.",
     nullptr,
     "video",
     {{"colour", "colour"}, {"green", "green"}, {}},
     "colour"},
    {"handcpc_border",
     "Render border",
     nullptr,
     "Draws the border around the picture; disabled leaves it black.",
     nullptr,
     "video",
     {{"enabled", nullptr}, {"disabled", nullptr}, {}},
     "enabled"},
    {"handcpc_view",
     "Screen view",
     nullptr,
     "The 320x240 view of the screen, or the whole screen with all of its border (384x272).",
     nullptr,
     "video",
     {{"320x240", "320x240"}, {"whole", "whole screen"}, {}},
     "320x240"},
    {"handcpc_sound_filter",
     "Sound filter",
     nullptr,
     "band-limited keeps the chip's edges free of aliasing and centres the sound on zero as "
     "the CPC's output does; exact averages the chip's ticks into each sample, as earlier "
     "releases did.",
     nullptr,
     "audio",
     {{"band-limited", "band-limited"}, {"exact", "exact"}, {}},
     "band-limited"},
    {"handcpc_joystick1",
     "RetroPad 1",
     nullptr,
     "The CPC joystick the first RetroPad's directions and fire buttons are.",
     nullptr,
     "input",
     {{"joystick 1", nullptr}, {"joystick 2", nullptr}, {"none", nullptr}, {}},
     "joystick 1"},
    {"handcpc_joystick2",
     "RetroPad 2",
     nullptr,
     "The CPC joystick the second RetroPad's directions and fire buttons are.",
     nullptr,
     "input",
     {{"joystick 2", nullptr}, {"joystick 1", nullptr}, {"none", nullptr}, {}},
     "joystick 2"},
    {"handcpc_autorun",
     "Autorun a disk on load",
     nullptr,
     "Types the command that starts the disk when it is loaded and at restart.",
     nullptr,
     "media",
     {{"enabled", nullptr}, {"disabled", nullptr}, {}},
     "enabled"},
    {"handcpc_drive_b",
     "Playlist's second disk in drive B",
     nullptr,
     "Puts a playlist's second disk into drive B at load, for games that use both drives.",
     nullptr,
     "media",
     {{"disabled", nullptr}, {"enabled", nullptr}, {}},
     "disabled"},
    {"handcpc_disk_write_back",
     "Write disk changes",
     nullptr,
     "Where what the CPC writes to a disk goes, from the next load: copies of the disks in the "
     "save directory (handcpc/ there, the player's files untouched), the disks' own files, or "
     "nowhere (the changes last until the content is closed).",
     nullptr,
     "media",
     {{"save", "to copies in the save directory"},
      {"enabled", "to the image files"},
      {"disabled", nullptr},
      {}},
     "save"},
    {"handcpc_tape",
     "Tape deck",
     nullptr,
     "The cassette deck's keys, acting when chosen: auto play presses play when the CPC turns "
     "the motor on, play presses it now (a tape stopped by its image), stop lifts the keys "
     "until another choice, rewind winds the tape to its start (then plays as auto play).",
     nullptr,
     "media",
     {{"auto play", nullptr},
      {"play", nullptr},
      {"stop", nullptr},
      {"rewind", "rewind to start"},
      {}},
     "auto play"},
    {},
};

retro_core_options_v2 core_options = {option_categories, option_definitions};

// The same for a front end that knows only the first kind of options: "description; values",
// the default first.
std::vector<std::string> variable_texts;
std::vector<retro_variable> variables;

void declare_options() {
    unsigned version = 0;
    if (environ_cb(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 2 &&
        environ_cb(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &core_options))
        return;
    variable_texts.clear();
    for (const retro_core_option_v2_definition *d = option_definitions; d->key; ++d) {
        std::string text = std::string(d->desc) + "; " + d->default_value;
        for (const retro_core_option_value *v = d->values; v->value; ++v)
            if (std::strcmp(v->value, d->default_value) != 0) text += std::string("|") + v->value;
        variable_texts.push_back(text);
    }
    variables.clear();
    for (size_t i = 0; option_definitions[i].key; ++i)
        variables.push_back({option_definitions[i].key, variable_texts[i].c_str()});
    variables.push_back({nullptr, nullptr});
    environ_cb(RETRO_ENVIRONMENT_SET_VARIABLES, variables.data());
}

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
    o.whole = is(variable("handcpc_view"), "whole");
    if (is(variable("handcpc_sound_filter"), "exact")) o.sound_filter = SOUND_FILTER_EXACT;
    for (int port = 0; port < 2; ++port) {
        v = variable(port ? "handcpc_joystick2" : "handcpc_joystick1");
        if (is(v, "joystick 1"))
            o.joystick[port] = 0;
        else if (is(v, "joystick 2"))
            o.joystick[port] = 1;
        else if (is(v, "none"))
            o.joystick[port] = -1;
    }
    v = variable("handcpc_disk_write_back");
    if (is(v, "enabled"))
        o.write_back = WRITE_BACK_FILES;
    else if (is(v, "disabled"))
        o.write_back = WRITE_BACK_NONE;
    o.drive_b = is(variable("handcpc_drive_b"), "enabled");
    v = variable("handcpc_tape");
    if (is(v, "play"))
        o.tape = TAPE_PLAY;
    else if (is(v, "stop"))
        o.tape = TAPE_STOP_KEYS;
    else if (is(v, "rewind"))
        o.tape = TAPE_REWIND;
    return o;
}

int ram_for(const Options &o) {
    return o.ram_kb ? o.ram_kb : model_ram_kb(o.model);
}

// Where the disks' changes go in this session, as the option said at the load: the disks
// opened are the copies when they go to the save directory, so the target cannot change
// before the next load (the option turned to another place stops the writing until then).
int session_write_back = WRITE_BACK_NONE;
bool writes_back(const Options &o) {
    return o.write_back != WRITE_BACK_NONE && o.write_back == session_write_back;
}

// The joysticks of the RetroPads (read by every frame).
int pad_joystick[2] = {0, 1};

// Tells the front end the picture's size when the view changed it.
PictureSize shown_size = VIEW_PICTURE;
void tell_geometry() {
    const PictureSize size = picture_size();
    if (size.width == shown_size.width && size.height == shown_size.height) return;
    shown_size = size;
    retro_game_geometry geometry{size.width, size.height, LARGEST_PICTURE.width,
                                 LARGEST_PICTURE.height, 4.0f / 3.0f};
    if (environ_cb) environ_cb(RETRO_ENVIRONMENT_SET_GEOMETRY, &geometry);
}

// The deck's option as last applied: a choice acts once, when it is made.
int tape_choice = TAPE_AUTO_PLAY;

// The deck's keys as the option chose them (for the machine configured next, or running). At
// a load the choice only says whether auto play holds.
void apply_tape_option(const Options &o, bool at_load = false) {
    core_config.tape_auto_play = o.tape != TAPE_STOP_KEYS;
    machine_config.tape_auto_play = core_config.tape_auto_play;
    const bool chosen = o.tape != tape_choice;
    tape_choice = o.tape;
    if (at_load || !chosen) return;
    if (o.tape == TAPE_PLAY)
        core_tape_play();
    else if (o.tape == TAPE_STOP_KEYS)
        core_tape_stop();
    else if (o.tape == TAPE_REWIND)
        core_tape_wind(-1);
}

// The options that change the running machine at once: the monitor, the border, the view, the
// sound filter, the pads, the deck and the write-back (turned off, what is not written yet
// stays in memory).
void apply_live_options(const Options &o) {
    // Without the border nothing draws it, and a view changed leaves parts of the other: what
    // was there goes.
    if (machine_config.border != o.border ||
        (machine_config.screen_view == SCREEN_VIEW_WHOLE) != o.whole)
        std::memset(picture, 0, sizeof picture);
    core_config.border = o.border;
    core_config.green = o.green;
    core_config.screen_view = o.whole ? SCREEN_VIEW_WHOLE : SCREEN_VIEW_320X240;
    core_config.sound_filter = o.sound_filter;
    core_config.disk_write_back = writes_back(o);
    pad_joystick[0] = o.joystick[0];
    pad_joystick[1] = o.joystick[1];
    apply_tape_option(o);
    machine_configure_live(core_config);
    tell_geometry();
}

bool is_regular_file(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The ROMs a machine of the model needs: its system ROM and the disk ROM, from the system
// directory, else the core's own copies (said in the log). false, with the message, when one
// is in neither.
bool roms_present(int model) {
    for (const char *name : {core_system_rom_name(model), "amsdos.rom"}) {
        const std::string path = std::string(core_config.rom_dir) + "/" + name;
        if (is_regular_file(path)) continue;
        if (is_builtin_rom(name)) {
            log(RETRO_LOG_INFO, "handcpc: no %s in %s: the core's own copy runs", name,
                core_config.rom_dir);
            continue;
        }
        tell("handcpc: the ROM %s is missing: copy it into %s", name, core_config.rom_dir);
        return false;
    }
    return true;
}

const char *content_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The options as the session runs them: a cartridge runs on the Plus the "Model" option names,
// else on the 6128 Plus.
Options session_options(Options o) {
    if (loaded.kind == LOADER_CARTRIDGE && !model_is_plus(o.model)) {
        o.model = MODEL_6128_PLUS;
        o.ram_kb = 0;
    }
    return o;
}

// The machine as the options shape it: its ROMs read (a cartridge's content too), reset.
bool build_machine(const Options &given) {
    const Options o = session_options(given);
    if (!roms_present(o.model)) return false;
    core_config.model = o.model;
    core_config.ram_kb = ram_for(o);
    core_config.disk_write_back = writes_back(o);
    std::snprintf(core_config.cartridge, sizeof core_config.cartridge, "%s",
                  loaded.kind == LOADER_CARTRIDGE ? loaded.path.c_str() : "");
    const int result = core_configure(core_config);
    if (result == RESULT_BAD_CARTRIDGE ||
        (result != RESULT_OK && loaded.kind == LOADER_CARTRIDGE)) {
        tell("handcpc: %s is no cartridge that can be read (result code %d)",
             content_name(loaded.path.c_str()), result);
        return false;
    }
    if (result != RESULT_OK) {
        tell("handcpc: the ROMs in %s cannot be read", core_config.rom_dir);
        return false;
    }
    return true;
}


std::string directory(unsigned which);

// The copies of the session's disks in the save directory: handcpc/<the content's file
// name>/ there. Empty when the front end names no save directory.
std::string copies_folder() {
    const std::string save = directory(RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY);
    if (save.empty()) return {};
    return save + "/handcpc/" + content_name(loaded.path.c_str());
}

// The copy in the save directory of a disk (made from the player's file when there is none
// yet, kept as it is when there is: it holds what the CPC wrote in earlier sessions); the path
// itself when it is a copy already; "" when the copy cannot be made. A zip archive's copy
// gives way to the disk image its write-back made beside it.
std::string save_copy(const std::string &path, std::string name = {}) {
    namespace fs = std::filesystem;
    const std::string folder = copies_folder();
    if (folder.empty()) return {};
    if (path.compare(0, folder.size() + 1, folder + "/") == 0) return path;
    if (name.empty()) name = content_name(path.c_str());
    const std::string copy = folder + "/" + name;
    std::error_code error;
    fs::create_directories(folder, error);
    const ContentRow *row = content_row(path.c_str());
    if (row && row->loader == LOADER_ZIP) {
        const size_t dot = name.rfind('.');
        const std::string written = folder + "/" + name.substr(0, dot) + ".dsk";
        if (fs::is_regular_file(written, error)) return written;
    }
    if (!fs::exists(copy, error) && !fs::copy_file(path, copy, error)) return {};
    return copy;
}

// A playlist of the copies of a playlist's images, beside them (an image that is not there
// stays as the list names it, for the disk control to refuse): "" when it cannot be written.
std::string save_playlist(const std::string &path) {
    std::vector<std::string> list;
    std::string why;
    if (!playlist_read(path.c_str(), &list, &why)) return {};
    std::string text;
    std::vector<std::string> names;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string &image = list[i];
        // Images of one name from different folders: the later ones numbered.
        std::string name = content_name(image.c_str());
        if (std::find(names.begin(), names.end(), name) != names.end())
            name = std::to_string(i + 1) + "-" + name;
        names.push_back(name);
        const std::string copy = is_regular_file(image) ? save_copy(image, name) : image;
        if (copy.empty()) return {};
        text += copy + "\n";
    }
    const std::string out = copies_folder() + "/" + content_name(path.c_str());
    FILE *f = std::fopen(out.c_str(), "wb");
    if (!f) return {};
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && written ? out : std::string();
}

// The file the content opens from: the player's own, or for a disk (or a playlist) whose
// changes go to the save directory the copy there. Without a copy the player's file is opened
// and nothing is written back.
std::string content_to_open(const Options &o) {
    session_write_back = o.write_back;
    if (o.write_back != WRITE_BACK_SAVE_COPIES || loaded.kind != LOADER_DISK) return loaded.path;
    const ContentRow *row = content_row(loaded.path.c_str());
    const std::string opened =
        row && row->loader == LOADER_PLAYLIST ? save_playlist(loaded.path) : save_copy(loaded.path);
    if (!opened.empty()) return opened;
    tell("handcpc: no copy of %s can be made in the save directory: its changes are not kept",
         content_name(loaded.path.c_str()));
    session_write_back = WRITE_BACK_NONE;
    return loaded.path;
}

bool start_content(const Options &o) {
    core_config.disk_write_back = writes_back(o);
    // A tape's command is typed by the deck's automatic start, as the autorun option says.
    core_config.disk_startup = o.autorun ? 3 : 0;
    machine_configure_live(core_config);
    // A cartridge is in the machine built on it, and runs from its reset.
    if (loaded.kind == LOADER_CARTRIDGE) return true;
    const std::string opening = loaded.kind == LOADER_DISK ? loaded.opened : loaded.path;
    const char *path = opening.c_str();
    CoreOpened opened;
    const int r = core_open(path, 0, PURPOSE_NONE, &opened);
    if (opened.loader == LOADER_DISK) {
        if (r != RESULT_OK) {
            tell("handcpc: %s holds no disk image that can be read: %s (result code %d)",
                 content_name(path), result_words(r), r);
            return false;
        }
        if (o.autorun) core_autorun(3);
        return true;
    }
    if (opened.loader == LOADER_TAPE) {
        // The deck's automatic start typed the command that loads it (when autorun is on).
        if (r == RESULT_OK) return true;
        tell("handcpc: %s holds no tape image that can be read (result code %d)",
             content_name(path), r);
        return false;
    }
    if (r == RESULT_NO_SYSTEM_ROM) {
        tell("handcpc: the snapshot %s is of a model whose ROM is missing from %s",
             content_name(path), core_config.rom_dir);
        return false;
    }
    if (r != RESULT_OK) {
        tell("handcpc: %s is no snapshot that can be read: %s (result code %d)", content_name(path),
             result_words(r), r);
        return false;
    }
    return true;
}

// What the content is by the table of content kinds: a disk, a snapshot, a tape, a playlist
// of disks, or an archive holding one of them.
bool classify(const char *path) {
    loaded = Loaded{};
    loaded.path = path;
    const ContentRow *row = content_row(path);
    if (row && row->loader == LOADER_ZIP) row = content_in_zip(path);
    if (row && (row->loader == LOADER_DISK || row->loader == LOADER_PLAYLIST))
        loaded.kind = LOADER_DISK;
    else if (row && row->loader == LOADER_SNAPSHOT)
        loaded.kind = LOADER_SNAPSHOT;
    else if (row && row->loader == LOADER_TAPE)
        loaded.kind = LOADER_TAPE;
    else if (row && row->loader == LOADER_CARTRIDGE)
        loaded.kind = LOADER_CARTRIDGE;
    if (loaded.kind == LOADER_NONE) {
        tell("handcpc: %s is no disk image, snapshot, tape, playlist, cartridge or zip archive "
             "holding one",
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
    core_config.builtin_roms = builtin_roms;
    core_config.builtin_rom_count = builtin_rom_count;
    core_config.sound_tick_ratio = SOUND_TICK_RATIO;
    core_config.sound_rate_index = SOUND_RATE_INDEX;
    core_config.reset_on_disk_load = true;
    core_config.green = o.green;
    core_config.border = o.border;
    core_config.screen_view = o.whole ? SCREEN_VIEW_WHOLE : SCREEN_VIEW_320X240;
    core_config.sound_filter = o.sound_filter;
    core_config.render_mode = RENDER_FAST;
    apply_tape_option(o, true);
    pad_joystick[0] = o.joystick[0];
    pad_joystick[1] = o.joystick[1];
    std::memset(picture, 0, sizeof picture);
    core_build_tables();
    // Rows of the largest picture: the view's 320x240 lie at its top left.
    const PixelBuffer buffer{picture, int(PICTURE_PITCH), int(LARGEST_PICTURE.height)};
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

// The front end's disk control: the images of drive A (a playlist's, or the disk loaded, and
// those the front end adds), one of them in the drive unless it is open. An image added and
// not yet given a file is an empty slot.
constexpr size_t DISK_IMAGES_MAX = 64; // as many as a playlist holds
struct DiskImages {
    std::vector<std::string> paths;
    unsigned chosen = 0;
    bool ejected = false;
    int in_drive_b = -1; // the image drive B holds, -1 for none
};
DiskImages images;

const char *file_name(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// Whether a file is a disk the drive takes: a disk image, or a zip archive holding one.
bool is_disk_file(const char *path) {
    const ContentRow *row = content_row(path);
    if (row && row->loader == LOADER_ZIP) row = content_in_zip(path, PURPOSE_DISK);
    return row && row->loader == LOADER_DISK;
}

// Puts an image into a drive as another disk of the same game: no reset, whatever the
// configuration says for a new game's disk.
int insert_image(const std::string &given, int unit) {
    // An image the front end added goes to the save directory's copies like the content's.
    std::string path = given;
    if (session_write_back == WRITE_BACK_SAVE_COPIES) {
        path = save_copy(given);
        if (path.empty()) return RESULT_FAILED;
    }
    const ContentRow *row = content_row(path.c_str());
    const bool from_zip = row && row->loader == LOADER_ZIP;
    const bool reset = machine_config.reset_on_disk_load;
    machine_config.reset_on_disk_load = false;
    const int r = core_insert_disk(path.c_str(), unit, from_zip);
    machine_config.reset_on_disk_load = reset;
    return r;
}

bool set_eject_state(bool eject) {
    if (eject == images.ejected) return true;
    if (eject) {
        if (core_eject_disk(0) != RESULT_OK) return false;
        images.ejected = true;
        return true;
    }
    // Closed without an image (an empty slot, or past the last): the drive stays empty.
    if (images.chosen >= images.paths.size() || images.paths[images.chosen].empty()) {
        images.ejected = false;
        return true;
    }
    const std::string &path = images.paths[images.chosen];
    if (int(images.chosen) == images.in_drive_b) {
        tell("handcpc: the disk %s is in drive B", file_name(path.c_str()));
        return false;
    }
    if (insert_image(path, 0) != RESULT_OK) {
        tell("handcpc: the disk %s cannot be read", file_name(path.c_str()));
        return false;
    }
    images.ejected = false;
    return true;
}
bool get_eject_state() {
    return images.ejected;
}
unsigned get_image_index() {
    return images.chosen;
}
// The front end chooses the next image while the drive is open; the count itself is no
// image (an empty drive).
bool set_image_index(unsigned index) {
    if (!images.ejected || index > images.paths.size()) return false;
    images.chosen = index;
    return true;
}
unsigned get_num_images() {
    return unsigned(images.paths.size());
}
// An image's file given or changed (a null one empties the slot, which then goes from the
// list); the image in the drive is not changed while it is in.
bool replace_image_index(unsigned index, const retro_game_info *info) {
    if (index >= images.paths.size()) return false;
    if (!info || !info->path) {
        if (index == images.chosen && !images.ejected) return false;
        if (int(index) == images.in_drive_b) return false;
        images.paths.erase(images.paths.begin() + std::ptrdiff_t(index));
        if (images.in_drive_b > int(index)) --images.in_drive_b;
        if (images.chosen > index) --images.chosen;
        return true;
    }
    if (!is_disk_file(info->path)) {
        tell("handcpc: %s is no disk image", file_name(info->path));
        return false;
    }
    if (int(index) == images.in_drive_b || (index == images.chosen && !images.ejected))
        return false;
    images.paths[index] = info->path;
    return true;
}
bool add_image_index() {
    if (images.paths.size() >= DISK_IMAGES_MAX) return false;
    images.paths.emplace_back();
    return true;
}
// The image RetroArch remembers from the last time: taken at load when it is still the same.
struct InitialImage {
    unsigned index = 0;
    std::string path;
    bool set = false;
};
InitialImage initial_image;
bool set_initial_image(unsigned index, const char *path) {
    initial_image = InitialImage{index, path ? path : "", true};
    return true;
}
bool copy_text(char *out, size_t size, const std::string &text) {
    if (!out || size == 0 || text.empty()) return false;
    std::snprintf(out, size, "%s", text.c_str());
    return true;
}
bool get_image_path(unsigned index, char *path, size_t size) {
    return index < images.paths.size() && copy_text(path, size, images.paths[index]);
}
bool get_image_label(unsigned index, char *label, size_t size) {
    return index < images.paths.size() &&
           copy_text(label, size, file_name(images.paths[index].c_str()));
}
const retro_disk_control_ext_callback disk_control = {
    set_eject_state,     get_eject_state, get_image_index,   set_image_index, get_num_images,
    replace_image_index, add_image_index, set_initial_image, get_image_path,  get_image_label,
};
const retro_disk_control_callback disk_control_basic = {
    set_eject_state, get_eject_state,     get_image_index, set_image_index,
    get_num_images,  replace_image_index, add_image_index,
};

// The disk control's list for the content just opened: a playlist's images (the second in
// drive B when the option asks for it, the one RetroArch remembers in drive A), or the disk
// itself.
void take_images(const Options &o) {
    images = DiskImages{};
    if (loaded.kind != LOADER_DISK) return;
    const int count = core_playlist_count();
    if (count == 0) {
        images.paths.push_back(loaded.opened);
        return;
    }
    for (int i = 0; i < count && images.paths.size() < DISK_IMAGES_MAX; ++i)
        images.paths.emplace_back(core_playlist_image(i) ? core_playlist_image(i) : "");
    if (o.drive_b && images.paths.size() >= 2) {
        if (insert_image(images.paths[1], 1) == RESULT_OK)
            images.in_drive_b = 1;
        else
            tell("handcpc: the disk %s cannot be read into drive B",
                 file_name(images.paths[1].c_str()));
    }
    const InitialImage &want = initial_image;
    if (want.set && want.index > 0 && want.index < images.paths.size() &&
        std::strcmp(file_name(images.paths[want.index].c_str()), file_name(want.path.c_str())) ==
            0 &&
        int(want.index) != images.in_drive_b &&
        insert_image(images.paths[want.index], 0) == RESULT_OK)
        images.chosen = want.index;
}

// The memory the front end's cheats and achievements read: the 64 KB the processor sees at
// power-on (RAM banks 0 to 3) at 0, the RAM beyond it (the 6128's second 64 KB, an
// expansion's banks) from 0x10000 on. The RAM is one array of the machine's that never moves.
void tell_memory_map() {
    static retro_memory_descriptor descriptors[2];
    const uint32_t size = core_ram_size();
    unsigned count = 0;
    descriptors[count++] = retro_memory_descriptor{
        RETRO_MEMDESC_SYSTEM_RAM, core_ram(), 0, 0, 0, 0, size < 0x10000 ? size : 0x10000, "R"};
    if (size > 0x10000)
        descriptors[count++] = retro_memory_descriptor{
            RETRO_MEMDESC_SYSTEM_RAM, core_ram(), 0x10000, 0x10000, 0, 0, size - 0x10000, "R"};
    retro_memory_map map{descriptors, count};
    environ_cb(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
}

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
    declare_options();
    // Without content the CPC starts at BASIC.
    bool no_game = true;
    environ_cb(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
    // Before any content: the front end names the image it remembers before the load.
    if (!environ_cb(RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE,
                    const_cast<retro_disk_control_ext_callback *>(&disk_control)))
        environ_cb(RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE,
                   const_cast<retro_disk_control_callback *>(&disk_control_basic));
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
    const bool content = game && game->path && *game->path;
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
    // The states are exact and portable, but only between hosts of one byte order and layout.
    uint64_t quirks =
        RETRO_SERIALIZATION_QUIRK_ENDIAN_DEPENDENT | RETRO_SERIALIZATION_QUIRK_PLATFORM_DEPENDENT;
    environ_cb(RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS, &quirks);
    images = DiskImages{};

    const Options o = read_options();
    if (!prepare_machine(o)) return false;
    typing_stop();
    keyboard_clear();
    loaded = Loaded{};
    if (content && !classify(game->path)) return false;
    loaded.opened = content_to_open(o);
    if (!build_machine(o)) return false;
    if (content && !start_content(o)) {
        core_close();
        return false;
    }
    loaded.running = true;
    take_images(o);
    shown_size = VIEW_PICTURE;
    tell_geometry();
    tell_memory_map();
    bool achievements = true;
    environ_cb(RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS, &achievements);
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
    images = DiskImages{};
    initial_image = InitialImage{};
}

// Starts the content again: a disk in a machine reset (of the model and RAM the options name
// now), typed into again; a tape wound to its start and typed for again; a snapshot loaded
// again.
RETRO_API void retro_reset() {
    if (!loaded.running) return;
    const Options o = read_options();
    apply_live_options(o);
    typing_stop();
    keyboard_clear();
    const Options session = session_options(o);
    if (session.model != machine_config.model || ram_for(session) != machine_config.ram_kb) {
        if (!build_machine(o)) return;
        tell_memory_map();
    } else {
        core_reset();
    }
    if (loaded.kind == LOADER_DISK) {
        // The disk's directory was read when it was loaded.
        if (o.autorun && !images.ejected) core_autorun(3);
    } else if (loaded.kind == LOADER_TAPE) {
        // The tape from its start, loaded as at the load.
        core_tape_wind(-1);
        if (o.autorun) core_tape_autostart(true);
    } else if (loaded.kind == LOADER_SNAPSHOT) {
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
            for (int i = 0; i < PAD_BUTTON_COUNT; ++i) {
                // The directions and the fire buttons are the joystick the option names.
                const PadButton &b = pad_buttons[i];
                const bool joystick = i < PAD_JOYSTICK_BUTTONS;
                if (joystick && pad_joystick[port] < 0) continue;
                if (input_state_cb(port, RETRO_DEVICE_JOYPAD, 0, b.id))
                    pads[count++] = b.place[joystick ? unsigned(pad_joystick[port]) : port];
            }
    input_frame(pads, count);
    // The left sticks, for a Plus's analogue port: each pad's for the joystick it drives.
    AnalogueStick sticks[2];
    int stick_count = 0;
    if (input_state_cb)
        for (unsigned port = 0; port < 2; ++port)
            if (pad_joystick[port] >= 0)
                sticks[stick_count++] = {
                    pad_joystick[port],
                    input_state_cb(port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT,
                                   RETRO_DEVICE_ID_ANALOG_X),
                    input_state_cb(port, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT,
                                   RETRO_DEVICE_ID_ANALOG_Y)};
    analogue_frame(sticks, stick_count);
    // Without the border nothing draws where it would be: a frame starts blank, so that no
    // part of an earlier picture (the start-up's, before the firmware set up the screen)
    // stays there.
    if (!machine_config.border) std::memset(picture, 0, sizeof picture);
    core_run_frame();
    key_queue_frame_done(core_keyboard_read());
    const PictureSize size = picture_size();
    if (video_cb) video_cb(picture, size.width, size.height, PICTURE_PITCH);
    hand_out_samples();
}

namespace {

// The saved state (libretro/state.h) of the largest machine the options can make: the records
// and 576 KB of RAM. A state of another model or RAM is refused: the front end's session is of
// one machine.
constexpr size_t LARGEST_RAM = 576 * 1024;
size_t session_state_size() {
    return machine_image_head_size() + LARGEST_RAM + sizeof(SessionTrailer);
}

const char *model_name(int model) {
    return model == MODEL_464 ? "464" : model == MODEL_664 ? "664" : "6128";
}

// Whether a state's machine is the session's: false, with the log's word, when it is not.
bool same_machine(int model, uint32_t ram_kb) {
    if (model == core_model() && ram_kb == core_ram_size() / 1024) return true;
    log(RETRO_LOG_WARN,
        "handcpc: the saved state is of a CPC %s with %u KB and was refused: this one is a CPC "
        "%s with %u KB (the options' model and RAM size)",
        model_name(model), unsigned(ram_kb), model_name(core_model()),
        unsigned(core_ram_size() / 1024));
    return false;
}

// A state of the earlier kinds (the image alone, or with the typing's trailer), loaded as it
// is: the caller puts the machine back when it is another model or RAM.
MachineImageResult load_earlier_state(const uint8_t *bytes, size_t size, size_t &image) {
    MachineImageResult r = machine_image_load(bytes, size);
    image = size;
    // Not an image of the state's whole size: an image with the earlier kind's trailer?
    if (r == IMAGE_BAD_SIZE && unserialize_with_trailer(bytes, size, r)) {
        r = IMAGE_OK;
        image = size - sizeof(StateTrailer);
    }
    return r;
}

} // namespace

RETRO_API size_t retro_serialize_size() {
    return session_state_size();
}

RETRO_API bool retro_serialize(void *data, size_t size) {
    const size_t image = core_image_size();
    if (!data || size < session_state_size() || image > size - sizeof(SessionTrailer)) return false;
    auto *bytes = static_cast<uint8_t *>(data);
    if (!core_save_image(bytes, image)) return false;
    std::memset(bytes + image, 0, size - image - sizeof(SessionTrailer));
    session_trailer_write(bytes, size, image, core_model(), core_ram_size() / 1024);
    return true;
}

RETRO_API bool retro_unserialize(const void *data, size_t size) {
    if (!data) return false;
    const auto *bytes = static_cast<const uint8_t *>(data);
    SessionTrailer t{};
    MachineImageResult r;
    size_t image = size;
    // The machine as it is, put back when the state turns out to be of another model or RAM
    // (its image may name another than its trailer, and an earlier kind has no trailer).
    static std::vector<uint8_t> before;
    const int model = core_model();
    const uint32_t ram = core_ram_size();
    before.resize(core_image_size());
    if (!core_save_image(before.data(), before.size())) return false;
    if (session_trailer_read(bytes, size, &t)) {
        if (!same_machine(t.model, t.ram_kb)) return false;
        image = t.image_bytes;
        r = machine_image_load(bytes, image);
    } else {
        r = load_earlier_state(bytes, size, image);
    }
    if (core_model() != model || core_ram_size() != ram) {
        const int loaded_model = core_model();
        const uint32_t loaded_ram = core_ram_size();
        machine_image_load(before.data(), before.size());
        if (r == IMAGE_OK) same_machine(loaded_model, loaded_ram / 1024);
        return false;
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
    return id == RETRO_MEMORY_SYSTEM_RAM && loaded.running ? core_ram() : nullptr;
}

RETRO_API size_t retro_get_memory_size(unsigned id) {
    return id == RETRO_MEMORY_SYSTEM_RAM && loaded.running ? core_ram_size() : 0;
}
