/*
 * Connects the effect's editor requests to an editor window. A WindowedEditor binds itself to the
 * effect when it is built, and EditorBase unbinds it when it is destroyed. Each idle does four
 * steps in order: pending window events, a deferred close, a requested update, and the window's
 * refresh. pumpIdle limits that idle, plus the host's idle, to once per 50 ms while a widget
 * tracks the mouse.
 */
#include "toolkit/editor_base.h"

#include "shell/effect_base.h"

namespace toolkit {

// The binding is cleared only if the effect still points at this editor, so destroying an editor
// never clears one that another editor has taken over.
EditorBase::~EditorBase() {
    if (effect.getEditor() == this) effect.setEditor(nullptr);
}

std::int32_t EditorBase::getRect(ERect** rect) {
    if (rect != nullptr) *rect = nullptr;
    return 0;
}

std::int32_t EditorBase::open(void* hostWindow) {
    parentWindow = hostWindow;
    return 0;
}

void EditorBase::idle() {
    // The exchange reads and clears the flag in one step, so a request from another thread is
    // never lost between the read and the clear; several requests before one idle give one
    // update().
    if (updatePending.exchange(false, std::memory_order_relaxed)) update();
}

WindowedEditor::WindowedEditor(shell::EffectBase& owner)
    : EditorBase(owner), lastIdleTicks(tickCount()) {
    // The effect is bound here, while derived parts of the editor are still being built.
    effect.setEditor(this);
}

WindowedEditor::~WindowedEditor() = default;

std::int32_t WindowedEditor::getRect(ERect** target) {
    if (target == nullptr) return 0;
    *target = &rect;
    return 1;
}

std::int32_t WindowedEditor::open(void* hostWindow) {
    // The first idle after opening therefore runs update().
    requestUpdate();
    parentWindow = hostWindow;
    return 0;
}

void WindowedEditor::idle() {
    // The window system of some platforms delivers the window's events only
    // when asked; presses and repaints are handled before the refresh.
    if (window != nullptr) window->dispatchPendingEvents();
    // A close that waited for a press runs only after this idle's events have been handled and no
    // press is in progress.
    if (closeDeferred && !isWindowBusy()) {
        closeDeferred = false;
        close();
    }
    EditorBase::idle();
    if (window != nullptr) window->idleRefresh();
}

void WindowedEditor::redrawAll() {
    if (window != nullptr) window->redrawWidget(nullptr);
}

void WindowedEditor::pumpIdle() {
    const std::uint32_t now = tickCount();
    // Unsigned difference: correct across the counter's wrap.
    if (now - lastIdleTicks < kIdleIntervalMs) return;
    lastIdleTicks = now;
    idle();
    // The host's idle always follows the editor's own idle.
    effect.hostIdle();
}

}  // namespace toolkit
