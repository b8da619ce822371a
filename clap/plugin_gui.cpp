// The editor as a CLAP gui: the suite's editor panel embedded in the host's
// window (X11 on Linux, Win32 on Windows) at the host's scale; the user
// cannot resize it. It has no
// thread of its own: the host's timer idles it, so changes the host makes
// show at the next tick, and on Linux the host watches the editor's X
// connection and hands its events over as they arrive.
#include <cstring>

#include "clap/plugin_instance.h"

namespace clap::adapter {
namespace {

#if defined(_WIN32)
constexpr const char* kWindowApi = window_api::kWin32;
void* nativeParent(const Window& window) { return window.win32; }
#else
constexpr const char* kWindowApi = window_api::kX11;
void* nativeParent(const Window& window) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(window.x11)); }
#endif

// About 30 idles a second, as VST 2 hosts idle their editors.
constexpr std::uint32_t kTimerPeriodMs = 30;

bool isOurApi(const char* api) { return api != nullptr && std::strcmp(api, kWindowApi) == 0; }

}  // namespace

bool PluginInstance::guiApiSupported(const char* api, bool floating) const {
    return onMainThread() && !floating && isOurApi(api) && effect->hasEditor();
}

bool PluginInstance::createGui(const char* api, bool floating) {
    if (!onMainThread() || guiCreated || !guiApiSupported(api, floating)) return false;
    guiCreated = true;
    return true;
}

void PluginInstance::destroyGui() {
    if (!onMainThread() || !guiCreated) return;
    closeGuiWindow();
    guiCreated = false;
}

bool PluginInstance::guiSize(std::uint32_t& width, std::uint32_t& height) const {
    std::int32_t editorWidth = 0, editorHeight = 0;
    if (!onMainThread() || !guiCreated || !effect->editorSize(editorWidth, editorHeight)) return false;
    width = static_cast<std::uint32_t>(editorWidth);
    height = static_cast<std::uint32_t>(editorHeight);
    return true;
}

// The host's scale (X11 and Win32 windows count physical pixels), clamped by
// the editor to 100 %..400 %. While the editor shows, it resizes at once and
// asks the host for its new size.
bool PluginInstance::setGuiScale(double scale) {
    if (!onMainThread() || !guiCreated) return false;
    effect->setEditorScale(scale);
    return true;
}

bool PluginInstance::editorResized(std::int32_t width, std::int32_t height) {
    if (!onMainThread() || services.gui == nullptr || width <= 0 || height <= 0) return false;
    return services.gui->requestResize(host, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

bool PluginInstance::setGuiParent(const Window& window) {
    if (!onMainThread() || !guiCreated || !isOurApi(window.api)) return false;
    void* parent = nativeParent(window);
    if (parent == nullptr) return false;
    closeGuiWindow();  // a second parent moves the editor there
    if (!effect->openEditor(parent)) return false;
    Id registered = kInvalidId;
    if (services.timers != nullptr && services.timers->registerTimer(host, kTimerPeriodMs, &registered)) {
        timer = registered;
    }
    const int descriptor = effect->editorEventDescriptor();
    if (descriptor >= 0 && services.descriptors != nullptr &&
        services.descriptors->registerFd(host, descriptor, kPosixFdRead)) {
        watchedDescriptor = descriptor;
    }
    return true;
}

void PluginInstance::closeGuiWindow() {
    if (timer != kInvalidId) services.timers->unregisterTimer(host, timer);
    if (watchedDescriptor >= 0) services.descriptors->unregisterFd(host, watchedDescriptor);
    timer = kInvalidId;
    watchedDescriptor = -1;
    effect->closeEditor();
}

void PluginInstance::onTimer(Id timerId) {
    if (onMainThread() && guiOpen() && timerId == timer) effect->idleEditor();
}

void PluginInstance::onDescriptor(int descriptor) {
    if (onMainThread() && guiOpen() && descriptor == watchedDescriptor) effect->idleEditor();
}

}  // namespace clap::adapter
