/*
 * Builds a description of this library's plug-in from a throwaway effect, once per process. It
 * matches the effect's unique ID to the facts table and the facts' name to a face, then copies
 * each parameter's titles, group and loaded value and each program's name and values.
 * pluginDescription keeps the result in a function-local static. The remaining functions turn a
 * parameter value into display text and back, and look facts up by VST 2 unique ID.
 */
#include "formats/plugin_description.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <new>

#include "formats/effect_instance.h"
#include "shell/value_text.h"

namespace formats {
namespace {

// Returns the first group whose half-open range [first, first + count) holds the parameter; a
// group with first 3 and count 2 covers parameters 3 and 4. A null result becomes an empty heading
// and symbol in describe.
const resources::ParameterGroup* groupOf(const resources::PluginFace& face, int parameter) {
    for (const auto& group : face.groups)
        if (parameter >= group.first && parameter < group.first + group.count) return &group;
    return nullptr;
}

std::unique_ptr<PluginDescription> describe() {
    const std::unique_ptr<EffectInstance> effect = EffectInstance::create();
    if (!effect) return nullptr;
    const PluginFacts* facts = findPluginFactsById(effect->uniqueId());
    const resources::PluginFace* face = facts != nullptr ? resources::findPluginFace(facts->name) : nullptr;
    // The face's parameter list is indexed by effect parameter number below, so a count mismatch
    // gives no description rather than a read past the list.
    if (face == nullptr || face->parameters.size() != static_cast<std::size_t>(effect->parameterCount())) {
        return nullptr;
    }
    auto description = std::make_unique<PluginDescription>(PluginDescription{facts, face, {}, {}});
    for (std::int32_t i = 0; i < effect->parameterCount(); ++i) {
        const resources::ParameterFace& parameter = face->parameters[static_cast<std::size_t>(i)];
        const resources::ParameterGroup* group = groupOf(*face, i);
        // The value is read before any program is selected, so it is the value the freshly made
        // effect holds; units stay empty.
        description->parameters.push_back({parameter.fullName, parameter.caption, parameter.symbol, "",
                                           group != nullptr ? group->heading : "",
                                           group != nullptr ? group->symbol : "", effect->parameter(i)});
    }
    // Selecting each program reads its values; this effect is thrown away after.
    for (std::int32_t p = 0; p < effect->programCount(); ++p) {
        // This must come after the parameter loop above, because selecting a program overwrites
        // the values that loop records as defaults.
        effect->selectProgram(p);
        ProgramDescription program{effect->programName(p), {}};
        for (std::int32_t i = 0; i < effect->parameterCount(); ++i) program.values.push_back(effect->parameter(i));
        description->programs.push_back(std::move(program));
    }
    return description;
}

}  // namespace

const PluginDescription* pluginDescription() {
    try {
        // C++ makes concurrent first calls wait for a single initialisation. A null returned by
        // describe is kept for good; only an exception leaves the static uninitialised for a later
        // call.
        static const std::unique_ptr<PluginDescription> description = describe();
        return description.get();
    } catch (const std::bad_alloc&) {
        return nullptr;  // tried again on the next call
    }
}

std::string valueText(float value) {
    // The buffer is one byte past kValueTextLength and zero-filled, and the std::string built from
    // it stops at its first 0 byte.
    char text[shell::kValueTextLength + 1]{};
    shell::formatFloat(value, text);
    return text;
}

std::optional<float> parseValueText(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    // std::from_chars takes neither blanks nor a leading '+', hence the trimming and this strip.
    // Only one '+' goes, so "++1" is refused.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    float value = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "0.5x" is refused. Empty text gives an error, and "inf"
    // or "nan" parse but fail isfinite.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A linear scan over the seven facts that returns the first entry with that ID.
const PluginFacts* findPluginFactsById(std::int32_t uniqueId) {
    for (const auto& plugin : kPluginFacts)
        if (plugin.vst2UniqueId == uniqueId) return &plugin;
    return nullptr;
}

}  // namespace formats
