// What the VST 3 build of a plug-in tells hosts before any instance exists:
// its class ID, its subcategories and the IDs of the parameters the adapter
// adds to the effect's own. The factory and the moduleinfo.json writer both
// read these.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/plugin_facts.h"
#include "vst3/vst3_interfaces.h"

namespace vst3 {

// The class ID hosts derive from a VST 2 plug-in's unique ID and name, so a
// host that offers it can replace a saved VST 2 instance with this one: the
// 32 hex digits "565354" ('V' 'S' 'T'), the unique ID as eight digits, and
// the first nine bytes of the lower-case name (0 past its end), read as four
// 32-bit words. `controller` gives the ID of a separate controller ("VSE").
constexpr Uid classIdFromVst2(std::int32_t uniqueId, std::string_view name, bool controller = false,
                              bool com = kComCompatible) {
    const auto id = static_cast<uint32>(uniqueId);
    const auto nameByte = [&](std::size_t i) -> uint32 {
        if (i >= name.size()) return 0;
        const auto c = static_cast<unsigned char>(name[i]);
        return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    };
    const uint32 kind = controller ? 'E' : 'T';
    const uint32 l1 = ('V' << 24) | ('S' << 16) | (kind << 8) | (id >> 24);
    const uint32 l2 = (id << 8) | nameByte(0);
    const uint32 l3 = nameByte(1) << 24 | nameByte(2) << 16 | nameByte(3) << 8 | nameByte(4);
    const uint32 l4 = nameByte(5) << 24 | nameByte(6) << 16 | nameByte(7) << 8 | nameByte(8);
    return makeUid(l1, l2, l3, l4, com);
}

// "Fx|Filter|Delay": the plug-in's kinds as subcategories, most telling first.
std::string subCategories(const formats::PluginFacts& facts);

// The interface version the class infos name: the one these declarations follow.
inline constexpr std::string_view kSdkVersion = "VST 3.7.14";

// The adapter's own parameters, after the effect's (whose IDs are their indices).
inline constexpr ParamID kProgramParameterId = 1000;
inline constexpr ParamID kBypassParameterId = 1001;
inline constexpr ProgramListID kProgramListId = 1;

}  // namespace vst3
