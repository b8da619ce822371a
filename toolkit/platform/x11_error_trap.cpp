#include "toolkit/platform/x11_error_trap.h"

#include <atomic>

namespace toolkit {
namespace {

std::atomic<X11ErrorTrap*> activeTrap{nullptr};
std::atomic<unsigned long> trappedErrors{0};
std::atomic<Display*> trappedDisplay{nullptr};
std::atomic<XErrorHandler> hostHandler{nullptr};

// Counts errors of the trapped connection; errors of other connections (the
// host's own) go to the handler that was installed before.
int handleError(Display* display, XErrorEvent* error) {
    if (display == trappedDisplay.load(std::memory_order_relaxed)) {
        trappedErrors.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    const XErrorHandler previous = hostHandler.load(std::memory_order_relaxed);
    return previous != nullptr ? previous(display, error) : 0;
}

}  // namespace

X11ErrorTrap::X11ErrorTrap(Display* connection)
    : display(connection),
      previousHandler(XSetErrorHandler(handleError)),
      enclosing(activeTrap.exchange(this, std::memory_order_relaxed)),
      errorsAtStart(trappedErrors.load(std::memory_order_relaxed)) {
    if (enclosing == nullptr) hostHandler.store(previousHandler, std::memory_order_relaxed);
    trappedDisplay.store(display, std::memory_order_relaxed);
}

X11ErrorTrap::~X11ErrorTrap() {
    if (pending) XSync(display, False);
    activeTrap.store(enclosing, std::memory_order_relaxed);
    trappedDisplay.store(enclosing != nullptr ? enclosing->display : nullptr, std::memory_order_relaxed);
    XSetErrorHandler(previousHandler);
}

bool X11ErrorTrap::sync() {
    XSync(display, False);
    pending = false;
    return trappedErrors.load(std::memory_order_relaxed) == errorsAtStart;
}

}  // namespace toolkit
