// A plug-in's editor shown as a Windows host shows it: a top-level window of
// the host's own whose handle goes to effEditOpen, the host's message loop and
// effEditIdle. Used by the bridge for screenshots and by the Wine editor test.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "vst2/aeffect.h"

namespace bridge {

class EditorHost {
public:
    // Opens the editor of `effect` in a new window at (x, y) on the screen:
    // a bare one for pictures, or one with a title bar the user can close.
    enum class Frame { bare, titled };
    explicit EditorHost(AEffect* effect, int x = 0, int y = 0, Frame frame = Frame::bare);
    ~EditorHost();  // effEditClose, then the window is destroyed
    EditorHost(const EditorHost&) = delete;
    EditorHost& operator=(const EditorHost&) = delete;

    // True when the editor opened and gave a usable size.
    bool isOpen() const { return sized; }
    // False once the user closed the window.
    bool windowExists() const { return hostWindow != nullptr && IsWindow(hostWindow) != FALSE; }
    HWND window() const { return hostWindow; }
    std::int32_t width() const { return columns; }
    std::int32_t height() const { return rows; }

    // Makes the window's inside `width` × `height` pixels, as the plug-in asks
    // with audioMasterSizeWindow; false for a size out of range.
    bool resize(std::int32_t width, std::int32_t height);
    // The editor shown for `effect`, or null; asked by the host callback.
    static EditorHost* of(const AEffect* effect);

    // The host's loop for `milliseconds`: messages, then the editor's idle.
    void run(int milliseconds);
    // The window's pixels as they are on screen, 0x00RRGGBB, rows top to bottom.
    std::vector<std::uint32_t> grab() const;

private:
    bool askSize();

    AEffect* effect;
    DWORD style;
    HWND hostWindow = nullptr;
    std::int32_t columns = 0;
    std::int32_t rows = 0;
    bool opened = false;
    bool sized = false;
};

// Runs every queued message of this thread.
void pumpMessages();

}  // namespace bridge
