// What a plug-in format presents of a plug-in, gathered in one place for every
// format: its facts, and, read from an effect made as the library makes it,
// each parameter's titles, group, units and value as loaded, and each
// program's name and values. The parameter titles and groups are the captions
// and headings its editor shows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/plugin_facts.h"
#include "resources/plugin_faces.h"

namespace formats {

struct ParameterDescription {
    std::string_view title;         // "Band Centre": group heading and caption, as hosts list it
    std::string_view shortTitle;    // "Centre": the caption over the slider
    std::string_view symbol;        // "band_centre": for formats that need an identifier
    std::string_view units;         // the values are plain numbers from 0 to 1
    std::string_view groupHeading;  // "Band", or empty outside a group
    std::string_view groupSymbol;
    float defaultValue;             // the value as the plug-in is loaded
};

struct ProgramDescription {
    std::string name;
    std::vector<float> values;
};

struct PluginDescription {
    const PluginFacts* facts;
    const resources::PluginFace* face;
    std::vector<ParameterDescription> parameters;
    std::vector<ProgramDescription> programs;
};

// The description of this library's plug-in, read once from an effect made
// for the purpose and kept until the library is unloaded; null when no effect
// can be made or the plug-in has no facts or face. Safe from any thread.
const PluginDescription* pluginDescription();

// The display text of a parameter value, as the effect shows it ("0.500000").
std::string valueText(float value);

// The value a display text names (leading and trailing blanks allowed), or
// none when it is not a finite number.
std::optional<float> parseValueText(std::string_view text);

// The facts of the plug-in with this VST 2 unique ID, or null.
const PluginFacts* findPluginFactsById(std::int32_t uniqueId);

}  // namespace formats
