// Writes the Turtle description of one plug-in's LV2 bundle (manifest.ttl,
// <Name>.ttl and presets.ttl) from the live effect and the plug-in's face:
// the parameter count, defaults, program names and values are read from an
// effect made exactly as the library makes it; port names, symbols and groups
// come from the captions its editor picture shows.
//
//     lv2_turtle BUNDLE_DIR BINARY [UI_BINARY]
//
// LV2_PLUGIN_NAME names the plug-in; the build sets it for each writer.
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lv2/effect_record.h"
#include "lv2/plugin_identity.h"
#include "resources/plugin_faces.h"
#include "vst2/aeffect.h"

namespace lv2 {
namespace {

constexpr std::string_view kPluginName = LV2_PLUGIN_NAME;

constexpr std::string_view kPrefixes =
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n\n";

struct Program {
    std::string name;
    std::vector<float> values;
};

// Everything the description needs from the effect.
struct EffectFacts {
    std::vector<float> defaults;
    std::vector<Program> programs;
    std::int32_t version = 0;
};

EffectFacts readEffect(AEffect& record) {
    EffectFacts facts;
    facts.version = record.version;
    for (std::int32_t i = 0; i < record.numParams; ++i) facts.defaults.push_back(record.getParameter(&record, i));
    for (std::int32_t p = 0; p < record.numPrograms; ++p) {
        record.dispatcher(&record, vst2::effSetProgram, 0, p, nullptr, 0.0f);
        std::array<char, vst2::kVstMaxProgNameLen + 1> name{};
        record.dispatcher(&record, vst2::effGetProgramName, 0, 0, name.data(), 0.0f);
        Program program{name.data(), {}};
        for (std::int32_t i = 0; i < record.numParams; ++i) program.values.push_back(record.getParameter(&record, i));
        facts.programs.push_back(std::move(program));
    }
    return facts;
}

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

std::string groupUri(const resources::ParameterGroup& group) {
    return pluginUri(kPluginName) + "#" + std::string(group.symbol);
}

const resources::ParameterGroup* groupOf(const resources::PluginFace& face, int parameter) {
    for (const auto& group : face.groups)
        if (parameter >= group.first && parameter < group.first + group.count) return &group;
    return nullptr;
}

std::string manifest(const EffectFacts& facts, std::string_view binary, std::string_view uiBinary) {
    const std::string plugin = uriRef(pluginUri(kPluginName));
    std::ostringstream out;
    out << kPrefixes;
    out << plugin << "\n    a lv2:Plugin ;\n    lv2:binary <" << binary << "> ;\n    rdfs:seeAlso <" << kPluginName
        << ".ttl> .\n";
    if (!uiBinary.empty()) {
        out << "\n" << uriRef(pluginUri(kPluginName) + "#ui") << "\n    a ui:X11UI ;\n    ui:binary <" << uiBinary
            << "> ;\n    rdfs:seeAlso <" << kPluginName << ".ttl> .\n";
    }
    for (std::size_t p = 0; p < facts.programs.size(); ++p) {
        out << "\n" << uriRef(presetUri(static_cast<int>(p))) << "\n    a pset:Preset ;\n    lv2:appliesTo " << plugin
            << " ;\n    rdfs:label " << quoted(facts.programs[p].name) << " ;\n    rdfs:seeAlso <presets.ttl> .\n";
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

// The kind of effect, by which hosts sort their plug-in lists.
std::string_view pluginClass(std::string_view pluginName) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kClasses{{
        {"Quorvane", "PitchPlugin"},
        {"Tellimor", "DistortionPlugin"},
        {"Ambrelic", "FilterPlugin"},
        {"Orvethil", "FilterPlugin"},
        {"Pallimund", "FlangerPlugin"},
        {"Wendrake", "DelayPlugin"},
        {"Hollistra", "GatePlugin"},
    }};
    for (const auto& [name, kind] : kClasses)
        if (name == pluginName) return kind;
    return "UtilityPlugin";
}

std::string pluginDescription(const resources::PluginFace& face, const EffectFacts& facts, bool hasUi) {
    const std::string plugin = pluginUri(kPluginName);
    std::ostringstream out;
    out << kPrefixes;
    out << uriRef(plugin) << "\n    a lv2:Plugin , lv2:" << pluginClass(kPluginName) << " ;\n    doap:name " << quoted(face.name) << " ;\n"
        << "    rdfs:comment " << quoted(face.tagline) << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable ;\n"
        << "    pg:mainOutput " << uriRef(plugin + "#out") << " ;\n";
    if (hasUi) out << "    ui:ui " << uriRef(plugin + "#ui") << " ;\n";

    writeAudioPort(out, kInputPort, true, "in", "In", "");
    writeAudioPort(out, kLeftOutputPort, false, "out_left", "Out Left", "left");
    writeAudioPort(out, kRightOutputPort, false, "out_right", "Out Right", "right");
    for (std::size_t i = 0; i < face.parameters.size(); ++i) {
        const auto& parameter = face.parameters[i];
        out << "    lv2:port [\n        a lv2:InputPort , lv2:ControlPort ;\n"
            << "        lv2:index " << kFirstControlPort + i << " ;\n"
            << "        lv2:symbol " << quoted(parameter.symbol) << " ;\n"
            << "        lv2:name " << quoted(parameter.fullName) << " ;\n"
            << "        lv2:shortName " << quoted(parameter.caption) << " ;\n"
            << "        lv2:default " << decimal(facts.defaults[i]) << " ;\n"
            << "        lv2:minimum 0.0 ;\n        lv2:maximum 1.0 ;\n";
        if (const auto* group = groupOf(face, static_cast<int>(i))) out << "        pg:group " << uriRef(groupUri(*group)) << " ;\n";
        out << "    ] ;\n";
    }
    if (const std::int32_t latency = reportedLatency(kPluginName); latency > 0) {
        out << "    lv2:port [\n        a lv2:OutputPort , lv2:ControlPort ;\n"
            << "        lv2:index " << latencyPortIndex(static_cast<std::int32_t>(face.parameters.size())) << " ;\n"
            << "        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n"
            << "        lv2:designation lv2:latency ;\n"
            << "        lv2:portProperty lv2:reportsLatency , lv2:integer ;\n"
            << "        units:unit units:frame ;\n"
            << "        lv2:minimum 0 ;\n        lv2:maximum " << latency << " ;\n    ] ;\n";
    }
    out << "    lv2:minorVersion 0 ;\n    lv2:microVersion " << facts.version << " .\n";

    if (hasUi) {
        // The editor opens inside the host's window and redraws from its idle call.
        out << "\n" << uriRef(plugin + "#ui") << "\n    a ui:X11UI ;\n"
            << "    lv2:requiredFeature ui:parent ;\n"
            << "    lv2:optionalFeature ui:resize , ui:idleInterface ;\n"
            << "    lv2:extensionData ui:idleInterface .\n";
    }
    out << "\n" << uriRef(plugin + "#out") << "\n    a pg:StereoGroup , pg:OutputGroup ;\n"
        << "    lv2:symbol \"out\" ;\n    rdfs:label \"Out\" .\n";
    for (const auto& group : face.groups) {
        out << "\n" << uriRef(groupUri(group)) << "\n    a pg:InputGroup ;\n"
            << "    lv2:symbol " << quoted(group.symbol) << " ;\n    rdfs:label " << quoted(group.heading) << " .\n";
    }
    return out.str();
}

std::string presets(const resources::PluginFace& face, const EffectFacts& facts) {
    std::ostringstream out;
    out << kPrefixes;
    for (std::size_t p = 0; p < facts.programs.size(); ++p) {
        const Program& program = facts.programs[p];
        out << uriRef(presetUri(static_cast<int>(p))) << "\n    a pset:Preset ;\n    lv2:appliesTo "
            << uriRef(pluginUri(kPluginName)) << " ;\n    rdfs:label " << quoted(program.name) << " ;\n";
        for (std::size_t i = 0; i < program.values.size(); ++i) {
            out << "    lv2:port [\n        lv2:symbol " << quoted(face.parameters[i].symbol)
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

int writeBundle(const std::string& bundle, std::string_view binary, std::string_view uiBinary) {
    const resources::PluginFace* face = resources::findPluginFace(kPluginName);
    AEffect* record = createEffectRecord();
    if (face == nullptr || record == nullptr) {
        std::fprintf(stderr, "lv2_turtle: no face or no effect for %s\n", std::string(kPluginName).c_str());
        closeEffectRecord(record);
        return 1;
    }
    const EffectFacts facts = readEffect(*record);
    closeEffectRecord(record);
    if (facts.defaults.size() != face->parameters.size()) {
        std::fprintf(stderr, "lv2_turtle: %s has %zu parameters but its face names %zu\n",
                     std::string(kPluginName).c_str(), facts.defaults.size(), face->parameters.size());
        return 1;
    }
    const bool ok = writeFile(bundle + "/manifest.ttl", manifest(facts, binary, uiBinary)) &&
                    writeFile(bundle + "/" + std::string(kPluginName) + ".ttl",
                              pluginDescription(*face, facts, !uiBinary.empty())) &&
                    writeFile(bundle + "/presets.ttl", presets(*face, facts));
    return ok ? 0 : 1;
}

}  // namespace
}  // namespace lv2

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: lv2_turtle BUNDLE_DIR BINARY [UI_BINARY]\n");
        return 2;
    }
    return lv2::writeBundle(argv[1], argv[2], argc == 4 ? argv[3] : "");
}
