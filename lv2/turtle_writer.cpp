// Writes the Turtle description of one plug-in's LV2 bundle (manifest.ttl,
// <Name>.ttl and presets.ttl) from the plug-in's description: the parameter
// count, defaults, program names and values as an effect made exactly as the
// library makes it holds them; port names, symbols and groups as its editor
// picture captions them.
//
//     lv2_turtle BUNDLE_DIR BINARY [UI_BINARY]
//     lv2_turtle --defaults OUT.cpp
//
// The second form writes the parameters' values as loaded as C++ source for
// the bundle's editor (lv2/parameter_defaults.h). LV2_PLUGIN_NAME names the
// plug-in; the build sets it for each writer.
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/plugin_description.h"
#include "lv2/plugin_identity.h"

namespace lv2 {
namespace {

constexpr std::string_view kPluginName = LV2_PLUGIN_NAME;

constexpr std::string_view kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// The shortest decimal that reads back as the same 32-bit float, so hosts
// load exactly the values the VST 2 build has.
std::string decimal(float value) {
    std::array<char, 64> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed).ptr;
    std::string result(text.data(), end);
    if (result.find('.') == std::string::npos) result += ".0";
    return result;
}

std::string quoted(std::string_view text) {
    std::string result = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + "\"";
}

std::string uriRef(std::string_view uri) {
    std::string result;
    result.reserve(uri.size() + 2);
    result.append(1, '<').append(uri).append(1, '>');
    return result;
}

std::string presetUri(int program) { return pluginUri(kPluginName) + "#preset-" + std::to_string(program + 1); }

std::string groupUri(std::string_view groupSymbol) { return pluginUri(kPluginName) + "#" + std::string(groupSymbol); }

std::string manifest(const formats::PluginDescription& description, std::string_view binary, std::string_view uiBinary) {
    const std::string plugin = uriRef(pluginUri(kPluginName));
    std::ostringstream out;
    out << kPrefixes;
    out << plugin << "\n    a lv2:Plugin ;\n    lv2:binary <" << binary << "> ;\n    rdfs:seeAlso <" << kPluginName
        << ".ttl> .\n";
    if (!uiBinary.empty()) {
        out << "\n" << uriRef(pluginUri(kPluginName) + "#ui") << "\n    a ui:X11UI ;\n    ui:binary <" << uiBinary
            << "> ;\n    rdfs:seeAlso <" << kPluginName << ".ttl> .\n";
    }
    for (std::size_t p = 0; p < description.programs.size(); ++p) {
        out << "\n" << uriRef(presetUri(static_cast<int>(p))) << "\n    a pset:Preset ;\n    lv2:appliesTo " << plugin
            << " ;\n    rdfs:label " << quoted(description.programs[p].name) << " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    }
    return out.str();
}

void writeAudioPort(std::ostream& out, std::uint32_t index, bool isInput, std::string_view symbol,
                    std::string_view name, std::string_view designation) {
    out << "    lv2:port [\n        a lv2:" << (isInput ? "Input" : "Output") << "Port , lv2:AudioPort ;\n"
        << "        lv2:index " << index << " ;\n        lv2:symbol " << quoted(symbol) << " ;\n"
        << "        lv2:name " << quoted(name) << " ;\n";
    if (!designation.empty()) {
        out << "        pg:group " << uriRef(pluginUri(kPluginName) + "#out") << " ;\n"
            << "        lv2:designation pg:" << designation << " ;\n";
    }
    out << "    ] ;\n";
}

// The LV2 class of the plug-in's first kind, by which hosts sort their lists.
std::string_view pluginClass(const formats::PluginFacts& facts) {
    using formats::EffectKind;
    if (facts.kinds.empty()) return "UtilityPlugin";
    switch (facts.kinds.front()) {
        case EffectKind::pitchShifter: return "PitchPlugin";
        case EffectKind::distortion: return "DistortionPlugin";
        case EffectKind::filter: return "FilterPlugin";
        case EffectKind::delay: return "DelayPlugin";
        case EffectKind::flanger: return "FlangerPlugin";
        case EffectKind::chorus: return "ChorusPlugin";
        case EffectKind::gate: return "GatePlugin";
    }
    return "UtilityPlugin";
}

std::string pluginDescription(const formats::PluginDescription& description, bool hasUi) {
    const std::string plugin = pluginUri(kPluginName);
    std::ostringstream out;
    out << kPrefixes;
    out << uriRef(plugin) << "\n    a lv2:Plugin , lv2:" << pluginClass(*description.facts) << " , doap:Project ;\n    doap:name "
        << quoted(description.face->name) << " ;\n"
        << "    rdfs:comment " << quoted(description.face->tagline) << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    pg:mainOutput " << uriRef(plugin + "#out") << " ;\n";
    if (hasUi) out << "    ui:ui " << uriRef(plugin + "#ui") << " ;\n";

    writeAudioPort(out, kInputPort, true, "in", "In", "");
    writeAudioPort(out, kLeftOutputPort, false, "out_left", "Out Left", "left");
    writeAudioPort(out, kRightOutputPort, false, "out_right", "Out Right", "right");
    for (std::size_t i = 0; i < description.parameters.size(); ++i) {
        const formats::ParameterDescription& parameter = description.parameters[i];
        out << "    lv2:port [\n        a lv2:InputPort , lv2:ControlPort ;\n"
            << "        lv2:index " << kFirstControlPort + i << " ;\n"
            << "        lv2:symbol " << quoted(parameter.symbol) << " ;\n"
            << "        lv2:name " << quoted(parameter.title) << " ;\n"
            << "        lv2:shortName " << quoted(parameter.shortTitle) << " ;\n"
            << "        lv2:default " << decimal(parameter.defaultValue) << " ;\n"
            << "        lv2:minimum 0.0 ;\n        lv2:maximum 1.0 ;\n";
        if (!parameter.groupSymbol.empty()) out << "        pg:group " << uriRef(groupUri(parameter.groupSymbol)) << " ;\n";
        out << "    ] ;\n";
    }
    if (const std::int32_t latency = description.facts->latencySamples; latency > 0) {
        out << "    lv2:port [\n        a lv2:OutputPort , lv2:ControlPort ;\n"
            << "        lv2:index " << latencyPortIndex(static_cast<std::int32_t>(description.parameters.size())) << " ;\n"
            << "        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n"
            << "        lv2:designation lv2:latency ;\n"
            << "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
            << "        units:unit units:frame ;\n"
            << "        lv2:minimum 0 ;\n        lv2:maximum " << latency << " ;\n    ] ;\n";
    }
    // The suite's version: LV2 keeps the major version in the URI, and even
    // minor and micro versions mark a release.
    out << "    doap:release [ doap:revision " << quoted(formats::kVersion) << " ] ;\n"
        << "    lv2:minorVersion " << formats::kVersionMinor << " ;\n    lv2:microVersion " << formats::kVersionPatch
        << " .\n";

    if (hasUi) {
        // The editor opens inside the host's window and redraws from its idle
        // call; it takes the host's scale and tells it its gestures.
        out << "\n" << uriRef(plugin + "#ui") << "\n    a ui:X11UI ;\n"
            << "    lv2:requiredFeature ui:parent ;\n"
            << "    lv2:optionalFeature ui:resize , ui:idleInterface , ui:touch , opts:options , urid:map ;\n"
            << "    lv2:extensionData ui:idleInterface , opts:interface ;\n"
            << "    opts:supportedOption ui:scaleFactor .\n";
    }
    out << "\n" << uriRef(plugin + "#out") << "\n    a pg:StereoGroup , pg:OutputGroup ;\n"
        << "    lv2:symbol \"out\" ;\n    rdfs:label \"Out\" .\n";
    for (const auto& group : description.face->groups) {
        out << "\n" << uriRef(groupUri(group.symbol)) << "\n    a pg:InputGroup ;\n"
            << "    lv2:symbol " << quoted(group.symbol) << " ;\n    rdfs:label " << quoted(group.heading) << " .\n";
    }
    return out.str();
}

std::string presets(const formats::PluginDescription& description) {
    std::ostringstream out;
    out << kPrefixes;
    for (std::size_t p = 0; p < description.programs.size(); ++p) {
        const formats::ProgramDescription& program = description.programs[p];
        out << uriRef(presetUri(static_cast<int>(p))) << "\n    a pset:Preset ;\n    lv2:appliesTo "
            << uriRef(pluginUri(kPluginName)) << " ;\n    rdfs:label " << quoted(program.name) << " ;\n";
        for (std::size_t i = 0; i < program.values.size(); ++i) {
            out << "    lv2:port [\n        lv2:symbol " << quoted(description.parameters[i].symbol)
                << " ;\n        pset:value " << decimal(program.values[i]) << "\n    ]"
                << (i + 1 < program.values.size() ? " ;\n" : " .\n");
        }
        out << "\n";
    }
    return out.str();
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) std::fprintf(stderr, "lv2_turtle: cannot write %s\n", path.c_str());
    return static_cast<bool>(file);
}

const formats::PluginDescription* description() {
    const formats::PluginDescription* found = formats::pluginDescription();
    if (found == nullptr || found->facts->name != kPluginName) {
        std::fprintf(stderr, "lv2_turtle: no description of %s\n", std::string(kPluginName).c_str());
        return nullptr;
    }
    return found;
}

std::string defaultsSource(const formats::PluginDescription& description) {
    std::ostringstream out;
    out << "// Made by lv2_turtle for " << kPluginName << "; do not edit.\n"
        << "#include \"lv2/parameter_defaults.h\"\n\n#include <array>\n\nnamespace lv2 {\nnamespace {\n\n"
        << "constexpr std::array<float, " << description.parameters.size() << "> kDefaults{";
    for (std::size_t i = 0; i < description.parameters.size(); ++i)
        out << (i > 0 ? ", " : "") << decimal(description.parameters[i].defaultValue) << "f";
    out << "};\n\n}  // namespace\n\nstd::span<const float> parameterDefaults() { return kDefaults; }\n\n"
        << "}  // namespace lv2\n";
    return out.str();
}

int writeDefaults(const std::string& path) {
    const formats::PluginDescription* plugin = description();
    return plugin != nullptr && writeFile(path, defaultsSource(*plugin)) ? 0 : 1;
}

int writeBundle(const std::string& bundle, std::string_view binary, std::string_view uiBinary) {
    const formats::PluginDescription* description = lv2::description();
    if (description == nullptr) return 1;
    const bool ok = writeFile(bundle + "/manifest.ttl", manifest(*description, binary, uiBinary)) &&
                    writeFile(bundle + "/" + std::string(kPluginName) + ".ttl",
                              pluginDescription(*description, !uiBinary.empty())) &&
                    writeFile(bundle + "/presets.ttl", presets(*description));
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace lv2

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--defaults") return lv2::writeDefaults(argv[2]);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: lv2_turtle BUNDLE_DIR BINARY [UI_BINARY] | lv2_turtle --defaults OUT.cpp\n");
        return 2;
    }
    return lv2::writeBundle(argv[1], argv[2], argc == 4 ? argv[3] : "");
}
