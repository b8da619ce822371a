// The window interface on Win32. Each plug-in library registers a window
// class of its own, named "Plugin%08x" from its module handle, so two plug-ins
// in one host never share a window procedure. Messages arrive through the
// host's message loop on its interface thread. The window takes the DPI
// awareness of the host's thread as it is: in a host that is aware per
// monitor, it follows its monitor's DPI and hears when it changes.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "shell/module_handle.h"
#include "toolkit/platform_window.h"

namespace toolkit {
namespace {

HINSTANCE pluginModule() { return static_cast<HINSTANCE>(shell::moduleHandle()); }

// The class is registered with the first window of the library and
// unregistered after its last one. Some hosts make the windows of different
// instances on different interface threads: the count changes under a lock.
SRWLOCK classLock = SRWLOCK_INIT;
int classUsers = 0;
char className[32] = {};

class ClassLockHeld {
public:
    ClassLockHeld() { AcquireSRWLockExclusive(&classLock); }
    ~ClassLockHeld() { ReleaseSRWLockExclusive(&classLock); }
    ClassLockHeld(const ClassLockHeld&) = delete;
    ClassLockHeld& operator=(const ClassLockHeld&) = delete;
};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool acquireWindowClass() {
    const ClassLockHeld lock;
    if (classUsers == 0) {
        std::snprintf(className, sizeof className, "Plugin%08llx",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pluginModule())));
        WNDCLASSA windowClass{};
        windowClass.style = CS_DBLCLKS;  // a second click soon after the first comes as a double-click
        windowClass.lpfnWndProc = windowProcedure;
        windowClass.hInstance = pluginModule();
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = className;
        if (RegisterClassA(&windowClass) == 0) return false;
    }
    ++classUsers;
    return true;
}

void releaseWindowClass() {
    const ClassLockHeld lock;
    if (classUsers == 1) UnregisterClassA(className, pluginModule());
    if (classUsers > 0) --classUsers;
}

// GetAsyncKeyState reads the physical mouse buttons; with the buttons swapped
// in the system settings the primary (left) button is the physical right one.
bool held(int key) { return (static_cast<unsigned short>(GetAsyncKeyState(key)) & 0x8000u) != 0; }

// Sent to child windows after their top-level window's DPI changed
// (Windows 10 1703 and later); not named by older headers.
constexpr UINT kDpiChangedAfterParent = 0x02E3;
constexpr double kStandardDpi = 96.0;

// A function of user32 that older Windows lacks, looked up at run time.
template <class Function>
Function user32Function(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    return user32 != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                             : nullptr;
}

// The DPI `window` is shown at (its monitor's in a host aware per monitor,
// the system's otherwise), or that of the primary screen without one.
UINT dpiOf(HWND window) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    if (window != nullptr) {
        if (const auto dpiForWindow = user32Function<DpiForWindow>("GetDpiForWindow")) return dpiForWindow(window);
    }
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return 0;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 0;
}

// A client position from the two signed 16-bit halves of a message's lParam.
Point positionOf(LPARAM lParam) {
    return {static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
}

class Win32Window final : public PlatformWindow {
public:
    Win32Window(HWND handle, std::int32_t width, std::int32_t height, WindowEvents& listener)
        : window(handle), events(listener), columns(width), rows(height) {
        makeSurface();
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~Win32Window() override {
        if (!windowGone) {
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
            DestroyWindow(window);
        }
        if (surface != nullptr) DeleteObject(surface);
        releaseWindowClass();
    }

    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    void show(const SoftwareRaster& picture, const Rect& area) override {
        if (windowGone || surfacePixels == nullptr) return;
        // Only the part of `area` that lies in both the picture and the window.
        const auto [left, top, right, bottom] =
            clippedToSize(area, std::min(picture.width(), columns), std::min(picture.height(), rows));
        if (left >= right || top >= bottom) return;
        const auto count = static_cast<std::size_t>(right - left);
        for (std::int32_t y = top; y < bottom; ++y) {
            std::memcpy(surfacePixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
                            static_cast<std::size_t>(left),
                        picture.row(y) + left, count * sizeof(std::uint32_t));
        }
        GdiFlush();
        // Inside a paint message the paint surface, otherwise the window's own.
        HDC target = paintSurface != nullptr ? paintSurface : GetDC(window);
        if (target == nullptr) return;
        HDC source = CreateCompatibleDC(target);
        if (source != nullptr) {
            HGDIOBJ previous = SelectObject(source, surface);
            BitBlt(target, left, top, right - left, bottom - top, source, left, top, SRCCOPY);
            SelectObject(source, previous);
            DeleteDC(source);
        }
        if (paintSurface == nullptr) ReleaseDC(window, target);
    }

    // The host's message loop delivers this window's messages.
    void dispatchPendingEvents() override {}
    void* nativeHandle() const override { return window; }

    bool resize(std::int32_t width, std::int32_t height) override {
        if (windowGone || width <= 0 || height <= 0) return false;
        if (SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) == 0)
            return false;
        if (surface != nullptr) DeleteObject(surface);
        columns = width;
        rows = height;
        makeSurface();
        return surface != nullptr;
    }

    Point pointerPosition() override {
        POINT where{};
        GetCursorPos(&where);
        MapWindowPoints(nullptr, window, &where, 1);
        return {where.x, where.y};
    }

    std::int32_t pointerButtons() override {
        const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
        std::int32_t bits = 0;
        if (held(swapped ? VK_RBUTTON : VK_LBUTTON)) bits |= buttons::left;
        if (held(VK_MBUTTON)) bits |= buttons::middle;
        if (held(swapped ? VK_LBUTTON : VK_RBUTTON)) bits |= buttons::right;
        if (held(VK_SHIFT)) bits |= buttons::shift;
        if (held(VK_CONTROL)) bits |= buttons::control;
        if (held(VK_MENU)) bits |= buttons::alt;
        return bits;
    }

    // True when the message was handled and the system must not pass it on.
    bool handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_LBUTTONDOWN:
            case WM_RBUTTONDOWN:
                events.windowPressed(positionOf(lParam),
                                     message == WM_LBUTTONDOWN ? MouseButton::left : MouseButton::right);
                break;
            case WM_LBUTTONDBLCLK: events.windowDoubleClicked(positionOf(lParam)); break;
            case WM_MOUSEWHEEL: {
                // A wheel with finer steps sends parts of a notch: they add up.
                wheelTurn += static_cast<std::int16_t>(HIWORD(wParam));
                const std::int32_t notches = wheelTurn / WHEEL_DELTA;
                wheelTurn %= WHEEL_DELTA;
                if (notches == 0) return true;
                POINT where{static_cast<std::int16_t>(LOWORD(lParam)), static_cast<std::int16_t>(HIWORD(lParam))};
                ScreenToClient(window, &where);  // the message gives the position on the screen
                std::int32_t modifiers = 0;
                if ((LOWORD(wParam) & MK_SHIFT) != 0) modifiers |= buttons::shift;
                if ((LOWORD(wParam) & MK_CONTROL) != 0) modifiers |= buttons::control;
                if (GetKeyState(VK_MENU) < 0) modifiers |= buttons::alt;
                return events.windowWheel({where.x, where.y}, notches, modifiers);
            }
            case kDpiChangedAfterParent:
                if (const UINT dpi = dpiOf(window); dpi > 0) events.windowScaleChanged(dpi / kStandardDpi);
                break;
            case WM_PAINT: {
                if (GetUpdateRect(window, nullptr, FALSE) == 0) break;
                PAINTSTRUCT paint{};
                paintSurface = BeginPaint(window, &paint);
                events.windowNeedsPaint();
                EndPaint(window, &paint);
                paintSurface = nullptr;
                break;
            }
            case WM_DESTROY:
                windowGone = true;
                SetWindowLongPtrA(window, GWLP_USERDATA, 0);
                events.windowDestroyed();
                break;
            default: break;
        }
        return false;
    }

private:
    // The bitmap the raster is copied into before it goes to the window.
    void makeSurface() {
        BITMAPINFO format{};
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = columns;
        format.bmiHeader.biHeight = -rows;  // rows top to bottom, like the raster
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;  // little-endian 0x00RRGGBB, the raster's own words
        format.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        surface = CreateDIBSection(nullptr, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
        surfacePixels = surface != nullptr ? static_cast<std::uint32_t*>(bits) : nullptr;
    }

    HWND window;
    WindowEvents& events;
    std::int32_t columns;
    std::int32_t rows;
    HBITMAP surface = nullptr;
    std::uint32_t* surfacePixels = nullptr;
    HDC paintSurface = nullptr;
    std::int32_t wheelTurn = 0;  // of a notch not yet complete, in the system's units
    bool windowGone = false;
};

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* owner = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
        if (owner->handle(message, wParam, lParam)) return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<PlatformWindow> createPlatformWindow(void* parent, std::int32_t width, std::int32_t height,
                                                     WindowEvents& events) {
    if (parent == nullptr || width <= 0 || height <= 0) return nullptr;
    if (!acquireWindowClass()) return nullptr;
    HWND window = CreateWindowExA(0, className, "Window", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                  static_cast<HWND>(parent), nullptr, pluginModule(), nullptr);
    if (window == nullptr) {
        releaseWindowClass();
        return nullptr;
    }
    try {
        return std::make_unique<Win32Window>(window, width, height, events);
    } catch (...) {
        DestroyWindow(window);
        releaseWindowClass();
        return nullptr;
    }
}

std::uint32_t tickCount() { return GetTickCount(); }

double systemScaleFactor(void* parentWindow) {
    const UINT dpi = dpiOf(static_cast<HWND>(parentWindow));
    return dpi > 0 ? dpi / kStandardDpi : 0.0;
}

}  // namespace toolkit
