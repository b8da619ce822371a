// Writes the moduleinfo.json of a plug-in's VST 3 bundle at build time, from
// the same facts the library's factory answers, so hosts that read it can
// list the plug-in without loading the library.
//     vst3_moduleinfo OUTPUT_FILE
// VST3_PLUGIN_NAME names the plug-in; the build sets it.
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

#include "formats/plugin_facts.h"
#include "formats/suite_version.h"
#include "vst3/plugin_identity.h"
#include "vst3/vst3_strings.h"

namespace {

constexpr std::string_view kPluginName = VST3_PLUGIN_NAME;

// The text as a JSON string (the suite's names need no more than quotes and backslashes).
std::string quoted(std::string_view text) {
    std::string result = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + '"';
}

std::string subCategoryList(const std::string& categories) {
    std::string list;
    std::size_t start = 0;
    while (start <= categories.size()) {
        const std::size_t bar = std::min(categories.find('|', start), categories.size());
        list += (list.empty() ? "" : ", ") + quoted(categories.substr(start, bar - start));
        start = bar + 1;
    }
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    const formats::PluginFacts* facts = formats::findPluginFacts(kPluginName);
    if (argc != 2 || facts == nullptr) {
        std::fprintf(stderr, "usage: %s OUTPUT_FILE\n", argc > 0 ? argv[0] : "vst3_moduleinfo");
        return 2;
    }
    const std::string classId = vst3::uidText(vst3::classIdFromVst2(facts->vst2UniqueId, kPluginName));
    std::ofstream out(argv[1]);
    out << "{\n"
        << "  \"Name\": " << quoted(kPluginName) << ",\n"
        << "  \"Version\": " << quoted(formats::kVersion) << ",\n"
        << "  \"Factory Info\": {\n"
        << "    \"Vendor\": " << quoted(formats::kVendor) << ",\n"
        << "    \"URL\": " << quoted(formats::kVendorUrl) << ",\n"
        << "    \"E-Mail\": " << quoted(formats::kVendorEmail) << ",\n"
        << "    \"Flags\": {\n"
        << "      \"Unicode\": true,\n"
        << "      \"Classes Discardable\": false,\n"
        << "      \"Component Non Discardable\": false\n"
        << "    }\n"
        << "  },\n"
        << "  \"Classes\": [\n"
        << "    {\n"
        << "      \"CID\": " << quoted(classId) << ",\n"
        << "      \"Category\": " << quoted(vst3::kVstAudioEffectClass) << ",\n"
        << "      \"Name\": " << quoted(kPluginName) << ",\n"
        << "      \"Vendor\": " << quoted(formats::kVendor) << ",\n"
        << "      \"Version\": " << quoted(formats::kVersion) << ",\n"
        << "      \"SDKVersion\": " << quoted(vst3::kSdkVersion) << ",\n"
        << "      \"Sub Categories\": [" << subCategoryList(vst3::subCategories(*facts)) << "],\n"
        << "      \"Class Flags\": 0,\n"
        << "      \"Cardinality\": " << vst3::kManyInstances << ",\n"
        << "      \"Snapshots\": []\n"
        << "    }\n"
        << "  ]\n"
        << "}\n";
    return out.good() ? 0 : 1;
}
