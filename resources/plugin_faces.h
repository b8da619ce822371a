// What each plug-in's editor picture says: the product name, its colour, the
// caption over each slider and the groups that gather several sliders under
// one heading. The picture generator draws from this table, and plug-in
// formats that name their controls (LV2 ports) take the same names from it.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace resources {

struct Rgb {
    std::uint8_t red, green, blue;
};

struct ParameterFace {
    std::string_view caption;  // printed over the slider
    std::string_view symbol;   // a C identifier for formats that need one
    std::string_view fullName; // group heading and caption together, as a host lists it
};

struct ParameterGroup {
    std::string_view heading;  // printed over the group's sliders
    std::string_view symbol;
    int first;                 // index of the first parameter in the group
    int count;
};

struct PluginFace {
    std::string_view name;
    std::string_view tagline;   // one line under the name
    Rgb accent;
    int backgroundWidth;        // the editor's size: 193, 256 or 321 × 271
    std::span<const ParameterFace> parameters;
    std::span<const ParameterGroup> groups;
};

namespace faces {

inline constexpr int kBackgroundHeight = 271;

inline constexpr std::array<ParameterFace, 5> quorvaneParameters{{
    {"Shift", "pitch_shift", "Pitch Shift"},
    {"Centre", "band_centre", "Band Centre"},
    {"Width", "band_width", "Band Width"},
    {"Freq", "modulation_freq", "Modulation Freq"},
    {"Depth", "modulation_depth", "Modulation Depth"},
}};
inline constexpr std::array<ParameterGroup, 3> quorvaneGroups{{
    {"Pitch", "pitch", 0, 1},
    {"Band", "band", 1, 2},
    {"Modulation", "modulation", 3, 2},
}};

inline constexpr std::array<ParameterFace, 5> tellimorParameters{{
    {"Crush", "crush", "Crush"},
    {"Freq", "freq", "Freq"},
    {"Res", "res", "Res"},
    {"Ring", "ring", "Ring"},
    {"Comb", "comb", "Comb"},
}};

inline constexpr std::array<ParameterFace, 9> ambrelicParameters{{
    {"Freq", "filter_freq", "Filter Freq"},
    {"Res", "filter_res", "Filter Res"},
    {"Attack", "envelope_attack", "Envelope Follower Attack"},
    {"Release", "envelope_release", "Envelope Follower Release"},
    {"Mix", "envelope_mix", "Envelope Follower Mix"},
    {"Freq", "lfo_freq", "LFO Freq"},
    {"Depth", "lfo_depth", "LFO Depth"},
    {"Time", "delay_time", "Delay Time"},
    {"F-Back", "delay_feedback", "Delay F-Back"},
}};
inline constexpr std::array<ParameterGroup, 4> ambrelicGroups{{
    {"Filter", "filter", 0, 2},
    {"Envelope Follower", "envelope", 2, 3},
    {"LFO", "lfo", 5, 2},
    {"Delay", "delay", 7, 2},
}};

inline constexpr std::array<ParameterFace, 7> orvethilParameters{{
    {"Time", "delay_time", "Delay Time"},
    {"F-Back", "delay_feedback", "Delay F-Back"},
    {"Depth", "dist_depth", "Dist Depth"},
    {"Freq", "filter_freq", "Filter Freq"},
    {"Res", "filter_res", "Filter Res"},
    {"Speed", "spin_speed", "Spin Speed"},
    {"Depth", "spin_depth", "Spin Depth"},
}};
inline constexpr std::array<ParameterGroup, 4> orvethilGroups{{
    {"Delay", "delay", 0, 2},
    {"Dist", "dist", 2, 1},
    {"Filter", "filter", 3, 2},
    {"Spin", "spin", 5, 2},
}};

inline constexpr std::array<ParameterFace, 5> pallimundParameters{{
    {"Delay", "delay", "Delay"},
    {"F-Back", "feedback", "F-Back"},
    {"Freq", "freq", "Freq"},
    {"Depth", "depth", "Depth"},
    {"Mix", "mix", "Mix"},
}};

inline constexpr std::array<ParameterFace, 5> wendrakeParameters{{
    {"Dir", "dir", "Dir"},
    {"F-Back", "feedback", "F-Back"},
    {"Freq", "freq", "Freq"},
    {"Depth", "depth", "Depth"},
    {"Size", "size", "Size"},
}};

inline constexpr std::array<ParameterFace, 5> hollistraParameters{{
    {"Cycle", "cycle", "Cycle"},
    {"Cut", "cut", "Cut"},
    {"Edge", "edge", "Edge"},
    {"Freq", "freq", "Freq"},
    {"Depth", "depth", "Depth"},
}};

}  // namespace faces

inline constexpr std::array<PluginFace, 7> kPluginFaces{{
    {"Quorvane", "spectral pitch shifter", {0x3C, 0x8D, 0xD8}, 193, faces::quorvaneParameters,
     faces::quorvaneGroups},
    {"Tellimor", "crusher ring modulator", {0xE0, 0x5A, 0x2B}, 193, faces::tellimorParameters, {}},
    {"Ambrelic", "envelope filter delay", {0x2F, 0xB5, 0x8A}, 321, faces::ambrelicParameters,
     faces::ambrelicGroups},
    {"Orvethil", "stereo sweep resonator", {0xA8, 0x5C, 0xE0}, 256, faces::orvethilParameters,
     faces::orvethilGroups},
    {"Pallimund", "modulated delay", {0xE8, 0xB8, 0x2E}, 193, faces::pallimundParameters, {}},
    {"Wendrake", "varispeed loop", {0xD8, 0x3F, 0x7A}, 193, faces::wendrakeParameters, {}},
    {"Hollistra", "rhythmic gate", {0x4E, 0xC8, 0xD0}, 193, faces::hollistraParameters, {}},
}};

// The face of the plug-in called `name`, or null.
constexpr const PluginFace* findPluginFace(std::string_view name) {
    for (const auto& face : kPluginFaces)
        if (face.name == name) return &face;
    return nullptr;
}

}  // namespace resources
