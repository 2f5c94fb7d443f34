// SPDX-License-Identifier: GPL-2.0-or-later
// The XDND source: a window of its own that owns the XdndSelection and answers the target's
// request for text/uri-list, driven by one loop bounded in time.
#include "xdnd_source.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Reads the steady clock, so a change of the wall time cannot stretch or cut the wait. Only
// differences between two readings mean something.
long long clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Sends one 32-bit-format client message. Xlib carries such items as C longs even where long is 64
// bits wide, hence the array type. The flush sends it at once instead of leaving it in the output
// buffer.
void send_message(Display *d, Window target, Atom type, const long (&data)[5]) {
    XEvent e;
    std::memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    for (int i = 0; i < 5; i++)
        e.xclient.data.l[i] = data[i];
    XSendEvent(d, target, False, NoEventMask, &e);
    XFlush(d);
}

} // namespace

// Returns true once the URI list has been written for the target, even if XdndFinished never
// arrives before the timeout. The error pointer must be valid, and its string should start empty,
// since the last message is set only then.
bool xdnd_drop_file(const std::string &display, unsigned long window, const std::string &path,
                    int timeout_ms, std::string *error) {
    Display *d = XOpenDisplay(display.c_str());
    if (!d) {
        *error = "cannot connect to " + display;
        return false;
    }
    const Atom aware = XInternAtom(d, "XdndAware", False);
    const Atom enter = XInternAtom(d, "XdndEnter", False);
    const Atom position = XInternAtom(d, "XdndPosition", False);
    const Atom status = XInternAtom(d, "XdndStatus", False);
    const Atom drop = XInternAtom(d, "XdndDrop", False);
    const Atom finished = XInternAtom(d, "XdndFinished", False);
    const Atom leave = XInternAtom(d, "XdndLeave", False);
    const Atom selection = XInternAtom(d, "XdndSelection", False);
    const Atom copy = XInternAtom(d, "XdndActionCopy", False);
    const Atom uri_list = XInternAtom(d, "text/uri-list", False);
    const Window target = window;

    // The target says it takes drops, and which version of the protocol.
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *value = nullptr;
    long version = 0;
    // Reads a single item. Format 32 data comes back as an array of longs, which is why it is read
    // through Atom. With no such property count is 0, so version stays 0 and the drop is rejected
    // below.
    if (XGetWindowProperty(d, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after,
                           &value) == Success &&
        value && count == 1)
        version = long(*reinterpret_cast<Atom *>(value));
    if (value) XFree(value);
    if (version < 3) {
        *error = "the window does not take drops (no XdndAware)";
        XCloseDisplay(d);
        return false;
    }
    // A target announcing 6 is addressed as version 5.
    if (version > 5) version = 5;

    // Never mapped: it serves as selection owner and as the address for the target's replies.
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Ownership comes before the first message, so the target's request for the data reaches this
    // window.
    XSetSelectionOwner(d, selection, source, CurrentTime);
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, target, DefaultRootWindow(d), 10, 10, &x, &y, &child);
    // The version goes in the top byte: 5 becomes 0x05000000. The low bit stays clear, as the one
    // offered type fits in the message itself.
    send_message(d, target, enter, {long(source), version << 24, long(uri_list), 0, 0});
    // Root coordinates share one long, x in the high half: x 110 and y 60 give 110 * 65536 + 60 =
    // 7209020.
    send_message(d, target, position,
                 {long(source), 0, (long(x) << 16) | y, CurrentTime, long(copy)});

    const std::string uri = "file://" + path + "\r\n";
    bool dropped = false, taken = false, done = false;
    const long long until = clock_ms() + timeout_ms;
    while (!done && clock_ms() < until) {
        // XNextEvent blocks on an empty queue, so polling first keeps the deadline effective.
        if (!XPending(d)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        XEvent e;
        XNextEvent(d, &e);
        // Testing dropped keeps a repeated status from sending a second drop.
        if (e.type == ClientMessage && e.xclient.message_type == status && !dropped) {
            if (!(e.xclient.data.l[1] & 1)) {
                *error = "the window refused the drop";
                break;
            }
            send_message(d, target, drop, {long(source), 0, CurrentTime, 0, 0});
            dropped = true;
        } else if (e.type == ClientMessage && e.xclient.message_type == finished) {
            done = true;
        } else if (e.type == SelectionRequest) {
            // The target asks for the dropped data: the URI list, into its property.
            XSelectionRequestEvent &r = e.xselectionrequest;
            XEvent reply;
            std::memset(&reply, 0, sizeof reply);
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            // None tells the requestor that the conversion was refused; it stands for any type but
            // the URI list.
            reply.xselection.property = None;
            if (r.target == uri_list && r.property != None) {
                XChangeProperty(d, r.requestor, r.property, uri_list, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(uri.data()),
                                int(uri.size()));
                reply.xselection.property = r.property;
                taken = true;
            }
            XSendEvent(d, r.requestor, False, NoEventMask, &reply);
            XFlush(d);
            // A target of version 2 or below sends no XdndFinished.
            if (taken && version < 2) done = true;
        }
    }
    // Covers both a refusal and a timeout before any accepting status, ending the drag on the
    // target's side.
    if (!dropped) send_message(d, target, leave, {long(source), 0, 0, 0, 0});
    if (!taken && error->empty()) *error = "the window never asked for the dropped file";
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return taken;
}
