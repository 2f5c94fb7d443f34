// SPDX-License-Identifier: GPL-2.0-or-later
// A drag-and-drop source of its own: drops one file on a window by the XDND protocol, as a
// file manager does (enter, position, drop, and the file's URI handed over through the
// XdndSelection).
#pragma once
#include <string>

// Drops the file (an absolute path) on the window of the display; true once the window has
// taken the URI (and said it finished, where it does). False with *error on time-out or when
// the window does not take drops.
bool xdnd_drop_file(const std::string &display, unsigned long window, const std::string &path,
                    int timeout_ms, std::string *error);
