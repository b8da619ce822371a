// The window interface on X11 (Xlib only). A Linux host passes its window id
// as the parent; each editor window opens a display connection of its own, so
// two plug-ins (or two instances of one) in one host share no window state,
// and the editor drains its own events when the host calls effEditIdle.
// Buttons 4 and 5 are the wheel's notches; a second press of button 1 soon
// after the first and near it is a double-click.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "toolkit/platform/x11_error_trap.h"
#include "toolkit/platform_window.h"

namespace toolkit {
namespace {

// Where each 8-bit channel of a 0x00RRGGBB pixel lands in a TrueColor pixel.
struct ChannelShifts {
    int red = 16, green = 8, blue = 0;
    bool standard() const { return red == 16 && green == 8 && blue == 0; }
};

// The shift that puts the top bit of an 8-bit channel at the top of `mask`
// (negative: shift right). Masks narrower than 8 bits keep the high bits.
int shiftFor(unsigned long mask) {
    if (mask == 0) return 0;
    const int top = static_cast<int>(sizeof(unsigned long) * 8) - std::countl_zero(mask) - 1;
    return top - 7;
}

std::uint32_t placeChannel(std::uint32_t channel, int shift, unsigned long mask) {
    const std::uint32_t placed = shift >= 0 ? channel << shift : channel >> -shift;
    return placed & static_cast<std::uint32_t>(mask);
}

// X has no double-click setting of its own: these are the desktops' usual
// interval and distance.
constexpr Time kDoubleClickMs = 400;
constexpr int kDoubleClickDistance = 4;
constexpr unsigned int kWheelUp = 4;
constexpr unsigned int kWheelDown = 5;

// The modifier keys of an event's state as toolkit::buttons bits.
std::int32_t modifiersOf(unsigned int state) {
    std::int32_t bits = 0;
    if ((state & ShiftMask) != 0) bits |= buttons::shift;
    if ((state & ControlMask) != 0) bits |= buttons::control;
    if ((state & Mod1Mask) != 0) bits |= buttons::alt;
    return bits;
}

class X11Window final : public PlatformWindow {
public:
    X11Window(Display* connection, Window child, Colormap ownColormap, Visual* windowVisual, int windowDepth,
              std::int32_t width, std::int32_t height, WindowEvents& listener)
        : display(connection),
          window(child),
          colormap(ownColormap),
          events(listener),
          columns(width),
          rows(height),
          visual(windowVisual),
          depth(windowDepth),
          redMask(windowVisual->red_mask),
          greenMask(windowVisual->green_mask),
          blueMask(windowVisual->blue_mask),
          shifts{shiftFor(windowVisual->red_mask), shiftFor(windowVisual->green_mask), shiftFor(windowVisual->blue_mask)},
          // A 32-bit visual's remaining bits are alpha: opaque, or a compositor shows nothing.
          opaqueBits(windowDepth == 32 ? ~static_cast<std::uint32_t>(windowVisual->red_mask | windowVisual->green_mask |
                                                                     windowVisual->blue_mask)
                                       : 0u) {
        makeImage();
        gc = XCreateGC(display, window, 0, nullptr);
    }

    ~X11Window() override {
        {
            X11ErrorTrap trap(display);
            if (gc != nullptr) XFreeGC(display, gc);
            // The host may have destroyed the window with its own; the trap swallows that error.
            if (!windowGone) XDestroyWindow(display, window);
            if (colormap != None) XFreeColormap(display, colormap);
            trap.sync();
        }
        dropImage();
        XCloseDisplay(display);
    }

    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    void show(const SoftwareRaster& picture, const Rect& area) override {
        if (windowGone || image == nullptr) return;
        // Only the part of `area` that lies in both the picture and the window.
        const auto [left, top, right, bottom] =
            clippedToSize(area, std::min(picture.width(), columns), std::min(picture.height(), rows));
        if (left >= right || top >= bottom) return;
        for (std::int32_t y = top; y < bottom; ++y) {
            const std::uint32_t* source = picture.row(y);
            if (directWords && shifts.standard()) {
                // The common case, 0x00RRGGBB words as they are: a loop the compiler vectorises.
                std::uint32_t* target = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(columns);
                for (std::int32_t x = left; x < right; ++x) target[x] = (source[x] & 0x00FFFFFFu) | opaqueBits;
            } else {
                for (std::int32_t x = left; x < right; ++x) storePixel(x, y, source[x]);
            }
        }
        X11ErrorTrap trap(display);
        XPutImage(display, window, gc, image, left, top, left, top, static_cast<unsigned>(right - left),
                  static_cast<unsigned>(bottom - top));
        trap.sync();
    }

    void dispatchPendingEvents() override {
        // The whole batch is read first: a press may run a tracking loop that
        // idles the editor, which may come back here.
        std::vector<XEvent> batch;
        {
            X11ErrorTrap trap(display);
            while (XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.xany.window == window) batch.push_back(event);
            }
            trap.settled();  // reading events sends no request
        }
        bool needsPaint = false;
        for (const XEvent& event : batch) {
            switch (event.type) {
                case Expose: needsPaint = true; break;
                case DestroyNotify:
                    windowGone = true;
                    events.windowDestroyed();
                    return;
                case ButtonPress: {
                    const XButtonEvent& press = event.xbutton;
                    const Point where{press.x, press.y};
                    if (press.button == kWheelUp || press.button == kWheelDown) {
                        events.windowWheel(where, press.button == kWheelUp ? 1 : -1, modifiersOf(press.state));
                    } else if (press.button == Button1 && isDoubleClick(press)) {
                        events.windowDoubleClicked(where);
                    } else if (press.button == Button1) {
                        events.windowPressed(where, MouseButton::left);
                    } else if (press.button == Button3) {
                        lastPress = XButtonEvent{};
                        events.windowPressed(where, MouseButton::right);
                    }
                    break;
                }
                default: break;
            }
        }
        if (needsPaint && !windowGone) events.windowNeedsPaint();
    }

    Point pointerPosition() override { return queryPointer().position; }
    std::int32_t pointerButtons() override { return queryPointer().buttons; }
    void* nativeHandle() const override { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)); }
    int eventDescriptor() const override { return ConnectionNumber(display); }

    bool resize(std::int32_t width, std::int32_t height) override {
        if (windowGone || width <= 0 || height <= 0) return false;
        std::vector<std::uint32_t> resized;
        try {
            resized.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        } catch (const std::bad_alloc&) {
            return false;
        }
        dropImage();
        columns = width;
        rows = height;
        pixels = std::move(resized);
        makeImage();
        X11ErrorTrap trap(display);
        XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        return trap.sync() && image != nullptr;
    }

private:
    // The image that carries `pixels` to the server, for the window's size.
    void makeImage() {
        foreignLayout.clear();
        directWords = false;
        if (pixels.size() != static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows))
            pixels.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
        // The image borrows `pixels`; its data pointer is cleared before
        // XDestroyImage so Xlib never frees memory it does not own.
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                             reinterpret_cast<char*>(pixels.data()), static_cast<unsigned>(columns),
                             static_cast<unsigned>(rows), 32, columns * 4);
        if (image == nullptr) return;
        if (image->bits_per_pixel == 32 && image->bytes_per_line == columns * 4) {
            // Our words are in this machine's byte order; Xlib swaps for the server if needed.
            image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
            directWords = true;
            return;
        }
        // Another pixel size: Xlib needs storage of its own layout, filled through XPutPixel.
        image->data = nullptr;
        XDestroyImage(image);
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                             static_cast<unsigned>(columns), static_cast<unsigned>(rows), 32, 0);
        if (image != nullptr) {
            foreignLayout.resize(static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(rows));
            image->data = foreignLayout.data();
        }
    }

    void dropImage() {
        if (image == nullptr) return;
        image->data = nullptr;
        XDestroyImage(image);
        image = nullptr;
    }

    // A press of button 1 that follows the last one closely enough.
    bool isDoubleClick(const XButtonEvent& press) {
        const bool close = lastPress.time != 0 && press.time - lastPress.time <= kDoubleClickMs &&
                           std::abs(press.x - lastPress.x) <= kDoubleClickDistance &&
                           std::abs(press.y - lastPress.y) <= kDoubleClickDistance;
        // The press after a double-click starts a new one.
        lastPress = close ? XButtonEvent{} : press;
        return close;
    }

    struct PointerState {
        Point position;
        std::int32_t buttons = 0;
    };

    // One round trip: its reply carries any error, so no extra sync is needed.
    PointerState queryPointer() {
        PointerState state;
        if (windowGone) return state;
        X11ErrorTrap trap(display);
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        XQueryPointer(display, window, &root, &child, &rootX, &rootY, &x, &y, &mask);
        trap.settled();
        state.position = {x, y};
        const struct {
            unsigned int mask;
            std::int32_t bit;
        } held[] = {{Button1Mask, buttons::left},  {Button2Mask, buttons::middle},
                    {Button3Mask, buttons::right}, {ShiftMask, buttons::shift},
                    {ControlMask, buttons::control}, {Mod1Mask, buttons::alt}};
        for (const auto& entry : held) {
            if ((mask & entry.mask) != 0) state.buttons |= entry.bit;
        }
        return state;
    }

    void storePixel(std::int32_t x, std::int32_t y, std::uint32_t rgb) {
        const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
                                  static_cast<std::size_t>(x);
        const std::uint32_t value = placeChannel((rgb >> 16) & 0xFF, shifts.red, redMask) |
                                    placeChannel((rgb >> 8) & 0xFF, shifts.green, greenMask) |
                                    placeChannel(rgb & 0xFF, shifts.blue, blueMask) | opaqueBits;
        if (directWords) {
            pixels[index] = value;
        } else {
            XPutPixel(image, x, y, value);
        }
    }

    Display* display;
    Window window;
    Colormap colormap;  // None when the window uses the screen's default one
    WindowEvents& events;
    std::int32_t columns;
    std::int32_t rows;
    Visual* visual;
    int depth;
    XButtonEvent lastPress{};  // of button 1, for double-clicks
    unsigned long redMask, greenMask, blueMask;
    ChannelShifts shifts;
    std::uint32_t opaqueBits;
    std::vector<std::uint32_t> pixels;
    std::vector<char> foreignLayout;
    XImage* image = nullptr;
    GC gc = nullptr;
    bool directWords = false;
    bool windowGone = false;
};

// A TrueColor visual of the parent's screen, or null: the screen's default
// one when it is TrueColor, else the deepest up to 24 bits, else any.
Visual* trueColorVisual(Display* display, int screen, int& depth) {
    XVisualInfo wanted{};
    wanted.screen = screen;
    wanted.c_class = TrueColor;
    int count = 0;
    XVisualInfo* found = XGetVisualInfo(display, VisualScreenMask | VisualClassMask, &wanted, &count);
    Visual* chosen = nullptr;
    Visual* fallback = nullptr;
    int fallbackDepth = 0;
    const VisualID defaultId = XVisualIDFromVisual(DefaultVisual(display, screen));
    for (int i = 0; i < count; ++i) {
        // The screen's default visual if it qualifies: its colormap is ready.
        if (found[i].visualid == defaultId) {
            chosen = found[i].visual;
            depth = found[i].depth;
            break;
        }
        const bool better = fallbackDepth > 24 ? found[i].depth < fallbackDepth
                                               : found[i].depth > fallbackDepth && found[i].depth <= 24;
        if (fallback == nullptr || better) {
            fallback = found[i].visual;
            fallbackDepth = found[i].depth;
        }
    }
    if (found != nullptr) XFree(found);
    if (chosen == nullptr && fallback != nullptr) {
        chosen = fallback;
        depth = fallbackDepth;
    }
    return chosen;
}

}  // namespace

std::unique_ptr<PlatformWindow> createPlatformWindow(void* parent, std::int32_t width,
                                                     std::int32_t height, WindowEvents& events) {
    if (parent == nullptr || width <= 0 || height <= 0) return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    const auto parentId = static_cast<Window>(reinterpret_cast<std::uintptr_t>(parent));

    Window child = 0;
    Colormap colormap = None;
    Visual* visual = nullptr;
    int depth = 0;
    {
        X11ErrorTrap trap(display);
        XWindowAttributes parentAttributes{};
        // A bogus parent id answers 0 here (the error goes to the trap).
        if (XGetWindowAttributes(display, parentId, &parentAttributes) != 0) {
            const int screen = XScreenNumberOfScreen(parentAttributes.screen);
            visual = trueColorVisual(display, screen, depth);
            if (visual != nullptr) {
                // Own visual, colormap and border: the child works whatever the parent's depth.
                XSetWindowAttributes attributes{};
                attributes.background_pixmap = None;  // no flash of a cleared background
                attributes.border_pixel = 0;
                if (visual == DefaultVisual(display, screen)) {
                    attributes.colormap = DefaultColormap(display, screen);
                } else {
                    colormap = XCreateColormap(display, parentId, visual, AllocNone);
                    attributes.colormap = colormap;
                }
                attributes.event_mask = ExposureMask | ButtonPressMask | StructureNotifyMask;
                child = XCreateWindow(display, parentId, 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, depth, InputOutput, visual,
                                      CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
                XMapWindow(display, child);
            }
        }
        if (!trap.sync() || visual == nullptr) child = 0;
    }
    if (child == 0) {
        XCloseDisplay(display);  // closing also frees anything half made
        return nullptr;
    }
    return std::make_unique<X11Window>(display, child, colormap, visual, depth, width, height, events);
}

namespace {

// The value of the Xft.dpi line of the server's resource string, or 0.
double xftDpi(std::string_view resources) {
    constexpr std::string_view kName = "Xft.dpi";
    while (!resources.empty()) {
        const std::size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = line.substr(0, colon);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        if (name != kName) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        double dpi = 0.0;
        const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        return error == std::errc() && std::isfinite(dpi) && dpi > 0.0 ? dpi : 0.0;
    }
    return 0.0;
}

}  // namespace

double systemScaleFactor(void*) {
    // Xft.dpi is what desktops set for their scale (96 is 100 %); the
    // server hands it to every new connection.
    constexpr double kStandardDpi = 96.0;
    if (Display* display = XOpenDisplay(nullptr)) {
        const char* resources = XResourceManagerString(display);
        const double dpi = resources != nullptr ? xftDpi(resources) : 0.0;
        XCloseDisplay(display);
        if (dpi > 0.0) return dpi / kStandardDpi;
    }
    // GTK's own setting of a whole factor.
    if (const char* gdkScale = std::getenv("GDK_SCALE")) {
        const std::string_view text(gdkScale);
        double factor = 0.0;
        const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), factor);
        if (error == std::errc() && std::isfinite(factor) && factor > 0.0) return factor;
    }
    return 0.0;
}

std::uint32_t tickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
}

}  // namespace toolkit
