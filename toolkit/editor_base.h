// The editor as the effect sees it. EditorBase answers the dispatcher's
// editor requests with "no editor window"; WindowedEditor adds the editor's
// size, its EditorWindow while open, and the idle pump that keeps the host
// alive while a widget follows the mouse.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "shell/effect_editor.h"
#include "toolkit/editor_window.h"

namespace shell {
class EffectBase;
}

namespace toolkit {

class EditorBase : public shell::EffectEditor {
public:
    explicit EditorBase(shell::EffectBase& owner) : effect(owner) {}
    ~EditorBase() override;  // unbinds itself from the effect
    EditorBase(const EditorBase&) = delete;
    EditorBase& operator=(const EditorBase&) = delete;

    std::int32_t getRect(ERect** rect) override;
    std::int32_t open(void* hostWindow) override;
    void close() override {}
    void idle() override;
    void setParameter(std::int32_t, float) override {}
    virtual void update() {}
    // May be called from any thread; the next idle consumes it.
    virtual void requestUpdate() { updatePending.store(true, std::memory_order_relaxed); }

    shell::EffectBase& getEffect() const { return effect; }
    void* getParentWindow() const { return parentWindow; }

protected:
    shell::EffectBase& effect;
    void* parentWindow = nullptr;
    std::atomic<bool> updatePending{false};
};

class WindowedEditor : public EditorBase {
public:
    // Binds itself as the effect's editor, which announces the editor in the
    // effect's record.
    explicit WindowedEditor(shell::EffectBase& owner);
    ~WindowedEditor() override;

    std::int32_t getRect(ERect** rect) override;
    std::int32_t open(void* hostWindow) override;
    void idle() override;
    void setParameter(std::int32_t, float) override { requestUpdate(); }
    // The window system's scale for the open window changed (another
    // monitor, a changed setting): the new factor.
    virtual void systemScaleChanged(double) {}
    virtual void redrawAll();
    // The editor idle and the host's idle, at most once per 50 ms; called
    // over and over while a widget tracks the mouse.
    void pumpIdle();

    EditorWindow* getWindow() const { return window.get(); }
    // The native handle of the editor's own child window while open, else null.
    void* nativeWindow() const override { return window != nullptr ? window->nativeWindow() : nullptr; }
    int eventDescriptor() const override { return window != nullptr ? window->eventDescriptor() : -1; }
    // True while the window handles a press: closing must wait until it ends.
    bool isWindowBusy() const { return window != nullptr && window->isHandlingPress(); }

    static constexpr std::uint32_t kIdleIntervalMs = 50;

protected:
    ERect rect{};
    std::unique_ptr<EditorWindow> window;
    // A close that came while a press was being handled (a host may close
    // the editor from its idle call during a drag); done by the next idle.
    bool closeDeferred = false;

private:
    std::uint32_t lastIdleTicks;
};

}  // namespace toolkit
