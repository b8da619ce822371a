/*
 * Loads a VST 2 library, calls its entry point with a static callback, and keeps the returned
 * record together with a HostAnswers that answers it. The instance exists before the entry point
 * runs. Callbacks made during construction reach it through `constructing`, and later ones reach
 * it through the record's `user` field. Every dispatcher call passes through noteDispatch first.
 * The answers' actions turn automation and gestures into automationEvents, and they hand idle and
 * resize requests to the onHostIdle and onSizeWindow hooks, which answer as unhandled when unset.
 */
#include "host/hosted_plugin.h"

#include <dlfcn.h>

#include <array>

#include "host/shared_library.h"

namespace host {

using namespace vst2;

namespace {

constexpr std::size_t kTextBufferSize = 512;

// The instance being created: `main` calls back before it has a record to
// hand us, and some plug-ins ask for the rate during construction.
HostedPlugin* constructing = nullptr;

}  // namespace

HostedPlugin::HostedPlugin(void* libraryHandle, AEffect* record)
    : library(libraryHandle), effect(record) {
    // Events accumulate for the instance's lifetime and are never cleared here; each reader keeps
    // its own position in the list.
    answers.actions.automate = [this](std::int32_t index, float value) { automationEvents.push_back({index, value}); };
    answers.actions.gesture = [this](std::int32_t index, bool begins) {
        // A gesture stores the value 0; only its index and its kind carry meaning.
        automationEvents.push_back({index, 0.0f, begins ? EditKind::begin : EditKind::end});
    };
    answers.actions.idle = [this] {
        if (onHostIdle) onHostIdle();
    };
    answers.actions.sizeWindow = [this](std::int32_t width, std::int32_t height) {
        // Answers false when no hook is set, and the callback reports that to the plug-in as 0.
        return onSizeWindow && onSizeWindow(width, height);
    };
}

std::unique_ptr<HostedPlugin> HostedPlugin::load(const std::string& path, std::string& error) {
    void* library = openSharedLibrary(path, error);
    if (library == nullptr) return nullptr;
    auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(library, "main"));
    // Falls back to the other exported entry name when `main` is absent.
    if (entry == nullptr) entry = reinterpret_cast<VstPluginMainProc>(dlsym(library, "VSTPluginMain"));
    if (entry == nullptr) {
        error = "'" + path + "' has no VST 2 entry point 'main'";
        dlclose(library);
        return nullptr;
    }
    std::unique_ptr<HostedPlugin> plugin(new HostedPlugin(library, nullptr));
    // Set only around the call, so a callback that arrives later without a user pointer gets the
    // pre-load answers instead.
    constructing = plugin.get();
    AEffect* record = entry(&HostedPlugin::callback);
    constructing = nullptr;
    if (record == nullptr) {
        error = "'" + path + "': main answered no plug-in";
        // Cleared so that the destructor, which runs when `plugin` goes out of scope, does not
        // close the library a second time. effect is still null, so the destructor dispatches
        // nothing either.
        plugin->library = nullptr;
        dlclose(library);
        return nullptr;
    }
    if (record->magic != kEffectMagic) {
        error = "'" + path + "': main answered a record without the VST 2 magic number";
        plugin->library = nullptr;  // the record cannot be trusted to close
        dlclose(library);
        return nullptr;
    }
    plugin->effect = record;
    // From here on, the callback finds this instance through the record rather than through
    // `constructing`.
    record->user = plugin.get();
    plugin->dispatch(effOpen);
    return plugin;
}

HostedPlugin::~HostedPlugin() {
    if (effect != nullptr) {
        // The plug-in is stopped before effClose. The library is closed last because the record's
        // functions live in its code.
        stop();
        dispatch(effClose);
    }
    if (library != nullptr) dlclose(library);
}

IntPtr HostedPlugin::dispatch(std::int32_t opcode, std::int32_t index, IntPtr value, void* ptr,
                              float opt) {
    // Noted before the call, so a plug-in that asks for the rate or block size while handling
    // effSetSampleRate or effSetBlockSize already gets the new value.
    answers.noteDispatch(opcode, value, opt);
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string HostedPlugin::text(std::int32_t opcode, std::int32_t index) {
    std::array<char, kTextBufferSize> buffer{};
    dispatch(opcode, index, 0, buffer.data());
    // The terminator is forced, so a plug-in that fills all 512 bytes still yields a string of at
    // most 511 characters.
    buffer.back() = '\0';
    return buffer.data();
}

float HostedPlugin::getParameter(std::int32_t index) { return effect->getParameter(effect, index); }

void HostedPlugin::setParameter(std::int32_t index, float value) {
    effect->setParameter(effect, index, value);
}

IntPtr VST2_CALLBACK HostedPlugin::callback(AEffect* record, std::int32_t opcode, std::int32_t index,
                                           IntPtr value, void* ptr, float opt) {
    // The record's user pointer is tried first; `constructing` is used only before load has set
    // that pointer.
    HostedPlugin* self = record != nullptr && record->user != nullptr
                             ? static_cast<HostedPlugin*>(record->user)
                             : constructing;
    // Before `main` has answered, a plug-in that asks gets the answers of a
    // host that has not started it yet.
    static HostAnswers beforeLoad;
    return (self != nullptr ? self->answers : beforeLoad).answer(opcode, index, value, ptr, opt);
}

}  // namespace host
