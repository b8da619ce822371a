/*
 * Encodes and decodes the saved-state layout set out in the header. Writer and Reader walk a byte
 * vector front to back, building each four-byte word by shifts so the host's byte order never
 * matters, and passing floats through as bit patterns. encodeState sizes the vector with stateSize
 * before writing, so the Writer never grows it. decodeState checks the exact length against the
 * expected counts before the first read, so the Reader needs no bounds checks. It then checks the
 * header words, the current values and each program, and returns none at the first failure.
 */
#include "formats/plugin_state.h"

#include <algorithm>
#include <bit>

namespace formats {
namespace {

constexpr std::uint32_t kMagic = 0x74536645;  // "EfSt" as its bytes read in order
// Seven words: magic, version, unique ID, parameter count, program count, current program and
// flags.
constexpr std::size_t kHeaderBytes = 28;
// Only bit 0 is defined, and decoding refuses a flags word with any other bit set.
constexpr std::uint32_t kBypassFlag = 1;

// Writes the layout front to back into bytes sized for it beforehand.
class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& target) : bytes(target) {}

    void word(std::uint32_t value) {
        // Least significant byte first: 0x01020304 is written as 04 03 02 01.
        for (int shift = 0; shift < 32; shift += 8) bytes[at++] = static_cast<std::uint8_t>(value >> shift);
    }

    void values(const std::vector<float>& source, std::size_t count) {
        // A source shorter than count is padded with 0.0 and a longer one is cut at count, so
        // every slot holds exactly count values.
        for (std::size_t i = 0; i < count; ++i) word(std::bit_cast<std::uint32_t>(i < source.size() ? source[i] : 0.0f));
    }

    // At most 23 characters, then zeros to the name's full size.
    void name(const std::string& text) {
        // The cap of kStateNameBytes - 1 = 23 keeps at least one 0 byte. The unwritten rest of the
        // slot keeps the zeros the vector was made with, which is why `at` jumps a full 24 bytes.
        // A 30-character name keeps its first 23 characters, then a 0.
        const std::size_t length = std::min(text.size(), kStateNameBytes - 1);
        std::copy_n(text.begin(), length, bytes.begin() + static_cast<std::ptrdiff_t>(at));
        at += kStateNameBytes;
    }

private:
    std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;
};

// Reads the layout front to back; every read stays inside the bytes because
// the length was checked against the counts before the first one.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> source) : bytes(source) {}

    std::uint32_t word() {
        std::uint32_t value = 0;
        // Mirrors Writer::word, so a word round-trips unchanged.
        for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{bytes[at++]} << shift;
        return value;
    }

    // Values of a program or of the current set; none when one lies outside 0..1.
    std::optional<std::vector<float>> values(std::size_t count) {
        std::vector<float> result(count);
        for (float& value : result) {
            value = std::bit_cast<float>(word());
            // The comparison is negated so that NaN, which fails every comparison, is refused as
            // well.
            if (!(value >= 0.0f && value <= 1.0f)) return std::nullopt;
        }
        return result;
    }

    std::optional<std::string> name() {
        const auto* start = reinterpret_cast<const char*>(bytes.data() + at);
        // The search stays inside the 24-byte slot, so a name without a 0 byte is caught without
        // reading into the values.
        const auto length = static_cast<std::size_t>(std::find(start, start + kStateNameBytes, '\0') - start);
        at += kStateNameBytes;
        if (length == kStateNameBytes) return std::nullopt;  // no terminating 0
        return std::string(start, length);
    }

private:
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

}  // namespace

std::size_t stateSize(std::size_t parameterCount, std::size_t programCount) {
    // With 3 parameters and 2 programs: 28 + 12 + 2 * (24 + 12) = 112 bytes.
    return kHeaderBytes + 4 * parameterCount + programCount * (kStateNameBytes + 4 * parameterCount);
}

std::vector<std::uint8_t> encodeState(const PluginState& state) {
    const std::size_t count = state.values.size();
    std::vector<std::uint8_t> out(stateSize(count, state.programs.size()));
    Writer writer(out);
    writer.word(kMagic);
    writer.word(kStateVersion);
    // A negative ID keeps its bit pattern through this cast and the cast back in decodeState.
    writer.word(static_cast<std::uint32_t>(state.uniqueId));
    writer.word(static_cast<std::uint32_t>(count));
    writer.word(static_cast<std::uint32_t>(state.programs.size()));
    // Written as given; decodeState accepts it back only when it is below the program count.
    writer.word(static_cast<std::uint32_t>(state.program));
    writer.word(state.bypass ? kBypassFlag : 0);
    writer.values(state.values, count);
    for (const ProgramState& program : state.programs) {
        writer.name(program.name);
        writer.values(program.values, count);
    }
    return out;
}

std::optional<PluginState> decodeState(std::span<const std::uint8_t> bytes, std::int32_t uniqueId,
                                       std::size_t parameterCount, std::size_t programCount) {
    // Every Reader read below relies on this exact-length check, made before the first byte is
    // touched.
    if (bytes.size() != stateSize(parameterCount, programCount)) return std::nullopt;
    Reader reader(bytes);
    if (reader.word() != kMagic || reader.word() != kStateVersion) return std::nullopt;
    PluginState state;
    state.uniqueId = static_cast<std::int32_t>(reader.word());
    // The || operands are evaluated left to right, so the words are read in layout order until the
    // first mismatch returns.
    if (state.uniqueId != uniqueId || reader.word() != parameterCount || reader.word() != programCount) {
        return std::nullopt;
    }
    const std::uint32_t program = reader.word();
    const std::uint32_t flags = reader.word();
    if (program >= programCount || (flags & ~kBypassFlag) != 0) return std::nullopt;
    state.program = static_cast<std::int32_t>(program);
    state.bypass = (flags & kBypassFlag) != 0;
    auto values = reader.values(parameterCount);
    if (!values) return std::nullopt;
    state.values = std::move(*values);
    for (std::size_t p = 0; p < programCount; ++p) {
        auto name = reader.name();
        auto programValues = reader.values(parameterCount);
        // A bad name or value in any program refuses the whole state, so the caller never gets a
        // partly decoded one.
        if (!name || !programValues) return std::nullopt;
        state.programs.push_back({std::move(*name), std::move(*programValues)});
    }
    return state;
}

}  // namespace formats
