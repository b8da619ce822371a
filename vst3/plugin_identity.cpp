/*
 * Builds the subcategory string hosts read: "Fx", then the name of each of the plug-in's effect
 * kinds in order, joined by '|'. For the kinds flanger, chorus and delay it yields
 * "Fx|Modulation|Delay".
 */
#include "vst3/plugin_identity.h"

namespace vst3 {
namespace {

std::string_view subCategory(formats::EffectKind kind) {
    switch (kind) {
        case formats::EffectKind::pitchShifter: return "Pitch Shift";
        case formats::EffectKind::distortion: return "Distortion";
        case formats::EffectKind::filter: return "Filter";
        case formats::EffectKind::delay: return "Delay";
        case formats::EffectKind::flanger:
        case formats::EffectKind::chorus: return "Modulation";
        case formats::EffectKind::gate: return "Dynamics";
    }
    // Returned for a value outside the listed kinds, which subCategories then skips as empty.
    return {};
}

}  // namespace

std::string subCategories(const formats::PluginFacts& facts) {
    std::string text = "Fx";
    for (const formats::EffectKind kind : facts.kinds) {
        const std::string_view name = subCategory(kind);
        // Flanger and chorus are both modulation: named once.
        if (name.empty() || text.find(name) != std::string::npos) continue;
        text += '|';
        text += name;
    }
    return text;
}

}  // namespace vst3
