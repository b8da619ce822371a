/*
 * Opens the library, looks up its `clap_entry` symbol and hands it to ClapHost::open; on either
 * failure it closes the library again and puts the quoted path in front of the reason. The built
 * ClapPlugin wires the host's actions: automate and gesture append to automationEvents, and
 * sizeWindow forwards to onSizeWindow. Teardown runs in a fixed order: stop, destroy the ClapHost,
 * then dlclose.
 */
#include "host/clap_plugin.h"

#include <dlfcn.h>

#include <array>

#include "host/shared_library.h"

namespace host {

std::unique_ptr<ClapPlugin> ClapPlugin::load(const std::string& path, std::string& error) {
    void* library = openSharedLibrary(path, error);
    if (library == nullptr) return nullptr;
    const auto* entry = static_cast<const clap::PluginEntry*>(dlsym(library, "clap_entry"));
    if (entry == nullptr) {
        error = "'" + path + "' has no CLAP entry 'clap_entry'";
        dlclose(library);
        return nullptr;
    }
    std::unique_ptr<ClapHost> host = ClapHost::open(entry, path, error);
    if (!host) {
        // ClapHost's reason leaves out the path, so it is prefixed here, giving for example
        // "'x.clap': it offers no ...".
        error = "'" + path + "': " + error;
        dlclose(library);
        return nullptr;
    }
    return std::unique_ptr<ClapPlugin>(new ClapPlugin(library, std::move(host)));
}

ClapPlugin::ClapPlugin(void* libraryHandle, std::unique_ptr<ClapHost> host)
    : library(libraryHandle), clap(std::move(host)) {
    // The lambdas capture this; ClapPlugin owns clap, so they cannot be called after the plug-in
    // object is gone.
    clap->actions.automate = [this](std::int32_t index, float value) { automationEvents.push_back({index, value}); };
    clap->actions.gesture = [this](std::int32_t index, bool begins) {
        automationEvents.push_back({index, 0.0f, begins ? EditKind::begin : EditKind::end});
    };
    clap->actions.sizeWindow = [this](std::int32_t width, std::int32_t height) {
        // Answers false while no editor has set onSizeWindow.
        return onSizeWindow && onSizeWindow(width, height);
    };
}

ClapPlugin::~ClapPlugin() {
    stop();
    clap.reset();  // the plug-in and the library's entry are done with before the library goes
    dlclose(library);
}

vst2::IntPtr ClapPlugin::dispatch(std::int32_t opcode, std::int32_t index, vst2::IntPtr value, void* ptr, float opt) {
    return clap->dispatch(opcode, index, value, ptr, opt);
}

std::string ClapPlugin::text(std::int32_t opcode, std::int32_t index) {
    std::array<char, 512> buffer{};
    dispatch(opcode, index, 0, buffer.data());
    // The buffer starts zeroed, and its last byte is forced to NUL, so text that fills all 512
    // bytes still ends.
    buffer.back() = '\0';
    return buffer.data();
}

}  // namespace host
