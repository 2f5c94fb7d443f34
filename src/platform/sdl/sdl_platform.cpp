// The platform through SDL 1.2: the 320x240 16-bit screen (1:1 on the console's
// framebuffer, an enlarged window on a desktop), the audio device, the tick counter, the
// buttons from key events and, on a desktop, the interface images through SDL_image (the
// console's program carries no image library: its front end reads them with libpng).
#include "platform/console.h"
#include "platform/platform.h"

#include <SDL.h>
#if HANDCPC_SDL_IMAGE
#include <SDL_image.h>
#endif

#include <cstdlib>
#include <cstring>

namespace {

SDL_Surface *screen = nullptr;
int picture_width = 0;
int picture_height = 0;
int display_scale = 2;
int scale_in_use = 1;
uint16_t *scaled_row = nullptr;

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

bool platform_init() {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) return false;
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
    return SDL_GetTicks();
}
void platform_delay(uint32_t ms) {
    SDL_Delay(ms);
}
void platform_wait_tick() {}

void platform_frame_done() {}

void platform_set_display_scale(int factor) {
    if (factor >= 1 && factor <= 8) display_scale = factor;
}

bool platform_display_open(int width, int height) {
    if (width <= 0 || height <= 0) return false;
#ifdef HANDCPC_CONSOLE
    scale_in_use = 1;
#else
    scale_in_use = display_scale;
    SDL_WM_SetCaption("handcpc", "handcpc");
#endif
    screen = SDL_SetVideoMode(width * scale_in_use, height * scale_in_use, 16, SDL_SWSURFACE);
    if (!screen) return false;
    picture_width = width;
    picture_height = height;
    free(scaled_row);
    scaled_row = static_cast<uint16_t *>(malloc(sizeof(uint16_t) * width * scale_in_use));
    if (!scaled_row) return false;
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void platform_display_present(const uint16_t *pixels, int pitch) {
    if (!screen || !pixels || screen->format->BytesPerPixel != 2) return;
    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) < 0) return;
    const uint8_t *source = reinterpret_cast<const uint8_t *>(pixels);
    uint8_t *target = static_cast<uint8_t *>(screen->pixels);
    size_t row_bytes = size_t(picture_width) * scale_in_use * 2;
    for (int y = 0; y < picture_height; y++) {
        const uint16_t *line = reinterpret_cast<const uint16_t *>(source + size_t(y) * pitch);
        const void *row = line;
        if (scale_in_use > 1) {
            uint16_t *out = scaled_row;
            for (int x = 0; x < picture_width; x++)
                for (int k = 0; k < scale_in_use; k++)
                    *out++ = line[x];
            row = scaled_row;
        }
        for (int k = 0; k < scale_in_use; k++)
            memcpy(target + size_t(y * scale_in_use + k) * screen->pitch, row, row_bytes);
    }
    if (SDL_MUSTLOCK(screen)) SDL_UnlockSurface(screen);
    SDL_Flip(screen);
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
            platform_shutdown();
            exit(0);
        }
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

void platform_shutdown() {
    platform_audio_close();
    SDL_Quit();
}
