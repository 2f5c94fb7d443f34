// SPDX-License-Identifier: GPL-2.0-or-later
// What tests and the command-line runner can do with the headless platform: inject button
// events, drive the virtual clock, pull the audio callback and look at presented frames.
#pragma once
#include <cstdint>

// Queues one button event (bit 0 stands for a key that is no console button). The queue
// holds 256 events; further ones are dropped and the call returns false.
bool headless_push_button(uint32_t bit, bool down);
void headless_clear_buttons();
int headless_queued_buttons();

// A script of button events on the virtual clock: each event is taken (after the queue above)
// once virtual time has reached its time. One event may press or release several buttons at
// once (bits is a mask), so buttons pressed together are seen together. The array is the
// caller's and must stay valid; a new script replaces the old one.
struct TimedButtonEvent {
    uint32_t time_ms;
    uint32_t bits;
    bool down;
};
void headless_set_button_script(const TimedButtonEvent *events, int count);
bool headless_button_script_done();

// Virtual time in milliseconds: starts at 0, advanced only by platform_frame_done (20 ms),
// platform_delay and platform_wait_tick.
void headless_set_ticks(uint32_t ms);
// Calls reached() once when virtual time reaches ms, wherever the program is waiting (the
// clock stops at ms for it); reached() is expected to end the run.
void headless_set_deadline(uint32_t ms, void (*reached)());
// Calls starved() when the program has slept for idle_ms of virtual time without an emulated
// frame while no button event is left to come: a page is waiting for a button nobody will press.
void headless_set_starvation(uint32_t idle_ms, void (*starved)());

// Presentation: frames presented since start (or the last reset) and the last picture.
uint32_t headless_presented_frames();
const uint16_t *headless_last_frame(int *pitch);

// The audio "device": opened, paused and the callback as registered. Pulling runs the callback
// once into stream (len bytes) when the device is open and not paused; false otherwise.
bool headless_audio_is_open();
bool headless_audio_is_paused();
bool headless_audio_pull(uint8_t *stream, int len);

// PC key events for the front end (the headless platform has no PC keyboard of its own): a
// queue of 256, taken while the mode is not PC_KEYBOARD_OFF; false when full.
struct PcKeyEvent;
bool headless_push_pc_key(const PcKeyEvent &event);
int headless_pc_keyboard_mode();

// A file dropped on the window, taken once by platform_take_dropped_file; the clipboard's
// text platform_clipboard_text gives ("" for none).
void headless_drop_file(const char *path);
void headless_set_clipboard(const char *text);
// Holds or lets go of the desktop's fast-forward key (platform_fast_forward_held).
void headless_set_fast_forward(bool held);
// The console button the front end's map gives a pad's button; a pad button pressed while the
// front end captures (false when it does not).
uint32_t headless_pad_map(int place, int button);
bool headless_press_pad_button(int place, int button);

// Back to the start-up state: clock 0, no events, nothing presented, audio closed.
void headless_reset();
