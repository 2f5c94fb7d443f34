// What tests and the command-line runner can do with the headless platform: inject button
// events, drive the virtual clock, pull the audio callback and look at presented frames.
#pragma once
#include <cstdint>

// Queues one button event (bit 0 stands for a key that is no console button). The queue
// holds 256 events; further ones are dropped and the call returns false.
bool headless_push_button(uint32_t bit, bool down);
void headless_clear_buttons();
int headless_queued_buttons();

// Virtual time in milliseconds: starts at 0, advanced only by platform_frame_done (20 ms)
// and platform_delay.
void headless_set_ticks(uint32_t ms);

// Presentation: frames presented since start (or the last reset) and the last picture.
uint32_t headless_presented_frames();
const uint16_t *headless_last_frame(int *pitch);

// The audio "device": opened, paused and the callback as registered. Pulling runs the callback
// once into stream (len bytes) when the device is open and not paused; false otherwise.
bool headless_audio_is_open();
bool headless_audio_is_paused();
bool headless_audio_pull(uint8_t *stream, int len);

// Back to the start-up state: clock 0, no events, nothing presented, audio closed.
void headless_reset();
