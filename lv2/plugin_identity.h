// What the LV2 build of a plug-in and its Turtle description agree on: the
// plug-in's URI and the order of its ports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>


namespace lv2 {

inline constexpr std::string_view kUriPrefix = "urn:effect-suite:";

// The plug-in's URI, its identity for every LV2 host and saved session.
inline std::string pluginUri(std::string_view pluginName) {
    return std::string(kUriPrefix) + std::string(pluginName);
}

// The same URI (with a suffix such as "#ui") as a constant C string, for the
// descriptors, which must answer without allocating.
template <std::size_t Length>
struct FixedUri {
    char text[Length + 1]{};
};

constexpr std::size_t uriLength(std::string_view pluginName, std::string_view suffix = {}) {
    return kUriPrefix.size() + pluginName.size() + suffix.size();
}

template <std::size_t Length>
constexpr FixedUri<Length> fixedUri(std::string_view pluginName, std::string_view suffix = {}) {
    FixedUri<Length> uri;
    std::size_t at = 0;
    for (const std::string_view part : {kUriPrefix, pluginName, suffix})
        for (const char c : part) uri.text[at++] = c;
    return uri;
}

// Port order: the input, both outputs, one control per parameter, then the
// latency output for a plug-in that reports latency.
inline constexpr std::uint32_t kInputPort = 0;
inline constexpr std::uint32_t kLeftOutputPort = 1;
inline constexpr std::uint32_t kRightOutputPort = 2;
inline constexpr std::uint32_t kFirstControlPort = 3;

inline constexpr std::uint32_t latencyPortIndex(std::int32_t numParams) {
    return kFirstControlPort + static_cast<std::uint32_t>(numParams);
}

}  // namespace lv2
