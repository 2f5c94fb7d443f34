// The platform without a screen, a sound card or buttons: virtual time that moves only with
// the emulated frames, a display that counts what it is shown, a silent audio device whose
// callback tests pull by hand, buttons from a queue the caller fills, and no image library.
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

struct ButtonEvent {
    uint32_t bit;
    bool down;
};

constexpr int QUEUE_SIZE = 256;
ButtonEvent queue[QUEUE_SIZE];
int queue_head = 0;
int queue_count = 0;

uint32_t virtual_ms = 0;

uint32_t presented = 0;
const uint16_t *last_pixels = nullptr;
int last_pitch = 0;

bool audio_open = false;
bool audio_paused = true;
AudioCallback audio_callback = nullptr;
void *audio_userdata = nullptr;

} // namespace

bool headless_push_button(uint32_t bit, bool down) {
    if (queue_count == QUEUE_SIZE) return false;
    queue[(queue_head + queue_count) % QUEUE_SIZE] = ButtonEvent{bit, down};
    queue_count++;
    return true;
}

void headless_clear_buttons() {
    queue_head = 0;
    queue_count = 0;
}

int headless_queued_buttons() {
    return queue_count;
}

void headless_set_ticks(uint32_t ms) {
    virtual_ms = ms;
}

uint32_t headless_presented_frames() {
    return presented;
}

const uint16_t *headless_last_frame(int *pitch) {
    if (pitch) *pitch = last_pitch;
    return last_pixels;
}

bool headless_audio_is_open() {
    return audio_open;
}
bool headless_audio_is_paused() {
    return audio_paused;
}

bool headless_audio_pull(uint8_t *stream, int len) {
    if (!audio_open || audio_paused || !audio_callback) return false;
    audio_callback(audio_userdata, stream, len);
    return true;
}

void headless_reset() {
    headless_clear_buttons();
    virtual_ms = 0;
    presented = 0;
    last_pixels = nullptr;
    last_pitch = 0;
    audio_open = false;
    audio_paused = true;
    audio_callback = nullptr;
    audio_userdata = nullptr;
}

bool platform_init() {
    return true;
}

uint32_t platform_ticks() {
    return virtual_ms;
}
void platform_delay(uint32_t ms) {
    virtual_ms += ms;
}
void platform_wait_tick() {
    virtual_ms += 1;
}

void platform_frame_done() {
    virtual_ms += 20;
}

bool platform_display_open(int width, int height) {
    return width > 0 && height > 0;
}

void platform_display_present(const uint16_t *pixels, int pitch) {
    last_pixels = pixels;
    last_pitch = pitch;
    presented++;
}

void platform_set_palette(const uint8_t (*)[4]) {}
void platform_set_display_scale(int) {}

bool platform_poll_button_event(uint32_t *bit, bool *down) {
    if (queue_count == 0) return false;
    *bit = queue[queue_head].bit;
    *down = queue[queue_head].down;
    queue_head = (queue_head + 1) % QUEUE_SIZE;
    queue_count--;
    return true;
}

bool platform_audio_open(int rate, int frames, AudioCallback callback, void *userdata,
                         uint32_t *granted_bytes) {
    if (rate <= 0 || frames <= 0 || !callback) return false;
    audio_callback = callback;
    audio_userdata = userdata;
    audio_open = true;
    audio_paused = true;
    if (granted_bytes) *granted_bytes = uint32_t(frames) * 4;
    return true;
}

const char *platform_audio_error() {
    return "the audio request was not valid";
}

void platform_audio_pause(bool paused) {
    audio_paused = paused;
}
void platform_audio_lock() {}
void platform_audio_unlock() {}

void platform_audio_close() {
    audio_open = false;
    audio_paused = true;
    audio_callback = nullptr;
    audio_userdata = nullptr;
}

// No image library here: the front end reads the files with its own PNG reader.
bool platform_load_image_rgb(const char *, uint8_t **, int *, int *) {
    return false;
}

bool platform_mixer_allowed() {
    return false;
}

void platform_shutdown() {
    platform_audio_close();
}
