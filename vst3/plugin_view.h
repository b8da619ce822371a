// The editor of a VST 3 instance: the effect's own editor panel embedded in
// the host's window. On Linux its window events and its periodic refresh (the
// changes the host makes) run only from the host's run loop, which the view
// asks for through its frame: a handler on the editor's X connection and a
// timer, both given back when the view is removed. On Windows the host's
// message loop delivers the window's messages, and a timer on the editor's
// window refreshes it. Its size is the editor's at the host's content scale
// (setContentScaleFactor, taken before or after the view is attached); a
// scale that changes while attached asks the frame for the new size. The
// user cannot resize it.
#pragma once

#include <atomic>
#include <memory>

#include "toolkit/periodic_timer.h"

#include "vst3/vst3_interfaces.h"

namespace vst3 {

class PluginComponent;

class PluginView final : public IPlugView,
                         public IPlugViewContentScaleSupport,
                         public IEventHandler,
                         public ITimerHandler {
public:
    // Holds a reference to `owner` for as long as it lives.
    explicit PluginView(PluginComponent& owner);

    tresult VST3_METHOD queryInterface(const char* interfaceId, void** obj) override;
    uint32 VST3_METHOD addRef() override;
    uint32 VST3_METHOD release() override;

    tresult VST3_METHOD isPlatformTypeSupported(FIDString type) override;
    tresult VST3_METHOD attached(void* parent, FIDString type) override;
    tresult VST3_METHOD removed() override;
    tresult VST3_METHOD onWheel(float distance) override;
    tresult VST3_METHOD onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
    tresult VST3_METHOD onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
    tresult VST3_METHOD getSize(ViewRect* size) override;
    tresult VST3_METHOD onSize(ViewRect* newSize) override;
    tresult VST3_METHOD onFocus(TBool state) override;
    tresult VST3_METHOD setFrame(IPlugFrame* frame) override;
    tresult VST3_METHOD canResize() override;
    tresult VST3_METHOD checkSizeConstraint(ViewRect* rect) override;

    tresult VST3_METHOD setContentScaleFactor(float factor) override;

    void VST3_METHOD onFDIsSet(int fd) override;
    void VST3_METHOD onTimer() override;

    // Asks the frame to make the view width × height (the editor's new size).
    bool requestSize(int32 width, int32 height);

    // How often the timer refreshes the editor.
    static constexpr uint64 kTimerMilliseconds = 30;

private:
    ~PluginView();
    void idle();
    void stopRefresh();

    std::atomic<uint32> references{1};
    PluginComponent& component;
    IPlugFrame* frame = nullptr;
    IRunLoop* runLoop = nullptr;
    std::unique_ptr<toolkit::PeriodicTimer> windowTimer;  // Windows
    bool open = false;
};

}  // namespace vst3
