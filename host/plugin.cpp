/*
 * Holds the start and stop sequence shared by every plug-in kind and chooses the loader for a
 * path. start stores the rate and block size, announces them through the dispatcher, then switches
 * the plug-in on; stop switches it off only after start.
 */
#include "host/plugin.h"

#include "host/bridged_plugin.h"
#include "host/clap_plugin.h"
#include "host/hosted_plugin.h"
#include "host/vst3_host.h"
#include "host/vst3_plugin.h"

namespace host {

void Plugin::start(float sampleRate, std::int32_t blockSize) {
    rate = sampleRate;
    block = blockSize;
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(vst2::effSetBlockSize, 0, blockSize);
    dispatch(vst2::effSetBlockSizeAndSampleRate, 0, blockSize, nullptr, sampleRate);
    dispatch(vst2::effMainsChanged, 0, 1);
    running = true;
}

void Plugin::stop() {
    // Calling stop without start, or a second time, sends nothing to the plug-in.
    if (!running) return;
    dispatch(vst2::effMainsChanged, 0, 0);
    running = false;
}

std::unique_ptr<Plugin> loadPlugin(const std::string& path, std::string& error) {
    if (isVst3Path(path)) {
        // A bundle without a Linux library runs its Windows one under Wine.
        const std::string windowsLibrary = windowsVst3LibraryOf(path);
        if (!windowsLibrary.empty()) return BridgedPlugin::load(windowsLibrary, error);
        if (isWindowsLibrary(path)) return BridgedPlugin::load(path, error);
        return Vst3Plugin::load(path, error);
    }
    // Outside VST3 bundles the Windows check runs before the CLAP one; anything unrecognised goes
    // to HostedPlugin.
    if (isWindowsLibrary(path)) return BridgedPlugin::load(path, error);
    if (isClapLibrary(path)) return ClapPlugin::load(path, error);
    return HostedPlugin::load(path, error);
}

}  // namespace host
