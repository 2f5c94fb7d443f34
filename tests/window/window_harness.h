// SPDX-License-Identifier: GPL-2.0-or-later
// What a window test drives: a private X server (Xvfb), the program started in a prepared
// home on it, its window found by name, keys sent with xdotool, the window grabbed with xwd,
// and the window manager's close request sent as a window manager sends it.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

#include "xwd_image.h"

// Runs a program to its end with the arguments, standard output and error into log (or
// nowhere); returns its exit status, -1 when it could not run or was killed.
int run_tool(const std::vector<std::string> &args, const std::string &log = "");

// True when the program is found on PATH.
bool tool_on_path(const std::string &name);

// Milliseconds on a monotonic clock.
long long now_ms();

// Xvfb on a display number of its own choosing, ended with its children's sockets when the
// object goes.
class XServer {
  public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    // Starts the server and waits until it takes connections; false with *error when not.
    bool start(const std::string &log, std::string *error);
    const std::string &display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// The program under test: started with its arguments in a directory with extra environment
// variables, and
// killed if it is still running when the object goes.
class Program {
  public:
    Program() = default;
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    bool start(const std::string &path, const std::vector<std::string> &args,
               const std::string &directory, const std::vector<std::string> &environment,
               const std::string &log);
    // Waits up to timeout_ms for the end; true with the exit status in *status (a signal
    // gives 128 + its number).
    bool wait_exit(int timeout_ms, int *status);
    bool running();

  private:
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = -1;
};

// The display's connection for finding the window and asking it to close.
class XClient {
  public:
    XClient() = default;
    ~XClient();
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;
    bool open(const std::string &display);
    // The first top-level window whose name (WM_NAME) is name, or 0.
    unsigned long find_window(const std::string &name);
    // Sends WM_DELETE_WINDOW in a WM_PROTOCOLS client message, the way a window manager
    // passes on its close button; false when the window does not take that protocol.
    bool request_close(unsigned long window);

  private:
    void *display_ = nullptr;
};
