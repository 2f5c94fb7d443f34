/* Test hook for handcpc under emulation: preloaded by the loader, it ends the program once
 * SDL's tick counter reaches HANDCPC_STOP_MS, the way the menu's Exit does (SDL shut down,
 * then the process exit with its exit handler, code 0). The program has no option of its
 * own for that; the hook is never part of the installation. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>

union SDL_Event;

static uint32_t (*real_ticks)(void);
static int (*real_poll)(union SDL_Event *);
static void (*real_quit)(void);
static uint32_t stop_ms;

static void stop_when_due(void) {
    if (!real_ticks) {
        const char *text = getenv("HANDCPC_STOP_MS");
        stop_ms = text ? (uint32_t)strtoul(text, NULL, 10) : 5000;
        real_ticks = (uint32_t(*)(void))dlsym(RTLD_NEXT, "SDL_GetTicks");
        real_poll = (int (*)(union SDL_Event *))dlsym(RTLD_NEXT, "SDL_PollEvent");
        real_quit = (void (*)(void))dlsym(RTLD_NEXT, "SDL_Quit");
        if (!real_ticks || !real_poll || !real_quit) abort();
    }
    if (real_ticks() >= stop_ms) {
        real_quit();
        exit(0);
    }
}

/* The buttons are first read once start-up is over, and then every frame and every 100 ms in
 * the menus, so the program always stops after its start-up, however slow the emulation. */
int SDL_PollEvent(union SDL_Event *event) {
    stop_when_due();
    return real_poll(event);
}
