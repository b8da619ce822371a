#include "toolkit/platform/x11_error_trap.h"

#include <mutex>

namespace toolkit {
namespace {

// The error handler is one for the whole process: installed by the first
// live trap on any thread, the host's put back when the last one ends. Xlib
// calls it without holding any lock of its own that the traps take.
std::mutex trapsLock;
X11ErrorTrap* newestTrap = nullptr;  // every live trap, through `older`
XErrorHandler hostHandler = nullptr;

}  // namespace

// Counts an error for every live trap of its connection; errors of other
// connections (the host's own) go to the handler that was installed before.
int X11ErrorTrap::handleError(Display* errorDisplay, XErrorEvent* error) {
    XErrorHandler host = nullptr;
    {
        const std::lock_guard lock(trapsLock);
        bool trapped = false;
        for (X11ErrorTrap* trap = newestTrap; trap != nullptr; trap = trap->older) {
            if (trap->display != errorDisplay) continue;
            ++trap->errors;
            trapped = true;
        }
        if (trapped) return 0;
        host = hostHandler;
    }
    return host != nullptr ? host(errorDisplay, error) : 0;
}

X11ErrorTrap::X11ErrorTrap(Display* connection) : display(connection) {
    const std::lock_guard lock(trapsLock);
    older = newestTrap;
    newestTrap = this;
    if (older == nullptr) hostHandler = XSetErrorHandler(handleError);
}

X11ErrorTrap::~X11ErrorTrap() {
    if (pending) XSync(display, False);
    const std::lock_guard lock(trapsLock);
    // Traps of different threads end in any order.
    for (X11ErrorTrap** link = &newestTrap; *link != nullptr; link = &(*link)->older) {
        if (*link == this) {
            *link = older;
            break;
        }
    }
    if (newestTrap == nullptr) XSetErrorHandler(hostHandler);
}

bool X11ErrorTrap::sync() {
    XSync(display, False);
    pending = false;
    const std::lock_guard lock(trapsLock);
    return errors == 0;
}

}  // namespace toolkit
