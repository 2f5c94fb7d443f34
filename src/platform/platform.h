// What the rest of the program needs of the machine it runs on. Two backends implement it:
// SDL 1.2 (the program) and headless (the command-line runner and the tests).
#pragma once
#include <cstdint>

// Time.
uint32_t platform_ticks(); // milliseconds
void platform_delay(uint32_t ms);
// Called once per emulated frame end; the headless backend advances its clock by 20 ms.
void platform_frame_done();

// Display: a 320x240 RGB565 picture.
bool platform_display_open(int width, int height);
void platform_display_present(const uint16_t *pixels, int pitch);

// Buttons: takes at most one event from the queue. Returns false when the queue is empty;
// otherwise *bit is the console button bit of the key (0 for any other event) and *down
// tells press or release.
bool platform_poll_button_event(uint32_t *bit, bool *down);

// Audio device: signed 16-bit stereo, the callback fills len bytes.
using AudioCallback = void (*)(void *userdata, uint8_t *stream, int len);
// Opens the device; *granted_bytes receives the size of one callback's buffer.
bool platform_audio_open(int rate, int frames, AudioCallback callback, void *userdata,
                         uint32_t *granted_bytes);
void platform_audio_pause(bool paused);
void platform_audio_lock();
void platform_audio_unlock();
void platform_audio_close();

// Images for the interface: loads a PNG as 8-bit RGB rows (w*h*3 bytes, malloc'ed).
bool platform_load_image_rgb(const char *path, uint8_t **rgb, int *width, int *height);

void platform_shutdown();
