// handcpc-cli: the emulator without a screen, for tests, benchmarks and scripting. The same
// machine and frame pacing as the program, on the headless platform: virtual time, no speed
// limiter, no start-up menu.
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/startup.h"
#include "cli/screen_text.h"
#include "frontend/game_files.h"
#include "frontend/input.h"
#include "frontend/pacing.h"
#include "frontend/surface.h"
#include "machine/config.h"
#include "media/explorer.h"
#include "media/loader.h"
#include "media/snapshot.h"
#include "platform/console.h"
#include "sound/sound.h"

namespace {

const char usage_text[] =
    "usage: handcpc-cli [--home DIR] [--rom-dir DIR] [--model 0|1|2] [--ram KB]\n"
    "                   [--disk-a FILE] [--disk-b FILE] [--autorun] [--snapshot FILE]\n"
    "                   [--type TEXT] [--type-at FRAME] [--frames N] [--until TEXT]\n"
    "                   [--screenshot FILE.png] [--screen-text] [--wav FILE.wav]\n"
    "                   [--save-snapshot FILE] [--bench]\n";

struct Options {
    std::string home, rom_dir, disk_a, disk_b, snapshot, type, until, screenshot, wav,
        save_snapshot;
    int model = -1, ram = -1, type_at = 120, frames = 200;
    bool autorun = false, show_text = false, bench = false;
};

Options opt;
int frames_done = 0;
bool until_reached = false;
bool finished = false;

[[noreturn]] void bad_arguments(const char *what, const char *arg) {
    std::fprintf(stderr, "handcpc-cli: %s%s%s\n%s", what, arg ? ": " : "", arg ? arg : "",
                 usage_text);
    std::exit(2);
}

bool parse_int(const char *s, int lo, int hi, int *out) {
    char *end = nullptr;
    long v = std::strtol(s, &end, 10);
    if (!*s || *end || v < lo || v > hi) return false;
    *out = static_cast<int>(v);
    return true;
}

// \n is ENTER and \" a quote, as a shell hands them over.
std::string unescape(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[i + 1];
            if (n == 'n') {
                out += '\n';
                ++i;
                continue;
            }
            if (n == '"' || n == '\\') {
                out += n;
                ++i;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Paths given on the command line are relative to where the runner was started, not to
// --home.
std::string absolute(const std::string &path) {
    if (path.empty() || path[0] == '/') return path;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

void parse(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) bad_arguments("missing value for", argv[i]);
            return argv[++i];
        };
        if (a == "--home")
            opt.home = value();
        else if (a == "--rom-dir")
            opt.rom_dir = absolute(value());
        else if (a == "--model") {
            if (!parse_int(value(), 0, 2, &opt.model))
                bad_arguments("--model takes 0, 1 or 2", argv[i]);
        } else if (a == "--ram") {
            if (!parse_int(value(), 64, 576, &opt.ram))
                bad_arguments("--ram takes 64 to 576", argv[i]);
        } else if (a == "--disk-a")
            opt.disk_a = absolute(value());
        else if (a == "--disk-b")
            opt.disk_b = absolute(value());
        else if (a == "--autorun")
            opt.autorun = true;
        else if (a == "--snapshot")
            opt.snapshot = absolute(value());
        else if (a == "--type")
            opt.type = unescape(value());
        else if (a == "--type-at") {
            if (!parse_int(value(), 0, INT_MAX, &opt.type_at))
                bad_arguments("bad --type-at", argv[i]);
        } else if (a == "--frames") {
            if (!parse_int(value(), 1, INT_MAX, &opt.frames))
                bad_arguments("bad --frames", argv[i]);
        } else if (a == "--until")
            opt.until = unescape(value());
        else if (a == "--screenshot")
            opt.screenshot = absolute(value());
        else if (a == "--screen-text")
            opt.show_text = true;
        else if (a == "--wav")
            opt.wav = absolute(value());
        else if (a == "--save-snapshot")
            opt.save_snapshot = absolute(value());
        else if (a == "--bench")
            opt.bench = true;
        else if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        } else
            bad_arguments("unknown option", argv[i]);
    }
    if (opt.autorun && opt.disk_a.empty()) bad_arguments("--autorun needs --disk-a", nullptr);
}

// The runner's own work at the end of every frame, after the front end's.
void on_frame_end() {
    ++frames_done;
    if (!opt.type.empty() && frames_done == opt.type_at) start_typing(opt.type.c_str(), 1);
    if (!opt.until.empty() && screen_text().find(opt.until) != std::string::npos) {
        until_reached = true;
        finished = true;
    } else if (frames_done >= opt.frames) {
        finished = true;
    }
}

[[noreturn]] void load_failed(const char *what, const std::string &path, int result) {
    std::fprintf(stderr, "handcpc-cli: cannot load %s %s (result code %d)\n", what, path.c_str(),
                 result);
    std::exit(3);
}

bool is_zip(const std::string &path) {
    return file_kind(path.c_str()) == FILE_KIND_ZIP;
}

} // namespace

int main(int argc, char **argv) {
    parse(argc, argv);
    if (!opt.home.empty() && chdir(opt.home.c_str()) != 0) {
        std::fprintf(stderr, "handcpc-cli: cannot enter the home directory %s\n", opt.home.c_str());
        return 2;
    }
    hw_open();
    startup_register_exit_handler();
    startup_prepare();
    menu_on_start = false;
    if (opt.model >= 0) config.model = opt.model;
    if (opt.ram >= 0) config.ram_size = opt.ram;
    if (!opt.rom_dir.empty())
        std::snprintf(config.rom_dir, sizeof config.rom_dir, "%s", opt.rom_dir.c_str());
    config.cpc_speed_limiter = 0;
    if (startup_machine() != 0) return 1;

    if (!opt.wav.empty() && !sound_wav_open(opt.wav.c_str())) {
        std::fprintf(stderr, "handcpc-cli: cannot write %s\n", opt.wav.c_str());
        return 2;
    }
    if (!opt.disk_a.empty()) {
        int r = load_disk_file(opt.disk_a.c_str(), 'A', is_zip(opt.disk_a));
        if (r != 0) load_failed("disk", opt.disk_a, r);
    }
    if (!opt.disk_b.empty()) {
        int r = load_disk_file(opt.disk_b.c_str(), 'B', is_zip(opt.disk_b));
        if (r != 0) load_failed("disk", opt.disk_b, r);
    }
    if (opt.autorun) autorun_start_mode(3);
    if (!opt.snapshot.empty()) {
        int r = load_snapshot_file(opt.snapshot.c_str(), is_zip(opt.snapshot));
        if (r != 0) load_failed("snapshot", opt.snapshot, r);
    }

    if (!opt.type.empty() && opt.type_at == 0) start_typing(opt.type.c_str(), 1);
    auto started = std::chrono::steady_clock::now();
    while (!finished) {
        frame_step();
        on_frame_end();
    }
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    int status = 0;
    if (!opt.screenshot.empty() && !png_save_surface(ui_screen, opt.screenshot.c_str())) {
        std::fprintf(stderr, "handcpc-cli: cannot write %s\n", opt.screenshot.c_str());
        status = 2;
    }
    if (opt.show_text) std::fputs(screen_text().c_str(), stdout);
    if (!opt.wav.empty() && !sound_wav_close()) {
        std::fprintf(stderr, "handcpc-cli: cannot write %s\n", opt.wav.c_str());
        status = 2;
    }
    if (!opt.save_snapshot.empty()) {
        int r = snapshot_write_file(opt.save_snapshot.c_str());
        if (r != 0) {
            std::fprintf(stderr, "handcpc-cli: cannot write the snapshot %s (result code %d)\n",
                         opt.save_snapshot.c_str(), r);
            status = 2;
        }
    }
    if (opt.bench) {
        double emulated = frames_done * 0.02;
        std::printf("frames=%d emulated_s=%.2f wall_s=%.3f speed=%.1f\n", frames_done, emulated,
                    wall, wall > 0 ? emulated / wall : 0.0);
    }
    if (status == 0 && !opt.until.empty() && !until_reached) status = 4;
    std::fflush(stdout);
    return status;
}
