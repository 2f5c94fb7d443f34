// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the libretro core's retro_unserialize: the core (its own objects, as the shared core
// is built from them) runs a one-sector disk on blank ROMs; the bytes are handed to it as a
// saved state, as they are and laid over a state of its own after the image's header and
// table, and a loaded state then runs two frames and is saved again. A state the core takes
// but could not run or save again shows up here.
#include <libretro.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string scratch;

bool environment(unsigned cmd, void *data) {
    switch (cmd) {
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
    case RETRO_ENVIRONMENT_GET_SAVE_DIRECTORY:
        *static_cast<const char **>(data) = scratch.c_str();
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        return *static_cast<const retro_pixel_format *>(data) == RETRO_PIXEL_FORMAT_RGB565;
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
    case RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE:
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_MESSAGE: return true;
    default: return false;
    }
}
void video(const void *, unsigned, unsigned, size_t) {}
void audio(int16_t, int16_t) {}
size_t audio_batch(const int16_t *, size_t frames) {
    return frames;
}
void input_poll() {}
int16_t input_state(unsigned, unsigned, unsigned, unsigned) {
    return 0;
}

void write(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

// One track of one sector, formatted (0xE5): a disk the core starts with.
std::string tiny_disk() {
    std::string header(256, '\0');
    header.replace(0, 34, "EXTENDED CPC DSK File\r\nDisk-Info\r\n");
    header[0x30] = 1;
    header[0x31] = 1;
    header[0x34] = 2;
    std::string info(256, '\0');
    info.replace(0, 12, "Track-Info\r\n");
    info[0x14] = 1;
    info[0x15] = 1;
    info[0x18 + 2] = char(0xC1);
    info[0x18 + 3] = 1;
    info[0x18 + 7] = 1;
    return header + info + std::string(256, char(0xE5));
}

void start_core() {
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/" FUZZ_TARGET_NAME "-XXXXXX";
    if (!mkdtemp(templ.data())) std::abort();
    scratch = templ;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
    });
    std::filesystem::create_directories(scratch + "/handcpc");
    // NOPs, and an LD A,A at the end: a ROM of zeros only is refused.
    for (const char *name : {"cpc464.rom", "cpc664.rom", "cpc6128.rom", "amsdos.rom"}) {
        std::string rom(std::strcmp(name, "amsdos.rom") == 0 ? 16384 : 32768, '\0');
        rom.back() = 0x7F;
        write(scratch + "/handcpc/" + name, rom);
    }
    const std::string disk = scratch + "/game.dsk";
    write(disk, tiny_disk());
    retro_set_environment(environment);
    retro_set_video_refresh(video);
    retro_set_audio_sample(audio);
    retro_set_audio_sample_batch(audio_batch);
    retro_set_input_poll(input_poll);
    retro_set_input_state(input_state);
    retro_init();
    retro_game_info game{disk.c_str(), nullptr, 0, nullptr};
    if (!retro_load_game(&game)) std::abort();
    retro_run();
}

// The header of the machine image (56 bytes, its record count at 16) and its table's
// 28-byte entries come before the records.
size_t records_offset(const std::vector<uint8_t> &state) {
    uint32_t count;
    std::memcpy(&count, state.data() + 16, sizeof count);
    return 56 + size_t(count) * 28;
}

void run_loaded() {
    retro_run();
    retro_run();
    static std::vector<uint8_t> again;
    again.resize(retro_serialize_size());
    if (!retro_serialize(again.data(), again.size())) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::vector<uint8_t> own, state;
    if (own.empty()) {
        start_core();
        own.resize(retro_serialize_size());
        if (!retro_serialize(own.data(), own.size())) std::abort();
    }
    if (retro_unserialize(data, size)) run_loaded();
    state = own;
    const size_t at = records_offset(own);
    std::memcpy(state.data() + at, data, std::min(size, state.size() - at));
    if (retro_unserialize(state.data(), state.size())) run_loaded();
    // Later inputs start from the core's own state.
    if (!retro_unserialize(own.data(), own.size())) std::abort();
    return 0;
}
