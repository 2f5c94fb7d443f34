// What the rest of the program needs of the machine it runs on. Two backends implement it:
// SDL 1.2 (the program) and headless (the command-line runner and the tests).
#pragma once
#include <cstdint>

// Brings the display library up (video, audio and joystick, joystick 0 opened). False when
// it cannot be initialised.
bool platform_init();

// Time.
uint32_t platform_ticks(); // milliseconds
void platform_delay(uint32_t ms);
// One turn of a busy wait on the tick counter: nothing on a real clock; the headless
// backend's virtual clock moves on by 1 ms, so a wait there always ends.
void platform_wait_tick();
// Called once per emulated frame end; the headless backend advances its clock by 20 ms.
void platform_frame_done();

// Display: a 320x240 RGB565 picture.
bool platform_display_open(int width, int height);
void platform_display_present(const uint16_t *pixels, int pitch);
// The 32-entry logical and physical palette of the screen; a 16-bit screen keeps its pixels.
void platform_set_palette(const uint8_t rgb[32][4]);
// Desktop window: the 320x240 picture is shown enlarged by this whole factor (default 2).
// Takes effect at the next platform_display_open.
void platform_set_display_scale(int factor);

// Buttons: takes at most one event from the queue. Returns false when the queue is empty;
// otherwise *bit is the console button bit of the key (0 for any other event) and *down
// tells press or release.
bool platform_poll_button_event(uint32_t *bit, bool *down);

// Audio device: signed 16-bit stereo, the callback fills len bytes.
using AudioCallback = void (*)(void *userdata, uint8_t *stream, int len);
// Opens the device; *granted_bytes receives the size of one callback's buffer.
bool platform_audio_open(int rate, int frames, AudioCallback callback, void *userdata,
                         uint32_t *granted_bytes);
// What made the last platform_audio_open fail, for the diagnostic message.
const char *platform_audio_error();
// How long the opened device is given to settle before and after its first sound (a real
// device a second each time; the headless one none, so its virtual clock reaches the first
// frame without them).
uint32_t platform_audio_settle_ms();
void platform_audio_pause(bool paused);
void platform_audio_lock();
void platform_audio_unlock();
void platform_audio_close();

// Images for the interface: loads a PNG as 8-bit RGB rows (w*h*3 bytes, malloc'ed). False
// when it cannot, also on a platform without an image library.
bool platform_load_image_rgb(const char *path, uint8_t **rgb, int *width, int *height);

// Whether the OSS mixer may be used for the output volume (never in a headless run, which
// must not change the host's volume).
bool platform_mixer_allowed();

// Whether a person looks at the display: true for the program's screen or window, false on
// the headless platform, whose runs may do without the installation's keyboard pictures.
bool platform_display_watched();

void platform_shutdown();
