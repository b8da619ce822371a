/*
 * Loads one plug-in library with dlopen, keeps it loaded until destruction, and makes instances by
 * calling its exported main with a small host callback; close sends effClose to an instance. The
 * callback answers version 2400 and counts every audioMasterAutomate in one process-wide counter
 * shared by all instances and libraries. It returns 0 for other opcodes except audioMasterIdle.
 */
#include "tests/hardening/plugin_library.h"

#include <dirent.h>
#include <dlfcn.h>

#include <sstream>

namespace hardening {
namespace {

using namespace vst2;

std::atomic<std::uint64_t> automations{0};

IntPtr VST2_CALLBACK host(AEffect*, std::int32_t opcode, std::int32_t, IntPtr, void*, float) {
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterAutomate: automations.fetch_add(1, std::memory_order_relaxed); return 0;
        case audioMasterIdle: return 1;
        default: return 0;
    }
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& directory, const std::string& name) : pluginName(name) {
    const std::string path = directory + "/" + name + ".so";
    // RTLD_NOW makes unresolved symbols fail here instead of partway through a test, and
    // RTLD_LOCAL keeps this library's symbols out of the lookups for plug-ins loaded later.
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        loadError = reason != nullptr ? reason : "cannot open " + path;
        return;
    }
    entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle, "main"));
    if (entry == nullptr) loadError = path + " has no entry 'main'";
}

PluginLibrary::~PluginLibrary() {
    if (handle != nullptr) dlclose(handle);
}

AEffect* PluginLibrary::create() const { return entry != nullptr ? entry(host) : nullptr; }

void PluginLibrary::close(AEffect* effect) { effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f); }

std::uint64_t PluginLibrary::automationCalls() { return automations.load(std::memory_order_relaxed); }

std::vector<std::string> pluginNames() {
    std::vector<std::string> names;
    std::istringstream list(PLUGIN_NAMES);
    for (std::string name; std::getline(list, name, ',');) {
        if (!name.empty()) names.push_back(name);
    }
    return names;
}

std::string pluginDirectory() { return PLUGIN_DIRECTORY; }

int openFileDescriptors() {
    int count = 0;
    if (DIR* directory = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(directory)) {
            if (entry->d_name[0] != '.') ++count;
        }
        closedir(directory);
    }
    // With stdin, stdout and stderr open, the listing shows 0, 1, 2 and its own descriptor: 4
    // minus 1 gives 3.
    return count - 1;  // the descriptor of the listing itself
}

}  // namespace hardening
