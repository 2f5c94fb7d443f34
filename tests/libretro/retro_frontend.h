// SPDX-License-Identifier: GPL-2.0-or-later
// A small libretro front end of the tests' own: it loads the built core with dlopen, speaks
// to it through the libretro API alone, and keeps what the core hands out (the pictures, the
// samples, the messages) for the tests to look at.
#pragma once
#include <libretro.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

class RetroFrontend {
  public:
    // Opens the core (HANDCPC_CORE, else the build's handcpc_libretro.so) and calls
    // retro_init. ok() tells whether that worked, error() why not.
    RetroFrontend();
    ~RetroFrontend();
    RetroFrontend(const RetroFrontend &) = delete;
    RetroFrontend &operator=(const RetroFrontend &) = delete;
    bool ok() const { return core_ != nullptr; }
    const std::string &error() const { return error_; }

    // What the environment answers: the system and save directories, the core's options.
    std::string system_dir, save_dir;
    std::map<std::string, std::string> options;
    // Marks the options as changed for the next frame.
    void options_changed() { options_updated_ = true; }

    bool load(const std::string &content);
    void unload();
    void reset();
    // Runs frames; every picture and sample is kept (the samples of all frames, the last
    // picture, and a checksum of each frame's picture).
    void run(int frames);
    // Frames each frame run shows ahead, as RetroArch's run-ahead does: after the frame the
    // state is saved, run_ahead more frames are run and the state is loaded back.
    int run_ahead = 0;
    // The buttons held on a RetroPad, as RETRO_DEVICE_ID_JOYPAD_* bits.
    uint32_t pad[2] = {0, 0};
    // Each RetroPad's left analogue stick: x, y (-32768 to 32767).
    int16_t stick[2][2] = {{0, 0}, {0, 0}};
    // A key of the host keyboard, through the core's keyboard callback.
    void key(bool down, unsigned keycode, uint32_t character, uint16_t modifiers = 0);
    // Types text as a host keyboard does: each character its key down and up, frames_apart
    // frames apart ('\n' is the host's Return); with 0 every event comes before a frame runs.
    void type(const std::string &text, int frames_apart = 3);

    std::vector<uint8_t> serialize();
    // retro_serialize into a buffer of the caller's size.
    bool serialize_into(std::vector<uint8_t> &buffer);
    bool unserialize(const std::vector<uint8_t> &state);

    retro_system_info system_info() const;
    retro_system_av_info av_info() const;
    // The disk control the core declared (all null before).
    retro_disk_control_callback disk_control{};
    // The input descriptors the core declared.
    std::vector<retro_input_descriptor> descriptors;
    std::vector<std::string> variables; // "key=description; values" as declared
    // The version of the options the front end answers (below 2: the core declares variables)
    // and the options of the second kind as declared: "key=category: description; values".
    unsigned options_version = 2;
    std::vector<std::string> options_v2;
    std::vector<std::string> option_categories; // "key=description"
    // What the core asked for: the memory map's regions, achievements, the serialization
    // quirks, the last geometry.
    std::vector<retro_memory_descriptor> memory_map;
    bool achievements = false;
    uint64_t quirks = 0;
    retro_game_geometry geometry{};
    // The extended disk control the core declared (all null before).
    retro_disk_control_ext_callback disk_control_ext{};
    // Key events the front end hands over while a frame runs, at its input poll (as
    // RetroArch's keyboard does), rather than between frames; type() queues them here. Under
    // run-ahead they go into a frame run ahead.
    bool keys_at_poll = false;
    std::vector<std::tuple<bool, unsigned, uint32_t, uint16_t>> keys_for_poll;
    void deliver_keys();
    // retro_set_environment once more (after options_version changed).
    void set_environment_again() { set_environment_(environment); }
    bool load_no_content();
    std::vector<std::string> messages; // on-screen messages and log lines of warnings or errors

    // The last picture (RGB565), its size, and the checksums of the frames' pictures.
    std::vector<uint16_t> picture;
    unsigned width = 0, height = 0;
    std::vector<uint32_t> picture_sums;
    std::vector<int16_t> samples; // left, right, ...
    int frames_run = 0;
    // false: the pictures are copied and the samples counted, as a player's front end takes
    // them, without the checksums and the sound kept (for the speed figures).
    bool keep = true;
    size_t samples_taken = 0;

    // The text of the last picture's 8x8 character cells (mode 1), read with the font.
    std::string screen_text() const;

    // The one front end whose callbacks run.
    static RetroFrontend *current;

  private:
    template <typename F> void find(F *&entry, const char *name);
    static bool environment(unsigned cmd, void *data);
    void *handle_ = nullptr;
    void *core_ = nullptr; // the handle once every entry was found
    std::string error_;
    bool options_updated_ = false;
    bool loaded_ = false;
    bool in_ahead_ = false;
    retro_keyboard_event_t keyboard_ = nullptr;

    unsigned (*api_version_)() = nullptr;
    void (*set_environment_)(retro_environment_t) = nullptr;
    void (*set_video_refresh_)(retro_video_refresh_t) = nullptr;
    void (*set_audio_sample_)(retro_audio_sample_t) = nullptr;
    void (*set_audio_sample_batch_)(retro_audio_sample_batch_t) = nullptr;
    void (*set_input_poll_)(retro_input_poll_t) = nullptr;
    void (*set_input_state_)(retro_input_state_t) = nullptr;
    void (*init_)() = nullptr;
    void (*deinit_)() = nullptr;
    void (*get_system_info_)(retro_system_info *) = nullptr;
    void (*get_system_av_info_)(retro_system_av_info *) = nullptr;
    bool (*load_game_)(const retro_game_info *) = nullptr;
    void (*unload_game_)() = nullptr;
    void (*reset_)() = nullptr;
    void (*run_)() = nullptr;
    size_t (*serialize_size_)() = nullptr;
    bool (*serialize_)(void *, size_t) = nullptr;
    bool (*unserialize_)(const void *, size_t) = nullptr;

  public:
    void *(*get_memory_data_)(unsigned) = nullptr;
    size_t (*get_memory_size_)(unsigned) = nullptr;
};

// The CRC-32 of bytes.
uint32_t crc_of(const void *data, size_t size);
// The 256 glyphs of the CPC font (8 bytes each) from the system ROM in rom_dir; empty when
// it cannot be read.
std::vector<uint8_t> cpc_font(const std::string &rom_dir);
// The text of 8x8 character cells of a 16-bit picture (any two colours per cell: the rarer
// one is the ink), at the cell grid that reads the most characters.
std::string picture_text(const uint16_t *pixels, unsigned width, unsigned height,
                         const std::vector<uint8_t> &font);
