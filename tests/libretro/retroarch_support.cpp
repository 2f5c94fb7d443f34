// SPDX-License-Identifier: GPL-2.0-or-later
// The RetroArch tests' shared parts.
#include "retroarch_support.h"

#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Looks tools up through the shell, runs an X server as a child process and turns PNG files into
// 16-bit pixels. The server reports its display number over a pipe, so display() stays empty until
// start() succeeds. The destructor ends that child.
bool on_path(const std::string &name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool Xvfb::start(const std::string &log) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        std::freopen(log.c_str(), "w", stdout);
        std::freopen(log.c_str(), "a", stderr);
        const std::string fd = std::to_string(ready[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten",
               "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    // With this copy closed, a child that dies early, even by a failed exec, gives end of file
    // below instead of the full wait of about 20 seconds.
    close(ready[1]);
    std::string number;
    for (int waited = 0; waited < 200; ++waited) {
        pollfd p{ready[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(ready[0], &c, 1) <= 0 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    // "99\n" read from the pipe becomes ":99".
    display_ = number.empty() ? "" : ":" + number;
    return !number.empty();
}

Xvfb::~Xvfb() {
    // kill() with 0 or -1 would signal many processes.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
}

bool read_png(const std::string &path, std::vector<uint16_t> *pixels, unsigned *width,
              unsigned *height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
    *width = image.width;
    *height = image.height;
    // Reached only after a full decode: a failed read leaves the outputs untouched, so callers can
    // retry while pixels is empty.
    pixels->resize(size_t(image.width) * image.height);
    // Red 255, green 128, blue 8 become 31, 32, 1, packed as 0xFC01.
    for (size_t i = 0; i < pixels->size(); ++i)
        (*pixels)[i] =
            uint16_t((rgb[3 * i] >> 3) << 11 | (rgb[3 * i + 1] >> 2) << 5 | rgb[3 * i + 2] >> 3);
    return true;
}
