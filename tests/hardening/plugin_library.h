// The suite's plug-in libraries opened the way a host opens them, for the
// hardening tests: dlopen once, then any number of instances through the
// exported `main`, each closed with effClose.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "vst2/aeffect.h"

namespace hardening {

class PluginLibrary {
public:
    // Opens <directory>/<name>.so; ok() tells whether it has an entry.
    PluginLibrary(const std::string& directory, const std::string& name);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool ok() const { return entry != nullptr; }
    const std::string& name() const { return pluginName; }
    const std::string& error() const { return loadError; }

    // A new instance (null when `main` makes none), and its end.
    AEffect* create() const;
    static void close(AEffect* effect);

    // audioMasterAutomate calls received from every instance, on any thread.
    static std::uint64_t automationCalls();

private:
    std::string pluginName;
    std::string loadError;
    void* handle = nullptr;
    VstPluginMainProc entry = nullptr;
};

// The names of every plug-in of the suite, from the build (PLUGIN_NAMES,
// separated by commas).
std::vector<std::string> pluginNames();

// The folder the build puts the libraries in (PLUGIN_DIRECTORY).
std::string pluginDirectory();

// Open file descriptors of this process.
int openFileDescriptors();

}  // namespace hardening
