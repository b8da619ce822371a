// A plug-in's editor opened the way a Linux host opens it: a top-level X
// window of the host's own, effEditGetRect for its size, effEditOpen with the
// window's id, and effEditIdle from the host's loop.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/plugin.h"
#include "host/png_file.h"

namespace host {

class EditorSession {
public:
    // Opens the editor on the display DISPLAY names. Null with `error` set
    // when the plug-in has no editor, no display answers or the plug-in
    // refuses to open.
    static std::unique_ptr<EditorSession> open(Plugin& plugin, const std::string& title,
                                               std::string& error);
    ~EditorSession();  // closes the editor, then destroys the window
    EditorSession(const EditorSession&) = delete;
    EditorSession& operator=(const EditorSession&) = delete;

    // One turn of the host's loop: effEditIdle, then this window's own events.
    void idle();
    // Idles every `step` milliseconds for `milliseconds`.
    void idleFor(int milliseconds, int step = 20);
    // Idles until two grabs a little apart agree (the editor has painted), at
    // most `limitMs`; answers the last grab.
    RgbPicture waitUntilPainted(int limitMs = 4000);
    // The window's pixels as they are on screen now.
    RgbPicture grab();

    bool closeRequested() const { return closing; }  // the user closed the window
    std::uintptr_t windowId() const;
    std::int32_t width() const { return columns; }
    std::int32_t height() const { return rows; }

private:
    struct XState;
    EditorSession(Plugin& plugin, std::unique_ptr<XState> state, std::int32_t width, std::int32_t height);
    bool resize(std::int32_t width, std::int32_t height);

    Plugin& plugin;
    std::unique_ptr<XState> x;
    std::int32_t columns;
    std::int32_t rows;
    bool closing = false;
};

// The editor's size as effEditGetRect answers it now; false when the plug-in
// gives no usable rectangle.
bool editorSize(Plugin& plugin, std::int32_t& width, std::int32_t& height);

}  // namespace host
