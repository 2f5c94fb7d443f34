// SPDX-License-Identifier: GPL-2.0-or-later
// The platform through SDL 1.2: the 16-bit screen (1:1 on the console's framebuffer; on a
// desktop a resizable window, or the whole screen, that scales each picture to fit), the
// audio device, the clock and its waits, the buttons from key events and, on a desktop, the
// interface images through SDL_image (the console's program carries no image library: its
// front end reads them with libpng).
#include "platform/console.h"
#include "platform/platform.h"

#include <SDL.h>
#if HANDCPC_SDL_IMAGE
#include <SDL_image.h>
#endif
#include <sys/prctl.h>
#include <time.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

SDL_Surface *screen = nullptr;
int picture_width = 0;
int picture_height = 0;
int display_scale = 2;

#ifndef HANDCPC_CONSOLE
// The window: the picture size its first size is made for, the size it has when it is not
// across the whole screen, the desktop's size for the whole screen.
int window_picture_width = 0;
int window_picture_height = 0;
int window_width = 0;
int window_height = 0;
int desktop_width = 0;
int desktop_height = 0;
bool whole_screen = false;
bool pause_pressed = false;

// Where the last picture went on the screen (the rest is black) and the source column of
// each screen column there.
struct Placement {
    int x, y, width, height;
    int picture_width, picture_height;
};
Placement placed = {};
bool clear_needed = true;
uint16_t *column_source = nullptr;
// The screen's pixel for each RGB565 value of a picture.
uint32_t *screen_pixel = nullptr;
int column_source_size = 0;

// The last picture, shown again when the window changes while a page waits for a button.
const uint16_t *last_pixels = nullptr;
int last_pitch = 0;
int last_width = 0;
int last_height = 0;
#endif

// The clock: microseconds since the first reading, on the monotonic clock.
int64_t clock_us() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}
int64_t clock_start_us = -1;
int64_t since_start_us() {
    const int64_t now = clock_us();
    if (clock_start_us < 0) clock_start_us = now;
    return now - clock_start_us;
}

// A sleep ends somewhat late (the scheduler's wake-up); the last stretch before a moment is
// watched on the clock instead.
constexpr int64_t WATCHED_US = 300;

void sleep_until_us(int64_t since_start) {
    const int64_t at = clock_start_us + since_start;
    timespec t;
    t.tv_sec = static_cast<time_t>(at / 1000000);
    t.tv_nsec = static_cast<long>(at % 1000000) * 1000;
    // A signal's handler cuts the sleep short: it goes on to the same moment.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

AudioCallback audio_callback = nullptr;
void *audio_userdata = nullptr;
bool audio_opened = false;

void audio_trampoline(void *, Uint8 *stream, int len) {
    if (audio_callback) audio_callback(audio_userdata, stream, len);
}

#ifndef HANDCPC_CONSOLE
// A desktop keyboard's scancodes are not the console's, so the same keys are found by symbol.
uint32_t button_bit_for_symbol(SDLKey key) {
    switch (key) {
    case SDLK_UP: return BUTTON_UP;
    case SDLK_RIGHT: return BUTTON_RIGHT;
    case SDLK_DOWN: return BUTTON_DOWN;
    case SDLK_LEFT: return BUTTON_LEFT;
    case SDLK_SPACE: return BUTTON_Y;
    case SDLK_LCTRL: return BUTTON_B;
    case SDLK_LALT: return BUTTON_X;
    case SDLK_LSHIFT: return BUTTON_A;
    case SDLK_ESCAPE: return BUTTON_SELECT;
    case SDLK_RETURN: return BUTTON_START;
    case SDLK_TAB: return BUTTON_LTRIGGER;
    case SDLK_BACKSPACE: return BUTTON_RTRIGGER;
    default: return 0;
    }
}

// The PC keyboard: key events gathered while the buttons are read, for the front end to
// type with.
int pc_mode = PC_KEYBOARD_OFF;
constexpr int PC_QUEUE_SIZE = 256;
PcKeyEvent pc_queue[PC_QUEUE_SIZE];
int pc_head = 0;
int pc_count = 0;

void pc_push(const PcKeyEvent &event) {
    // A full queue drops presses first: a lost release would leave a key held.
    if (pc_count == PC_QUEUE_SIZE || (event.down && pc_count >= PC_QUEUE_SIZE - 16)) return;
    pc_queue[(pc_head + pc_count) % PC_QUEUE_SIZE] = event;
    pc_count++;
}

int pc_key_for_symbol(SDLKey key) {
    switch (key) {
    case SDLK_RETURN: return PC_KEY_RETURN;
    case SDLK_BACKSPACE: return PC_KEY_BACKSPACE;
    case SDLK_ESCAPE: return PC_KEY_ESCAPE;
    case SDLK_TAB: return PC_KEY_TAB;
    case SDLK_DELETE: return PC_KEY_DELETE;
    case SDLK_UP: return PC_KEY_UP;
    case SDLK_DOWN: return PC_KEY_DOWN;
    case SDLK_LEFT: return PC_KEY_LEFT;
    case SDLK_RIGHT: return PC_KEY_RIGHT;
    case SDLK_LSHIFT: return PC_KEY_LSHIFT;
    case SDLK_RSHIFT: return PC_KEY_RSHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return PC_KEY_CONTROL;
    case SDLK_LALT: return PC_KEY_ALT;
    case SDLK_CAPSLOCK: return PC_KEY_CAPSLOCK;
    case SDLK_KP_PERIOD: return PC_KEY_KP_PERIOD;
    case SDLK_KP_ENTER: return PC_KEY_KP_ENTER;
    case SDLK_F1: return PC_KEY_MENU;
    case SDLK_F2: return PC_KEY_KEYBOARD;
    case SDLK_F12: return PC_KEY_LAYOUT;
    case SDLK_F5: return PC_KEY_REWIND;
    default: break;
    }
    if (key >= SDLK_KP0 && key <= SDLK_KP9) return PC_KEY_KP_0 + (key - SDLK_KP0);
    return PC_KEY_NONE;
}

// The character a key types: what the keyboard layout gives, or with Ctrl held (which turns
// letters into control codes) the key's own character.
int typed_character(const SDL_keysym &k) {
    if (k.unicode >= 0x20 && k.unicode <= 0x7E) return k.unicode;
    if ((k.mod & KMOD_CTRL) && k.sym >= 0x20 && k.sym <= 0x7E) {
        int c = k.sym;
        if ((k.mod & KMOD_SHIFT) && c >= 'a' && c <= 'z') c -= 'a' - 'A';
        return c;
    }
    return 0;
}

// Takes a key event as a PC key when the mode wants it; false leaves it to the buttons.
bool take_pc_key(const SDL_keysym &k, bool down) {
    if (pc_mode == PC_KEYBOARD_OFF) return false;
    PcKeyEvent event = {};
    event.key = pc_key_for_symbol(k.sym);
    if (pc_mode == PC_KEYBOARD_BUTTONS) {
        if (event.key != PC_KEY_LAYOUT) return false;
    } else if (event.key == PC_KEY_NONE) {
        // Any other key types its character; its release needs none.
        event.character = down ? typed_character(k) : 0;
        if (down && event.character == 0) return false;
        event.key = PC_KEY_CHARACTER;
    }
    event.code = k.sym >= 0 && k.sym < PC_KEY_CODES ? k.sym : 0;
    event.down = down;
    event.shift = k.mod & KMOD_SHIFT;
    event.control = k.mod & KMOD_CTRL;
    if (event.key == PC_KEY_CAPSLOCK) {
        // The window hears Caps Lock switching on and off, not the key: each is one tap.
        event.down = true;
        pc_push(event);
        event.down = false;
    }
    pc_push(event);
    return true;
}
#endif

uint32_t button_bit_for_key(const SDL_keysym &key) {
#ifdef HANDCPC_CONSOLE
    return button_bit_for_scancode(key.scancode);
#else
    return button_bit_for_symbol(key.sym);
#endif
}

} // namespace

// SDL's own handler, which the quit signals' handler calls first, queues the quit event that
// the poll answers as the window's close.
void platform_quit_signal_arrived() {}

bool platform_init() {
    since_start_us();
    // The waits for the next frame sleep to a given moment: a wake-up that the kernel may put
    // off to group it with others would come late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return false;
#ifndef HANDCPC_CONSOLE
    // Before the first mode is set, the current mode is the desktop's.
    if (const SDL_VideoInfo *info = SDL_GetVideoInfo()) {
        desktop_width = info->current_w;
        desktop_height = info->current_h;
    }
#endif
    // Without a sound card the program still runs: opening the device fails later and the
    // sound is switched off there.
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    SDL_JoystickEventState(SDL_ENABLE);
    if (SDL_NumJoysticks() > 0) SDL_JoystickOpen(0);
#ifndef HANDCPC_CONSOLE
    // The PC keyboard types characters as the keyboard layout gives them.
    SDL_EnableUNICODE(1);
#endif
    return true;
}

uint32_t platform_ticks() {
    return static_cast<uint32_t>(since_start_us() / 1000);
}
void platform_delay(uint32_t ms) {
    SDL_Delay(ms);
}
void platform_wait_tick() {
    sleep_until_us(since_start_us() + 1000);
}
uint32_t platform_wait_until(uint32_t ms) {
    // The tick counter wraps after 49 days: ms is taken as the nearer of its two meanings,
    // shortly ahead of the counter or already passed.
    const int64_t now = since_start_us();
    const int64_t now_ms = now / 1000;
    const int32_t ahead = static_cast<int32_t>(ms - static_cast<uint32_t>(now_ms));
    if (ahead <= 0) return platform_ticks();
    const int64_t target = (now_ms + ahead) * 1000;
    if (target - WATCHED_US > now) sleep_until_us(target - WATCHED_US);
    while (since_start_us() < target) {
    }
    return platform_ticks();
}

void platform_frame_done() {}

void platform_set_display_scale(int factor) {
    if (factor >= 1 && factor <= 8) display_scale = factor;
}

#ifdef HANDCPC_CONSOLE
bool platform_display_open(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    screen = SDL_SetVideoMode(width, height, 16, SDL_SWSURFACE);
    if (!screen) return false;
    picture_width = width;
    picture_height = height;
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void platform_display_present_picture(const uint16_t *pixels, int pitch, int width, int height) {
    if (!screen || !pixels || screen->format->BytesPerPixel != 2) return;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) return;
    // The framebuffer shows the picture 1:1; of a larger one (the CPC's whole screen) its
    // middle, which is the handheld's own view of it.
    const int rows = height < screen->h ? height : screen->h;
    const int columns = width < screen->w ? width : screen->w;
    const size_t row_bytes = size_t(columns) * 2;
    const uint8_t *source = reinterpret_cast<const uint8_t *>(pixels) +
                            size_t((height - rows) / 2) * size_t(pitch) +
                            size_t((width - columns) / 2) * 2;
    uint8_t *target = static_cast<uint8_t *>(screen->pixels);
    for (int y = 0; y < rows; y++)
        memcpy(target + size_t(y) * screen->pitch, source + size_t(y) * pitch, row_bytes);
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    SDL_Flip(screen);
}

void platform_set_window_picture(int, int) {}
void platform_set_fullscreen(bool) {}
bool platform_fullscreen() {
    return true;
}
bool platform_take_pause_press() {
    return false;
}
bool platform_shows_speed() {
    return false;
}
bool platform_reads_input_before_frame() {
    return false;
}
#else
namespace {

bool set_mode() {
    int width = window_width, height = window_height;
    Uint32 flags = SDL_SWSURFACE | SDL_RESIZABLE;
    if (whole_screen && desktop_width > 0 && desktop_height > 0) {
        width = desktop_width;
        height = desktop_height;
        flags = SDL_SWSURFACE | SDL_FULLSCREEN;
    }
    // The display's own depth: the pictures are converted while they are scaled, which
    // costs nothing more, instead of by the display library afterwards.
    SDL_Surface *made = SDL_SetVideoMode(width, height, 0, flags);
    if (!made && whole_screen) {
        // No mode of the desktop's size: the window stays a window.
        whole_screen = false;
        made = SDL_SetVideoMode(window_width, window_height, 0, SDL_SWSURFACE | SDL_RESIZABLE);
    }
    if (!made) return false;
    screen = made;
    clear_needed = true;
    const SDL_PixelFormat *f = screen->format;
    if (f->BytesPerPixel >= 2 && f->BytesPerPixel <= 4) {
        if (!screen_pixel) screen_pixel = static_cast<uint32_t *>(malloc(sizeof(uint32_t) << 16));
        if (!screen_pixel) return false;
        // Each 5- or 6-bit component widened as the display library widens it.
        for (uint32_t c = 0; c < 65536; c++)
            screen_pixel[c] = SDL_MapRGB(f, static_cast<Uint8>((c >> 11) << 3),
                                         static_cast<Uint8>((c >> 5 & 63) << 2),
                                         static_cast<Uint8>((c & 31) << 3));
    }
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

// One row of the picture, scaled and converted, at out.
template <int BYTES> void scale_row(uint8_t *out, const uint16_t *line, int width) {
    for (int x = 0; x < width; x++, out += BYTES) {
        const uint32_t value = screen_pixel[line[column_source[x]]];
        if constexpr (BYTES == 2) {
            *reinterpret_cast<uint16_t *>(out) = static_cast<uint16_t>(value);
        } else if constexpr (BYTES == 4) {
            *reinterpret_cast<uint32_t *>(out) = value;
        } else {
            const uint8_t *v = reinterpret_cast<const uint8_t *>(&value);
            if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
                out[0] = v[0];
                out[1] = v[1];
                out[2] = v[2];
            } else {
                out[0] = v[1];
                out[1] = v[2];
                out[2] = v[3];
            }
        }
    }
}

// The picture scaled by nearest neighbours to the largest size that fits the screen with the
// picture's aspect, in the middle; the bars around it black.
void show_scaled(const uint16_t *pixels, int pitch, int width, int height) {
    const int sw = screen->w, sh = screen->h;
    Placement p = {0, 0, sw, sh, width, height};
    if (int64_t(sw) * height <= int64_t(sh) * width)
        p.height = int(int64_t(sw) * height / width);
    else
        p.width = int(int64_t(sh) * width / height);
    if (p.width < 1 || p.height < 1) return;
    p.x = (sw - p.width) / 2;
    p.y = (sh - p.height) / 2;
    if (clear_needed || memcmp(&p, &placed, sizeof p) != 0) {
        SDL_FillRect(screen, nullptr, 0);
        if (column_source_size < p.width) {
            free(column_source);
            column_source = static_cast<uint16_t *>(malloc(sizeof(uint16_t) * size_t(p.width)));
            column_source_size = column_source ? p.width : 0;
            if (!column_source) return;
        }
        for (int x = 0; x < p.width; x++)
            column_source[x] = static_cast<uint16_t>(int64_t(x) * width / p.width);
        placed = p;
        clear_needed = false;
    }
    const int bytes = screen->format->BytesPerPixel;
    const uint8_t *source = reinterpret_cast<const uint8_t *>(pixels);
    uint8_t *target = static_cast<uint8_t *>(screen->pixels) + size_t(p.y) * screen->pitch +
                      size_t(p.x) * size_t(bytes);
    int previous = -1;
    for (int y = 0; y < p.height; y++) {
        uint8_t *out = target + size_t(y) * screen->pitch;
        const int row = int(int64_t(y) * height / p.height);
        if (row == previous) {
            memcpy(out, out - screen->pitch, size_t(p.width) * size_t(bytes));
            continue;
        }
        previous = row;
        const uint16_t *line = reinterpret_cast<const uint16_t *>(source + size_t(row) * pitch);
        switch (bytes) {
        case 2: scale_row<2>(out, line, p.width); break;
        case 3: scale_row<3>(out, line, p.width); break;
        default: scale_row<4>(out, line, p.width); break;
        }
    }
}

void show_again() {
    if (last_pixels)
        platform_display_present_picture(last_pixels, last_pitch, last_width, last_height);
}

} // namespace

bool platform_display_open(int width, int height) {
    if (width <= 0 || height <= 0) return false;
    SDL_WM_SetCaption("handcpc", "handcpc");
    picture_width = width;
    picture_height = height;
    const int w = window_picture_width > 0 ? window_picture_width : width;
    const int h = window_picture_height > 0 ? window_picture_height : height;
    window_width = w * display_scale;
    window_height = h * display_scale;
    last_pixels = nullptr;
    return set_mode();
}

void platform_display_present_picture(const uint16_t *pixels, int pitch, int width, int height) {
    if (!screen || !pixels || width <= 0 || height <= 0 || !screen_pixel ||
        screen->format->BytesPerPixel < 2 || screen->format->BytesPerPixel > 4)
        return;
    last_pixels = pixels;
    last_pitch = pitch;
    last_width = width;
    last_height = height;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) return;
    show_scaled(pixels, pitch, width, height);
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    SDL_Flip(screen);
}

void platform_set_window_picture(int width, int height) {
    window_picture_width = width;
    window_picture_height = height;
}

void platform_set_fullscreen(bool on) {
    if (on == whole_screen) return;
    whole_screen = on;
    if (screen && set_mode()) show_again();
}

bool platform_fullscreen() {
    return whole_screen;
}

bool platform_take_pause_press() {
    const bool pressed = pause_pressed;
    pause_pressed = false;
    return pressed;
}

bool platform_shows_speed() {
    return true;
}

bool platform_reads_input_before_frame() {
    return false;
}
#endif

void platform_display_present(const uint16_t *pixels, int pitch) {
    platform_display_present_picture(pixels, pitch, picture_width, picture_height);
}

const char *platform_error() {
    const char *error = SDL_GetError();
    return error ? error : "";
}

void platform_set_palette(const uint8_t rgb[32][4]) {
    if (!screen) return;
    SDL_Color colours[32];
    for (int i = 0; i < 32; i++) {
        colours[i].r = rgb[i][0];
        colours[i].g = rgb[i][1];
        colours[i].b = rgb[i][2];
        colours[i].unused = rgb[i][3];
    }
    SDL_SetPalette(screen, SDL_LOGPAL | SDL_PHYSPAL, colours, 0, 32);
}

bool platform_poll_button_event(uint32_t *bit, bool *down) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        *bit = 0;
        *down = false;
        // Closing the desktop window, or SIGTERM/SIGINT (which SDL turns into the same event,
        // on the console too), ends the program through the exit handler, which puts the
        // console's clock back to 200 MHz. The audio device and SDL are shut down first, as
        // the menu's Exit does: the framebuffer console gets its text mode and keyboard back
        // only from SDL_Quit.
        if (event.type == SDL_QUIT) {
            // A signal's request ends the program through its own handler (the grace then
            // no longer runs); the window's close the same way as ever.
            platform_check_quit();
            platform_shutdown();
            exit(0);
        }
#ifndef HANDCPC_CONSOLE
        if (event.type == SDL_VIDEORESIZE && !whole_screen && event.resize.w > 0 &&
            event.resize.h > 0) {
            window_width = event.resize.w;
            window_height = event.resize.h;
            if (set_mode()) show_again();
            return true;
        }
        if (event.type == SDL_VIDEOEXPOSE) {
            clear_needed = true;
            show_again();
            return true;
        }
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11) {
            platform_set_fullscreen(!whole_screen);
            return true;
        }
        if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_PAUSE) {
            // Only while the machine runs; a page has no use for it.
            if (pc_mode != PC_KEYBOARD_OFF) pause_pressed = true;
            return true;
        }
        if (event.type == SDL_KEYUP &&
            (event.key.keysym.sym == SDLK_F11 || event.key.keysym.sym == SDLK_PAUSE))
            return true;
#endif
        if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return true;
        const bool pressed = event.type == SDL_KEYDOWN;
        const uint32_t button = button_bit_for_key(event.key.keysym);
#ifndef HANDCPC_CONSOLE
        if (take_pc_key(event.key.keysym, pressed)) {
            // A button held from a page before typing began is let go all the same.
            if (pressed || button == 0) continue;
            *bit = button;
            return true;
        }
#endif
        *bit = button;
        *down = pressed;
        return true;
    }
    return false;
}

void platform_pc_keyboard_mode(int mode) {
#ifndef HANDCPC_CONSOLE
    pc_mode = mode;
#else
    (void)mode;
#endif
}

bool platform_poll_pc_key(PcKeyEvent *event) {
#ifndef HANDCPC_CONSOLE
    if (pc_count == 0) return false;
    *event = pc_queue[pc_head];
    pc_head = (pc_head + 1) % PC_QUEUE_SIZE;
    pc_count--;
    return true;
#else
    (void)event;
    return false;
#endif
}

bool platform_audio_open(int rate, int frames, AudioCallback callback, void *userdata,
                         uint32_t *granted_bytes) {
    SDL_AudioSpec desired;
    memset(&desired, 0, sizeof desired);
    desired.freq = rate;
    desired.format = AUDIO_S16LSB;
    desired.channels = 2;
    desired.samples = static_cast<Uint16>(frames);
    desired.callback = audio_trampoline;
    desired.userdata = nullptr;
    audio_callback = callback;
    audio_userdata = userdata;
    // Without an obtained record SDL converts to exactly this format and fills in the size.
    if (SDL_OpenAudio(&desired, nullptr) < 0) {
        audio_callback = nullptr;
        return false;
    }
    audio_opened = true;
    if (granted_bytes) *granted_bytes = desired.size;
    return true;
}

const char *platform_audio_error() {
    return SDL_GetError();
}

uint32_t platform_audio_settle_ms() {
    return 1000;
}

void platform_audio_pause(bool paused) {
    if (audio_opened) SDL_PauseAudio(paused ? 1 : 0);
}

void platform_audio_lock() {
    if (audio_opened) SDL_LockAudio();
}

void platform_audio_unlock() {
    if (audio_opened) SDL_UnlockAudio();
}

void platform_audio_close() {
    if (audio_opened) SDL_CloseAudio();
    audio_opened = false;
    audio_callback = nullptr;
}

#if HANDCPC_SDL_IMAGE
bool platform_load_image_rgb(const char *path, uint8_t **rgb, int *width, int *height) {
    *rgb = nullptr;
    SDL_Surface *image = IMG_Load(path);
    if (!image) return false;
    int w = image->w, h = image->h;
    uint8_t *out = static_cast<uint8_t *>(malloc(size_t(w) * h * 3 + 1));
    if (!out || (SDL_MUSTLOCK(image) && SDL_LockSurface(image) < 0)) {
        free(out);
        SDL_FreeSurface(image);
        return false;
    }
    int bpp = image->format->BytesPerPixel;
    for (int y = 0; y < h; y++) {
        const uint8_t *row = static_cast<const uint8_t *>(image->pixels) + size_t(y) * image->pitch;
        for (int x = 0; x < w; x++) {
            const uint8_t *p = row + size_t(x) * bpp;
            Uint32 value = 0;
            switch (bpp) {
            case 1: value = p[0]; break;
            case 2: value = *reinterpret_cast<const Uint16 *>(p); break;
            case 3:
                value = SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                                        : p[0] << 16 | p[1] << 8 | p[2];
                break;
            default: value = *reinterpret_cast<const Uint32 *>(p); break;
            }
            uint8_t *o = out + (size_t(y) * w + x) * 3;
            SDL_GetRGB(value, image->format, &o[0], &o[1], &o[2]);
        }
    }
    if (SDL_MUSTLOCK(image)) SDL_UnlockSurface(image);
    SDL_FreeSurface(image);
    *rgb = out;
    *width = w;
    *height = h;
    return true;
}
#else
// The console's build: the front end reads the files with its own PNG reader.
bool platform_load_image_rgb(const char *, uint8_t **, int *, int *) {
    return false;
}
#endif

bool platform_mixer_allowed() {
    return true;
}

bool platform_display_watched() {
    return true;
}

// The console's program: its buttons' own names, no drop, clipboard or second pad.
const char *platform_button_name(uint32_t bit) {
    return console_button_name(bit);
}
bool platform_take_dropped_file(char *, size_t) {
    return false;
}
bool platform_drop_waiting() {
    return false;
}

// The console has no game controllers to map.
void platform_set_pad_map(int, const uint32_t[PAD_BUTTONS]) {}
void platform_pad_capture(bool) {}
bool platform_take_pad_press(int *, int *) {
    return false;
}

bool platform_fast_forward_held() {
    return false;
}

bool platform_has_clipboard() {
    return false;
}

bool platform_clipboard_text(char *, size_t) {
    return false;
}
uint32_t platform_second_pad_buttons() {
    return 0;
}
void platform_set_picture_filter(bool, bool) {}

void platform_shutdown() {
    platform_audio_close();
    SDL_Quit();
}
