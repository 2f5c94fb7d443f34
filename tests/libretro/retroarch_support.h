// SPDX-License-Identifier: GPL-2.0-or-later
// What the tests that run Debian's RetroArch share: whether a tool is on the PATH, a private
// X server, and reading RetroArch's screenshots.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

bool on_path(const std::string &name);

// Xvfb on a display number it picks itself (so parallel tests never race for one), ended
// with the object.
class Xvfb {
  public:
    bool start(const std::string &log);
    ~Xvfb();
    const std::string &display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// A PNG's pixels as RGB565, as the core drew them; false when it cannot be read.
bool read_png(const std::string &path, std::vector<uint16_t> *pixels, unsigned *width,
              unsigned *height);
