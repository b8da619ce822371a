// The bytes a plug-in format saves with a project: every parameter value, the
// current program, the bypass switch and every program's name and values, in
// a small versioned layout that every format writes the same way.
//
//     offset  size  field (integers and floats little-endian)
//     0       4     magic "EfSt"
//     4       4     version (1)
//     8       4     the plug-in's VST 2 unique ID
//     12      4     parameter count N
//     16      4     program count P
//     20      4     current program, 0 .. P - 1
//     24      4     flags: bit 0 bypass, no other bit set
//     28      4N    current parameter values
//     then P times: 24 bytes of name (ends in at least one 0 byte), 4N bytes of values
//
// Decoding refuses any other length, an unknown version, another plug-in's
// state, and values outside 0..1 (NaN included): a host hands back what it
// saved, so anything else is damage, and is better refused than half applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace formats {

inline constexpr std::uint32_t kStateVersion = 1;
inline constexpr std::size_t kStateNameBytes = 24;  // a program name of 23 characters and its 0

struct ProgramState {
    std::string name;
    std::vector<float> values;
};

struct PluginState {
    std::int32_t uniqueId = 0;
    std::vector<float> values;  // current values
    std::int32_t program = 0;
    bool bypass = false;
    std::vector<ProgramState> programs;
};

// The number of bytes of a state with these counts.
std::size_t stateSize(std::size_t parameterCount, std::size_t programCount);

// The bytes of `state`; every program holds as many values as `state.values`.
std::vector<std::uint8_t> encodeState(const PluginState& state);

// The state in `bytes` when they hold one of the plug-in with `uniqueId`,
// `parameterCount` parameters and `programCount` programs, else none.
std::optional<PluginState> decodeState(std::span<const std::uint8_t> bytes, std::int32_t uniqueId,
                                       std::size_t parameterCount, std::size_t programCount);

}  // namespace formats
