// SPDX-License-Identifier: GPL-2.0-or-later
// The frame entry with the real ROMs: the machine returns once per frame at the instruction
// the recorded boot returned at, a snapshot loaded between two frames resumes exactly, and a
// copy of every chip's record and the RAM, put back, runs on bit for bit.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/machine_record.h"
#include "frontend/play/game_files.h"
#include "frontend/input/input.h"
#include "frontend/play/pacing.h"
#include "frontend/ui/surface.h"
#include "media/settings.h"
#include "machine/machine.h"
#include "machine/z80.h"
#include "media/snapshot.h"
#include "support.h"

namespace {

// One line per frame: what the recorded boot trace holds.
std::string trace_line(int frame) {
    char line[160];
    const unsigned long ram = crc32(0, ram_buffer, ram_buffer_size);
    const unsigned long screen =
        crc32(0, reinterpret_cast<const Bytef *>(ui_screen->pixels), 320 * 240 * 2);
    std::snprintf(line, sizeof line,
                  "%d %u %04x %04x %04x %04x %04x %04x %04x %04x %02x %d %d %08lx %08lx", frame,
                  cpu_instructions, z80.PC.w, z80.SP.w, z80.AF.w, z80.BC.w, z80.DE.w, z80.HL.w,
                  z80.IX.w, z80.IY.w, z80.R, z80.IFF1, z80.irq_pending, ram, screen);
    return line;
}

// The same without the running instruction count, which differs between two runs of the same
// frames that started at different points: each line then holds the frame's own count.
std::vector<std::string> run_traced(int frames) {
    std::vector<std::string> lines;
    for (int i = 1; i <= frames; ++i) {
        const uint32_t before = cpu_instructions;
        frame_step();
        std::string line = trace_line(i);
        const size_t first = line.find(' '), second = line.find(' ', first + 1);
        lines.push_back(line.substr(second) + " " + std::to_string(cpu_instructions - before));
    }
    return lines;
}

// Runs body in a child process with the machine started as handcpc-cli starts it (start-up
// changes the whole program's state); what body writes to `out` comes back.
std::string in_started_machine(const CpcHome &home, const std::function<void(FILE *)> &body) {
    const ChildRun run = run_in_program_child(home.path, body);
    EXPECT_TRUE(run.ok()) << "child status " << run.status;
    return run.found;
}

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

bool roms_as_recorded() {
    auto crc = [](const std::string &bytes) {
        return crc32(0, reinterpret_cast<const Bytef *>(bytes.data()), unsigned(bytes.size()));
    };
    return crc(read_file(rom_dir() + "/cpc6128.rom")) == 0x9e827fe1 &&
           crc(read_file(rom_dir() + "/amsdos.rom")) == 0x1fe22ecd;
}

TEST(FrameEntry, BootReturnsAtTheRecordedInstructionOfEveryFrame) {
    REQUIRE_ROMS();
    if (!roms_as_recorded()) GTEST_SKIP() << "the trace was recorded with other ROM files";
    CpcHome home;
    const std::string trace = in_started_machine(home, [](FILE *out) {
        for (int frame = 1; frame <= 100; ++frame) {
            frame_step();
            std::fprintf(out, "%s\n", trace_line(frame).c_str());
        }
    });
    const auto expected =
        lines_of(read_file(std::string(HANDCPC_SOURCE_DIR) + "/tests/e2e/boot_trace_6128.txt"));
    const auto got = lines_of(trace);
    ASSERT_EQ(expected.size(), 100u);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], expected[i]) << "frame " << i + 1;
}

// A BASIC loop that keeps the machine busy, typed from frame 120 and running by frame 600,
// when the typing (the front end's, which no machine state holds) is long over.
void start_busy_program() {
    for (int frame = 1; frame <= 600; ++frame) {
        frame_step();
        if (frame == 120) start_typing("FOR I=1 TO 9999:PRINT I;:NEXT\n", 1);
    }
}

void write_lines(FILE *out, const std::vector<std::string> &lines) {
    for (const std::string &line : lines)
        std::fprintf(out, "%s\n", line.c_str());
}

TEST(FrameEntry, SnapshotLoadedBetweenFramesResumesExactly) {
    REQUIRE_ROMS();
    CpcHome home;
    const std::string snapshot = home.file("busy.sna");
    const std::string result = in_started_machine(home, [&](FILE *out) {
        start_busy_program();
        if (snapshot_write_file(snapshot.c_str()) != RESULT_OK) _exit(20);
        write_lines(out, run_traced(40));
        std::fprintf(out, "-\n");
        // Loaded as the menu loads it, between two frames, after the machine ran on.
        if (load_snapshot_file(snapshot.c_str(), false) != RESULT_OK) _exit(21);
        write_lines(out, run_traced(40));
    });
    const size_t split = result.find("-\n");
    ASSERT_NE(split, std::string::npos);
    const auto on = lines_of(result.substr(0, split)), resumed = lines_of(result.substr(split + 2));
    ASSERT_EQ(on.size(), 40u);
    EXPECT_EQ(resumed, on);
}

TEST(FrameEntry, MachineStatePutBackRunsOnBitForBit) {
    REQUIRE_ROMS();
    CpcHome home;
    const std::string result = in_started_machine(home, [](FILE *out) {
        start_busy_program();
        const size_t size = machine_image_size();
        std::vector<uint8_t> copy(size), first(size), second(size);
        machine_image_save(copy.data(), size);
        write_lines(out, run_traced(40));
        machine_image_save(first.data(), size);
        std::fprintf(out, "-\n");
        if (machine_image_load(copy.data(), size) != IMAGE_OK) _exit(20);
        write_lines(out, run_traced(40));
        machine_image_save(second.data(), size);
        // Every record and the RAM end the same.
        const char *differ =
            machine_image_difference(first.data(), size, second.data(), second.size());
        std::fprintf(out, "-\n%s\n", differ ? differ : "same records");
    });
    const size_t split = result.find("-\n");
    const size_t end = result.rfind("-\n");
    ASSERT_NE(split, std::string::npos);
    ASSERT_NE(end, split);
    const auto on = lines_of(result.substr(0, split));
    const auto again = lines_of(result.substr(split + 2, end - split - 2));
    ASSERT_EQ(on.size(), 40u);
    EXPECT_EQ(again, on);
    EXPECT_EQ(result.substr(end + 2), "same records\n");
}

// The processor's writes to the screen bring the chips up to date only for the bytes the beam
// shows in the time they are behind: a loop that pushes over the whole screen all the time
// (interrupts off, the mode 1 screen at &C000) gives, frame after frame, the pictures, RAM and
// registers that catching up at every write to the screen gives.
TEST(FrameEntry, ScreenWritesCatchUpOnlyForBytesTheBeamShows) {
    REQUIRE_ROMS();
    CpcHome home;
    const std::string result = in_started_machine(home, [](FILE *out) {
        start_busy_program();
        // DI, LD (&9040),SP, LD SP,0, LD HL,(&9042), LD DE,&1337, then 8 x 256 times four
        // PUSH HL with ADD HL,DE between, INC HL, LD (&9042),HL, LD SP,(&9040), EI, and again.
        static const uint8_t loop[] = {243, 237, 115, 64,  144, 49,  0,   0,   42,  66,  144,
                                       17,  55,  19,  14,  8,   6,   0,   229, 25,  229, 25,
                                       229, 25,  229, 25,  16,  246, 13,  32,  241, 35,  34,
                                       66,  144, 237, 123, 64,  144, 251, 24,  214};
        std::memcpy(ram_buffer + 0x9000, loop, sizeof loop);
        ram_mark(0x9000, sizeof loop);
        z80.PC.w = 0x9000;
        const size_t size = machine_image_size();
        std::vector<uint8_t> start(size);
        machine_image_save(start.data(), size);
        bool (*const shown)(uint16_t, uint32_t) = cpu_write_shown;
        for (const bool every_write : {false, true}) {
            if (machine_image_load(start.data(), size) != IMAGE_OK) _exit(20);
            cpu_write_shown = every_write ? nullptr : shown;
            write_lines(out, run_traced(30));
            std::fprintf(out, "-\n");
        }
        cpu_write_shown = shown;
    });
    const size_t split = result.find("-\n");
    ASSERT_NE(split, std::string::npos);
    const auto by_bytes = lines_of(result.substr(0, split));
    const size_t end = result.find("-\n", split + 2);
    ASSERT_NE(end, std::string::npos);
    const auto every = lines_of(result.substr(split + 2, end - split - 2));
    ASSERT_EQ(by_bytes.size(), 30u);
    ASSERT_EQ(every.size(), 30u);
    for (size_t i = 0; i < by_bytes.size(); ++i)
        ASSERT_EQ(by_bytes[i], every[i]) << "frame " << i + 1;
    EXPECT_NE(by_bytes.front(), by_bytes.back()); // the screen moved on
}

} // namespace
