// Keeps X protocol errors of the editor's own requests away from the host's
// error handler (Xlib's default one ends the process). Installed only around
// the editor's calls; the host's handler is back when the last trap ends.
// Editors on different interface threads (some hosts run instances so) trap
// their own connections at the same time: each trap counts the errors of its
// connection, and the handler stays installed while any trap is alive.
#pragma once

#include <X11/Xlib.h>

namespace toolkit {

class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();  // syncs unless told the requests are settled, then restores the host's handler
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has answered every request so far; true when
    // none of them failed since the trap was set.
    bool sync();
    // The last request had a reply, so every error before it has been seen.
    void settled() { pending = false; }

private:
    static int handleError(Display* display, XErrorEvent* error);

    Display* display;
    bool pending = true;
    // Under the traps' lock: the list of live traps, and this one's count.
    X11ErrorTrap* older = nullptr;
    unsigned long errors = 0;
};

}  // namespace toolkit
