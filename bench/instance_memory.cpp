// What an instance of each plug-in library holds in memory with its editor
// closed, and what each open editor adds. N instances are made through the
// library's `main` and switched on as a host does; then each gets a window of
// the host's own, its editor is opened inside and idled until painted, and
// finally every editor is closed again. Each library is measured in a process
// of its own, so memory one library left to the allocator cannot hide the
// next one's.
//
//   instance_memory [--instances N] [NAME | PATH.so ...]
//
// NAME is one of the suite's plug-ins (all of them by default); any other
// VST 2 library with X11 editors can be given by its path, for comparison.
// Per library, in KiB per instance: resident memory (RSS) and heap in use
// with the editor closed, the same added by an open editor, and the heap
// still added once every editor is closed again. Resident memory moves in
// whole pages and includes what the allocator keeps; the heap figures are
// exact. A private Xvfb is started when DISPLAY names no server.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/private_x_server.h"
#include "resources/plugin_faces.h"
#include "tests/hardening/parent_window.h"
#include "tests/hardening/plugin_library.h"

namespace {

using namespace vst2;
using hardening::PluginLibrary;

constexpr int kDefaultInstances = 50;
constexpr float kSampleRate = 44100.0f;
constexpr std::int32_t kBlock = 512;
// Idle rounds after opening the editors: the first paint arrives with one of them.
constexpr int kPaintRounds = 10;
constexpr auto kPaintRoundPause = std::chrono::milliseconds(20);

struct Usage {
    double residentBytes = 0;
    double heapBytes = 0;
};

Usage usageNow() {
    Usage usage;
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    usage.residentBytes = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
    const struct mallinfo2 heap = mallinfo2();
    usage.heapBytes = static_cast<double>(heap.uordblks + heap.hblkhd);
    return usage;
}

double kibPerInstance(double before, double after, int instances) {
    return (after - before) / 1024.0 / instances;
}

IntPtr dispatch(AEffect* effect, std::int32_t opcode, std::int32_t index = 0, IntPtr value = 0,
                void* ptr = nullptr, float opt = 0.0f) {
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

AEffect* startedInstance(const PluginLibrary& library) {
    AEffect* effect = library.create();
    if (effect == nullptr) return nullptr;
    dispatch(effect, effOpen);
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, kSampleRate);
    dispatch(effect, effSetBlockSize, 0, kBlock);
    dispatch(effect, effMainsChanged, 0, 1);
    return effect;
}

// Measures one library and prints its row; runs in a child process.
int measure(const std::string& directory, const std::string& name, int instances) {
    PluginLibrary library(directory, name);
    if (!library.ok()) {
        std::fprintf(stderr, "instance_memory: %s\n", library.error().c_str());
        return 1;
    }
    // One instance first, so what the library sets up once per process is not counted.
    AEffect* first = startedInstance(library);
    if (first == nullptr) {
        std::fprintf(stderr, "instance_memory: %s made no instance\n", name.c_str());
        return 1;
    }
    std::vector<AEffect*> effects;
    const Usage beforeInstances = usageNow();
    for (int i = 0; i < instances; ++i) effects.push_back(startedInstance(library));
    const Usage withInstances = usageNow();

    std::printf("| %-20s | %8.1f | %8.1f |", name.c_str(),
                kibPerInstance(beforeInstances.residentBytes, withInstances.residentBytes, instances),
                kibPerInstance(beforeInstances.heapBytes, withInstances.heapBytes, instances));
    if ((first->flags & effFlagsHasEditor) == 0) {
        std::printf(" no editor |\n");
    } else {
        // The host's windows are made before counting the editors.
        std::vector<std::unique_ptr<hardening::ParentWindow>> windows;
        for (int i = 0; i < instances; ++i) windows.push_back(std::make_unique<hardening::ParentWindow>());
        const Usage beforeEditors = usageNow();
        int opened = 0;
        for (int i = 0; i < instances; ++i) {
            ERect* rect = nullptr;
            dispatch(effects[static_cast<std::size_t>(i)], effEditGetRect, 0, 0, &rect);
            opened += static_cast<int>(
                dispatch(effects[static_cast<std::size_t>(i)], effEditOpen, 0, 0, windows[static_cast<std::size_t>(i)]->handle()));
        }
        for (int round = 0; round < kPaintRounds; ++round) {
            for (AEffect* effect : effects) dispatch(effect, effEditIdle);
            std::this_thread::sleep_for(kPaintRoundPause);
        }
        const Usage withEditors = usageNow();
        for (AEffect* effect : effects) dispatch(effect, effEditClose);
        const Usage afterEditors = usageNow();
        std::printf(" %8.1f | %8.1f | %8.1f |%s\n",
                    kibPerInstance(beforeEditors.residentBytes, withEditors.residentBytes, instances),
                    kibPerInstance(beforeEditors.heapBytes, withEditors.heapBytes, instances),
                    kibPerInstance(beforeEditors.heapBytes, afterEditors.heapBytes, instances),
                    opened == instances ? "" : " (not every editor opened)");
    }
    std::fflush(stdout);
    for (AEffect* effect : effects) PluginLibrary::close(effect);
    PluginLibrary::close(first);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int instances = kDefaultInstances;
    std::vector<std::string> libraries;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--instances" && i + 1 < argc) {
            instances = std::atoi(argv[++i]);
        } else if (argument == "--help" || argument.starts_with('-')) {
            std::fprintf(stderr, "usage: instance_memory [--instances N] [NAME | PATH.so ...]\n");
            return argument == "--help" ? 0 : 2;
        } else {
            libraries.push_back(argument);
        }
    }
    if (instances < 1) {
        std::fprintf(stderr, "instance_memory: --instances takes a positive count\n");
        return 2;
    }
    if (libraries.empty()) {
        for (const auto& face : resources::kPluginFaces) libraries.emplace_back(face.name);
    }

    // A private Xvfb when DISPLAY names no server; kept until the end.
    std::unique_ptr<host::PrivateXServer> privateServer;
    std::string error;
    if (!host::ensureDisplay(privateServer, error)) {
        std::fprintf(stderr, "instance_memory: no X display: %s\n", error.c_str());
        return 1;
    }

    std::printf("%d instances; KiB per instance\n\n", instances);
    std::printf("| %-20s | %8s | %8s | %8s | %8s | %8s |\n", "library", "RSS", "heap", "+ editor", "+ editor",
                "closed");
    std::printf("| %-20s | %8s | %8s | %8s | %8s | %8s |\n", "", "", "", "RSS", "heap", "heap");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(22, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str(), std::string(10, '-').c_str(), std::string(10, '-').c_str(),
                std::string(10, '-').c_str());
    std::fflush(stdout);
    int failures = 0;
    for (const std::string& library : libraries) {
        const bool isPath = library.find('/') != std::string::npos || library.ends_with(".so");
        const std::filesystem::path path(library);
        const std::string directory = isPath ? path.parent_path().string() : hardening::pluginDirectory();
        const std::string name = isPath ? path.stem().string() : library;
        const pid_t child = fork();
        if (child < 0) {
            std::perror("instance_memory: fork");
            return 1;
        }
        if (child == 0) _exit(measure(directory.empty() ? "." : directory, name, instances));
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
