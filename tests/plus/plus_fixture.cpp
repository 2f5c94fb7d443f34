// SPDX-License-Identifier: GPL-2.0-or-later
// The Plus tests' cartridges, the assembler and the machine started in this process.
#include "plus_fixture.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "core/core.h"
#include "machine/config.h"
#include "machine/machine.h"
#include "video/renderer.h"

// Builds cartridge images as strings, runs pasmo as a child process to turn source into bytes, and
// boots a machine on such an image. start() writes the pages to a file in the fixture's directory
// and gives the core the fixture's own pixel and sample vectors before configuring it. After
// run_frames(), pixel() and first_row() read the picture straight from that pixel vector.
extern char **environ;

namespace {

// Least significant byte first: 0x1234 gives 34 12 00 00.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(v >> (8 * i) & 0xFF);
    return s;
}

// Pairs of width and shift: red 5 bits at 11, green 6 at 5, blue 5 at 0, as rgb565_of_grb() packs
// them.
constexpr PixelFormat RGB565 = {5, 11, 6, 5, 5, 0};

} // namespace

std::string riff_chunk(const std::string &id, const std::string &bytes) {
    std::string c = id + le32(uint32_t(bytes.size())) + bytes;
    // The length field leaves the pad byte out: 3 bytes make a 12-byte chunk that says 3.
    if (bytes.size() & 1) c += '\0';
    return c;
}

std::string cpr_image(const std::vector<std::string> &pages) {
    std::string body = "AMS!";
    for (size_t n = 0; n < pages.size(); ++n) {
        // The id comes from the index, so a skipped page leaves a gap: pages 0 and 2 become cb00
        // and cb02.
        if (pages[n].empty()) continue;
        char id[5];
        std::snprintf(id, sizeof id, "cb%02d", int(n));
        body += riff_chunk(id, pages[n]);
    }
    // The length covers "AMS!" and the chunks but not these first 8 bytes: one 7-byte page gives 4
    // + 8 + 7 + 1 = 20.
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

std::string assemble(const std::string &source, std::string *why) {
    TempDir work;
    const std::string in = work.file("program.asm"), out = work.file("program.bin");
    write_file(in, source);
    const char *argv[] = {"pasmo", "--bin", in.c_str(), out.c_str(), nullptr};
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const int spawned =
        posix_spawnp(&pid, "pasmo", &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, and pid holds no child to wait for when it
    // fails.
    if (spawned != 0) {
        *why = "not installed (scripts/install-deps.sh installs it)";
        return {};
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = "the source does not assemble";
        return {};
    }
    return read_file(out);
}

// A subroutine to append to a program: it ends in ret, so it needs a working stack, and E,
// counting the 17 bytes down, is overwritten too.
const char *const unlock_source = R"(
unlock:
    ld bc,#bc00
    ld hl,unlock_bytes
    ld e,17
unlock_next:
    ld a,(hl)
    out (c),a
    inc hl
    dec e
    jr nz,unlock_next
    ret
unlock_bytes:
    defb #ff,#00,#ff,#77,#b3,#51,#a8,#d4,#62,#39,#9c,#46,#2b,#15,#8a,#cd,#ee
)";

void PlusMachine::TearDown() {
    // The next machine is a plain 6128 again, with no cartridge.
    machine_config = MachineConfig{};
}

int PlusMachine::start(const std::vector<std::string> &pages, int model, int render_mode,
                       int view) {
    const std::string cartridge = dir.file("test.cpr");
    write_file(cartridge, cpr_image(pages));
    core_build_tables();
    std::fill(pixels.begin(), pixels.end(), 0);
    width = view == SCREEN_VIEW_WHOLE ? WHOLE_PICTURE_WIDTH : 320;
    // The stride is in bytes, 384 pixels of 2 each, and stays the same when width is 320.
    const PixelBuffer buffer{pixels.data(), 384 * 2, 312};
    core_set_picture(buffer, buffer, RGB565);
    // Two values make one stereo sample, so the 8192 values hold 4096.
    core_set_samples(samples.data(), uint32_t(samples.size() / 2));
    MachineConfig c;
    c.model = model;
    c.ram_kb = model_ram_kb(model);
    std::snprintf(c.rom_dir, sizeof c.rom_dir, "%s", dir.path.c_str());
    std::snprintf(c.cartridge, sizeof c.cartridge, "%s", cartridge.c_str());
    c.render_mode = render_mode;
    c.screen_view = view;
    return core_configure(c);
}

void PlusMachine::run_frames(int n) {
    for (int i = 0; i < n; ++i) {
        core_run_machine_frame();
        core_take_samples();
    }
}

uint16_t PlusMachine::pixel(int x, int y) const {
    return pixels[size_t(y) * 384 + size_t(x)];
}

int PlusMachine::first_row(int x, uint16_t colour) const {
    for (int y = 0; y < 312; ++y)
        if (pixel(x, y) == colour) return y;
    return -1;
}

// Times 17 spreads 0-15 over 0-255 before the low bits are cut: &8F0 has green 136 >> 2 = 34 and
// red 255 >> 3 = 31, giving 0xFC40.
uint16_t rgb565_of_grb(int grb) {
    const int g = (grb >> 8) & 15, r = (grb >> 4) & 15, b = grb & 15;
    return uint16_t(((r * 17) >> 3) << 11 | ((g * 17) >> 2) << 5 | (b * 17) >> 3);
}
