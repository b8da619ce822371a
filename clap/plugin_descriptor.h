// What a CLAP host learns of the library's plug-in before making one: its
// descriptor (a stable reverse-domain ID, name, vendor, version, tagline and
// feature keywords) and the keys its presets load by. CLAP_PLUGIN_NAME names
// the plug-in; the build sets it for each library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "clap/clap_interface.h"
#include "formats/plugin_facts.h"

namespace clap::adapter {

inline constexpr std::string_view kPluginName = CLAP_PLUGIN_NAME;
inline constexpr const formats::PluginFacts& kFacts = *formats::findPluginFacts(kPluginName);

// "org.effect-suite." and the name in lower case: hosts keep it in saved projects.
std::string pluginIdFor(std::string_view name);

// The descriptor, made once and kept until the library is unloaded.
const PluginDescriptor& pluginDescriptor();

// Each program loads by its number in decimal ("0" ... "4"), in program order.
std::string presetLoadKey(std::int32_t program);
// The program a load key names, if it is one of `programCount` programs.
std::optional<std::int32_t> programOfLoadKey(const char* key, std::int32_t programCount);

}  // namespace clap::adapter
