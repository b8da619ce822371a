/*
 * Builds the plug-in's CLAP descriptor once and turns program numbers into preset load keys and
 * back. The descriptor is assembled from the build's plug-in name, the facts and face found by
 * that name, and the suite's vendor and version. pluginDescriptor keeps it in a function-local
 * static whose ID string and feature list never change afterwards, so the pointers it hands out
 * stay valid for the library's life. programOfLoadKey accepts only the exact decimal text
 * presetLoadKey writes, within the program count.
 */
#include "clap/plugin_descriptor.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "resources/plugin_faces.h"

namespace clap::adapter {
namespace {

constexpr std::string_view kIdPrefix = "org.effect-suite.";

// Each listed effect kind maps to its own keyword; a value outside the listed cases falls through
// to the general audio-effect keyword.
const char* featureOf(formats::EffectKind kind) {
    switch (kind) {
        case formats::EffectKind::pitchShifter: return features::kPitchShifter;
        case formats::EffectKind::distortion: return features::kDistortion;
        case formats::EffectKind::filter: return features::kFilter;
        case formats::EffectKind::delay: return features::kDelay;
        case formats::EffectKind::flanger: return features::kFlanger;
        case formats::EffectKind::chorus: return features::kChorus;
        case formats::EffectKind::gate: return features::kGate;
    }
    return features::kAudioEffect;
}

// Strings the descriptor points into, alive as long as the library.
struct DescriptorStorage {
    std::string id = pluginIdFor(kPluginName);
    std::vector<const char*> featureList;
    PluginDescriptor descriptor{};

    DescriptorStorage() {
        featureList.push_back(features::kAudioEffect);
        for (const formats::EffectKind kind : kFacts.kinds) featureList.push_back(featureOf(kind));
        featureList.push_back(features::kStereo);  // a stereo output
        // The list must end in null, as the features field expects; it is not touched after this,
        // so its data pointer stays valid.
        featureList.push_back(nullptr);
        const resources::PluginFace& face = *resources::findPluginFace(kPluginName);
        // The face's texts and the version are whole string literals, so 0-terminated.
        descriptor = {kInterfaceVersion, id.c_str(),  face.name.data(), formats::kVendor.data(),
                      formats::kVendorUrl.data(),    "",          "",   formats::kVersion.data(),
                      face.tagline.data(),           featureList.data()};
    }
};

}  // namespace

// Only ASCII capitals are lowered, and every other byte is copied as it is; "Echo" gives
// "org.effect-suite.echo".
std::string pluginIdFor(std::string_view name) {
    std::string id(kIdPrefix);
    std::transform(name.begin(), name.end(), std::back_inserter(id),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return id;
}

const PluginDescriptor& pluginDescriptor() {
    // Built on the first call, and C++ initialises it only once even if several threads make that
    // first call together.
    static const DescriptorStorage storage;
    return storage.descriptor;
}

std::string presetLoadKey(std::int32_t program) { return std::to_string(program); }

std::optional<std::int32_t> programOfLoadKey(const char* key, std::int32_t programCount) {
    if (key == nullptr) return std::nullopt;
    const std::string_view text(key);
    std::int32_t program = 0;
    // An empty key fails here with an error, so the front() read below never sees empty text; a
    // value too large for int32 fails as out of range.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), program);
    // Digits only, and nothing after them: "-1", " 1" and "1x" are no keys.
    if (error != std::errc() || end != text.data() + text.size() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    // With a count of 5, "4" gives 4 and "5" gives nothing; a count of 0 or below admits no key.
    if (program < 0 || program >= programCount) return std::nullopt;
    return program;
}

}  // namespace clap::adapter
