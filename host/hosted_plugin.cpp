#include "host/hosted_plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace host {

using namespace vst2;

namespace {

constexpr IntPtr kHostVersion = 2400;
constexpr std::size_t kTextBufferSize = 512;
// The host's interface thread (a plug-in asks this during editor calls).
constexpr IntPtr kUserInterfaceLevel = 1;
constexpr IntPtr kEnglish = 1;

// Host texts go into buffers the interface sizes at 64 bytes.
IntPtr copyHostText(void* destination, std::string_view text) {
    if (destination == nullptr) return 0;
    constexpr std::size_t kHostTextSize = 64;
    const std::size_t length = std::min(text.size(), kHostTextSize - 1);
    std::memcpy(destination, text.data(), length);
    static_cast<char*>(destination)[length] = '\0';
    return 1;
}

// The capabilities this host has; everything else is answered "don't know" (0).
IntPtr hostCanDo(const void* query) {
    if (query == nullptr) return 0;
    const std::string_view asked(static_cast<const char*>(query), strnlen(static_cast<const char*>(query), 64));
    return asked == "sizeWindow" || asked == "supplyIdle" ? 1 : 0;
}

// The instance being created: `main` calls back before it has a record to
// hand us, and some plug-ins ask for the rate during construction.
HostedPlugin* constructing = nullptr;

}  // namespace

HostedPlugin::HostedPlugin(void* libraryHandle, AEffect* record)
    : library(libraryHandle), effect(record) {}

std::unique_ptr<HostedPlugin> HostedPlugin::load(const std::string& path, std::string& error) {
    // A path without a slash would be searched in the system's library path.
    const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
    void* library = dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        error = "cannot load '" + path + "' as a plug-in library" +
                (reason != nullptr ? std::string(": ") + reason : std::string());
        return nullptr;
    }
    auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(library, "main"));
    if (entry == nullptr) entry = reinterpret_cast<VstPluginMainProc>(dlsym(library, "VSTPluginMain"));
    if (entry == nullptr) {
        error = "'" + path + "' has no VST 2 entry point 'main'";
        dlclose(library);
        return nullptr;
    }
    std::unique_ptr<HostedPlugin> plugin(new HostedPlugin(library, nullptr));
    constructing = plugin.get();
    AEffect* record = entry(&HostedPlugin::callback);
    constructing = nullptr;
    if (record == nullptr) {
        error = "'" + path + "': main answered no plug-in";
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
    record->user = plugin.get();
    plugin->dispatch(effOpen);
    return plugin;
}

HostedPlugin::~HostedPlugin() {
    if (effect != nullptr) {
        stop();
        dispatch(effClose);
    }
    if (library != nullptr) dlclose(library);
}

IntPtr HostedPlugin::dispatch(std::int32_t opcode, std::int32_t index, IntPtr value, void* ptr,
                              float opt) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

std::string HostedPlugin::text(std::int32_t opcode, std::int32_t index) {
    std::array<char, kTextBufferSize> buffer{};
    dispatch(opcode, index, 0, buffer.data());
    buffer.back() = '\0';
    return buffer.data();
}

float HostedPlugin::getParameter(std::int32_t index) { return effect->getParameter(effect, index); }

void HostedPlugin::setParameter(std::int32_t index, float value) {
    effect->setParameter(effect, index, value);
}

IntPtr VST2_CALLBACK HostedPlugin::callback(AEffect* record, std::int32_t opcode, std::int32_t index,
                                           IntPtr value, void* ptr, float opt) {
    HostedPlugin* self = record != nullptr && record->user != nullptr
                             ? static_cast<HostedPlugin*>(record->user)
                             : constructing;
    switch (opcode) {
        case audioMasterVersion: return kHostVersion;
        case audioMasterAutomate:
            if (self != nullptr) self->automationEvents.push_back({index, opt});
            return 0;
        case audioMasterGetSampleRate:
            return self != nullptr ? static_cast<IntPtr>(self->rate) : 44100;
        case audioMasterGetBlockSize: return self != nullptr ? self->block : 512;
        case audioMasterIdle:
            if (self != nullptr && self->onHostIdle) self->onHostIdle();
            return 1;
        case audioMasterSizeWindow:
            if (self == nullptr || !self->onSizeWindow) return 0;
            return self->onSizeWindow(index, static_cast<std::int32_t>(value)) ? 1 : 0;
        case audioMasterGetCurrentProcessLevel: return kUserInterfaceLevel;
        case audioMasterGetLanguage: return kEnglish;
        case audioMasterGetVendorString: return copyHostText(ptr, "vsthost");
        case audioMasterGetProductString: return copyHostText(ptr, "vsthost");
        case audioMasterGetVendorVersion: return 1;
        case audioMasterCanDo: return hostCanDo(ptr);
        case audioMasterUpdateDisplay:
        case audioMasterBeginEdit:
        case audioMasterEndEdit: return 1;  // nothing cached to refresh; edits need no grouping here
        default: return 0;  // time info, MIDI and everything else: nothing to offer
    }
}

}  // namespace host
