/*
 * Shows VST 2 editors in top-level windows of this process. It registers one window class, creates
 * a window for each EditorHost, hands it to effEditOpen, sizes it to the editor's rectangle,
 * drives it with a message pump and effEditIdle, and copies its pixels through GDI. A process-wide
 * list of live hosts lets the host callback find the window that belongs to an AEffect. The
 * constructor adds to that list before effEditOpen, so size requests made during that call already
 * reach the window.
 */
#include "host/bridge/editor_host.h"

#include <algorithm>

#include "host/bridge/bridge_protocol.h"

namespace bridge {
namespace {

// The editors open in this process, so the host callback finds the window a
// plug-in asks to resize (also while effEditOpen runs).
std::vector<EditorHost*>& openHosts() {
    // Raw pointers it does not own; each host removes itself in its destructor.
    static std::vector<EditorHost*> hosts;
    return hosts;
}

constexpr const char* kClassName = "vstbridge editor host";
// A placeholder side until the editor reports its size.
constexpr int kInitialSide = 64;
constexpr int kIdleStepMs = 20;

bool registerHostClass() {
    // Runs once. Its result, failure included, answers every later call.
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kClassName;
        return RegisterClassA(&windowClass) != 0;
    }();
    return registered;
}

}  // namespace

void pumpMessages() {
    MSG message;
    // A null window handle drains the messages of every window of this thread.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

EditorHost::EditorHost(AEffect* plugin, int x, int y, Frame frame)
    : effect(plugin),
      style(frame == Frame::titled ? WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_VISIBLE : WS_POPUP | WS_VISIBLE) {
    // Listed before any early return, so the destructor's erase always has an entry to remove.
    openHosts().push_back(this);
    if (!registerHostClass()) return;
    hostWindow = CreateWindowExA(0, kClassName, "vstbridge", style, x, y, kInitialSide, kInitialSide, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    // On failure `opened` and `sized` stay false, and window() returns null so callers can tell
    // this case apart.
    if (hostWindow == nullptr) return;
    // Many editors answer 0 to effEditOpen even when they opened; the size tells.
    effect->dispatcher(effect, vst2::effEditOpen, 0, 0, hostWindow, 0.0f);
    // Set whatever effEditOpen answered, so the destructor always sends effEditClose.
    opened = true;
    sized = askSize() && resize(columns, rows);
}

EditorHost::~EditorHost() {
    auto& hosts = openHosts();
    hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
    // effEditClose goes out while the window still exists.
    if (opened) effect->dispatcher(effect, vst2::effEditClose, 0, 0, nullptr, 0.0f);
    // The user may already have closed a titled window.
    if (windowExists()) DestroyWindow(hostWindow);
    // Runs the messages that destroying the window queued.
    pumpMessages();
}

bool EditorHost::askSize() {
    ERect* rect = nullptr;
    if (effect->dispatcher(effect, vst2::effEditGetRect, 0, 0, &rect, 0.0f) == 0 || rect == nullptr) return false;
    // A rectangle of left 0, top 0, right 500, bottom 300 gives 500 × 300. Out-of-range sizes are
    // kept too, but they answer false.
    columns = rect->right - rect->left;
    rows = rect->bottom - rect->top;
    return columns > 0 && rows > 0 && columns <= kMaxPictureSide && rows <= kMaxPictureSide;
}

bool EditorHost::resize(std::int32_t width, std::int32_t height) {
    if (hostWindow == nullptr || width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide) {
        return false;
    }
    columns = width;
    rows = height;
    // The editor fills the window's inside; the frame comes on top.
    RECT outer{0, 0, columns, rows};
    // A bare popup gets no frame. A titled window grows by its caption and borders.
    AdjustWindowRect(&outer, style, FALSE);
    SetWindowPos(hostWindow, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    return true;
}

EditorHost* EditorHost::of(const AEffect* plugin) {
    for (EditorHost* host : openHosts()) {
        if (host->effect == plugin) return host;
    }
    return nullptr;
}

void EditorHost::run(int milliseconds) {
    // Unsigned DWORD subtraction keeps the elapsed time right when the tick count wraps.
    const DWORD start = GetTickCount();
    // Makes at least one pass even for 0 ms. run(200) makes about ten 20 ms passes, plus the time
    // the work itself takes.
    do {
        pumpMessages();
        effect->dispatcher(effect, vst2::effEditIdle, 0, 0, nullptr, 0.0f);
        Sleep(kIdleStepMs);
    } while (GetTickCount() - start < static_cast<DWORD>(milliseconds));
}

std::vector<std::uint32_t> EditorHost::grab() const {
    // Zero-filled, so a failed GDI setup still answers a black picture of the right size.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = columns;
    format.bmiHeader.biHeight = -rows;  // rows top to bottom
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;  // little-endian 0x00RRGGBB words
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = GetDC(hostWindow);
    HBITMAP copy = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(screen);
    if (copy != nullptr && memory != nullptr) {
        HGDIOBJ previous = SelectObject(memory, copy);
        BitBlt(memory, 0, 0, columns, rows, screen, 0, 0, SRCCOPY);
        // Ensures the BitBlt has finished before the bits are read.
        GdiFlush();
        const auto* source = static_cast<const std::uint32_t*>(bits);
        // Clears the top byte, so each word is 0x00RRGGBB.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = source[i] & 0x00FFFFFFu;
        SelectObject(memory, previous);
    }
    if (memory != nullptr) DeleteDC(memory);
    if (copy != nullptr) DeleteObject(copy);
    ReleaseDC(hostWindow, screen);
    return pixels;
}

}  // namespace bridge
