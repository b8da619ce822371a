/*
 * Owns one X display connection and a mapped 800 by 600 top-level window on it for as long as the
 * object lives. ok() stays false when the connection fails, and childWindows asks the server for
 * the window's current children.
 */
#include "tests/hardening/parent_window.h"

#include <X11/Xlib.h>

namespace hardening {

namespace {
Display* asDisplay(void* display) { return static_cast<Display*>(display); }
}  // namespace

ParentWindow::ParentWindow() {
    Display* connection = XOpenDisplay(nullptr);
    if (connection == nullptr) return;
    display = connection;
    window = XCreateSimpleWindow(connection, DefaultRootWindow(connection), 0, 0, 800, 600, 0, 0, 0);
    XMapWindow(connection, window);
    // Waits until the server has created and mapped the window, so its id can be used by whatever
    // receives handle().
    XSync(connection, False);
}

ParentWindow::~ParentWindow() {
    if (display == nullptr) return;
    if (window != 0) XDestroyWindow(asDisplay(display), window);
    XCloseDisplay(asDisplay(display));
}

void* ParentWindow::handle() const { return reinterpret_cast<void*>(window); }

int ParentWindow::childWindows() const {
    if (display == nullptr) return 0;
    XSync(asDisplay(display), False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(asDisplay(display), window, &root, &parent, &children, &count) == 0) return 0;
    if (children != nullptr) XFree(children);
    return static_cast<int>(count);
}

}  // namespace hardening
