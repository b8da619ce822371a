// What every plug-in format says about a plug-in before any instance exists:
// its name and tagline, its VST 2 unique ID, what kind of effect it is, the
// latency it reports and how long it rings on. Every format adapter and every
// generated description (Turtle, class infos, descriptors) reads these; a
// format maps the kinds to its own category names.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "effects/ambrelic/ambrelic_effect.h"
#include "effects/hollistra/hollistra_effect.h"
#include "effects/orvethil/orvethil_effect.h"
#include "effects/pallimund/pallimund_effect.h"
#include "effects/quorvane/quorvane_effect.h"
#include "effects/tellimor/tellimor_effect.h"
#include "effects/wendrake/wendrake_effect.h"
#include "formats/suite_version.h"
#include "resources/plugin_faces.h"

namespace formats {

// Who makes the suite, as plug-in formats that name a vendor show it.
inline constexpr std::string_view kVendor = "Effect Suite";
inline constexpr std::string_view kVendorUrl = "";
inline constexpr std::string_view kVendorEmail = "";

// What a plug-in does, most telling first, for hosts that sort their lists.
enum class EffectKind { pitchShifter, distortion, filter, delay, flanger, chorus, gate };

struct PluginFacts {
    std::string_view name;
    std::int32_t vst2UniqueId;
    std::span<const EffectKind> kinds;
    // Samples by which the output lies behind the input, told to formats whose
    // hosts compensate it. The VST 2 build answers 0, as its saved projects expect.
    std::int32_t latencySamples;
    // How long the output goes on after the input stops: the longest ring or loop.
    std::int32_t tailSamples;
};

namespace facts {

// The delay rings and Wendrake's loop at its longest hold one second at 44.1 kHz.
inline constexpr std::int32_t kRingSamples = 44100;

inline constexpr std::array quorvaneKinds{EffectKind::pitchShifter};
inline constexpr std::array tellimorKinds{EffectKind::distortion, EffectKind::filter};
inline constexpr std::array ambrelicKinds{EffectKind::filter, EffectKind::delay};
inline constexpr std::array orvethilKinds{EffectKind::filter, EffectKind::distortion, EffectKind::delay};
inline constexpr std::array pallimundKinds{EffectKind::flanger, EffectKind::chorus, EffectKind::delay};
inline constexpr std::array wendrakeKinds{EffectKind::delay};
inline constexpr std::array hollistraKinds{EffectKind::gate};

}  // namespace facts

inline constexpr std::array<PluginFacts, 7> kPluginFacts{{
    // The vocoder's last frame leaves the output one window after the latency.
    {"Quorvane", quorvane::kUniqueId, facts::quorvaneKinds, quorvane::kLatencySamples,
     quorvane::kLatencySamples + quorvane::kFftLength},
    {"Tellimor", tellimor::kUniqueId, facts::tellimorKinds, 0, facts::kRingSamples},
    {"Ambrelic", ambrelic::kUniqueId, facts::ambrelicKinds, 0, facts::kRingSamples},
    {"Orvethil", orvethil::kUniqueId, facts::orvethilKinds, 0, facts::kRingSamples},
    {"Pallimund", pallimund::kUniqueId, facts::pallimundKinds, 0, facts::kRingSamples},
    {"Wendrake", wendrake::kUniqueId, facts::wendrakeKinds, 0, facts::kRingSamples},
    {"Hollistra", hollistra::kUniqueId, facts::hollistraKinds, 0, 0},  // a gate keeps no audio
}};

// The facts of the plug-in called `name`, or null.
constexpr const PluginFacts* findPluginFacts(std::string_view name) {
    for (const auto& plugin : kPluginFacts)
        if (plugin.name == name) return &plugin;
    return nullptr;
}

// Every plug-in has facts and a face under the same name. (Names are compared
// rather than pointers, which a sanitizer build cannot compare at compile time.)
constexpr bool everyPluginHasAFace() {
    for (const auto& plugin : kPluginFacts) {
        bool found = false;
        for (const auto& face : resources::kPluginFaces) found = found || face.name == plugin.name;
        if (!found) return false;
    }
    return kPluginFacts.size() == resources::kPluginFaces.size();
}
static_assert(everyPluginHasAFace());

}  // namespace formats
