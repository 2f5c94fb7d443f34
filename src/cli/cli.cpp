// SPDX-License-Identifier: GPL-2.0-or-later
// handcpc-cli: the emulator without a screen, for tests, benchmarks and scripting. The same
// machine and frame pacing as the program, on the headless platform: virtual time, no speed
// limiter, no start-up menu.
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/home.h"
#include "app/startup.h"
#include "core/screen_text.h"
#include "core/start_trial.h"
#include "core/core.h"
#include "core/machine_image.h"
#include "core/typing.h"
#include "frontend/play/audio_out.h"
#include "frontend/play/game_files.h"
#include "frontend/input/input.h"
#include "frontend/pages/frame_loop.h"
#include "frontend/play/pacing.h"
#include "frontend/play/rewind.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "media/snapshot.h"
#include "platform/console.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "video/renderer.h"

namespace {

// The character code that types the main keyboard's RETURN (ENTER is the line feed).
constexpr char RETURN_CODE = 0x17;

const char usage_text[] =
    "usage: handcpc-cli [--home DIR] [--rom-dir DIR] [--model 0-5] [--ram KB]\n"
    "                   [--disk-a FILE] [--disk-b FILE] [--autorun] [--snapshot FILE]\n"
    "                   [--tape FILE] [--tape-fast] [--tape-record FILE]\n"
    "                   [--cartridge FILE.cpr]\n"
    "                   [--type-at FRAME] [--type TEXT] ... [--frames N] [--until TEXT]\n"
    "                   [--menu] [--buttons SCRIPT] [--stop-ms MS] [--ui-text]\n"
    "                   [--screenshot FILE.png] [--screen-text] [--wav FILE.wav]\n"
    "                   [--save-snapshot FILE] [--state-roundtrip FRAME:FRAMES] [--bench]\n"
    "                   [--run-ahead 0|1|2] [--rewind-len SECONDS]\n"
    "                   [--version] [--sound-filter exact|band-limited]\n";

// A text to type and the frame from which it is typed.
struct TypingJob {
    int frame;
    std::string text;
    size_t typed = 0; // the characters handed to the typing so far
};

struct Options {
    std::string home, rom_dir, disk_a, disk_b, snapshot, tape, tape_record, until, screenshot, wav,
        save_snapshot;
    std::string cartridge; // a Plus cartridge, opened before the disks
    std::vector<TypingJob> typing;
    std::vector<TimedButtonEvent> buttons;
    int model = -1, ram = -1, frames = -1;
    long stop_ms = -1;
    int roundtrip_at = -1, roundtrip_frames = 0;
    // Off unless asked for, whatever a settings file says: the runs stay as they were.
    int run_ahead = 0, rewind_seconds = 0;
    bool tape_fast = false;
    bool autorun = false, show_text = false, bench = false, menu = false, ui_text = false;
    int sound_filter = -1;
};

Options opt;
int frames_done = 0;
size_t next_typing = 0;
bool until_reached = false;
bool finished = false;
bool machine_started = false;
std::chrono::steady_clock::time_point started;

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

// \n is ENTER, \r the main RETURN key and \" a quote, as a shell hands them over.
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
            if (n == 'r') {
                out += RETURN_CODE;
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

// A button script: steps separated by blanks. @MS waits until virtual time MS, wait:MS waits
// MS, NAME[+NAME...] holds the buttons 100 ms (~MS: that long) and then holds nothing for
// 250 ms, and *K after a step repeats it K times.
bool parse_button_script(const std::string &script, std::vector<TimedButtonEvent> *events,
                         std::string *bad_step) {
    static const struct {
        const char *name;
        uint32_t bit;
    } buttons[] = {{"UP", BUTTON_UP},
                   {"RIGHT", BUTTON_RIGHT},
                   {"DOWN", BUTTON_DOWN},
                   {"LEFT", BUTTON_LEFT},
                   {"Y", BUTTON_Y},
                   {"B", BUTTON_B},
                   {"X", BUTTON_X},
                   {"A", BUTTON_A},
                   {"SELECT", BUTTON_SELECT},
                   {"START", BUTTON_START},
                   {"LTRIGGER", BUTTON_LTRIGGER},
                   {"RTRIGGER", BUTTON_RTRIGGER},
                   // The console's rewind key: both triggers together.
                   {"REWIND", BUTTON_LTRIGGER | BUTTON_RTRIGGER}};
    constexpr int MAX_MS = 100000000; // about 28 hours of virtual time
    uint32_t now = 0;
    size_t pos = 0;
    while (pos < script.size()) {
        if (script[pos] == ' ' || script[pos] == '\t' || script[pos] == '\n') {
            ++pos;
            continue;
        }
        size_t end = script.find_first_of(" \t\n", pos);
        if (end == std::string::npos) end = script.size();
        std::string step = script.substr(pos, end - pos);
        pos = end;
        *bad_step = step;
        int repeat = 1;
        size_t star = step.rfind('*');
        if (star != std::string::npos) {
            if (!parse_int(step.c_str() + star + 1, 1, 100000, &repeat)) return false;
            step.resize(star);
        }
        int value = 0;
        if (!step.empty() && step[0] == '@') {
            if (repeat != 1 || !parse_int(step.c_str() + 1, 0, MAX_MS, &value)) return false;
            if (static_cast<uint32_t>(value) > now) now = static_cast<uint32_t>(value);
            continue;
        }
        if (step.rfind("wait:", 0) == 0) {
            if (!parse_int(step.c_str() + 5, 0, MAX_MS, &value)) return false;
            now += static_cast<uint32_t>(value) * static_cast<uint32_t>(repeat);
            if (now > static_cast<uint32_t>(MAX_MS)) return false;
            continue;
        }
        int hold = 100;
        size_t tilde = step.find('~');
        if (tilde != std::string::npos) {
            if (!parse_int(step.c_str() + tilde + 1, 1, MAX_MS, &hold)) return false;
            step.resize(tilde);
        }
        uint32_t bits = 0;
        size_t name_start = 0;
        for (;;) {
            size_t plus = step.find('+', name_start);
            std::string name = step.substr(
                name_start, plus == std::string::npos ? std::string::npos : plus - name_start);
            uint32_t bit = 0;
            for (const auto &b : buttons)
                if (name == b.name) bit = b.bit;
            if (bit == 0) return false;
            bits |= bit;
            if (plus == std::string::npos) break;
            name_start = plus + 1;
        }
        for (int k = 0; k < repeat; ++k) {
            events->push_back(TimedButtonEvent{now, bits, true});
            now += static_cast<uint32_t>(hold);
            events->push_back(TimedButtonEvent{now, bits, false});
            now += 250;
            if (now > static_cast<uint32_t>(MAX_MS)) return false;
        }
    }
    return true;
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
    int type_at = 120;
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
            if (!parse_int(value(), 0, MODEL_LAST, &opt.model))
                bad_arguments(
                    "--model takes 0 to 5 (0 464, 1 664, 2 6128, 3 464 Plus, 4 6128 Plus, "
                    "5 GX4000)",
                    argv[i]);
        } else if (a == "--ram") {
            if (!parse_int(value(), 64, 576, &opt.ram))
                bad_arguments("--ram takes 64 to 576", argv[i]);
        } else if (a == "--disk-a")
            opt.disk_a = absolute(value());
        else if (a == "--disk-b")
            opt.disk_b = absolute(value());
        else if (a == "--tape")
            opt.tape = absolute(value());
        else if (a == "--tape-record")
            opt.tape_record = absolute(value());
        else if (a == "--tape-fast")
            opt.tape_fast = true;
        else if (a == "--cartridge")
            opt.cartridge = absolute(value());
        else if (a == "--autorun")
            opt.autorun = true;
        else if (a == "--snapshot")
            opt.snapshot = absolute(value());
        else if (a == "--type")
            opt.typing.push_back(TypingJob{type_at, unescape(value())});
        else if (a == "--type-at") {
            if (!parse_int(value(), 0, INT_MAX, &type_at)) bad_arguments("bad --type-at", argv[i]);
        } else if (a == "--menu")
            opt.menu = true;
        else if (a == "--buttons") {
            std::string bad;
            opt.buttons.clear();
            if (!parse_button_script(value(), &opt.buttons, &bad))
                bad_arguments("bad step in --buttons", bad.c_str());
        } else if (a == "--stop-ms") {
            int ms = 0;
            if (!parse_int(value(), 0, INT_MAX, &ms)) bad_arguments("bad --stop-ms", argv[i]);
            opt.stop_ms = ms;
        } else if (a == "--ui-text")
            opt.ui_text = true;
        else if (a == "--version") {
            std::printf("handcpc-cli %s\n", HANDCPC_VERSION);
            std::exit(0);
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
        else if (a == "--state-roundtrip") {
            const std::string v = value();
            const size_t colon = v.find(':');
            if (colon == std::string::npos ||
                !parse_int(v.substr(0, colon).c_str(), 0, INT_MAX, &opt.roundtrip_at) ||
                !parse_int(v.c_str() + colon + 1, 1, 100000, &opt.roundtrip_frames))
                bad_arguments("--state-roundtrip takes FRAME:FRAMES", argv[i]);
        } else if (a == "--bench")
            opt.bench = true;
        else if (a == "--run-ahead") {
            if (!parse_int(value(), 0, 2, &opt.run_ahead))
                bad_arguments("--run-ahead takes 0, 1 or 2", argv[i]);
        } else if (a == "--rewind-len") {
            if (!parse_int(value(), 0, MAX_REWIND_SECONDS, &opt.rewind_seconds))
                bad_arguments("--rewind-len takes 0 to 120 seconds", argv[i]);
        } else if (a == "--sound-filter") {
            const std::string v = value();
            if (v == "exact")
                opt.sound_filter = SOUND_FILTER_EXACT;
            else if (v == "band-limited")
                opt.sound_filter = SOUND_FILTER_BAND_LIMITED;
            else
                bad_arguments("--sound-filter takes exact or band-limited", argv[i]);
        } else if (a == "--help" || a == "-h") {
            std::fputs(usage_text, stdout);
            std::exit(0);
        } else
            bad_arguments("unknown option", argv[i]);
    }
    if (opt.autorun && opt.disk_a.empty()) bad_arguments("--autorun needs --disk-a", nullptr);
    // Without --frames: long enough for a text to appear, and no frame limit at all when the
    // virtual time given ends the run.
    if (opt.roundtrip_at >= 0) opt.frames = INT_MAX;
    if (opt.frames < 0) opt.frames = opt.stop_ms >= 0 ? INT_MAX : !opt.until.empty() ? 3000 : 200;
}

// The texts to type, one after the other, each from its frame on.
void next_typing_job() {
    if (next_typing >= opt.typing.size() || typing_active()) return;
    TypingJob &job = opt.typing[next_typing];
    if (frames_done < job.frame) return;
    // The typing takes TYPING_MAX_KEYS keys at a time: a longer text goes on piece by piece.
    const std::string piece = job.text.substr(job.typed, TYPING_MAX_KEYS);
    start_typing(piece.c_str(), 1);
    job.typed += piece.size();
    if (job.typed >= job.text.size()) ++next_typing;
}

// The runner's own work at the end of every frame, after the front end's.
void on_frame_end() {
    ++frames_done;
    next_typing_job();
    if (!opt.until.empty() && screen_text_cached().find(opt.until) != std::string::npos) {
        until_reached = true;
        finished = true;
    } else if (frames_done >= opt.frames) {
        finished = true;
    }
}

[[noreturn]] void load_failed(const char *what, const std::string &path, int result) {
    std::fprintf(stderr, "handcpc-cli: cannot load %s %s: %s (result code %d)\n", what,
                 path.c_str(), result_words(result), result);
    std::exit(3);
}

void print_ui_text() {
    const UiText *texts = nullptr;
    const int count = ui_text_log(&texts);
    for (int i = 0; i < count; ++i)
        std::printf("%d %d %06x %s\n", texts[i].x, texts[i].y, texts[i].rgb, texts[i].text);
}

// Writes what was asked for, once, whenever the run ends: 0, or 2 when a file could not be
// written.
int write_outputs() {
    static bool written = false;
    static int status = 0;
    if (written) return status;
    written = true;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!opt.screenshot.empty() && !png_save_surface(ui_screen, opt.screenshot.c_str())) {
        std::fprintf(stderr, "handcpc-cli: cannot write %s\n", opt.screenshot.c_str());
        status = 2;
    }
    if (opt.show_text && machine_started) std::fputs(screen_text().c_str(), stdout);
    if (opt.ui_text) print_ui_text();
    if (!opt.tape_record.empty() && machine_started &&
        core_save_tape(opt.tape_record.c_str()) != 0) {
        std::fprintf(stderr, "handcpc-cli: cannot write the tape %s\n", opt.tape_record.c_str());
        status = 2;
    }
    if (!opt.wav.empty() && !audio_wav_close()) {
        std::fprintf(stderr, "handcpc-cli: cannot write %s\n", opt.wav.c_str());
        status = 2;
    }
    if (!opt.save_snapshot.empty() && !machine_started) {
        std::fprintf(stderr,
                     "handcpc-cli: the run ended before the machine started (during the splash "
                     "screen): no snapshot written to %s; give --stop-ms more time\n",
                     opt.save_snapshot.c_str());
        status = 2;
    } else if (!opt.save_snapshot.empty()) {
        int r = snapshot_write_file(opt.save_snapshot.c_str());
        if (r != 0) {
            std::fprintf(stderr, "handcpc-cli: cannot write the snapshot %s: %s (result code %d)\n",
                         opt.save_snapshot.c_str(), result_words(r), r);
            status = 2;
        }
    }
    if (opt.bench) {
        double emulated = frames_done * 0.02;
        std::printf("frames=%d emulated_s=%.2f wall_s=%.3f speed=%.1f\n", frames_done, emulated,
                    wall, wall > 0 ? emulated / wall : 0.0);
        // The rewind history's memory: every buffer, and the changes the frames held take.
        if (rewind_frames() > 1)
            std::printf("history_frames=%u history_bytes=%zu history_change_bytes=%zu "
                        "change_bytes_per_second=%zu\n",
                        rewind_frames(), rewind_memory_bytes(), rewind_change_bytes(),
                        rewind_change_bytes() * 50 / (rewind_frames() - 1));
        // The automatic start's trial runs, when it made any.
        const TrialResult &trial = start_trial_last();
        if (trial.ran)
            std::printf("start_trial_tried=%d start_trial_frames=%d start_trial_host_ms=%.2f\n",
                        trial.tried, trial.frames_run, trial.host_us / 1000.0);
    }
    std::fflush(stdout);
    return status;
}

int final_status() {
    int status = write_outputs();
    if (status == 0 && !opt.until.empty() && !until_reached) status = 4;
    return status;
}

// --stop-ms reached, wherever the program was: in the loop, a menu, the splash.
void stop_at_deadline() {
    std::exit(final_status());
}

// A confirmed "Exit": the outputs, then the program's own exit with 0.
void before_quit() {
    write_outputs();
}

void autorun_typed_nothing(void *, const char *why) {
    std::fprintf(stderr, "handcpc-cli: the automatic start typed nothing: %s\n", why);
}

void autorun_typed(void *, const char *command, const char *rule) {
    std::fprintf(stderr, "handcpc-cli: the automatic start typed %s (%s)\n", command, rule);
}

// The content given for a purpose, opened through the core as the program opens it.
void open_content(const char *what, const std::string &path, char drive, int purpose) {
    const int r = load_game_content(path.c_str(), drive, purpose);
    if (r != 0) load_failed(what, path, r);
}

void starved() {
    std::fprintf(stderr, "handcpc-cli: a page waits for a button after the last step of "
                         "--buttons; add steps, or end the run with --stop-ms\n");
    write_outputs();
    std::exit(2);
}

// One frame of the machine alone into a cleared buffer, and the CRC of the picture drawn: what
// a frame leaves undrawn ("ultra"'s other half, the border when it is off) then counts as
// nothing in both runs.
uint32_t run_frame_picture() {
    const PixelBuffer &b = render_buffers[render_target.buffer];
    const size_t bytes = size_t(b.pitch) * size_t(b.height);
    std::memset(b.pixels, 0, bytes);
    core_run_machine_frame();
    return uint32_t(crc32(0, reinterpret_cast<const Bytef *>(b.pixels), uInt(bytes)));
}

// --state-roundtrip: the machine's image now, the frames run on from it as the front end runs
// them, then the image loaded again and the same frames run once more with the machine alone.
// Between two frames the front end's effect on the machine (the keys typed and pressed, the
// cheats, the half of "ultra") is put back from the images taken after it in the first run,
// so that the second run gets the same input at the same frames. Prints "identical" or the
// first frame that differs and in what; 0 or 1.
[[gnu::noinline]] int state_roundtrip() {
    const size_t size = machine_image_size();
    std::vector<uint8_t> start(size), now(size);
    machine_image_save(start.data(), size);
    struct Frame {
        uint32_t picture;
        std::vector<uint8_t> after_machine, after_front_end;
    };
    std::vector<Frame> first(size_t(opt.roundtrip_frames));
    for (Frame &f : first) {
        f.picture = run_frame_picture();
        f.after_machine.resize(machine_image_size());
        machine_image_save(f.after_machine.data(), f.after_machine.size());
        frame_end_with_menu();
        on_frame_end();
        now.resize(machine_image_size());
        machine_image_save(now.data(), now.size());
        if (now != f.after_machine) f.after_front_end = now;
    }
    write_outputs();
    if (machine_image_load(start.data(), start.size()) != IMAGE_OK) {
        std::printf("the image taken at frame %d does not load\n", opt.roundtrip_at);
        return 1;
    }
    for (size_t i = 0; i < first.size(); ++i) {
        const Frame &f = first[i];
        std::string differs;
        if (run_frame_picture() != f.picture) differs += " picture";
        now.resize(machine_image_size());
        machine_image_save(now.data(), now.size());
        if (const char *what = machine_image_difference(
                f.after_machine.data(), f.after_machine.size(), now.data(), now.size()))
            differs += std::string(" ") + what;
        if (!differs.empty()) {
            std::printf("frame %zu:%s\n", size_t(opt.roundtrip_at) + i + 1, differs.c_str());
            return 1;
        }
        if (!f.after_front_end.empty())
            machine_image_load(f.after_front_end.data(), f.after_front_end.size());
    }
    std::printf("identical\n");
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    parse(argc, argv);
    if (!opt.home.empty() && chdir(opt.home.c_str()) != 0) {
        std::fprintf(stderr, "handcpc-cli: cannot enter the home directory %s\n", opt.home.c_str());
        return 2;
    }
    started = std::chrono::steady_clock::now();
    if (!opt.buttons.empty())
        headless_set_button_script(opt.buttons.data(), static_cast<int>(opt.buttons.size()));
    if (opt.stop_ms >= 0)
        headless_set_deadline(static_cast<uint32_t>(opt.stop_ms), stop_at_deadline);
    else if (opt.menu || !opt.buttons.empty())
        headless_set_starvation(60000, starved);
    if (opt.ui_text) ui_text_log_enable();
    ui_before_quit = before_quit;
    hw_open();
    startup_register_exit_handler();
    startup_prepare();
    // A signal ends the run as a confirmed Exit does (the outputs written), with 128 + the
    // signal for its status.
    platform_catch_quit_signals([](int signal) { ui_quit(128 + signal); });
    CoreCallbacks callbacks = core_get_callbacks();
    callbacks.autorun_typed_nothing = autorun_typed_nothing;
    callbacks.autorun_started = autorun_typed;
    // Without a button script nobody could choose from the disk explorer's list.
    if (opt.buttons.empty()) callbacks.choose_file = nullptr;
    core_set_callbacks(callbacks);
    menu_on_start = opt.menu;
    if (opt.model >= 0) settings.model = opt.model;
    if (opt.ram >= 0) settings.ram_size = opt.ram;
    if (opt.sound_filter >= 0) settings.snd_filter = opt.sound_filter;
    if (opt.tape_fast) settings.tape_fast = 1;
    // --rom-dir names the ROMs alone; else they are looked for as the program looks for them.
    std::vector<std::string> rom_places;
    if (!opt.rom_dir.empty()) {
        std::snprintf(paths.rom_dir, sizeof paths.rom_dir, "%s", opt.rom_dir.c_str());
    } else {
        RomPlaces places;
        places.home_rom = "./rom";
        if (const char *named = std::getenv("HANDCPC_ROMS")) places.named = named;
        places.installed = installed_rom_dirs(program_directory());
        const std::string dir = choose_rom_dir(places, &rom_places);
        if (dir != places.home_rom)
            std::snprintf(paths.rom_dir, sizeof paths.rom_dir, "%s", dir.c_str());
    }
    settings.cpc_speed_limiter = 0;
    settings.run_ahead = opt.run_ahead;
    settings.rewind_seconds = opt.rewind_seconds;
    if (startup_machine() != 0) {
        if (!rom_places.empty()) {
            std::fprintf(stderr, "handcpc-cli: the CPC ROMs were looked for in:\n");
            for (const std::string &place : rom_places)
                std::fprintf(stderr, "  %s\n", place.c_str());
        }
        return 1;
    }
    machine_started = true;
    rewind_start();

    if (!opt.wav.empty() && !audio_wav_open(opt.wav.c_str())) {
        std::fprintf(stderr, "handcpc-cli: cannot write %s\n", opt.wav.c_str());
        return 2;
    }
    if (!opt.cartridge.empty()) open_content("cartridge", opt.cartridge, 'A', PURPOSE_CARTRIDGE);
    if (!opt.disk_a.empty()) open_content("disk", opt.disk_a, 'A', PURPOSE_DISK);
    if (!opt.disk_b.empty()) open_content("disk", opt.disk_b, 'B', PURPOSE_DISK);
    if (opt.autorun) core_autorun(3);
    if (!opt.tape.empty()) open_content("tape", opt.tape, 'A', PURPOSE_TAPE);
    if (!opt.tape_record.empty()) {
        // A blank tape with record and play down: what the CPC saves goes on it.
        core_new_tape();
        core_tape_record();
    }
    if (!opt.snapshot.empty()) open_content("snapshot", opt.snapshot, 'A', PURPOSE_SNAPSHOT);

    started = std::chrono::steady_clock::now();
    next_typing_job();
    while (!finished && frames_done != opt.roundtrip_at) {
        frame_step_with_menu();
        on_frame_end();
    }
    if (!finished) {
        const int status = state_roundtrip();
        std::fflush(stdout);
        return status;
    }
    return final_status();
}
