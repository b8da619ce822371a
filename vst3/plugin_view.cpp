/*
 * Bridges the host's view calls to the effect's editor. attached opens the editor in the host's
 * parent window, makes this view the component's resize target and starts the refresh; removed
 * undoes those steps, and the destructor runs removed, then drops its frame and its component
 * reference. Each refresh, from a timer or the editor's descriptor, goes through idle, which does
 * nothing while the editor is closed.
 */
#include "vst3/plugin_view.h"

#include <string_view>

#include "vst3/plugin_component.h"

namespace vst3 {
namespace {

#if defined(_WIN32)
constexpr std::string_view kPlatformType = kPlatformTypeHWND;
#else
constexpr std::string_view kPlatformType = kPlatformTypeX11EmbedWindowID;
#endif

}  // namespace

// The reference taken here is the one the destructor releases, so the component outlives this
// view.
PluginView::PluginView(PluginComponent& owner) : component(owner) { component.addRef(); }

PluginView::~PluginView() {
    // removed returns at once when no editor is open, so destroying a view that was never attached
    // or was already removed skips the teardown.
    removed();
    setFrame(nullptr);
    component.release();
}

tresult PluginView::queryInterface(const char* interfaceId, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    // *obj is cleared first, so every failure below leaves it null.
    if (interfaceId == nullptr) return kInvalidArgument;
    if (FUnknown::iid.matches(interfaceId) || IPlugView::iid.matches(interfaceId)) {
        *obj = static_cast<IPlugView*>(this);
    } else if (IPlugViewContentScaleSupport::iid.matches(interfaceId)) {
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    } else if (IEventHandler::iid.matches(interfaceId)) {
        *obj = static_cast<IEventHandler*>(this);
    } else if (ITimerHandler::iid.matches(interfaceId)) {
        *obj = static_cast<ITimerHandler*>(this);
    } else {
        return kNoInterface;
    }
    // Every interface handed out counts as a reference that the caller must release.
    addRef();
    return kResultOk;
}

uint32 PluginView::addRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32 PluginView::release() {
    const uint32 left = references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult PluginView::isPlatformTypeSupported(FIDString type) {
    // The type is compared as a string, so a null type must be turned away before the comparison.
    return type != nullptr && kPlatformType == type ? kResultTrue : kResultFalse;
}

tresult PluginView::attached(void* parent, FIDString type) {
    if (parent == nullptr || type == nullptr) return kInvalidArgument;
    if (kPlatformType != type) return kResultFalse;
    // One editor per instance: a second view cannot open while one is.
    if (open || component.effect().editorWindow() != nullptr) return kResultFalse;
    if (!component.effect().openEditor(parent)) return kResultFalse;
    open = true;
    // From here the component forwards the editor's resize requests to this view.
    component.attachView(this);
#if defined(_WIN32)
    windowTimer = toolkit::startPeriodicTimer(
        component.effect().editorWindow(), static_cast<unsigned>(kTimerMilliseconds),
        [](void* view) { static_cast<PluginView*>(view)->onTimer(); }, this);
#else
    void* loop = nullptr;
    // Without a frame, or with one that offers no IRunLoop, nothing is registered and the editor
    // gets no events or refresh from the host.
    if (frame != nullptr && frame->queryInterface(IRunLoop::iid.data(), &loop) == kResultOk && loop != nullptr) {
        // The reference queryInterface added is kept until stopRefresh releases it.
        runLoop = static_cast<IRunLoop*>(loop);
        const int descriptor = component.effect().editorEventDescriptor();
        if (descriptor >= 0) runLoop->registerEventHandler(this, descriptor);
        runLoop->registerTimer(this, kTimerMilliseconds);
    }
#endif
    return kResultOk;
}

void PluginView::stopRefresh() {
    windowTimer.reset();
    if (runLoop == nullptr) return;
    IRunLoop* loop = runLoop;
    // runLoop is cleared before unregistering, so a repeated call returns at once.
    runLoop = nullptr;
    loop->unregisterEventHandler(this);
    loop->unregisterTimer(this);
    loop->release();
}

tresult PluginView::removed() {
    if (!open) return kResultFalse;
    component.attachView(nullptr);
    stopRefresh();
    // Inside a drag the editor closes once its press handling returns.
    component.effect().closeEditor();
    open = false;
    return kResultOk;
}

tresult PluginView::onWheel(float) { return kResultFalse; }
tresult PluginView::onKeyDown(char16, int16, int16) { return kResultFalse; }
tresult PluginView::onKeyUp(char16, int16, int16) { return kResultFalse; }

tresult PluginView::getSize(ViewRect* size) {
    if (size == nullptr) return kInvalidArgument;
    std::int32_t width = 0, height = 0;
    if (!component.effect().editorSize(width, height)) return kResultFalse;
    *size = ViewRect{0, 0, width, height};
    return kResultOk;
}

// The editor keeps its size whatever the host's window does.
tresult PluginView::onSize(ViewRect* newSize) { return newSize != nullptr ? kResultOk : kInvalidArgument; }

tresult PluginView::onFocus(TBool) { return kResultOk; }

tresult PluginView::setFrame(IPlugFrame* newFrame) {
    // The new frame is retained before the old one is released, so setting the same frame again
    // never drops its count to zero.
    if (newFrame != nullptr) newFrame->addRef();
    if (frame != nullptr) frame->release();
    frame = newFrame;
    return kResultOk;
}

tresult PluginView::canResize() { return kResultFalse; }

tresult PluginView::checkSizeConstraint(ViewRect* rect) {
    if (rect == nullptr) return kInvalidArgument;
    return getSize(rect);
}

// The editor takes the scale (from 100 % to 400 %); attached, it resizes and
// asks the frame for its new size through requestSize.
tresult PluginView::setContentScaleFactor(float factor) {
    component.effect().setEditorScale(factor);
    return kResultTrue;
}

bool PluginView::requestSize(int32 width, int32 height) {
    if (frame == nullptr) return false;
    ViewRect size{0, 0, width, height};
    // True only when the host accepts the new size; without a frame the request fails.
    return frame->resizeView(this, &size) == kResultOk;
}

// The host may remove and release the view from inside the editor's event
// handling (a callback during a drag): the view stays alive until it returns.
void PluginView::idle() {
    if (!open) return;
    addRef();
    component.effect().idleEditor();
    release();
}

void PluginView::onFDIsSet(int) { idle(); }

void PluginView::onTimer() { idle(); }

}  // namespace vst3
