// SPDX-License-Identifier: GPL-2.0-or-later
// Starting and ending the X server and the program, the tools run on the display, and the
// Xlib client that finds the window and asks it to close.
#include "window_harness.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

// Past this limit run_tool ends the tool and returns -1, so a hung xwd or xdotool fails one step
// instead of stopping the whole test.
constexpr int TOOL_TIMEOUT_MS = 30000;
constexpr int SERVER_START_TIMEOUT_MS = 30000;

// In a fresh child: the child goes when the test goes, whatever ends the test.
void child_setup(const std::string &log) {
    // The setting survives execvp, so it also holds for the program that replaces this child.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    // Appending lets several runs share one log: each later tool adds its lines after the earlier
    // ones.
    const int out = log.empty() ? open("/dev/null", O_WRONLY)
                                : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
}

// Does not return. argv only points into the strings of args, which must therefore stay unchanged
// until execvp. If that fails, _exit leaves with 127, as a shell does, without running the exit
// handlers copied from the test.
void exec_args(const std::vector<std::string> &args) {
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// An exit with 2 gives 2; an end by SIGTERM, signal 15, gives 128 + 15 = 143.
int decode_status(int raw) {
    if (WIFEXITED(raw)) return WEXITSTATUS(raw);
    if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
    return -1;
}

// Waits for pid up to timeout_ms; true with the raw status when it ended.
bool wait_pid(pid_t pid, int timeout_ms, int *raw) {
    // The child is looked at before the clock, so a timeout of 0 still makes one check. True also
    // means the child has been reaped, and its pid must not be waited for or signalled again.
    const long long until = now_ms() + timeout_ms;
    for (;;) {
        const pid_t done = waitpid(pid, raw, WNOHANG);
        if (done == pid) return true;
        if (done < 0) return false;
        if (now_ms() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// A polite end, then a certain one.
void end_process(pid_t pid) {
    // SIGKILL cannot be caught, so the last waitpid can block without a time limit; it also reaps
    // the child.
    int raw;
    kill(pid, SIGTERM);
    if (wait_pid(pid, 3000, &raw)) return;
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
}

// Xlib's own handler ends the process on any protocol error; a window that went away
// between two requests is no reason to end the test.
int ignore_x_error(Display *, XErrorEvent *) {
    return 0;
}

} // namespace

long long now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int run_tool(const std::vector<std::string> &args, const std::string &log) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        child_setup(log);
        exec_args(args);
    }
    int raw;
    // A tool that cannot be executed arrives here as an ordinary exit with 127; -1 stands for a
    // failed fork or wait, or for the time limit.
    if (!wait_pid(pid, TOOL_TIMEOUT_MS, &raw)) {
        end_process(pid);
        return -1;
    }
    return decode_status(raw);
}

bool tool_on_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // With "/usr/bin:/bin" start goes 0, 9, 14; the length is 13, so the loop ends after the last
    // entry.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

XServer::~XServer() {
    // The test for a positive pid matters: kill with -1 would signal every process the test may
    // signal.
    if (pid_ > 0) end_process(pid_);
}

bool XServer::start(const std::string &log, std::string *error) {
    int ready[2];
    if (pipe(ready) != 0) {
        *error = "pipe failed";
        return false;
    }
    pid_ = fork();
    if (pid_ < 0) {
        *error = "fork failed";
        return false;
    }
    if (pid_ == 0) {
        close(ready[0]);
        child_setup(log);
        // The server picks a free display number itself and writes it here once it listens,
        // so parallel tests never race for one.
        exec_args({"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0", "800x600x24",
                   "-fp", "built-ins", "-nolisten", "tcp"});
    }
    // With the parent's copy of the write end closed, read returns 0 as soon as a server that
    // failed to start exits, instead of the loop running to its time limit.
    close(ready[1]);
    std::string number;
    const long long until = now_ms() + SERVER_START_TIMEOUT_MS;
    while (now_ms() < until) {
        pollfd p{ready[0], POLLIN, 0};
        // Waiting in slices of 100 ms keeps read from blocking past the deadline.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        const ssize_t n = read(ready[0], &c, 1);
        if (n <= 0 || c == '\n') break;
        number += c;
    }
    close(ready[0]);
    // pid_ stays set on this path, so the destructor still ends the server process.
    if (number.empty()) {
        *error = "Xvfb did not report a display (see " + log + ")";
        return false;
    }
    display_ = ":" + number;
    return true;
}

Program::~Program() {
    // Once the program has been reaped its pid may belong to another process, so it is no longer
    // signalled.
    if (pid_ > 0 && !ended_) end_process(pid_);
}

bool Program::start(const std::string &path, const std::vector<std::string> &args,
                    const std::string &directory, const std::vector<std::string> &environment,
                    const std::string &log) {
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
        child_setup(log);
        // The log is already open here, so a relative log name counts from the test's own
        // directory, while relative file arguments count from the new one.
        if (chdir(directory.c_str()) != 0) _exit(126);
        for (const auto &entry : environment)
            putenv(const_cast<char *>(entry.c_str()));
        std::vector<std::string> command{path};
        command.insert(command.end(), args.begin(), args.end());
        exec_args(command);
    }
    return true;
}

bool Program::wait_exit(int timeout_ms, int *status) {
    // waitpid reports an ended child only once, so the first answer is kept and later calls return
    // it.
    if (!ended_) {
        int raw;
        if (pid_ <= 0 || !wait_pid(pid_, timeout_ms, &raw)) return false;
        ended_ = true;
        status_ = decode_status(raw);
    }
    *status = status_;
    return true;
}

bool Program::running() {
    int status;
    return !wait_exit(0, &status);
}

XClient::~XClient() {
    // The server must still be running here. The Window fixture declares client_ after server_, so
    // it is destroyed first.
    if (display_) XCloseDisplay(static_cast<Display *>(display_));
}

bool XClient::open(const std::string &display) {
    XSetErrorHandler(ignore_x_error);
    display_ = XOpenDisplay(display.c_str());
    return display_ != nullptr;
}

unsigned long XClient::find_window(const std::string &name) {
    Display *d = static_cast<Display *>(display_);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    // Only direct children of the root are searched, which is enough because no window manager is
    // started that would put the window inside a frame.
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; i++) {
        char *title = nullptr;
        if (XFetchName(d, children[i], &title) && title) {
            if (name == title) found = children[i];
            XFree(title);
        }
    }
    if (children) XFree(children);
    return found;
}

bool XClient::request_close(unsigned long window) {
    Display *d = static_cast<Display *>(display_);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    Atom *offered = nullptr;
    int count = 0;
    bool takes_it = false;
    // A window without the WM_PROTOCOLS property gives 0 here, and the request is then refused.
    if (XGetWMProtocols(d, window, &offered, &count)) {
        for (int i = 0; i < count; i++)
            takes_it = takes_it || offered[i] == delete_window;
        XFree(offered);
    }
    if (!takes_it) return false;
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(delete_window);
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(d, window, False, NoEventMask, &event);
    // XSync pushes the event out of Xlib's buffer and waits until the server has handled it. True
    // means the request was sent, not that the window has closed.
    XSync(d, False);
    return true;
}
