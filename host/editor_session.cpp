/*
 * Puts a plug-in's editor in an X11 window of its own. It pumps effEditIdle and X events, and
 * reads the window back as an RGB picture. open builds the XState, maps the window, waits up to 3
 * s for MapNotify and only then sends effEditOpen with the window id. After that idle, idleFor,
 * waitUntilPainted and grab may be called. resize is reached both from the plug-in's sizeWindow
 * and from open's second size query. The destructor clears onSizeWindow and closes the editor
 * before the XState member, destroyed after the body, removes the window and closes the display.
 */
#include "host/editor_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <chrono>
#include <thread>

namespace host {

using namespace vst2;

namespace {

// Larger rectangles are taken for garbage, not for an editor.
constexpr std::int32_t kMaxEditorSide = 8192;
// Some editors know their size only once open; the window starts at this.
constexpr std::int32_t kFallbackWidth = 400;
constexpr std::int32_t kFallbackHeight = 300;
// This is how long open waits for the window to be mapped before it opens the editor anyway.
constexpr int kMapTimeoutMs = 3000;

// An error of a plug-in's X requests that it did not trap itself: reported,
// never fatal (Xlib's default handler would end the host).
int reportXError(Display* display, XErrorEvent* error) {
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "vsthost: X error from the plug-in's window calls: %s (request %d)\n", text,
                 error->request_code);
    // Xlib ignores this return value; returning, rather than exiting, keeps the host running.
    return 0;
}

// Scales the bits `mask` selects from `pixel` to 0..255.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    // A zero mask answers 0; this also avoids dividing by a zero maximum.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long maximum = mask >> shift;
    // Example, with a 5-bit red mask 0xF800: shift is 11 and maximum is 31, so a field of 31 gives
    // 255 and a field of 16 gives 16*255/31 = 131.
    return static_cast<std::uint32_t>(((pixel & mask) >> shift) * 255 / maximum);
}

void sleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

// Asks the window manager to keep the window at this size: the editor does not
// follow a window the user resizes.
void fixWindowSize(Display* display, Window window, int width, int height) {
    XSizeHints hints{};
    // Equal min and max sizes are how the window is kept from being resized by the window manager.
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(display, window, &hints);
}

}  // namespace

// A window of 0 means there is nothing to destroy, which is the case after DestroyNotify, so only
// the display is closed.
struct EditorSession::XState {
    Display* display = nullptr;
    ::Window window = 0;
    Atom deleteWindow = 0;
    ~XState() {
        if (display == nullptr) return;
        if (window != 0) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

// On a null or out-of-range rect it answers false and leaves width and height untouched, so the
// caller's earlier values stay.
bool editorSize(Plugin& plugin, std::int32_t& width, std::int32_t& height) {
    ERect* rect = nullptr;
    plugin.dispatch(effEditGetRect, 0, 0, &rect);
    if (rect == nullptr) return false;
    const std::int32_t w = rect->right - rect->left;
    const std::int32_t h = rect->bottom - rect->top;
    if (w <= 0 || h <= 0 || w > kMaxEditorSide || h > kMaxEditorSide) return false;
    width = w;
    height = h;
    return true;
}

std::unique_ptr<EditorSession> EditorSession::open(Plugin& plugin, const std::string& title,
                                                   std::string& error) {
    if ((plugin.record().flags & effFlagsHasEditor) == 0) {
        error = "the plug-in has no editor (its flags lack HasEditor)";
        return nullptr;
    }
    // The state exists before the display is opened so that every early return frees what was
    // made.
    auto state = std::make_unique<XState>();
    state->display = XOpenDisplay(nullptr);
    if (state->display == nullptr) {
        error = "cannot open the X display (is DISPLAY set?)";
        return nullptr;
    }
    // The handler is process-wide, so it also catches errors from requests the plug-in sends on
    // its own connections.
    XSetErrorHandler(reportXError);
    Display* display = state->display;

    std::int32_t width = kFallbackWidth, height = kFallbackHeight;
    // The answer is ignored: when no usable rect comes back, the window starts at 400 x 300.
    editorSize(plugin, width, height);
    const int screen = DefaultScreen(display);
    state->window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, BlackPixel(display, screen),
                                        BlackPixel(display, screen));
    XStoreName(display, state->window, title.c_str());
    // With WM_DELETE_WINDOW registered, a click on close arrives as a ClientMessage that idle
    // turns into closing, rather than the connection being killed.
    state->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, state->window, &state->deleteWindow, 1);
    fixWindowSize(display, state->window, width, height);
    // StructureNotifyMask is what delivers both the MapNotify awaited below and the DestroyNotify
    // that idle checks.
    XSelectInput(display, state->window, StructureNotifyMask);
    XMapWindow(display, state->window);

    // Hosts open the editor in a window that is on screen.
    const auto mapDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kMapTimeoutMs);
    // The loop polls, taking at most 5 ms naps, and stops at the first MapNotify or after 3000 ms;
    // the editor opens either way.
    for (bool mapped = false; !mapped && std::chrono::steady_clock::now() < mapDeadline;) {
        while (!mapped && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            mapped = event.type == MapNotify;
        }
        if (!mapped) sleepMs(5);
    }

    // Many plug-ins answer 0 although their editor opened, so the answer is not judged.
    // Editors often ask for another size while they open, so the window
    // follows sizeWindow from the start.
    const auto id = static_cast<std::uintptr_t>(state->window);
    std::unique_ptr<EditorSession> session(new EditorSession(plugin, std::move(state), width, height));
    // The raw pointer is safe to hold only because the destructor resets onSizeWindow before the
    // session is freed.
    plugin.onSizeWindow = [raw = session.get()](std::int32_t w, std::int32_t h) { return raw->resize(w, h); };
    plugin.dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(id));
    // An editor that knows its size only once open.
    std::int32_t openWidth = width, openHeight = height;
    // This second query resizes only when the answer is valid, so a refusal keeps the current
    // size.
    if (editorSize(plugin, openWidth, openHeight)) session->resize(openWidth, openHeight);
    return session;
}

EditorSession::EditorSession(Plugin& owner, std::unique_ptr<XState> state, std::int32_t width,
                             std::int32_t height)
    : plugin(owner), x(std::move(state)), columns(width), rows(height) {}

EditorSession::~EditorSession() {
    plugin.onSizeWindow = nullptr;
    plugin.dispatch(effEditClose);
    // XSync has the server handle the requests still pending from the editor's close before the
    // window is destroyed and the display closed.
    XSync(x->display, False);
}

std::uintptr_t EditorSession::windowId() const { return static_cast<std::uintptr_t>(x->window); }

bool EditorSession::resize(std::int32_t width, std::int32_t height) {
    // The same limits as editorSize apply; a window destroyed by someone else refuses every size.
    if (x->window == 0 || width <= 0 || height <= 0 || width > kMaxEditorSide || height > kMaxEditorSide) {
        return false;
    }
    // An unchanged size answers true without sending any X requests.
    if (width == columns && height == rows) return true;
    columns = width;
    rows = height;
    fixWindowSize(x->display, x->window, width, height);
    XResizeWindow(x->display, x->window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(x->display);
    return true;
}

void EditorSession::idle() {
    plugin.dispatch(effEditIdle);
    Display* display = x->display;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        // A close request only sets closing and leaves the window for XState to destroy;
        // DestroyNotify also zeroes the id.
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == x->deleteWindow) {
            closing = true;
        } else if (event.type == DestroyNotify && event.xdestroywindow.window == x->window) {
            closing = true;
            x->window = 0;  // destroyed by someone else: nothing left to destroy
        }
    }
}

void EditorSession::idleFor(int milliseconds, int step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // The do-while runs at least one idle and one sleep, even when milliseconds is 0.
    do {
        idle();
        sleepMs(step);
    } while (std::chrono::steady_clock::now() < deadline);
}

// The deadline is set before the first 300 ms wait, so that wait counts toward limitMs. After it,
// a grab follows every 150 ms until two grabs in a row are equal or the limit passes, and the last
// grab is answered.
RgbPicture EditorSession::waitUntilPainted(int limitMs) {
    constexpr int kFirstWaitMs = 300;
    constexpr int kBetweenGrabsMs = 150;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    idleFor(kFirstWaitMs);
    RgbPicture last = grab();
    while (std::chrono::steady_clock::now() < deadline) {
        idleFor(kBetweenGrabsMs);
        RgbPicture now = grab();
        const bool settled = now == last;
        last = std::move(now);
        if (settled) break;
    }
    return last;
}

RgbPicture EditorSession::grab() {
    RgbPicture picture;
    Display* display = x->display;
    // A destroyed window yields an empty 0 x 0 picture.
    if (x->window == 0) return picture;
    // XSync makes the server finish the editor's drawing requests before the image is read.
    XSync(display, False);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, x->window, &attributes) == 0) return picture;
    XImage* image = XGetImage(display, x->window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return picture;
    picture.width = attributes.width;
    picture.height = attributes.height;
    // There is one pixel per entry, row by row; the size is multiplied in size_t.
    picture.pixels.resize(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
    const Visual* visual = attributes.visual;
    std::size_t i = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int column = 0; column < picture.width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, y);
            // Each pixel is packed as 0xRRGGBB from the visual's channel masks.
            picture.pixels[i++] = channel(pixel, visual->red_mask) << 16 | channel(pixel, visual->green_mask) << 8 |
                                  channel(pixel, visual->blue_mask);
        }
    }
    XDestroyImage(image);
    return picture;
}

}  // namespace host
