// SPDX-License-Identifier: GPL-2.0-or-later
// The trial runs of the automatic start: a copy of the machine kept as its image, the drives'
// bytes kept beside it, the picture drawn into a buffer of its own and the sound into none;
// each command typed at the copy's Ready prompt and judged by the screen's text, the program
// counter and the time it ran.
#include "core/start_trial.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "core/machine_record.h"
#include "core/screen_text.h"
#include "core/typing.h"
#include "machine/machine.h"
#include "media/disk.h"
#include "video/renderer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A command tried is typed whole, with its ENTER.
static_assert(TRIAL_COMMAND_SIZE + 1 <= TYPING_MAX_KEYS);

// Frames between two readings of the screen's text.
constexpr int JUDGE_EVERY = 3;

std::vector<std::string_view> rows_of(const char *text) {
    std::vector<std::string_view> rows;
    const char *p = text;
    while (*p) {
        const char *end = std::strchr(p, '\n');
        if (!end) end = p + std::strlen(p);
        rows.emplace_back(p, size_t(end - p));
        p = *end ? end + 1 : end;
    }
    return rows;
}

std::string_view trimmed(std::string_view row) {
    while (!row.empty() && row.front() == ' ')
        row.remove_prefix(1);
    while (!row.empty() && row.back() == ' ')
        row.remove_suffix(1);
    return row;
}

bool contains(std::string_view row, const char *what) {
    return row.find(what) != std::string_view::npos;
}

// The lines BASIC and AMSDOS print for an error, as they spell them.
bool error_line(std::string_view row) {
    static const char *const errors[] = {
        "not found",
        "Syntax error",
        "Type mismatch",
        "Bad command",
        "read fail",
        "write fail",
        "disc missing",
        "Unknown command",
        "Improper argument",
        "Memory full",
        "Line does not exist",
        "Unexpected",
        "Direct command found",
        "Operand missing",
        "EOF met",
        "File type error",
        "Overflow",
        "Division by zero",
        "Subscript out of range",
        "String too long",
        "Invalid direct command",
        "Cannot CONTinue",
        "Unknown user function",
        "missing",
        "already exists",
        "is read only",
        "Disc full",
        "write protected",
        "Unknown error",
        "File not open",
        "File already open",
        "DATA exhausted",
        "Line too long",
    };
    for (const char *e : errors)
        if (contains(row, e)) return true;
    return false;
}

void copy_detail(char *detail, int size, std::string_view row) {
    if (size <= 0) return;
    row = trimmed(row);
    const size_t n = std::min(row.size(), size_t(size - 1));
    std::memcpy(detail, row.data(), n);
    detail[n] = 0;
}

// The bytes of both drives, kept while the trials write to them.
struct DrivesCopy {
    DiskDrive drive[2];
    std::vector<uint8_t> bytes[2][DISK_MAX_TRACKS][DISK_MAX_SIDES];
    uint32_t writes[2];

    void keep() {
        for (int unit = 0; unit < 2; ++unit) {
            const DiskDrive &d = unit ? drive_b : drive_a;
            drive[unit] = d;
            writes[unit] = disk_writes[unit];
            const DiskBuffers &b = drive_buffers[unit];
            for (int t = 0; t < DISK_MAX_TRACKS; ++t)
                for (int s = 0; s < DISK_MAX_SIDES; ++s) {
                    std::vector<uint8_t> &v = bytes[unit][t][s];
                    if (b.data[t][s])
                        v.assign(b.data[t][s], b.data[t][s] + b.size[t][s]);
                    else
                        v.clear();
                }
        }
    }
    // Puts back a drive that was written to since keep().
    void put_back() {
        for (int unit = 0; unit < 2; ++unit) {
            if (disk_writes[unit] == writes[unit]) continue;
            DiskDrive &d = unit ? drive_b : drive_a;
            d = drive[unit];
            DiskBuffers &b = drive_buffers[unit];
            for (int t = 0; t < DISK_MAX_TRACKS; ++t)
                for (int s = 0; s < DISK_MAX_SIDES; ++s) {
                    const std::vector<uint8_t> &v = bytes[unit][t][s];
                    if (b.size[t][s] != v.size() || (!b.data[t][s]) != v.empty())
                        disk_track_allocate(b, uint32_t(t), uint32_t(s), uint32_t(v.size()));
                    if (!v.empty() && b.data[t][s]) std::memcpy(b.data[t][s], v.data(), v.size());
                }
            disk_writes[unit] = writes[unit];
        }
    }
};

// The machine as the trials found it, and what they change beside it: put back on leaving.
class TrialCopy {
  public:
    TrialCopy() : samples_(core_samples()), format_(render_pixel_format) {
        image_.resize(machine_image_size());
        saved_ = machine_image_save(image_.data(), image_.size());
        drives_ = std::make_unique<DrivesCopy>();
        drives_->keep();
        core_restore_samples(CoreSamples{});
        // The picture goes into buffers of the trials' own, as large as the front end's.
        for (int i = 0; i < 2; ++i) {
            buffers_[i] = render_buffers[i];
            PixelBuffer b = buffers_[i];
            if (b.pixels) {
                throwaway_[i].assign(size_t(b.pitch / 2) * size_t(b.height), 0);
                b.pixels = throwaway_[i].data();
            }
            scratch_[i] = b;
        }
        renderer_set_buffers(scratch_[0], scratch_[1], format_);
    }
    ~TrialCopy() {
        renderer_set_buffers(buffers_[0], buffers_[1], format_);
        if (saved_) machine_image_load_over(image_.data(), image_.size());
        drives_->put_back();
        core_restore_samples(samples_);
    }
    TrialCopy(const TrialCopy &) = delete;
    TrialCopy &operator=(const TrialCopy &) = delete;

    bool saved() const { return saved_; }
    DrivesCopy &drives() { return *drives_; }

  private:
    std::vector<uint8_t> image_;
    bool saved_ = false;
    std::unique_ptr<DrivesCopy> drives_;
    CoreSamples samples_;
    PixelFormat format_;
    PixelBuffer buffers_[2], scratch_[2];
    std::vector<uint16_t> throwaway_[2];
};

// The frames the trials may still run, in CPC time and host time.
struct Budget {
    Clock::time_point start = Clock::now();
    int frames = 0;
    bool spent() const {
        return frames >= TRIAL_TOTAL_FRAMES ||
               Clock::now() - start >= std::chrono::milliseconds(TRIAL_HOST_MS);
    }
};

// One frame of the copy: the typing moves on (no other key is held), the machine runs.
void trial_frame(Budget &budget) {
    typing_frame(machine.keyboard_matrix);
    machine_run_frame();
    ++budget.frames;
}

// The screen shows the Ready prompt on its last line.
bool at_ready(const std::string &text) {
    const std::vector<std::string_view> rows = rows_of(text.c_str());
    for (size_t r = rows.size(); r-- > 0;) {
        const std::string_view row = trimmed(rows[r]);
        if (row.empty()) continue;
        return row == "Ready";
    }
    return false;
}

// Types a command and its ENTER at the trials' pace; false when nothing was typed.
bool type_command(const char *command) {
    char text[TRIAL_COMMAND_SIZE + 2];
    std::snprintf(text, sizeof text, "%.*s\n", TRIAL_COMMAND_SIZE, command);
    core_type(text, 1);
    if (!typing_active()) return false;
    key_input.step_frames = TRIAL_STEP_FRAMES;
    key_input.countdown = std::min<uint16_t>(key_input.countdown, TRIAL_STEP_FRAMES);
    return true;
}

// Types a command at the prompt the copy shows and runs it until the judge decides or its
// time is up.
TrialVerdict run_command(const char *command, const std::string &before, Budget &budget) {
    TrialVerdict v{TRIAL_UNTRIED, {}, 0};
    if (!type_command(command)) return v;
    // The typing ends a step after the last key is let go: at most two steps a key.
    for (int f = 0; typing_active() && f < 2 * TRIAL_STEP_FRAMES * (TYPING_MAX_KEYS + 2); ++f) {
        if (budget.spent()) return v;
        trial_frame(budget);
    }
    char shown[TRIAL_COMMAND_SIZE + 1];
    std::snprintf(shown, sizeof shown, "%s", command);
    for (int f = 1; f <= TRIAL_RUN_FRAMES; ++f) {
        if (budget.spent()) return v;
        trial_frame(budget);
        v.frames = f;
        if (f % JUDGE_EVERY != 0 && f != TRIAL_RUN_FRAMES) continue;
        const std::string text = screen_text();
        const TrialOutcome o =
            trial_judge_screen(text.c_str(), before.c_str(), shown, v.detail, int(sizeof v.detail));
        if (o != TRIAL_UNTRIED) {
            v.outcome = o;
            return v;
        }
    }
    v.outcome = TRIAL_RUNS;
    return v;
}

} // namespace

TrialOutcome trial_judge_screen(const char *screen, const char *before, const char *command,
                                char *detail, int detail_size) {
    if (detail_size > 0) detail[0] = 0;
    const std::vector<std::string_view> rows = rows_of(screen), was = rows_of(before);
    int last = -1, command_row = -1;
    const std::string_view typed(command);
    for (int r = 0; r < int(rows.size()); ++r) {
        const std::string_view row = trimmed(rows[size_t(r)]);
        if (row.empty()) continue;
        last = r;
        if (!typed.empty() && row == typed) command_row = r;
    }
    if (last < 0) return TRIAL_UNTRIED;
    // AMSDOS asks and waits: the disk could not be read.
    for (int r = command_row + 1; r <= last; ++r)
        if (contains(rows[size_t(r)], "Retry, Ignore or Cancel")) {
            copy_detail(detail, detail_size, rows[size_t(r)]);
            return TRIAL_ERROR;
        }
    // The start-up banner where the command was: the machine was reset.
    if (command_row < 0)
        for (int r = 0; r <= last; ++r)
            if (contains(rows[size_t(r)], "BASIC 1.")) return TRIAL_RESET;
    if (trimmed(rows[size_t(last)]) != "Ready") return TRIAL_UNTRIED;
    // A prompt left from before the command, on a screen it did not clear, is not its end.
    if (command_row < 0 && size_t(last) < was.size() && trimmed(was[size_t(last)]) == "Ready")
        return TRIAL_UNTRIED;
    for (int r = last - 1; r > command_row; --r) {
        const std::string_view row = trimmed(rows[size_t(r)]);
        if (row.empty()) continue;
        if (!error_line(row)) break;
        copy_detail(detail, detail_size, row);
        return TRIAL_ERROR;
    }
    return TRIAL_READY;
}

const char *trial_outcome_words(const TrialVerdict &verdict) {
    switch (verdict.outcome) {
    case TRIAL_RUNS: return "runs";
    case TRIAL_READY: return "ended at Ready";
    case TRIAL_ERROR: return "stopped with an error";
    case TRIAL_RESET: return "reset the machine";
    default: return "was not tried in time";
    }
}

namespace {

// The last trials' result, for the benchmark.
TrialResult last_trial;

void run_trials(const char *const *commands, int count, TrialResult &out) {
    out = TrialResult{};
    out.chosen = out.follow_up = -1;
    count = std::clamp(count, 0, TRIAL_MAX_COMMANDS);
    if (count == 0 || !core_ram() || !core_system_rom() || !core_get_callbacks().type) return;
    Budget budget;
    {
        TrialCopy copy;
        if (!copy.saved()) return;
        // No key held, no typing under way: the copy waits for its Ready prompt.
        typing_stop();
        std::memset(machine.keyboard_matrix, 0xFF, sizeof machine.keyboard_matrix);
        std::string before = screen_text();
        for (int f = 0; !at_ready(before); ++f) {
            if (f >= TRIAL_BOOT_FRAMES || budget.spent()) {
                out.frames_run = budget.frames;
                return;
            }
            trial_frame(budget);
            if (f % JUDGE_EVERY == 0) before = screen_text();
        }
        // A few frames more, for the cursor to stand at the prompt.
        for (int f = 0; f < 5; ++f)
            trial_frame(budget);
        before = screen_text();
        std::vector<uint8_t> ready(machine_image_size());
        if (!machine_image_save(ready.data(), ready.size())) return;
        out.ran = true;

        auto from_ready = [&] {
            machine_image_load_over(ready.data(), ready.size());
            copy.drives().put_back();
        };
        for (int i = 0; i < count && out.chosen < 0 && !budget.spent(); ++i) {
            from_ready();
            out.verdict[i] = run_command(commands[i], before, budget);
            if (out.verdict[i].outcome == TRIAL_UNTRIED) break;
            out.tried = i + 1;
            if (out.verdict[i].outcome == TRIAL_RUNS) out.chosen = i;
        }
        // None ran: the first that ended at Ready with nothing else may have prepared the
        // machine (installed an extension) for another.
        int first_ready = -1;
        for (int i = 0; i < out.tried && out.chosen < 0 && first_ready < 0; ++i)
            if (out.verdict[i].outcome == TRIAL_READY) first_ready = i;
        for (int j = 0; first_ready >= 0 && j < count && out.chosen < 0 && !budget.spent(); ++j) {
            // Both are typed as one text, each with its ENTER.
            if (j == first_ready ||
                std::strlen(commands[first_ready]) + std::strlen(commands[j]) + 2 >
                    size_t(TYPING_MAX_KEYS))
                continue;
            from_ready();
            const TrialVerdict first = run_command(commands[first_ready], before, budget);
            if (first.outcome != TRIAL_READY) break;
            const std::string prompt = screen_text();
            const TrialVerdict then = run_command(commands[j], prompt, budget);
            if (then.outcome == TRIAL_RUNS) {
                out.chosen = first_ready;
                out.follow_up = j;
                out.ready_frames = first.frames;
            }
        }
    }
    out.frames_run = budget.frames;
    out.host_us = uint32_t(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - budget.start).count());
}

} // namespace

const TrialResult &start_trial_last() {
    return last_trial;
}

void start_trial(const char *const *commands, int count, TrialResult &out) {
    run_trials(commands, count, out);
    last_trial = out;
}
