// SPDX-License-Identifier: GPL-2.0-or-later
// The handheld itself: its CPU clock (programmed through the clock and memory-controller
// register windows), its buttons gathered into one word, and the OSS output volume.
#pragma once
#include <cstdint>

// Button bits of the console, one per button slot.
enum : uint32_t {
    BUTTON_UP = 0x001,
    BUTTON_RIGHT = 0x002,
    BUTTON_DOWN = 0x004,
    BUTTON_LEFT = 0x008,
    BUTTON_Y = 0x010,
    BUTTON_B = 0x020,
    BUTTON_X = 0x040,
    BUTTON_A = 0x080,
    BUTTON_SELECT = 0x100,
    BUTTON_START = 0x200,
    BUTTON_LTRIGGER = 0x400,
    BUTTON_RTRIGGER = 0x800,
};

// The console's buttons arrive as key events whose scancodes are Linux input key codes;
// 0 for any other scancode.
uint32_t button_bit_for_scancode(int scancode);

// The console's name of a button ("B", "SELECT"), for the prompts of the console and of the
// headless runs that stand in for it; "" for a word of several bits.
const char *console_button_name(uint32_t bit);

// Register windows. Opening fails quietly (no /dev/mem, no permission): the clock is then
// only recorded, never programmed.
void hw_open();
// Exit path: back to 200 MHz, windows released, every C stream closed, file systems synced.
void hw_close();
// Restores 200 MHz and releases the windows, without touching the C streams.
void hw_release();
bool hw_windows_present();
#ifdef HANDCPC_CONSOLE
// The file the windows are mapped from at their physical addresses: "/dev/mem" unless a
// test hands in an ordinary file laid out the same way. Takes effect at the next hw_open.
void hw_set_memory_file(const char *path);
#endif

// Programs the clock when 160 <= mhz <= 430 and it differs from the clock last programmed.
void set_cpu_clock(int mhz);
// A setting asks for mhz (the settings file, leaving the settings menu): programs it when it
// differs from the clock last asked for this way.
void change_cpu_clock(int mhz);
// The clock the settings last asked for (200 at start-up), whether or not it could be set.
int current_clock_mhz();
int applied_clock_mhz();

// One queued button event per call; *buttons is the word of held buttons, *time_us the tick
// counter in microseconds (wraps after about 71 minutes; use differences). True when any
// button is held.
bool read_buttons(uint32_t *buttons, uint32_t *time_us);
// Returns once a button is held, polling every 100 ms.
void wait_buttons(uint32_t *buttons, uint32_t *time_us);
uint32_t button_state();

// Output volume in percent (0..100, steps of 2), sent to "/dev/mixer" where there is one.
void volume_up();
void volume_down();
void apply_volume();
int get_volume();
// False when there is no OSS mixer to send the volume to (desktops, headless runs); the audio
// output then applies get_volume() as a gain itself. Safe to call from the audio callback.
bool volume_has_mixer();
// The value of the last volume request, v | v << 8, whether or not a mixer took it.
int volume_last_request();

// Every build but the console's programs the clock into these plain arrays in place of the
// mapped registers, and logs each write in order.
#ifndef HANDCPC_CONSOLE
struct RegisterWrite {
    int window; // 0 clock block, 1 memory controller
    uint32_t offset;
    int bits; // 16 or 32
    uint32_t value;
};
constexpr int REGISTER_LOG_SIZE = 64;
extern uint8_t simulated_clock_regs[128];
extern uint8_t simulated_memctl_regs[144];
extern RegisterWrite register_log[REGISTER_LOG_SIZE];
extern int register_log_count; // writes since the last clear; the log keeps the first 64
void register_log_clear();
#endif

// Puts the clock, buttons and volume back into their start-up state, windows closed.
void console_reset_for_test();
