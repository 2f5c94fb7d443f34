/* Loaded before SDL into the program the window benchmark runs: writes the moment of every
   SDL_Flip (microseconds on the monotonic clock, one line each) to the file named by
   FLIP_TIMES_FILE, then flips. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

int SDL_Flip(void *screen) {
    static int (*flip)(void *) = NULL;
    static int fd = -2;
    if (!flip) flip = (int (*)(void *))dlsym(RTLD_NEXT, "SDL_Flip");
    if (fd == -2) {
        const char *name = getenv("FLIP_TIMES_FILE");
        fd = name ? open(name, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644) : -1;
    }
    if (fd >= 0) {
        struct timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        char line[32];
        const int n = snprintf(line, sizeof line, "%lld\n",
                               (long long)t.tv_sec * 1000000 + t.tv_nsec / 1000);
        if (write(fd, line, (size_t)n) != n) {
            close(fd);
            fd = -1;
        }
    }
    return flip ? flip(screen) : -1;
}
