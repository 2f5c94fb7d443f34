// SPDX-License-Identifier: GPL-2.0-or-later
// The console's CPU clock, buttons and output volume. On the handheld the clock is set by
// writing the system-on-chip's clock and memory-controller registers through /dev/mem; every
// other build writes the same values into plain arrays so that the programming can be
// checked without the hardware.
#include "platform/console.h"

#include "platform/platform.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#ifdef HANDCPC_CONSOLE
#include <sys/mman.h>
#endif

namespace {

constexpr uint32_t CLOCK_BASE = 0x10000000;
constexpr uint32_t MEMCTL_BASE = 0x13010000;
constexpr int CLOCK_WINDOW_BYTES = 128;
constexpr int MEMCTL_WINDOW_BYTES = 144;
constexpr int STANDARD_CLOCK_MHZ = 200;
// OSS volume-write request, written out here so that no sound header is needed.
constexpr unsigned long SOUND_MIXER_WRITE_VOLUME = 0xC0044D00;

// -1 while no memory file is open; hw_release relies on this to know whether there is a descriptor
// to close.
int mem_fd = -1;
#ifdef HANDCPC_CONSOLE
const char *memory_file = "/dev/mem";
#endif
// Null while the windows are closed. Both pointers are set together by hw_open and cleared
// together by hw_release, and program_clock does nothing without them.
volatile uint8_t *clock_regs = nullptr;
volatile uint8_t *memctl_regs = nullptr;
// The last value set_cpu_clock accepted. It is recorded even when the windows are closed, so it
// does not prove that the registers were written.
int applied_clock = STANDARD_CLOCK_MHZ;
// The clock as the settings last asked for it, programmed or not (shown with the frame rate).
int requested_clock = STANDARD_CLOCK_MHZ;
uint32_t held_buttons = 0; // button_state
uint32_t button_word = 0;
// The volume and the mixer state are atomic because the audio callback may read them while the
// main thread changes them.
std::atomic<int> mixer_volume{50};
std::atomic<int> mixer_state{-1}; // -1 not yet tried, 0 absent, 1 present
int last_volume_request = 0;

#ifndef HANDCPC_CONSOLE
// The count goes on rising after the log is full, so a reader must stop at REGISTER_LOG_SIZE
// entries even when register_log_count is higher.
void log_write(int window, uint32_t offset, int bits, uint32_t value) {
    if (register_log_count < REGISTER_LOG_SIZE)
        register_log[register_log_count] = RegisterWrite{window, offset, bits, value};
    register_log_count++;
}
#endif

void write32(volatile uint8_t *window, uint32_t offset, uint32_t value) {
    *reinterpret_cast<volatile uint32_t *>(window + offset) = value;
#ifndef HANDCPC_CONSOLE
    log_write(window == clock_regs ? 0 : 1, offset, 32, value);
#endif
}

void write16(volatile uint8_t *window, uint32_t offset, uint16_t value) {
    *reinterpret_cast<volatile uint16_t *>(window + offset) = value;
#ifndef HANDCPC_CONSOLE
    log_write(window == clock_regs ? 0 : 1, offset, 16, value);
#endif
}

// Needs hz from 96 MHz to 1 GHz: less would wrap the first subtraction, more would make period_ns
// zero and divide by it. The range check in set_cpu_clock keeps callers well inside. At 200 MHz
// the clock writes are 1, the fixed word and 31 << 23 | 0x120; division rounds down, so 198 to 203
// MHz all give that 31.
void program_clock(uint32_t hz) {
    if (!clock_regs || !memctl_regs) return;
    write32(clock_regs, 0x6C, hz / 96000000 - 1);
    write32(clock_regs, 0x00, 0x40022220);
    write32(clock_regs, 0x10, ((hz / 6000000) - 2) << 23 | 0x120);
    // The refresh count covers 15625 ns in units of 64 clock periods.
    uint32_t period_ns = 1000000000u / hz;
    // At 200 MHz a period is 5 ns: 15625 / 5 = 3125, 3125 >> 6 = 48, plus 1 gives 49.
    uint32_t refresh = ((15625 / period_ns) >> 6) + 1;
    if (refresh > 255) refresh = 255;
    write16(memctl_regs, 0x8C, static_cast<uint16_t>(refresh));
    write16(memctl_regs, 0x88, static_cast<uint16_t>(refresh));
}

void send_volume(int v) {
    if (v > 100) v = 100;
    if (v < 0) v = 0;
    // One byte for each stereo channel, both at the same level: 50 becomes 0x3232.
    int request = v | v << 8;
    // Stored before the mixer is tried, so that volume_last_request answers in runs without one
    // too.
    last_volume_request = request;
    if (!platform_mixer_allowed()) {
        mixer_state = 0;
        return;
    }
    int fd = open("/dev/mixer", O_WRONLY);
    if (fd < 0) {
        mixer_state = 0;
        return;
    }
    // Every send opens the device afresh and records the outcome, so mixer_state follows the
    // latest attempt.
    mixer_state = ioctl(fd, SOUND_MIXER_WRITE_VOLUME, &request) == 0 ? 1 : 0;
    close(fd);
}

} // namespace

#ifndef HANDCPC_CONSOLE
uint8_t simulated_clock_regs[128];
uint8_t simulated_memctl_regs[144];
RegisterWrite register_log[REGISTER_LOG_SIZE];
int register_log_count = 0;

void register_log_clear() {
    register_log_count = 0;
}
#endif

void console_reset_for_test() {
    // On the console the real windows are released, which puts the clock back to 200 MHz.
#ifdef HANDCPC_CONSOLE
    hw_release();
#else
    clock_regs = nullptr;
    memctl_regs = nullptr;
    std::memset(simulated_clock_regs, 0, sizeof simulated_clock_regs);
    std::memset(simulated_memctl_regs, 0, sizeof simulated_memctl_regs);
    register_log_clear();
#endif
    // Reset only after the windows are dealt with: hw_release compares applied_clock with 200 MHz
    // to decide whether the hardware must be set back.
    applied_clock = STANDARD_CLOCK_MHZ;
    requested_clock = STANDARD_CLOCK_MHZ;
    held_buttons = 0;
    button_word = 0;
    mixer_volume = 50;
    mixer_state = -1;
    last_volume_request = 0;
}

const char *console_button_name(uint32_t bit) {
    switch (bit) {
    case BUTTON_UP: return "UP";
    case BUTTON_RIGHT: return "RIGHT";
    case BUTTON_DOWN: return "DOWN";
    case BUTTON_LEFT: return "LEFT";
    case BUTTON_Y: return "Y";
    case BUTTON_B: return "B";
    case BUTTON_X: return "X";
    case BUTTON_A: return "A";
    case BUTTON_SELECT: return "SELECT";
    case BUTTON_START: return "START";
    case BUTTON_LTRIGGER: return "L";
    case BUTTON_RTRIGGER: return "R";
    default: return "";
    }
}

// The codes are those of ordinary keyboard keys: the arrows, then Space, left Ctrl, left Alt and
// left Shift for Y, B, X and A, Esc and Enter for SELECT and START, Tab and Backspace for the
// triggers.
uint32_t button_bit_for_scancode(int scancode) {
    switch (scancode) {
    case 103: return BUTTON_UP;
    case 106: return BUTTON_RIGHT;
    case 108: return BUTTON_DOWN;
    case 105: return BUTTON_LEFT;
    case 57: return BUTTON_Y;
    case 29: return BUTTON_B;
    case 56: return BUTTON_X;
    case 42: return BUTTON_A;
    case 1: return BUTTON_SELECT;
    case 28: return BUTTON_START;
    case 15: return BUTTON_LTRIGGER;
    case 14: return BUTTON_RTRIGGER;
    default: return 0;
    }
}

void hw_open() {
#ifdef HANDCPC_CONSOLE
    // Call hw_release before opening again, since the descriptor and both pointers are overwritten
    // here.
    mem_fd = open(memory_file, O_RDWR);
    if (mem_fd < 0) return;
    void *clock =
        mmap(nullptr, CLOCK_WINDOW_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, mem_fd, CLOCK_BASE);
    void *memctl =
        mmap(nullptr, MEMCTL_WINDOW_BYTES, PROT_READ | PROT_WRITE, MAP_SHARED, mem_fd, MEMCTL_BASE);
    // Both windows or neither: a single mapping is undone, so the clock is never programmed
    // without its refresh count.
    if (clock == MAP_FAILED || memctl == MAP_FAILED) {
        if (clock != MAP_FAILED) munmap(clock, CLOCK_WINDOW_BYTES);
        if (memctl != MAP_FAILED) munmap(memctl, MEMCTL_WINDOW_BYTES);
        close(mem_fd);
        mem_fd = -1;
        return;
    }
    clock_regs = static_cast<volatile uint8_t *>(clock);
    memctl_regs = static_cast<volatile uint8_t *>(memctl);
#else
    (void)CLOCK_BASE;
    (void)MEMCTL_BASE;
    (void)CLOCK_WINDOW_BYTES;
    (void)MEMCTL_WINDOW_BYTES;
    clock_regs = simulated_clock_regs;
    memctl_regs = simulated_memctl_regs;
#endif
}

#ifdef HANDCPC_CONSOLE
void hw_set_memory_file(const char *path) {
    memory_file = path;
}
#endif

bool hw_windows_present() {
    return clock_regs && memctl_regs;
}

// The clock is restored first because program_clock needs the windows still mapped. A second call
// finds 200 MHz, null pointers and no descriptor, and does nothing.
void hw_release() {
    if (applied_clock != STANDARD_CLOCK_MHZ) {
        applied_clock = STANDARD_CLOCK_MHZ;
        program_clock(STANDARD_CLOCK_MHZ * 1000000u);
    }
#ifdef HANDCPC_CONSOLE
    if (clock_regs) munmap(const_cast<uint8_t *>(clock_regs), CLOCK_WINDOW_BYTES);
    if (memctl_regs) munmap(const_cast<uint8_t *>(memctl_regs), MEMCTL_WINDOW_BYTES);
#endif
    clock_regs = nullptr;
    memctl_regs = nullptr;
    if (mem_fd >= 0) close(mem_fd);
    mem_fd = -1;
}

void hw_close() {
    hw_release();
    // Written-out buffers must reach the card before the console is switched off.
    fcloseall();
    // Must follow fcloseall, which hands the C buffers to the kernel; sync then writes the
    // kernel's buffers out.
    sync();
}

void set_cpu_clock(int mhz) {
    // An out-of-range request is dropped silently and the previous clock stays.
    if (mhz < 160 || mhz > 430) return;
    if (mhz == applied_clock) return;
    applied_clock = mhz;
    program_clock(static_cast<uint32_t>(mhz) * 1000000u);
}

void change_cpu_clock(int mhz) {
    if (mhz == requested_clock) return;
    set_cpu_clock(mhz);
    // Recorded even if set_cpu_clock refused it: after a request for 500, current_clock_mhz gives
    // 500 while applied_clock_mhz is unchanged.
    requested_clock = mhz;
}

int current_clock_mhz() {
    return requested_clock;
}

int applied_clock_mhz() {
    return applied_clock;
}

// Without a new event the previous word is returned again, so the result stays true for as long as
// a button is held.
bool read_buttons(uint32_t *buttons, uint32_t *time_us) {
    uint32_t t = platform_ticks() * 1000u;
    uint32_t bit = 0;
    bool down = false;
    if (platform_poll_button_event(&bit, &down)) {
        if (down)
            held_buttons |= bit;
        else
            held_buttons &= ~bit;
        // Only the low 15 bits reach callers, which covers every BUTTON_ value; button_state gives
        // the word unmasked.
        button_word = held_buttons & 0x7FFF;
    }
    if (buttons) *buttons = button_word;
    if (time_us) *time_us = t;
    return button_word != 0;
}

// Returns at once if a button is still held from before. The delay also moves the headless clock
// on, which lets scripted presses fall due.
void wait_buttons(uint32_t *buttons, uint32_t *time_us) {
    while (!read_buttons(buttons, time_us))
        platform_delay(100);
}

uint32_t button_state() {
    return held_buttons;
}

void volume_up() {
    int v = mixer_volume + 2;
    if (v > 100) v = 100;
    mixer_volume = v;
    send_volume(v);
}

void volume_down() {
    int v = mixer_volume - 2;
    if (v < 0) v = 0;
    mixer_volume = v;
    send_volume(v);
}

void apply_volume() {
    send_volume(mixer_volume);
}

int get_volume() {
    return mixer_volume;
}

// Probes by opening the device without sending a volume, and only while nothing has been tried.
// The answer is then kept until send_volume or a reset changes it.
bool volume_has_mixer() {
    int state = mixer_state;
    if (state < 0) {
        state = 0;
        if (platform_mixer_allowed()) {
            int fd = open("/dev/mixer", O_WRONLY);
            if (fd >= 0) {
                state = 1;
                close(fd);
            }
        }
        mixer_state = state;
    }
    return state == 1;
}

// 0 before the first request, and also after a request for volume 0.
int volume_last_request() {
    return last_volume_request;
}
