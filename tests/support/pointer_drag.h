// A drag and clicks with the X server's own pointer (XTest). The drag is for
// tests of editors whose
// sliders track the pointer inside their press handling: pressed at (x, fromY)
// on `display`, then moved to toY in steps of 10 pixels every 30 ms and
// released 100 ms later from a second connection, on a thread of its own,
// while the caller's thread keeps running the editor's event handling. Join
// the answered thread once the editor has had its time.
#pragma once

// clang-format off
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
// clang-format on

#include <chrono>
#include <string>
#include <thread>

namespace testing_support {

inline bool serverHasXTest(Display* display) {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(display, &event, &error, &major, &minor) != 0;
}

inline std::thread startPointerDrag(Display* display, int x, int fromY, int toY) {
    XTestFakeMotionEvent(display, -1, x, fromY, 0);
    XTestFakeButtonEvent(display, Button1, True, 0);
    XSync(display, False);
    const std::string displayName = DisplayString(display);
    return std::thread([displayName, x, fromY, toY] {
        Display* other = XOpenDisplay(displayName.c_str());
        if (other == nullptr) return;
        const int step = toY < fromY ? -10 : 10;
        for (int y = fromY; step < 0 ? y >= toY : y <= toY; y += step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            XTestFakeMotionEvent(other, -1, x, y, 0);
            XFlush(other);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        XTestFakeButtonEvent(other, Button1, False, 0);
        XCloseDisplay(other);
    });
}

// Clicks `button` `clicks` times at (x, y) at once (4 and 5 are the wheel's
// notches; two clicks of button 1 are a double-click).
inline void clickPointer(Display* display, int x, int y, unsigned button, int clicks) {
    XTestFakeMotionEvent(display, -1, x, y, 0);
    for (int click = 0; click < clicks; ++click) {
        XTestFakeButtonEvent(display, button, True, 0);
        XTestFakeButtonEvent(display, button, False, 0);
    }
    XSync(display, False);
}

}  // namespace testing_support
