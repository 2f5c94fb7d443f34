// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' libretro front end: the core's entries found with dlsym, the callbacks kept in
// the one current front end.
#include "retro_frontend.h"

#include <dlfcn.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

// Plays the part of a libretro front end around a core opened at run time. The libretro callbacks
// carry no user pointer, so the free functions and environment() reach their object through this
// static, and one front end at a time gets what the core sends. Calls go out through the function
// pointers the constructor looked up, and pictures, sound and messages come back through the
// callbacks while those calls run. The last part turns a picture back into text by matching its
// cells with the glyphs of a ROM font.
RetroFrontend *RetroFrontend::current = nullptr;

namespace {

void log_line(retro_log_level level, const char *format, ...) {
    // A line longer than 2047 characters is cut, as vsnprintf stays within the buffer and ends it
    // with a null.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (level >= RETRO_LOG_WARN && RetroFrontend::current)
        RetroFrontend::current->messages.push_back(text);
}

void video(const void *data, unsigned width, unsigned height, size_t pitch) {
    RetroFrontend *f = RetroFrontend::current;
    // libretro passes null when the picture has not changed, so the last one stays as it is.
    if (!data) return; // a duplicated frame
    f->width = width;
    f->height = height;
    f->picture.resize(size_t(width) * height);
    // pitch is in bytes and may be more than width * 2, so each row is copied on its own and the
    // kept picture has no gaps: at width 384, row 1 starts at pixel 384 whatever the pitch.
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(&f->picture[size_t(y) * width], static_cast<const uint8_t *>(data) + y * pitch,
                    width * 2);
    if (f->keep) f->picture_sums.push_back(crc_of(f->picture.data(), f->picture.size() * 2));
}

size_t audio_batch(const int16_t *data, size_t frames) {
    RetroFrontend *f = RetroFrontend::current;
    f->samples_taken += frames;
    // A frame here is a left and right pair, so 100 frames append 200 values.
    if (f->keep) f->samples.insert(f->samples.end(), data, data + frames * 2);
    return frames;
}

// The core calls this from inside its frame, which is how queued keys arrive in the middle of one.
void input_poll() {
    if (RetroFrontend::current) RetroFrontend::current->deliver_keys();
}

int16_t input_state(unsigned port, unsigned device, unsigned index, unsigned id) {
    if (port <= 1 && device == RETRO_DEVICE_ANALOG && index == RETRO_DEVICE_INDEX_ANALOG_LEFT &&
        id <= RETRO_DEVICE_ID_ANALOG_Y)
        return RetroFrontend::current->stick[port][id];
    // Only bits 0 to 15 stand for buttons; a higher id, such as the one asking for all buttons as
    // a mask, gets 0.
    if (port > 1 || device != RETRO_DEVICE_JOYPAD || id > 15) return 0;
    return (RetroFrontend::current->pad[port] >> id) & 1;
}

} // namespace

// Keeps the first missing name only, so the lookups can run in a row and be checked once after the
// last.
template <typename F> void RetroFrontend::find(F *&entry, const char *name) {
    entry = reinterpret_cast<F *>(dlsym(handle_, name));
    if (!entry && error_.empty()) error_ = std::string("the core has no ") + name;
}

RetroFrontend::RetroFrontend() {
    const char *path = std::getenv("HANDCPC_CORE");
    const std::string core = path ? path : HANDCPC_CORE_PATH;
    // RTLD_NOW resolves the core's functions here, so an unresolved one fails the open instead of
    // a later call.
    handle_ = dlopen(core.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        error_ = std::string("dlopen: ") + dlerror();
        return;
    }
    find(api_version_, "retro_api_version");
    find(set_environment_, "retro_set_environment");
    find(set_video_refresh_, "retro_set_video_refresh");
    find(set_audio_sample_, "retro_set_audio_sample");
    find(set_audio_sample_batch_, "retro_set_audio_sample_batch");
    find(set_input_poll_, "retro_set_input_poll");
    find(set_input_state_, "retro_set_input_state");
    find(init_, "retro_init");
    find(deinit_, "retro_deinit");
    find(get_system_info_, "retro_get_system_info");
    find(get_system_av_info_, "retro_get_system_av_info");
    find(load_game_, "retro_load_game");
    find(unload_game_, "retro_unload_game");
    find(reset_, "retro_reset");
    find(run_, "retro_run");
    find(serialize_size_, "retro_serialize_size");
    find(serialize_, "retro_serialize");
    find(unserialize_, "retro_unserialize");
    find(get_memory_data_, "retro_get_memory_data");
    find(get_memory_size_, "retro_get_memory_size");
    // From here back core_ is still null, so ok() is false and the destructor only closes the
    // library.
    if (!error_.empty()) return;
    if (api_version_() != RETRO_API_VERSION) {
        error_ = "the core speaks another API version";
        return;
    }
    // Must come before set_environment_, since the core may call environment() at once and that
    // uses current without a null test.
    current = this;
    set_environment_(environment);
    set_video_refresh_(video);
    // There is no single-sample callback; the core has to hand over its sound in batches.
    set_audio_sample_(nullptr);
    set_audio_sample_batch_(audio_batch);
    set_input_poll_(input_poll);
    set_input_state_(input_state);
    init_();
    core_ = handle_;
}

// The content is unloaded and the core shut down while the library is still open and current still
// set, as both calls may come back through the callbacks.
RetroFrontend::~RetroFrontend() {
    if (core_) {
        unload();
        deinit_();
    }
    if (handle_) dlclose(handle_);
    // Another front end may have become current since, and its callbacks must go on working.
    if (current == this) current = nullptr;
}

bool RetroFrontend::environment(unsigned cmd, void *data) {
    RetroFrontend *f = current;
    switch (cmd) {
    // An unset directory is answered with null but still true. The pointer leads into the member
    // string, so it holds only until a test changes that string.
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        *static_cast<const char **>(data) = f->system_dir.empty() ? nullptr : f->system_dir.c_str();
        return true;
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
        *static_cast<const char **>(data) = f->save_dir.empty() ? nullptr : f->save_dir.c_str();
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        // The other formats are refused because video() copies two bytes a pixel.
        return *static_cast<const retro_pixel_format *>(data) == RETRO_PIXEL_FORMAT_RGB565;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback *>(data)->log = log_line;
        return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        f->messages.push_back(static_cast<const retro_message *>(data)->msg);
        return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        f->variables.clear();
        for (auto *v = static_cast<const retro_variable *>(data); v->key; ++v)
            f->variables.push_back(std::string(v->key) + "=" + v->value);
        return true;
    // An option the test did not set gives null and false, which leaves the core to its own
    // default.
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto *v = static_cast<retro_variable *>(data);
        auto it = f->options.find(v->key);
        v->value = it == f->options.end() ? nullptr : it->second.c_str();
        return it != f->options.end();
    }
    // Reading the flag clears it, so one options_changed() is reported once.
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool *>(data) = f->options_updated_;
        f->options_updated_ = false;
        return true;
    // The list ends at the first null description. The copies still point to the core's own
    // strings.
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
        f->descriptors.clear();
        for (auto *d = static_cast<const retro_input_descriptor *>(data); d->description; ++d)
            f->descriptors.push_back(*d);
        return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        f->keyboard_ = static_cast<const retro_keyboard_callback *>(data)->callback;
        return true;
    case RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE:
        f->disk_control = *static_cast<const retro_disk_control_callback *>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME: return true;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
        *static_cast<unsigned *>(data) = f->options_version;
        return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
        // Refusing here makes it possible to test how the core declares options to an older front
        // end.
        if (f->options_version < 2) return false;
        const auto *o = static_cast<const retro_core_options_v2 *>(data);
        f->options_v2.clear();
        f->option_categories.clear();
        for (auto *c = o->categories; c && c->key; ++c)
            f->option_categories.push_back(std::string(c->key) + "=" + c->desc);
        for (auto *d = o->definitions; d->key; ++d) {
            // The default stands before the values, so key k in category c, described as d, with
            // default 1 and values 1 and 2 becomes "k=c: d; 1|1|2".
            std::string text = std::string(d->key) + "=" +
                               (d->category_key ? d->category_key : "") + ": " + d->desc + "; " +
                               d->default_value;
            for (auto *v = d->values; v->value; ++v)
                text += std::string("|") + v->value;
            if (!d->info || !*d->info) text += " (no explanation)";
            f->options_v2.push_back(text);
        }
        return true;
    }
    case RETRO_ENVIRONMENT_SET_MEMORY_MAPS: {
        const auto *m = static_cast<const retro_memory_map *>(data);
        // The descriptors are copied, but their pointers still lead into the core's memory.
        f->memory_map.assign(m->descriptors, m->descriptors + m->num_descriptors);
        return true;
    }
    case RETRO_ENVIRONMENT_SET_SUPPORT_ACHIEVEMENTS:
        f->achievements = *static_cast<const bool *>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_SERIALIZATION_QUIRKS:
        f->quirks = *static_cast<const uint64_t *>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_GEOMETRY:
        f->geometry = *static_cast<const retro_game_geometry *>(data);
        return true;
    case RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE:
        f->disk_control_ext = *static_cast<const retro_disk_control_ext_callback *>(data);
        // The plain interface is filled from the extended one, so tests can use disk_control
        // whichever of the two the core declared.
        f->disk_control = retro_disk_control_callback{
            f->disk_control_ext.set_eject_state, f->disk_control_ext.get_eject_state,
            f->disk_control_ext.get_image_index, f->disk_control_ext.set_image_index,
            f->disk_control_ext.get_num_images,  f->disk_control_ext.replace_image_index,
            f->disk_control_ext.add_image_index};
        return true;
    default: return false;
    }
}

bool RetroFrontend::load(const std::string &content) {
    if (!core_) return false;
    unload();
    // Only the path is given, with no data and size 0, so the core has to open the file itself.
    retro_game_info game{content.c_str(), nullptr, 0, nullptr};
    loaded_ = load_game_(&game);
    return loaded_;
}

bool RetroFrontend::load_no_content() {
    if (!core_) return false;
    unload();
    // In libretro a null game asks the core to start without content.
    loaded_ = load_game_(nullptr);
    return loaded_;
}

// With run_ahead at 2, the poll of the real frame leaves the queue alone, the first frame ahead
// takes all of it, and the second finds it empty.
void RetroFrontend::deliver_keys() {
    // Under run-ahead, into a frame run ahead, whose state is thrown away after it.
    if (run_ahead > 0 && !in_ahead_) return;
    for (const auto &[down, keycode, character, modifiers] : keys_for_poll)
        if (keyboard_) keyboard_(down, keycode, character, modifiers);
    // Cleared even when the core set no keyboard callback, so such events are dropped and not kept
    // for later.
    keys_for_poll.clear();
}

// The flag makes a second call harmless and keeps unload_game_ from running after a failed load.
void RetroFrontend::unload() {
    if (loaded_) unload_game_();
    loaded_ = false;
}

void RetroFrontend::reset() {
    reset_();
}

void RetroFrontend::run(int frames) {
    for (int i = 0; i < frames; ++i) {
        run_();
        // Only real frames are counted: run(10) with run_ahead at 2 calls run_ 30 times and adds
        // 10. The pictures and samples of the frames ahead are still collected.
        ++frames_run;
        if (run_ahead <= 0) continue;
        const std::vector<uint8_t> state = serialize();
        in_ahead_ = true;
        for (int k = 0; k < run_ahead; ++k)
            run_();
        in_ahead_ = false;
        // Takes the core back to the end of the real frame, so the next one does not build on the
        // frames ahead.
        unserialize(state);
    }
}

void RetroFrontend::key(bool down, unsigned keycode, uint32_t character, uint16_t modifiers) {
    if (keys_at_poll)
        keys_for_poll.emplace_back(down, keycode, character, modifiers);
    else if (keyboard_)
        keyboard_(down, keycode, character, modifiers);
}

void RetroFrontend::type(const std::string &text, int frames_apart) {
    for (char c : text) {
        const bool shift = std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZ!\"$%^&*()_+{}:@~<>?|", c);
        unsigned keycode = RETROK_UNKNOWN;
        // Goes through uint8_t so that a byte above 0x7F does not turn into a huge number where
        // char is signed.
        uint32_t character = uint8_t(c);
        if (c == '\n') {
            keycode = RETROK_RETURN;
            character = 0;
        } else if (c >= 'A' && c <= 'Z') {
            // libretro names letter keys by their lower-case ASCII code, so 'A' is sent as keycode
            // 'a' with character 'A' and SHIFT held. A shifted sign such as '!' keeps
            // RETROK_UNKNOWN and is known by its character alone.
            keycode = unsigned(c - 'A' + 'a');
        } else if (c >= 0x20 && c < 0x7F && !shift) {
            keycode = unsigned(uint8_t(c));
        }
        const uint16_t mods = shift ? RETROKMOD_SHIFT : 0;
        if (shift) key(true, RETROK_LSHIFT, 0, mods);
        key(true, keycode, character, mods);
        run(frames_apart);
        key(false, keycode, 0, mods);
        if (shift) key(false, RETROK_LSHIFT, 0, 0);
        // The wait after the release keeps a doubled letter apart as two presses; at 3 frames
        // apart a character takes 6 frames.
        run(frames_apart);
    }
}

std::vector<uint8_t> RetroFrontend::serialize() {
    std::vector<uint8_t> state(serialize_size_());
    // An empty vector tells the caller that the core refused to save.
    if (!serialize_(state.data(), state.size())) state.clear();
    return state;
}

bool RetroFrontend::serialize_into(std::vector<uint8_t> &buffer) {
    // The buffer is not resized, so a test can offer a size other than the one the core asks for.
    return serialize_(buffer.data(), buffer.size());
}

bool RetroFrontend::unserialize(const std::vector<uint8_t> &state) {
    return unserialize_(state.data(), state.size());
}

retro_system_info RetroFrontend::system_info() const {
    retro_system_info info{};
    get_system_info_(&info);
    return info;
}

retro_system_av_info RetroFrontend::av_info() const {
    retro_system_av_info info{};
    get_system_av_info_(&info);
    return info;
}

// The font is read on the first call and shared by all later ones.
std::string RetroFrontend::screen_text() const {
    // The font of the project's own 6128 ROM: the system directory may lack it.
    static const std::vector<uint8_t> font = cpc_font(HANDCPC_PROJECT_ROMS);
    return picture_text(picture.data(), width, height, font);
}

uint32_t crc_of(const void *data, size_t size) {
    return uint32_t(crc32(0, static_cast<const Bytef *>(data), uInt(size)));
}

std::vector<uint8_t> cpc_font(const std::string &rom_dir) {
    std::ifstream in(rom_dir + "/cpc6128.rom", std::ios::binary);
    std::vector<uint8_t> font(2048);
    // The font fills the 2048 bytes from 0x3800 up to 0x4000, 256 glyphs of 8 rows. A missing or
    // short file fails the read below and gives an empty font.
    in.seekg(0x3800);
    if (!in.read(reinterpret_cast<char *>(font.data()), std::streamsize(font.size()))) font.clear();
    return font;
}

std::string picture_text(const uint16_t *pixels, unsigned width, unsigned height,
                         const std::vector<uint8_t> &font) {
    if (font.size() != 2048 || width < 8 || height < 8) return {};
    std::map<uint64_t, char> glyphs;
    // Counts down so that when two codes share a glyph the lower one is stored last and wins.
    for (int code = 0x7E; code >= 0x20; --code) {
        // Packs the 8 rows into 64 bits with the top row in the highest byte, so rows 0x18, 0x3C
        // and so on start the key 0x183C. The cell's key below must be packed the same way.
        uint64_t key = 0;
        for (int row = 0; row < 8; ++row)
            key = key << 8 | font[size_t(code) * 8 + size_t(row)];
        glyphs[key] = char(code);
    }
    // The character of the cell at (x, y): ' ' for one colour, '?' for what is no glyph.
    auto cell = [&](unsigned x, unsigned y) {
        uint16_t colours[2] = {0, 0};
        int counts[2] = {0, 0}, used = 0;
        for (unsigned r = 0; r < 8; ++r)
            for (unsigned c = 0; c < 8; ++c) {
                const uint16_t p = pixels[(y + r) * width + x + c];
                int i = 0;
                while (i < used && colours[i] != p)
                    ++i;
                if (i == used) {
                    // A third colour cannot belong to a glyph of ink on paper.
                    if (used == 2) return '?';
                    colours[used++] = p;
                }
                ++counts[i];
            }
        if (used == 1) return ' ';
        // The rarer colour is the ink, but a glyph may be mostly ink.
        const int rarer = counts[0] < counts[1] ? 0 : 1;
        // With counts of 40 and 24 the second colour is tried as ink first, then the first. At 32
        // each the second also goes first.
        for (int ink : {rarer, 1 - rarer}) {
            uint64_t key = 0;
            for (unsigned r = 0; r < 8; ++r) {
                // The leftmost pixel is the highest bit: ink in columns 0 and 7 gives 0x81.
                uint8_t bits = 0;
                for (unsigned c = 0; c < 8; ++c)
                    if (pixels[(y + r) * width + x + c] == colours[ink]) bits |= uint8_t(0x80 >> c);
                key = key << 8 | bits;
            }
            auto it = glyphs.find(key);
            if (it != glyphs.end()) return it->second;
        }
        return '?';
    };
    std::string best;
    // Starts below zero so that the first grid is taken even when it reads no character.
    int best_count = -1;
    // The text need not start at a multiple of 8 pixels, so all 64 offsets of the grid are tried.
    for (unsigned oy = 0; oy < 8; ++oy)
        for (unsigned ox = 0; ox < 8; ++ox) {
            std::string text;
            int count = 0;
            for (unsigned y = oy; y + 8 <= height; y += 8) {
                std::string line;
                for (unsigned x = ox; x + 8 <= width; x += 8) {
                    const char c = cell(x, y);
                    if (c != ' ' && c != '?') ++count;
                    line += c;
                }
                // Blanks at the end of a row are dropped, so an empty row leaves just its line
                // end.
                while (!line.empty() && line.back() == ' ')
                    line.pop_back();
                text += line + "\n";
            }
            // Only a higher count replaces the best, so on a tie the grid tried first stays.
            if (count > best_count) {
                best_count = count;
                best = text;
            }
        }
    return best;
}
