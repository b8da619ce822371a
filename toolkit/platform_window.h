// What the toolkit needs of a window system, and nothing more: a child window
// inside the host's window that shows a software raster's pixels, reports
// left and right presses, double-clicks, wheel notches, repaint requests, a
// changed screen scale and its own destruction, answers the live pointer
// position and button state, and takes a new size. Each build links one
// implementation (X11, Win32, or a scripted one in the tests). Coordinates
// here are screen pixels.
#pragma once

#include <cstdint>
#include <memory>

#include "toolkit/geometry.h"
#include "toolkit/software_raster.h"

namespace toolkit {

// Bits of `pointerButtons`: buttons and modifier keys held at the moment of the call.
namespace buttons {
inline constexpr std::int32_t left = 1;
inline constexpr std::int32_t middle = 2;
inline constexpr std::int32_t right = 4;
inline constexpr std::int32_t shift = 8;
inline constexpr std::int32_t control = 16;
inline constexpr std::int32_t alt = 32;
}  // namespace buttons

enum class MouseButton { left, right };

// What a platform window reports to the toolkit. Called on the thread that
// drives the window (the host's interface thread).
class WindowEvents {
public:
    // A left or right press at window coordinates. The toolkit may poll the
    // pointer and run a tracking loop before it returns.
    virtual void windowPressed(Point where, MouseButton button) = 0;
    // The window's contents were lost or it became visible: draw everything.
    virtual void windowNeedsPaint() = 0;
    // The window system destroyed the window (for example with its parent).
    virtual void windowDestroyed() = 0;
    // A second left press soon after the first and near it, by the system's
    // measure of a double-click (it comes instead of the second press).
    virtual void windowDoubleClicked(Point) {}
    // Wheel notches at window coordinates: positive turned away from the
    // user, with the modifier keys held then (bits of toolkit::buttons).
    // Answers whether the editor used them; the host may scroll with the rest.
    virtual bool windowWheel(Point, std::int32_t /*notches*/, std::int32_t /*modifiers*/) { return false; }
    // The window's screen has another scale now (it moved to another
    // monitor, or the system's setting changed): the new factor.
    virtual void windowScaleChanged(double) {}

protected:
    ~WindowEvents() = default;
};

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;  // destroys the native window if it still exists

    // Copies `area` (window coordinates) of `picture` onto the screen. The
    // picture has the window's size.
    virtual void show(const SoftwareRaster& picture, const Rect& area) = 0;
    // Handles the events the window system queued for this window (on
    // platforms where the host's own message loop does not deliver them).
    virtual void dispatchPendingEvents() = 0;
    // Live pointer position in window coordinates, read now, not from queued events.
    virtual Point pointerPosition() = 0;
    // Live bit set of `buttons`.
    virtual std::int32_t pointerButtons() = 0;
    // The window system's own handle of this child window (an X11 window id
    // or a Win32 window handle), for hosts that embed, map or resize it.
    virtual void* nativeHandle() const = 0;
    // A file descriptor that becomes readable when the window system has
    // events for this window (X11: the window's own display connection), for
    // hosts that run the editor from their own event loop; -1 where the host's
    // message loop delivers the events itself (Win32).
    virtual int eventDescriptor() const { return -1; }
    // Gives the window a new size; false (the size unchanged) when it cannot.
    virtual bool resize(std::int32_t /*width*/, std::int32_t /*height*/) { return false; }
};

// Makes a visible child window of `parent` (the host's window: an X11 window
// id or a Win32 window handle) at (0, 0) with the given size. Answers null
// when there is no parent or the window cannot be made; never throws.
std::unique_ptr<PlatformWindow> createPlatformWindow(void* parent, std::int32_t width,
                                                     std::int32_t height, WindowEvents& events);

// Milliseconds of a monotonic clock, wrapping at 2^32.
std::uint32_t tickCount();

// The scale the window system asks of windows inside `parentWindow` (or,
// before there is one, on the default screen), as a factor (2.0 for 200 %);
// 0 when it says nothing. X11: the Xft.dpi resource over 96, else GDK_SCALE;
// Win32: the DPI of the parent's monitor over 96.
double systemScaleFactor(void* parentWindow);

}  // namespace toolkit
