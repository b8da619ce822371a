// The X11 window binding against a private Xvfb: pixels on screen, events,
// live pointer state, hostile parents and what a window leaves behind.
// gtest first: Xlib's None and Bool macros would break its templates.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
// clang-format on
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/private_x_server.h"
#include "tests/host/xvfb_environment.h"
#include "toolkit/platform_window.h"

namespace {

using toolkit::createPlatformWindow;
using toolkit::MouseButton;
using toolkit::Point;
using toolkit::Rect;
using toolkit::SoftwareRaster;

using testing_support::countHostError;
using testing_support::hostErrors;
using testing_support::openDescriptors;

// Each callback is recorded in arrival order so that tests can compare exactly what reached a
// window. windowWheel returns true for every call.
struct RecordedEvents final : toolkit::WindowEvents {
    std::vector<std::pair<Point, MouseButton>> presses;
    std::vector<Point> doubleClicks;
    std::vector<std::pair<std::int32_t, std::int32_t>> wheel;  // notches, modifiers
    int paints = 0;
    int destroyed = 0;
    void windowPressed(Point where, MouseButton button) override { presses.emplace_back(where, button); }
    void windowNeedsPaint() override { ++paints; }
    void windowDestroyed() override { ++destroyed; }
    void windowDoubleClicked(Point where) override { doubleClicks.push_back(where); }
    bool windowWheel(Point, std::int32_t notches, std::int32_t modifiers) override {
        wheel.emplace_back(notches, modifiers);
        return true;
    }
};

// The host's side: its own connection and a mapped top-level window.
class HostWindow : public ::testing::Test {
protected:
    // The host's own connection is opened on DISPLAY. countHostError is installed so that X errors
    // on this connection are counted instead of ending the process, and the count is reset for
    // each test.
    void SetUp() override {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XSetErrorHandler(countHostError);
        hostErrors = 0;
        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 150, 0, 0, 0x404040);
        XMapWindow(display, parent);
        // XSync makes the mapped parent exist on the server before the window under test, on its
        // own connection, looks it up.
        XSync(display, False);
    }
    void TearDown() override {
        // The sync delivers any error still in flight, so it is counted before the zero check.
        // parent is 0 when a test has already destroyed it.
        XSync(display, False);
        EXPECT_EQ(hostErrors, 0);
        if (parent != 0) XDestroyWindow(display, parent);
        XCloseDisplay(display);
    }

    // The window id is passed through uintptr_t into the void* form that createPlatformWindow
    // takes as its parent handle.
    void* parentHandle() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)); }

    std::vector<Window> children() {
        Window root = 0, up = 0, *list = nullptr;
        unsigned count = 0;
        // The list that XQueryTree allocates is copied and freed. The order is the stacking order,
        // lowest first.
        XQueryTree(display, parent, &root, &up, &list, &count);
        std::vector<Window> result(list, list + count);
        if (list != nullptr) XFree(list);
        return result;
    }

    Window onlyChild() {
        const auto list = children();
        // 0 stands for both no child and more than one child, so a single ASSERT_NE catches
        // either.
        return list.size() == 1 ? list[0] : 0;
    }

    std::uint32_t screenPixel(Window window, int x, int y) {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        // The failure value has bits above 24 set, so it never equals a masked 0xRRGGBB value a
        // test expects.
        if (image == nullptr) return 0xDEADBEEF;
        const auto value = static_cast<std::uint32_t>(XGetPixel(image, 0, 0)) & 0xFFFFFFu;
        XDestroyImage(image);
        return value;
    }

    Display* display = nullptr;
    Window parent = 0;
    RecordedEvents events;
};

// Red is x*3, green y*5 and blue (x+y)&0xFF. At 64 by 48, red reaches at most 189 and green 235,
// so every channel fits in 8 bits. At 128 columns, red passes 255 from x = 86 on.
SoftwareRaster pattern(int width, int height) {
    SoftwareRaster raster(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            raster.setPixel(x, y, static_cast<std::uint32_t>((x * 3) << 16 | (y * 5) << 8 | ((x + y) & 0xFF)));
        }
    }
    return raster;
}

// How many pixels of `window` differ from `picture` put through `onScreen`
// (the screen's pixel value for a 0x00RRGGBB one); -1 when it cannot be read.
template <class OnScreen>
int wrongPixels(Display* display, Window window, const SoftwareRaster& picture, OnScreen onScreen) {
    // The picture's size is read from the window's origin. Each screen pixel is masked to 24 bits
    // and compared with onScreen of the raster pixel.
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(picture.width()),
                              static_cast<unsigned>(picture.height()), AllPlanes, ZPixmap);
    if (image == nullptr) return -1;
    int wrong = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFFu;
            if (pixel != onScreen(picture.pixel(x, y))) ++wrong;
        }
    }
    XDestroyImage(image);
    return wrong;
}

TEST_F(HostWindow, ShowsTheRastersPixelsInAChildAtTheOrigin) {
    auto window = createPlatformWindow(parentHandle(), 64, 48, events);
    ASSERT_TRUE(window);
    const Window child = onlyChild();
    ASSERT_NE(child, 0u);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, child, &attributes);
    // The child must sit at (0, 0) with the requested size and be viewable, not merely created.
    EXPECT_EQ((std::vector<int>{attributes.x, attributes.y, attributes.width, attributes.height,
                                attributes.map_state}),
              (std::vector<int>{0, 0, 64, 48, IsViewable}));

    const SoftwareRaster picture = pattern(64, 48);
    window->show(picture, {0, 0, 64, 48});
    // The identity mapping requires each raster pixel to reach the screen unchanged.
    EXPECT_EQ(wrongPixels(display, child, picture, [](std::uint32_t rgb) { return rgb; }), 0);
}

TEST_F(HostWindow, ShowsOnlyTheAreaClippedToPictureAndWindow) {
    auto window = createPlatformWindow(parentHandle(), 40, 30, events);
    ASSERT_TRUE(window);
    const Window child = onlyChild();
    // The blue fill covers everything, and each later show overwrites only its clipped area.
    // {30,20,500,900} paints red at 30..39 by 20..29. {-50,-50,5,5} reaches only 0..4 by 0..4,
    // which the white 10 by 10 picture later covers. {20,20,10,10} has its right and bottom before
    // its left and top, so (20,20) stays blue. The empty raster paints nothing.
    window->show(SoftwareRaster(40, 30, toolkit::Color{0, 0, 255, 0}), {0, 0, 40, 30});
    // Areas partly or wholly outside, reversed, and a picture smaller than the window.
    window->show(SoftwareRaster(40, 30, toolkit::Color{255, 0, 0, 0}), {30, 20, 500, 900});
    window->show(SoftwareRaster(40, 30, toolkit::Color{0, 255, 0, 0}), {-50, -50, 5, 5});
    window->show(SoftwareRaster(40, 30, toolkit::Color{255, 255, 0, 0}), {20, 20, 10, 10});
    window->show(SoftwareRaster(10, 10, toolkit::Color{255, 255, 255, 0}), {0, 0, 40, 30});
    window->show(SoftwareRaster(), {0, 0, 40, 30});
    const struct {
        int x, y;
        std::uint32_t rgb;
    } cases[] = {{0, 0, 0xFFFFFF}, {9, 9, 0xFFFFFF}, {10, 4, 0x0000FF}, {4, 12, 0x0000FF}, {29, 19, 0x0000FF},
                 {30, 20, 0xFF0000}, {39, 29, 0xFF0000}, {20, 20, 0x0000FF}};
    for (const auto& c : cases) EXPECT_EQ(screenPixel(child, c.x, c.y), c.rgb) << c.x << "," << c.y;
}

TEST_F(HostWindow, DeliversPressesAndOnePaintPerBatchToItsOwnWindowOnly) {
    auto window = createPlatformWindow(parentHandle(), 64, 48, events);
    RecordedEvents otherEvents;
    auto other = createPlatformWindow(parentHandle(), 64, 48, otherEvents);
    ASSERT_TRUE(window && other);
    const auto list = children();
    ASSERT_EQ(list.size(), 2u);
    const Window first = list[0];  // stacking order: the first made lies lowest
    // Events from creating and mapping the windows are drained, and the records are cleared, so
    // only the sent events are counted.
    window->dispatchPendingEvents();
    other->dispatchPendingEvents();
    events = {};
    otherEvents = {};

    for (const unsigned button : {Button1, Button2, Button3}) {
        XEvent press{};
        // The XButtonEvent fields run from type, serial, send_event, display, window, root,
        // subwindow and time to x, y, x_root, y_root, state, button and same_screen. Here x is 5
        // plus the button number, so the left, middle and right buttons land at x = 6, 7 and 8.
        press.xbutton = {ButtonPress, 0, True, display, first, DefaultRootWindow(display), None,
                         CurrentTime, 5 + static_cast<int>(button), 7, 0, 0, 0, button, True};
        XSendEvent(display, first, False, ButtonPressMask, &press);
    }
    // Three exposures in one batch must produce one paint.
    for (int i = 0; i < 3; ++i) {
        XEvent expose{};
        expose.xexpose = {Expose, 0, True, display, first, 0, 0, 64, 48, 0};
        XSendEvent(display, first, False, ExposureMask, &expose);
    }
    XSync(display, False);
    // A host that waits on the window's descriptor is woken for these events.
    pollfd waiting{window->eventDescriptor(), POLLIN, 0};
    // poll must report the descriptor readable within 2 s. Distinct descriptors mean each window
    // has its own connection, so the other window sees none of these events.
    EXPECT_EQ(poll(&waiting, 1, 2000), 1);
    EXPECT_NE(window->eventDescriptor(), other->eventDescriptor());
    window->dispatchPendingEvents();
    other->dispatchPendingEvents();
    ASSERT_EQ(events.presses.size(), 2u);  // the middle button is not reported
    EXPECT_EQ(events.presses[0], std::make_pair(Point{6, 7}, MouseButton::left));
    EXPECT_EQ(events.presses[1], std::make_pair(Point{8, 7}, MouseButton::right));
    EXPECT_EQ(events.paints, 1);
    EXPECT_TRUE(otherEvents.presses.empty());
    EXPECT_EQ(otherEvents.paints, 0);
}

// Buttons 4 and 5 are wheel notches; a second press of button 1 within 400 ms
// and 4 pixels of the first is a double-click, and the press after it starts anew.
TEST_F(HostWindow, ReportsWheelNotchesAndDoubleClicks) {
    auto window = createPlatformWindow(parentHandle(), 64, 48, events);
    ASSERT_TRUE(window);
    const Window child = onlyChild();
    window->dispatchPendingEvents();
    events = {};
    const struct {
        unsigned button;
        Time time;
        int x;
        unsigned state;
    } presses[] = {{4, 10, 5, ShiftMask}, {5, 20, 5, 0}, {Button1, 1000, 10, 0}, {Button1, 1300, 13, 0},
                   {Button1, 1400, 13, 0}, {Button1, 1900, 13, 0},  {Button1, 1950, 30, 0}};
    for (const auto& p : presses) {
        // Buttons 4 and 5 map to +1 and -1 notch, and ShiftMask maps to toolkit::buttons::shift.
        // Of the left presses, 1000 and 1300 are 300 ms and 3 pixels apart, so 1300 becomes the
        // double-click at (13,7) and is not listed among the presses.
        XEvent press{};
        press.xbutton = {ButtonPress, 0, True, display, child, DefaultRootWindow(display), None,
                         p.time, p.x, 7, 0, 0, p.state, p.button, True};
        XSendEvent(display, child, False, ButtonPressMask, &press);
    }
    XSync(display, False);
    window->dispatchPendingEvents();
    EXPECT_EQ(events.wheel, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, toolkit::buttons::shift}, {-1, 0}}));
    EXPECT_EQ(events.doubleClicks, (std::vector<Point>{{13, 7}}));
    // 1000; 1400 starts anew after the double-click; 1900 is 500 ms later; 1950 too far.
    ASSERT_EQ(events.presses.size(), 4u);
    EXPECT_EQ(events.presses[1].first, (Point{13, 7}));
}

TEST_F(HostWindow, TakesANewSize) {
    auto window = createPlatformWindow(parentHandle(), 64, 48, events);
    ASSERT_TRUE(window);
    // resize must change the child's geometry on the server.
    ASSERT_TRUE(window->resize(128, 96));
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(display, onlyChild(), &root, &x, &y, &width, &height, &border, &depth);
    EXPECT_EQ(width, 128u);
    EXPECT_EQ(height, 96u);
    const SoftwareRaster picture = pattern(128, 96);
    window->show(picture, Rect{0, 0, 128, 96});
    // The pattern's red channel runs past 8 bits beyond column 85: only 24 bits reach the screen.
    EXPECT_EQ(wrongPixels(display, onlyChild(), picture, [](std::uint32_t pixel) { return pixel & 0xFFFFFFu; }), 0);
    // A zero width is refused.
    EXPECT_FALSE(window->resize(0, 10));
}

// The system's scale: Xft.dpi from the server's resources (96 is 100 %),
// else GDK_SCALE, else nothing.
TEST_F(HostWindow, ReadsTheScaleFromXftDpiThenGdkScale) {
    const Atom resourceManager = XInternAtom(display, "RESOURCE_MANAGER", False);
    // XA_STRING with format 8 writes the text as the root's RESOURCE_MANAGER bytes. XSync makes it
    // visible before the scale is read.
    const auto setResources = [&](const std::string& text) {
        XChangeProperty(display, DefaultRootWindow(display), resourceManager, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        XSync(display, False);
    };
    const struct {
        const char* resources;  // null: none
        const char* gdkScale;   // null: unset
        double factor;
    } cases[] = {
        {"Xft.antialias:\t1\nXft.dpi:\t192\n", "3", 2.0}, {"Xft.dpi: 144", nullptr, 1.5},
        {"Xft.dpi:\tjunk\n", "2", 2.0},                   {"*dpi:\t192\n", nullptr, 0.0},
        {nullptr, "2", 2.0},                               {nullptr, "-1", 0.0},
        {nullptr, nullptr, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.resources ? c.resources : "(none)") << " GDK_SCALE "
                                          << (c.gdkScale ? c.gdkScale : "(unset)"));
        if (c.resources != nullptr) {
            setResources(c.resources);
        } else {
            XDeleteProperty(display, DefaultRootWindow(display), resourceManager);
            XSync(display, False);
        }
        if (c.gdkScale != nullptr) {
            setenv("GDK_SCALE", c.gdkScale, 1);
        } else {
            unsetenv("GDK_SCALE");
        }
        EXPECT_DOUBLE_EQ(toolkit::systemScaleFactor(parentHandle()), c.factor);
    }
    // The property is removed at the end, so later tests on this server see no resources.
    XDeleteProperty(display, DefaultRootWindow(display), resourceManager);
    XSync(display, False);
}

void xdotool(const std::string& arguments) {
    // The command goes through the shell. A failed ASSERT here returns only from this helper, and
    // the calling test continues with the failure recorded.
    const int status = std::system(("xdotool " + arguments).c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << arguments;
}

TEST_F(HostWindow, PollsPointerPositionAndButtonsLive) {
    auto window = createPlatformWindow(parentHandle(), 64, 48, events);
    ASSERT_TRUE(window);
    // The pointer is warped to (20,30) relative to the child, and pointerPosition must report it
    // in the child's coordinates.
    XWarpPointer(display, None, onlyChild(), 0, 0, 0, 0, 20, 30);
    XSync(display, False);
    EXPECT_EQ(window->pointerPosition(), (Point{20, 30}));
    EXPECT_EQ(window->pointerButtons(), 0);

    const struct {
        const char* keys;
        const char* button;
        std::int32_t expected;
    } cases[] = {{"", "1", 1},           {"shift", "1", 9},       {"alt", "1", 33},
                 {"ctrl", "1", 17},      {"", "2", 2},            {"", "3", 4},
                 {"shift", "", 8},       {"ctrl+alt+shift", "3", 60}};
    for (const auto& c : cases) {
        const std::string keys = c.keys;
        const std::string button = c.button;
        if (!keys.empty()) xdotool("keydown " + keys);
        if (!button.empty()) xdotool("mousedown " + button);
        EXPECT_EQ(window->pointerButtons(), c.expected) << c.keys << " " << c.button;
        // Buttons and keys are released in reverse order, and the state must fall back to 0, so no
        // case leaks into the next one.
        if (!button.empty()) xdotool("mouseup " + button);
        if (!keys.empty()) xdotool("keyup " + keys);
        EXPECT_EQ(window->pointerButtons(), 0);
    }
    // The real presses and releases from xdotool are also queued as events, and dispatching drains
    // them.
    window->dispatchPendingEvents();  // the presses above arrived as events too
}

TEST_F(HostWindow, SurvivesTheHostDestroyingItsWindow) {
    auto window = createPlatformWindow(parentHandle(), 64, 48, events);
    ASSERT_TRUE(window);
    // Destroying the parent also destroys the child. The dispatch must report that exactly once,
    // and later show, pointer and reset calls must add neither a second report nor a host error.
    XDestroyWindow(display, parent);
    parent = 0;
    XSync(display, False);
    window->dispatchPendingEvents();
    EXPECT_EQ(events.destroyed, 1);
    window->show(pattern(64, 48), {0, 0, 64, 48});
    window->dispatchPendingEvents();
    EXPECT_EQ(window->pointerButtons(), 0);
    window.reset();
    EXPECT_EQ(events.destroyed, 1);
}

TEST_F(HostWindow, DestroyedUnnoticedByTheEditorStillClosesQuietly) {
    auto window = createPlatformWindow(parentHandle(), 64, 48, events);
    ASSERT_TRUE(window);
    XDestroyWindow(display, parent);  // no dispatch in between: the editor still thinks it is there
    parent = 0;
    XSync(display, False);
    // These calls reach a child that no longer exists before the window has processed its
    // destruction, and the reset must still finish quietly.
    window->show(pattern(64, 48), {0, 0, 64, 48});
    (void)window->pointerPosition();
    window.reset();
}

TEST_F(HostWindow, RefusesParentsItCannotUse) {
    const struct {
        void* parent;
        int width, height;
    } cases[] = {{nullptr, 64, 48},
                 {reinterpret_cast<void*>(std::uintptr_t{0x7FFFFF01}), 64, 48},
                 {reinterpret_cast<void*>(std::uintptr_t{1}), 64, 48},
                 {parentHandle(), 0, 48},
                 {parentHandle(), 64, -3}};
    for (const auto& c : cases) {
        EXPECT_EQ(createPlatformWindow(c.parent, c.width, c.height, events), nullptr) << c.parent;
    }
    EXPECT_TRUE(children().empty());
}

TEST_F(HostWindow, NoServerMeansNoWindow) {
    const std::string saved = std::getenv("DISPLAY");
    // The display number points at no running server, so the window's own connection fails.
    // DISPLAY is restored afterwards.
    setenv("DISPLAY", ":4093", 1);
    EXPECT_EQ(createPlatformWindow(parentHandle(), 64, 48, events), nullptr);
    setenv("DISPLAY", saved.c_str(), 1);
}

TEST_F(HostWindow, OpenAndCloseLeaveNoWindowsOrDescriptorsBehind) {
    const int descriptors = openDescriptors();
    // 300 full cycles of create, show, dispatch and destroy must leave the descriptor count and
    // the parent's children as they were.
    for (int i = 0; i < 300; ++i) {
        auto window = createPlatformWindow(parentHandle(), 64, 48, events);
        ASSERT_TRUE(window);
        window->show(pattern(64, 48), {0, 0, 64, 48});
        window->dispatchPendingEvents();
    }
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_TRUE(children().empty());
}

// A 16-bit screen: pixels go through Xlib's own layout, each channel rounded
// to its top 5 or 6 bits.
TEST(SixteenBitScreen, ShowsTheRasterInTheScreensLayout) {
    std::string error;
    // A separate server with 16-bit depth is started, and DISPLAY is pointed at it for this test
    // only.
    auto shallow = host::PrivateXServer::start(error, 16);
    ASSERT_TRUE(shallow) << error;
    const std::string saved = std::getenv("DISPLAY");
    setenv("DISPLAY", shallow->displayName().c_str(), 1);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 48, 0, 0, 0);
    XMapWindow(display, parent);
    XSync(display, False);
    RecordedEvents events;
    auto window = createPlatformWindow(reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)), 64, 48, events);
    ASSERT_TRUE(window);
    const SoftwareRaster picture = pattern(64, 48);
    window->show(picture, {0, 0, 64, 48});
    const auto as565 = [](std::uint32_t rgb) {
        // The top 5 bits of red (bits 23..19), the top 6 of green (15..10) and the top 5 of blue
        // (7..3) are packed as 5-6-5. For example, 0xFF0000 becomes 0xF800.
        return ((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F);
    };
    EXPECT_EQ(wrongPixels(display, parent, picture, as565), 0);
    window.reset();
    XCloseDisplay(display);
    setenv("DISPLAY", saved.c_str(), 1);
}

TEST(TickCount, CountsMillisecondsForward) {
    const std::uint32_t before = toolkit::tickCount();
    usleep(30000);
    // Unsigned subtraction stays correct if the counter wraps between the two readings. At least
    // 29 allows for millisecond boundaries, and below 1000 rejects a counter in the wrong unit.
    const std::uint32_t elapsed = toolkit::tickCount() - before;
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 1000u);
}

}  // namespace
