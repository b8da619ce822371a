// Two plug-ins of the suite in one Windows process, as a host holds them:
// each library registers a window class of its own, named from its module
// handle; both editors paint; a press and drag on a slider of the first is
// reported with audioMasterAutomate; a class goes away with its last window.
// Then two instances of one library, whose editors share its pictures: both
// show the same picture, and the one left open repaints it after the other
// closed.
//
// usage: editor_test.exe FIRST.dll SECOND.dll   (run under Wine, with a display)
#include <windows.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/bridge/editor_host.h"
#include "vst2/aeffect.h"

namespace {

// One audioMasterAutomate report: the effect that sent it, the parameter index, and the new value,
// which the callback receives as its float argument.
struct Automation {
    AEffect* effect;
    std::int32_t index;
    float value;
};
// Every report since the last clear(); the drag check clears it first, so only that gesture's
// reports count.
std::vector<Automation> automation;

// Only version requests get an answer (2400); automation is recorded, and every other opcode gets
// 0.
vst2::IntPtr VST2_CALLBACK hostCallback(AEffect* effect, std::int32_t opcode, std::int32_t index, vst2::IntPtr,
                                        void*, float opt) {
    if (opcode == vst2::audioMasterVersion) return 2400;
    if (opcode == vst2::audioMasterAutomate) automation.push_back({effect, index, opt});
    return 0;
}

// Any nonzero count makes main exit with 1.
int failures = 0;

// A failed check does not stop the run, so one run reports every check.
void check(bool passed, const std::string& what) {
    std::printf("%s %s\n", passed ? "PASS" : "FAIL", what.c_str());
    if (!passed) ++failures;
}

struct Loaded {
    HMODULE module;
    AEffect* effect;
};

// Answers a null effect when the library does not load, has no `main`, or `main` returns null; the
// module is null only in the first case. effOpen is sent before any editor is made.
Loaded load(const char* path) {
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) return {nullptr, nullptr};
    // GetProcAddress returns a generic function pointer; the cast through void* turns it into the
    // entry's type.
    auto entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(module, "main")));
    AEffect* effect = entry != nullptr ? entry(hostCallback) : nullptr;
    if (effect != nullptr) effect->dispatcher(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
    return {module, effect};
}

// For example, a module at 0x10000000 gives "Plugin10000000"; the longest name, 6 letters plus 16
// digits, fits the 32-byte buffer.
std::string expectedClassName(HMODULE module) {
    char name[32];
    std::snprintf(name, sizeof name, "Plugin%08llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(module)));
    return name;
}

std::string classOf(HWND window) {
    // The zeroed buffer gives an empty name if GetClassNameA fails.
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

bool classRegistered(HMODULE module, const std::string& name) {
    WNDCLASSA info{};
    // The class is looked up among those the given module registered, so the other library's class
    // never counts.
    return GetClassInfoA(module, name.c_str(), &info) != 0;
}

std::size_t colours(const std::vector<std::uint32_t>& pixels) {
    // The number of distinct pixel values; more than 8 is taken as a painted editor rather than a
    // flat fill.
    return std::set<std::uint32_t>(pixels.begin(), pixels.end()).size();
}

void click(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    // A button event with no move flag acts at the current cursor position.
    SendInput(1, &input, sizeof input);
}

// The second half of the drag, from another thread: the editor's tracking
// loop holds the interface thread while the button is down.
struct Drag {
    // In screen coordinates.
    POINT to;
};

// Runs on a helper thread: move, then release, with pauses that let the editor see each step. The
// 600 ms of sleeps fit inside the main thread's run(1200).
DWORD WINAPI finishDrag(void* argument) {
    const auto* drag = static_cast<const Drag*>(argument);
    Sleep(300);
    SetCursorPos(drag->to.x, drag->to.y);
    Sleep(300);
    click(MOUSEEVENTF_LEFTUP);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: editor_test.exe FIRST.dll SECOND.dll\n");
        return 2;
    }
    const Loaded first = load(argv[1]);
    const Loaded second = load(argv[2]);
    check(first.effect != nullptr && second.effect != nullptr, "both plug-ins load");
    // Every later step uses both effects.
    if (first.effect == nullptr || second.effect == nullptr) return 1;

    const std::string firstClass = expectedClassName(first.module);
    const std::string secondClass = expectedClassName(second.module);
    {
        // The first editor is on the heap so it can be destroyed at reset() while the second stays
        // open.
        auto firstEditor = std::make_unique<bridge::EditorHost>(first.effect, 0, 0);
        bridge::EditorHost secondEditor(second.effect, 400, 0);
        check(firstEditor->isOpen() && secondEditor.isOpen(), "both editors open");
        if (!firstEditor->isOpen() || !secondEditor.isOpen()) return 1;
        firstEditor->run(300);
        secondEditor.run(300);

        // The editor's own window is the first child of the host's window, and its class and title
        // come from the library.
        HWND firstChild = GetWindow(firstEditor->window(), GW_CHILD);
        HWND secondChild = GetWindow(secondEditor.window(), GW_CHILD);
        char title[32] = {};
        GetWindowTextA(firstChild, title, sizeof title);
        check(std::string(title) == "Window", "the editor's child window is titled \"Window\"");
        check(classOf(firstChild) == firstClass, "first editor's class is " + firstClass);
        check(classOf(secondChild) == secondClass, "second editor's class is " + secondClass);
        check(firstClass != secondClass, "the two libraries use different window classes");
        check(colours(firstEditor->grab()) > 8 && colours(secondEditor.grab()) > 8, "both editors painted");

        // Press the second slider's handle (at its lowest, value 0) and drag it up.
        POINT from{59, 161};
        // Both points are client coordinates of the first editor: same column, 81 rows up.
        // SetCursorPos needs screen coordinates.
        POINT to{59, 80};
        ClientToScreen(firstEditor->window(), &from);
        ClientToScreen(firstEditor->window(), &to);
        automation.clear();
        SetCursorPos(from.x, from.y);
        // The editor sees the cursor arrive before the press.
        firstEditor->run(100);
        click(MOUSEEVENTF_LEFTDOWN);
        Drag drag{to};
        HANDLE helper = CreateThread(nullptr, 0, finishDrag, &drag, 0, nullptr);
        // The drag is tracked during this run, while the helper moves the cursor and releases the
        // button.
        firstEditor->run(1200);
        if (helper != nullptr) {
            // The helper is joined before automation is read, so its release has arrived and the
            // stack `drag` it reads is still alive.
            WaitForSingleObject(helper, INFINITE);
            CloseHandle(helper);
        }
        bool reported = false;
        // Any report from the first effect for parameter 1 above its starting value 0 passes;
        // other reports are ignored.
        for (const Automation& change : automation) {
            reported = reported || (change.effect == first.effect && change.index == 1 && change.value > 0.0f);
        }
        check(reported, "a drag on the second slider reports audioMasterAutomate for parameter 1 (" +
                            std::to_string(automation.size()) + " reports)");
        // The parameter is read back from the effect itself, independent of the callback.
        check(first.effect->getParameter(first.effect, 1) > 0.0f, "the dragged parameter changed");

        // Destroys the first editor's only window while the second library's window stays open.
        firstEditor.reset();
        check(!classRegistered(first.module, firstClass), "the first class is gone with its last window");
        check(classRegistered(second.module, secondClass), "the second class stays while its window is open");
        secondEditor.run(200);
        check(colours(secondEditor.grab()) > 8, "the second editor still paints");
    }
    // secondEditor was destroyed at the closing brace above.
    check(!classRegistered(second.module, secondClass), "the second class is gone with its last window");

    // LoadLibraryA on an already loaded library returns the same module and raises its reference
    // count, so this instance shares the second library and its pictures.
    const Loaded twin = load(argv[2]);
    check(twin.effect != nullptr, "a second instance of the second library loads");
    if (twin.effect == nullptr) return 1;
    {
        // This reopens the still-open second effect, on the heap so it can be closed first.
        auto oneEditor = std::make_unique<bridge::EditorHost>(second.effect, 0, 0);
        bridge::EditorHost twinEditor(twin.effect, 400, 0);
        oneEditor->run(300);
        twinEditor.run(300);
        const std::vector<std::uint32_t> picture = twinEditor.grab();
        // Vector equality also requires both pictures to have the same size.
        check(colours(picture) > 8 && oneEditor->grab() == picture, "two instances' editors show the same picture");
        oneEditor.reset();
        // Forces the remaining editor to repaint after the other editor's close.
        InvalidateRect(GetWindow(twinEditor.window(), GW_CHILD), nullptr, FALSE);
        twinEditor.run(300);
        check(twinEditor.grab() == picture, "the editor left open repaints it after the other closed");
    }

    // The second library was loaded twice, so the two FreeLibrary calls balance both loads.
    for (const Loaded& plugin : {first, second, twin}) {
        plugin.effect->dispatcher(plugin.effect, vst2::effClose, 0, 0, nullptr, 0.0f);
        FreeLibrary(plugin.module);
    }
    // Exit codes: 2 for wrong usage, 1 for a load or open failure or any failed check, and 0
    // otherwise.
    return failures == 0 ? 0 : 1;
}
