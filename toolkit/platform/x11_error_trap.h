// Keeps X protocol errors of the editor's own requests away from the host's
// error handler (Xlib's default one ends the process). Installed only around
// the editor's calls; the host's handler is back when the trap ends.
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
    Display* display;
    XErrorHandler previousHandler;
    X11ErrorTrap* enclosing;
    unsigned long errorsAtStart;
    bool pending = true;
};

}  // namespace toolkit
