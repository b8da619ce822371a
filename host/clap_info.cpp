// `vsthost info` of a CLAP library: what a CLAP host reads of the plug-in,
// its descriptor, ports, parameters, presets, latency, tail, editor and state.
#include <cstdio>
#include <string>

#include "clap/clap_preset_discovery.h"
#include "host/clap_plugin.h"

namespace host {
namespace {

// Fixed values for the info run only; start() needs a rate and block size to make the plug-in
// active so latency and tail can be read.
constexpr float kInfoSampleRate = 44100.0f;
constexpr std::int32_t kInfoBlockSize = 512;

// Descriptor strings and port types may be null, and printf with a null %s is undefined, so null
// becomes an empty string.
std::string orEmpty(const char* text) { return text != nullptr ? text : ""; }

// With no audio-ports extension the count is 0, so only the heading line prints. A port that get()
// refuses is skipped without a line.
void printPorts(const ClapHost& clap, bool input) {
    const clap::PluginAudioPorts* ports = clap.extensions().audioPorts;
    const std::uint32_t count = ports != nullptr ? ports->count(&clap.plugin(), input) : 0;
    std::printf("%-14s %u\n", input ? "audio inputs" : "audio outputs", count);
    for (std::uint32_t p = 0; p < count; ++p) {
        clap::AudioPortInfo info{};
        if (!ports->get(&clap.plugin(), p, input, &info)) continue;
        // The name array is forced to end in NUL, in case the plug-in filled it to the last byte.
        info.name[sizeof info.name - 1] = '\0';
        // The name is quoted, and the plural follows the count: 1 gives "1 channel", 2 gives "2
        // channels".
        std::printf("  %3u  %-24s %u channel%s, %s%s\n", info.id, ('"' + std::string(info.name) + '"').c_str(),
                    info.channelCount, info.channelCount == 1 ? "" : "s", orEmpty(info.portType).c_str(),
                    (info.flags & clap::kAudioPortIsMain) != 0 ? ", main" : "");
    }
}

// Its success is not checked for getValue or valueToText; value starts at 0.0 and text empty
// before the calls.
void printParameters(ClapHost& clap) {
    const clap::PluginParams* params = clap.extensions().params;
    const std::uint32_t count = params != nullptr ? params->count(&clap.plugin()) : 0;
    std::printf("parameters     %u\n", count);
    std::printf("  %3s  %-4s %-16s %-20s %-9s %-9s %s\n", "#", "id", "name", "module", "range", "default", "value");
    for (std::uint32_t i = 0; i < count; ++i) {
        clap::ParamInfo info{};
        if (!params->getInfo(&clap.plugin(), i, &info)) continue;
        info.name[sizeof info.name - 1] = '\0';
        info.module[sizeof info.module - 1] = '\0';
        double value = 0.0;
        char text[64] = {};
        params->getValue(&clap.plugin(), info.id, &value);
        params->valueToText(&clap.plugin(), info.id, value, text, sizeof text);
        // This guards against a plug-in that writes all 64 bytes without a terminator.
        text[sizeof text - 1] = '\0';
        // The range prints as min..max, for example "0..1"; parameters without the automatable
        // flag get a suffix.
        std::printf("  %3u  %-4u %-16s %-20s %g..%-6g %-9.6f %.6f \"%s\"%s\n", i, info.id,
                    ('"' + std::string(info.name) + '"').c_str(), ('"' + std::string(info.module) + '"').c_str(),
                    info.minValue, info.maxValue, info.defaultValue, value, text,
                    (info.flags & clap::kParamIsAutomatable) != 0 ? "" : " (not automatable)");
    }
}

}  // namespace

// The error from load already names the path. Answers 1 when the library cannot be loaded,
// otherwise 0.
int showClapInfo(const std::string& path) {
    std::string error;
    auto plugin = ClapPlugin::load(path, error);
    if (!plugin) {
        std::fprintf(stderr, "vsthost: error: %s\n", error.c_str());
        return 1;
    }
    ClapHost& clap = plugin->clapHost();
    const clap::PluginDescriptor& descriptor = clap.descriptor();
    std::printf("plug-in        %s\n", path.c_str());
    std::printf("format         CLAP %u.%u.%u\n", descriptor.clapVersion.major, descriptor.clapVersion.minor,
                descriptor.clapVersion.revision);
    // Only the first plug-in is made, so a library holding more says so.
    if (clap.pluginCount() > 1) std::printf("library        %u plug-ins; this is the first\n", clap.pluginCount());
    std::printf("id             %s\n", orEmpty(descriptor.id).c_str());
    std::printf("name           %s\n", orEmpty(descriptor.name).c_str());
    std::printf("vendor         %s\n", orEmpty(descriptor.vendor).c_str());
    std::printf("version        %s\n", orEmpty(descriptor.version).c_str());
    std::printf("description    %s\n", orEmpty(descriptor.description).c_str());
    std::string features;
    // Features are a null-terminated array, and the array pointer itself may be null; they are
    // joined with single spaces.
    for (const char* const* feature = descriptor.features; feature != nullptr && *feature != nullptr; ++feature) {
        if (!features.empty()) features += ' ';
        features += *feature;
    }
    std::printf("features       %s\n", features.c_str());
    printPorts(clap, true);
    printPorts(clap, false);

    // Latency is told while active.
    plugin->start(kInfoSampleRate, kInfoBlockSize);
    // Latency and tail are read between start and stop, while the plug-in is active.
    const clap::PluginLatency* latency = clap.extensions().latency;
    const clap::PluginTail* tail = clap.extensions().tail;
    // The std::to_string temporary lives to the end of the full expression, so its c_str stays
    // valid during the printf.
    std::printf("latency        %s\n",
                latency != nullptr ? std::to_string(latency->get(&clap.plugin())).c_str() : "not told");
    std::printf("tail           %s\n", tail != nullptr ? std::to_string(tail->get(&clap.plugin())).c_str() : "not told");
    plugin->stop();

    ERect* rect = nullptr;
    // The size is asked for only when the record's flags claim an editor, and the answer counts
    // only when it is nonzero with a rect filled in; the width is right minus left, so 0 and 640
    // give 640.
    if ((plugin->record().flags & vst2::effFlagsHasEditor) != 0 && plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect) != 0 &&
        rect != nullptr) {
        std::printf("editor         %s, %d x %d\n", ClapHost::windowApi(), rect->right - rect->left,
                    rect->bottom - rect->top);
        plugin->dispatch(vst2::effEditClose);
    } else {
        std::printf("editor         none for %s\n", ClapHost::windowApi());
    }
    void* chunk = nullptr;
    // The pointer that effGetChunk returns points at bytes the host keeps, so they are copied
    // first and the copy is handed to effSetChunk.
    const vst2::IntPtr saved = plugin->dispatch(vst2::effGetChunk, 0, 0, &chunk);
    if (saved > 0) {
        const std::vector<char> copy(static_cast<const char*>(chunk), static_cast<const char*>(chunk) + saved);
        const bool taken = plugin->dispatch(vst2::effSetChunk, 0, saved, const_cast<char*>(copy.data())) != 0;
        // The byte count is cast to long to match %ld on both 32- and 64-bit targets.
        std::printf("state          %ld bytes, %s\n", static_cast<long>(saved), taken ? "taken back" : "refused when handed back");
    } else {
        std::printf("state          none saved\n");
    }
    printParameters(clap);
    std::printf("presets        %zu\n", clap.presets().size());
    for (std::size_t p = 0; p < clap.presets().size(); ++p) {
        const ClapHost::Preset& preset = clap.presets()[p];
        // Presets inside the library print no location; the others print " in " followed by their
        // location.
        const std::string where = preset.locationKind == clap::kPresetLocationPlugin ? "" : " in " + preset.location;
        std::printf("  %3zu  %-24s key \"%s\"%s\n", p, preset.name.c_str(), preset.loadKey.c_str(), where.c_str());
    }
    return 0;
}

}  // namespace host
