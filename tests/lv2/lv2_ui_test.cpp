// The LV2 editor in a small X11 host of the test's own: it opens inside a
// window of the host, shows the picture the VST 2 editor shows for the same
// values, follows the host's port events and writes a moved slider through
// the host's write function. Runs on a private Xvfb.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/private_x_server.h"
#include "resources/plugin_faces.h"
#include "vst2/aeffect.h"

// Xlib last: its macros (None, Status, ...) would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/support/pointer_drag.h"

namespace {

constexpr std::uint32_t kFirstControlPort = 3;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
    friend bool operator==(const Picture&, const Picture&) = default;
};

// A private Xvfb, also where DISPLAY names the user's screen: the test moves
// the pointer, and the editors open their own connections through DISPLAY.
Display* display() {
    static std::unique_ptr<host::PrivateXServer> server;
    static Display* const connection = []() -> Display* {
        std::string error;
        server = host::PrivateXServer::start(error);
        if (server == nullptr) return nullptr;
        setenv("DISPLAY", server->displayName().c_str(), 1);
        unsetenv("GDK_SCALE");  // the editors draw at 100 % unless the host says otherwise
        return XOpenDisplay(nullptr);
    }();
    return connection;
}

// A top-level window of the host, as a Linux host makes one for an editor.
class HostWindow {
public:
    HostWindow(int width, int height) {
        Display* d = display();
        window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, 0, 0);
        XMapWindow(d, window);
        XSync(d, False);
    }
    ~HostWindow() {
        XDestroyWindow(display(), window);
        XSync(display(), False);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    void* parent() const { return reinterpret_cast<void*>(window); }

    Picture grab(int width, int height) const {
        XSync(display(), False);
        Picture picture{width, height, {}};
        XImage* image = XGetImage(display(), window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                  AllPlanes, ZPixmap);
        if (image == nullptr) return picture;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) picture.pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFFu);
        XDestroyImage(image);
        return picture;
    }

    // The editor's own window, the one child of the host's.
    Window child() const {
        Window root = 0, parentWindow = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display(), window, &root, &parentWindow, &children, &count);
        const Window first = count > 0 ? children[0] : 0;
        if (children != nullptr) XFree(children);
        return first;
    }

    Window window = 0;
};

// Idles until two grabs a little apart agree: the editor has painted.
template <class Idle>
Picture settledPicture(const HostWindow& window, int width, int height, Idle idle) {
    Picture last;
    for (int turn = 0; turn < 100; ++turn) {
        idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        idle();
        Picture now = window.grab(width, height);
        if (turn > 2 && now == last) return now;
        last = std::move(now);
    }
    return last;
}

vst2::IntPtr VST2_CALLBACK answerVersion(AEffect*, std::int32_t opcode, std::int32_t, vst2::IntPtr, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// The VST 2 library of the plug-in, with program `program` selected.
class VstEditor {
public:
    VstEditor(const std::string& name, int program) {
        handle = dlopen((std::string(PLUGIN_DIRECTORY) + "/" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        const auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle, "main"));
        record = entry != nullptr ? entry(&answerVersion) : nullptr;
        if (record != nullptr) dispatch(vst2::effSetProgram, program, nullptr);
    }
    ~VstEditor() {
        if (record != nullptr) dispatch(vst2::effClose, 0, nullptr);
        if (handle != nullptr) dlclose(handle);
    }
    VstEditor(const VstEditor&) = delete;
    VstEditor& operator=(const VstEditor&) = delete;

    vst2::IntPtr dispatch(std::int32_t opcode, vst2::IntPtr value, void* ptr) {
        return record->dispatcher(record, opcode, 0, value, ptr, 0.0f);
    }
    // The editor's picture at `scale` in a host window of its own.
    Picture picture(float scale) {
        record->dispatcher(record, vst2::effVendorSpecific, vst2::kScaleVendorIndex, vst2::kSetContentScaleFactor,
                           nullptr, scale);
        ERect* rect = nullptr;
        dispatch(vst2::effEditGetRect, 0, &rect);
        const int width = rect->right - rect->left;
        const int height = rect->bottom - rect->top;
        HostWindow window(width, height);
        dispatch(vst2::effEditOpen, 0, window.parent());
        Picture shown = settledPicture(window, width, height, [&] { dispatch(vst2::effEditIdle, 0, nullptr); });
        dispatch(vst2::effEditClose, 0, nullptr);
        return shown;
    }
    float parameter(std::int32_t index) { return record->getParameter(record, index); }

    void* handle = nullptr;
    AEffect* record = nullptr;
};

struct PortWrite {
    std::uint32_t port;
    float value;
};

struct UiHost {
    std::vector<PortWrite> writes;
    std::string touches;  // 'g' a port grabbed, 'w' a write, 'r' released, in order
    int requestedWidth = 0;
    int requestedHeight = 0;
    std::vector<std::string> uris;  // URID n maps uris[n - 1]
};

void recordWrite(LV2UI_Controller controller, std::uint32_t port, std::uint32_t size, std::uint32_t format,
                 const void* buffer) {
    if (format != 0 || size != sizeof(float)) return;
    float value = 0.0f;
    std::memcpy(&value, buffer, sizeof value);
    static_cast<UiHost*>(controller)->writes.push_back({port, value});
    static_cast<UiHost*>(controller)->touches += 'w';
}

void recordTouch(LV2UI_Feature_Handle handle, std::uint32_t, bool grabbed) {
    static_cast<UiHost*>(handle)->touches += grabbed ? 'g' : 'r';
}

LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    auto& uris = static_cast<UiHost*>(handle)->uris;
    const auto found = std::find(uris.begin(), uris.end(), uri);
    if (found != uris.end()) return static_cast<LV2_URID>(found - uris.begin() + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

int recordResize(LV2UI_Feature_Handle handle, int width, int height) {
    auto* host = static_cast<UiHost*>(handle);
    host->requestedWidth = width;
    host->requestedHeight = height;
    return 0;
}

// The plug-in's LV2 editor, found through lilv as a host finds it, given
// ui:scaleFactor when `scale` is not 0.
class Lv2Editor {
public:
    Lv2Editor(const std::string& name, HostWindow& window, float scale = 0.0f) {
        setenv("LV2_PATH", LV2_DIRECTORY, 1);
        world = lilv_world_new();
        lilv_world_load_all(world);
        LilvNode* uri = lilv_new_uri(world, ("urn:effect-suite:" + name).c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
        lilv_node_free(uri);
        if (plugin == nullptr) return;
        LilvUIs* uis = lilv_plugin_get_uis(plugin);
        const LilvUI* ui = uis != nullptr ? lilv_uis_get(uis, lilv_uis_begin(uis)) : nullptr;
        if (ui != nullptr) {
            char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
            handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
            lilv_free(path);
        }
        lilv_uis_free(uis);
        const auto entry =
            handle != nullptr ? reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(handle, "lv2ui_descriptor")) : nullptr;
        descriptor = entry != nullptr ? entry(0) : nullptr;
        if (descriptor == nullptr) return;
        LV2_URID_Map map{&host, mapUri};
        const LV2_Options_Option options[] = {scaleOption(scale), {}};
        const LV2_Feature parentFeature{LV2_UI__parent, window.parent()};
        const LV2_Feature resizeFeature{LV2_UI__resize, const_cast<LV2UI_Resize*>(&resize)};
        const LV2_Feature idleFeature{LV2_UI__idleInterface, nullptr};
        const LV2_Feature touchFeature{LV2_UI__touch, const_cast<LV2UI_Touch*>(&touch)};
        const LV2_Feature mapFeature{LV2_URID__map, &map};
        const LV2_Feature optionsFeature{LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        const LV2_Feature* features[] = {&parentFeature, &resizeFeature, &idleFeature, &touchFeature, &mapFeature,
                                         scale != 0.0f ? &optionsFeature : nullptr, nullptr};
        const std::string pluginUri = "urn:effect-suite:" + name;
        instance = descriptor->instantiate(descriptor, pluginUri.c_str(), LV2_DIRECTORY, recordWrite, &host, &widget,
                                           features);
        if (instance != nullptr) {
            idleInterface = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
            optionsInterface = static_cast<const LV2_Options_Interface*>(descriptor->extension_data(LV2_OPTIONS__interface));
        }
    }

    // ui:scaleFactor as a host gives it.
    LV2_Options_Option scaleOption(const float& scale) {
        return {LV2_OPTIONS_INSTANCE, 0, mapUri(&host, LV2_UI__scaleFactor), sizeof(float), mapUri(&host, LV2_ATOM__Float),
                &scale};
    }
    // The host changes the scale through the options interface.
    std::uint32_t rescale(float scale) {
        const LV2_Options_Option options[] = {scaleOption(scale), {}};
        return optionsInterface->set(instance, options);
    }
    ~Lv2Editor() {
        if (instance != nullptr) descriptor->cleanup(instance);
        if (handle != nullptr) dlclose(handle);
        lilv_world_free(world);
    }
    Lv2Editor(const Lv2Editor&) = delete;
    Lv2Editor& operator=(const Lv2Editor&) = delete;

    void portEvent(std::uint32_t port, float value) { descriptor->port_event(instance, port, sizeof value, 0, &value); }
    void idle() {
        if (idleInterface != nullptr) idleInterface->idle(instance);
    }

    UiHost host;
    // Feature data the editor may keep using after it was made.
    const LV2UI_Resize resize{&host, recordResize};
    const LV2UI_Touch touch{&host, recordTouch};
    LilvWorld* world = nullptr;
    void* handle = nullptr;
    const LV2UI_Descriptor* descriptor = nullptr;
    LV2UI_Handle instance = nullptr;
    LV2UI_Widget widget = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    const LV2_Options_Interface* optionsInterface = nullptr;
};

struct UiCase {
    std::string name;
    int program;
};

void PrintTo(const UiCase& c, std::ostream* out) { *out << c.name << "/" << c.program; }

class Lv2EditorTest : public testing::TestWithParam<UiCase> {
protected:
    void SetUp() override {
        ASSERT_NE(display(), nullptr) << "Xvfb could not be started";
    }
};

// The host sets every control port to the program's values; the editor then
// shows exactly the VST 2 editor's picture of that program.
TEST_P(Lv2EditorTest, ShowsTheVstEditorsPictureForTheSameValues) {
    const auto& [name, program] = GetParam();
    VstEditor vst(name, program);
    ASSERT_NE(vst.record, nullptr);
    ERect* rect = nullptr;
    ASSERT_EQ(vst.dispatch(vst2::effEditGetRect, 0, &rect), 1);
    const int width = rect->right - rect->left;
    const int height = rect->bottom - rect->top;

    HostWindow vstWindow(width, height);
    ASSERT_EQ(vst.dispatch(vst2::effEditOpen, 0, vstWindow.parent()), 1);
    const Picture expected = settledPicture(vstWindow, width, height, [&] { vst.dispatch(vst2::effEditIdle, 0, nullptr); });
    vst.dispatch(vst2::effEditClose, 0, nullptr);

    HostWindow lv2Window(width, height);
    Lv2Editor lv2(name, lv2Window);
    ASSERT_NE(lv2.instance, nullptr);
    ASSERT_NE(lv2.idleInterface, nullptr);
    EXPECT_EQ(lv2.host.requestedWidth, width);
    EXPECT_EQ(lv2.host.requestedHeight, height);
    // The widget is the editor's own window inside the host's, at the editor's size.
    const auto widget = static_cast<Window>(reinterpret_cast<std::uintptr_t>(lv2.widget));
    ASSERT_EQ(widget, lv2Window.child());
    EXPECT_NE(widget, lv2Window.window);
    Window root = 0;
    int x = 0, y = 0;
    unsigned widgetWidth = 0, widgetHeight = 0, border = 0, depth = 0;
    ASSERT_NE(XGetGeometry(display(), widget, &root, &x, &y, &widgetWidth, &widgetHeight, &border, &depth), 0);
    EXPECT_EQ(widgetWidth, static_cast<unsigned>(width));
    EXPECT_EQ(widgetHeight, static_cast<unsigned>(height));
    for (std::int32_t i = 0; i < vst.record->numParams; ++i) {
        lv2.portEvent(kFirstControlPort + static_cast<std::uint32_t>(i), vst.parameter(i));
    }
    const Picture shown = settledPicture(lv2Window, width, height, [&] { lv2.idle(); });
    ASSERT_EQ(shown.pixels.size(), expected.pixels.size());
    // A picture, not an empty window: the background, sliders and read-outs.
    std::vector<std::uint32_t> colours = shown.pixels;
    std::sort(colours.begin(), colours.end());
    EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 50);
    std::size_t differing = 0;
    for (std::size_t p = 0; p < shown.pixels.size(); ++p) differing += shown.pixels[p] != expected.pixels[p];
    EXPECT_EQ(differing, 0u) << "pixels that differ from the VST 2 editor's";
    EXPECT_TRUE(lv2.host.writes.empty()) << "the editor wrote a port the user did not move";
}

std::vector<UiCase> uiCases() {
    std::vector<UiCase> cases;
    for (const auto& face : resources::kPluginFaces)
        for (int program : {0, 1}) cases.push_back({std::string(face.name), program});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, Lv2EditorTest, testing::ValuesIn(uiCases()),
                         [](const testing::TestParamInfo<UiCase>& caseInfo) {
                             return caseInfo.param.name + "Program" + std::to_string(caseInfo.param.program);
                         });

// Dragging a slider moves its parameter: the editor writes each new value to
// the parameter's control port through the host's function. The pointer is
// the X server's own (XTest), pressed here and released from a second
// connection while the editor's tracking loop runs inside the idle call.
TEST(Lv2EditorWrites, DraggingASliderWritesItsControlPort) {
    ASSERT_NE(display(), nullptr) << "Xvfb could not be started";
    Display* d = display();
    if (!testing_support::serverHasXTest(d)) GTEST_SKIP() << "the X server has no XTest";
    const resources::PluginFace* face = resources::findPluginFace("Tellimor");
    HostWindow window(face->backgroundWidth, resources::faces::kBackgroundHeight);
    Lv2Editor lv2("Tellimor", window);
    ASSERT_NE(lv2.instance, nullptr);
    settledPicture(window, 10, 10, [&] { lv2.idle(); });

    // From the bottom of the second slider's track (value 0) upwards.
    constexpr int kX = 18 + 34 + 8;
    constexpr int kPressY = 160;
    constexpr int kReleaseY = 60;
    std::thread user = testing_support::startPointerDrag(d, kX, kPressY, kReleaseY);
    for (int turn = 0; turn < 50; ++turn) {
        lv2.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    user.join();
    ASSERT_FALSE(lv2.host.writes.empty());
    for (const PortWrite& write : lv2.host.writes) EXPECT_EQ(write.port, kFirstControlPort + 1);
    EXPECT_GT(lv2.host.writes.back().value, 0.5f);
    EXPECT_LE(lv2.host.writes.back().value, 1.0f);
    // The drag is one touch of the port: grabbed, every write, released.
    std::string oneTouch(lv2.host.writes.size() + 2, 'w');
    oneTouch.front() = 'g';
    oneTouch.back() = 'r';
    EXPECT_EQ(lv2.host.touches, oneTouch);

    // Three wheel notches are one touch that ends once the wheel rests; a
    // double-click beside the handle puts back the value as loaded in another.
    const float dragged = lv2.host.writes.back().value;
    lv2.host.writes.clear();
    lv2.host.touches.clear();
    XTestFakeMotionEvent(d, -1, kX, kReleaseY - 40, 0);
    // Clicks of `button` at the pointer, then the host idles for `turns` × 20 ms.
    const auto click = [&](unsigned button, int clicks, int turns) {
        for (int count = 0; count < clicks; ++count) {
            XTestFakeButtonEvent(d, button, True, 0);
            XTestFakeButtonEvent(d, button, False, 0);
        }
        XSync(d, False);
        for (int turn = 0; turn < turns; ++turn) {
            lv2.idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    click(4, 3, 25);  // the wheel, up
    EXPECT_EQ(lv2.host.touches, "gwwwr");
    EXPECT_NEAR(lv2.host.writes.back().value, dragged + 0.03f, 1e-5f);
    lv2.host.touches.clear();
    click(Button1, 2, 10);
    EXPECT_EQ(lv2.host.touches, "gwr");
    EXPECT_EQ(lv2.host.writes.back().value, 0.0f) << "Tellimor's value as loaded";
}

// The host's ui:scaleFactor sizes the editor and draws it as the VST 2
// editor draws at that scale; a new one through the options interface
// resizes it; one that makes no sense gives 100 %.
TEST(Lv2EditorScale, FollowsTheHostsScaleFactor) {
    ASSERT_NE(display(), nullptr) << "Xvfb could not be started";
    VstEditor vst("Tellimor", 1);
    ASSERT_NE(vst.record, nullptr);
    HostWindow window(600, 600);
    Lv2Editor lv2("Tellimor", window, 2.0f);
    ASSERT_NE(lv2.instance, nullptr);
    ASSERT_NE(lv2.optionsInterface, nullptr);
    const auto widget = static_cast<Window>(reinterpret_cast<std::uintptr_t>(lv2.widget));
    for (const float scale : {2.0f, 1.5f, std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(scale);
        if (scale != 2.0f) {
            EXPECT_EQ(lv2.rescale(scale), LV2_OPTIONS_SUCCESS);
        }
        const Picture expected = vst.picture(scale);
        EXPECT_EQ(lv2.host.requestedWidth, expected.width);
        EXPECT_EQ(lv2.host.requestedHeight, expected.height);
        for (std::int32_t i = 0; i < vst.record->numParams; ++i)
            lv2.portEvent(kFirstControlPort + static_cast<std::uint32_t>(i), vst.parameter(i));
        Window root = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        ASSERT_NE(XGetGeometry(display(), widget, &root, &x, &y, &width, &height, &border, &depth), 0);
        EXPECT_EQ(width, static_cast<unsigned>(expected.width));
        EXPECT_EQ(height, static_cast<unsigned>(expected.height));
        EXPECT_TRUE(settledPicture(window, expected.width, expected.height, [&] { lv2.idle(); }) == expected);
    }
}

}  // namespace
