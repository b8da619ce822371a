// The pieces every format adapter shares, over Pallimund (whose values as
// loaded differ from both zero and its first program): the effect instance,
// the saved state's bytes, the description, value texts and the splitting of
// blocks at parameter changes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "effects/pallimund/pallimund_effect.h"
#include "formats/effect_instance.h"
#include "formats/plugin_description.h"
#include "formats/plugin_state.h"
#include "formats/sample_accurate.h"
#include "tests/support/effect_driver.h"

namespace {

using formats::EffectInstance;
using formats::PluginState;

// A value-returning helper cannot use ASSERT_*, so EXPECT_NE only records the failure and the
// possibly null instance is still handed back.
std::unique_ptr<EffectInstance> makeInstance() {
    auto instance = EffectInstance::create();
    EXPECT_NE(instance, nullptr);
    return instance;
}

// Returns the left channel followed by the right in one vector of twice the input's length, so a
// single EXPECT_EQ compares both channels sample for sample.
std::vector<float> renderBlock(EffectInstance& instance, const std::vector<float>& input) {
    std::vector<float> left(input.size()), right(input.size());
    instance.process(input.data(), left.data(), right.data(), static_cast<std::uint32_t>(input.size()));
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Comparing two instances by these encoded bytes checks every saved value, program and name at
// once.
std::vector<std::uint8_t> savedBytes(const EffectInstance& instance, bool bypass = false) {
    return formats::encodeState(instance.saveState(bypass));
}

// The instance's own id and counts let decodeState refuse a state from another plug-in or another
// layout; a refused state comes back empty.
std::optional<PluginState> decodeFor(const EffectInstance& instance, std::span<const std::uint8_t> bytes) {
    return formats::decodeState(bytes, instance.uniqueId(), static_cast<std::size_t>(instance.parameterCount()),
                                static_cast<std::size_t>(instance.programCount()));
}

TEST(EffectInstance, RestoresEveryValueAndProgramExactly) {
    auto original = makeInstance();
    original->selectProgram(2);
    original->setParameter(1, 0.123456789f);
    // The smallest float above 0.5: any trip through text or lower precision would round it and
    // change the saved bytes.
    original->setParameter(4, std::nextafter(0.5f, 1.0f));
    // The rename goes through the raw VST 2 record, so the test also shows that program names set
    // that way reach the saved state.
    original->record().dispatcher(&original->record(), vst2::effSetProgramName, 0, 0,
                                  const_cast<char*>("Renamed"), 0.0f);
    const auto bytes = savedBytes(*original, true);

    auto restored = makeInstance();
    const auto state = decodeFor(*restored, bytes);
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->bypass);
    restored->restoreState(*state);
    // Saving the restored instance again must give the very same bytes, so the round trip loses
    // nothing.
    EXPECT_EQ(savedBytes(*restored, true), bytes);
    EXPECT_EQ(restored->program(), 2);
    EXPECT_EQ(restored->programName(2), "Renamed");
    const auto input = testing_support::noise(2048);
    // Equal output on the same noise shows that the restored values, not just the saved bytes,
    // drive the sound.
    EXPECT_EQ(renderBlock(*restored, input), renderBlock(*original, input));
}

// As loaded, the current values are not program 0's; a project saved then
// must still find program 0's own values when the program is chosen later.
TEST(EffectInstance, StateSavedAsLoadedKeepsTheProgramsApartFromTheCurrentValues) {
    auto original = makeInstance();
    auto restored = makeInstance();
    restored->restoreState(*decodeFor(*restored, savedBytes(*original)));
    for (std::int32_t i = 0; i < original->parameterCount(); ++i) {
        EXPECT_EQ(restored->parameter(i), original->parameter(i)) << i;
    }
    // Program 0's stored values must come back here, not the loaded values that were current when
    // the state was saved.
    original->selectProgram(0);
    restored->selectProgram(0);
    for (std::int32_t i = 0; i < original->parameterCount(); ++i) {
        EXPECT_EQ(restored->parameter(i), pallimund::kPresets[0].values[static_cast<std::size_t>(i)]) << i;
    }
}

TEST(EffectInstance, InputThatIsAnOutputRendersAsASeparateOne) {
    auto separate = makeInstance();
    auto inPlace = makeInstance();
    separate->selectProgram(1);
    inPlace->selectProgram(1);
    const auto input = testing_support::noise(3000);
    std::vector<float> left = input, right(input.size());
    // The left buffer is both the input and the left output, and it is already filled with the
    // input.
    inPlace->process(left.data(), left.data(), right.data(), static_cast<std::uint32_t>(input.size()));
    left.insert(left.end(), right.begin(), right.end());
    EXPECT_EQ(left, renderBlock(*separate, input));
}

TEST(EffectInstance, IgnoresIndicesOutsideItsParametersAndPrograms) {
    auto instance = makeInstance();
    const auto before = savedBytes(*instance);
    // One below the range, one past the last parameter, and the largest index, which no addition
    // on it may overflow.
    for (const std::int32_t index : {-1, instance->parameterCount(), std::numeric_limits<std::int32_t>::max()}) {
        instance->setParameter(index, 1.0f);
        EXPECT_EQ(instance->parameter(index), 0.0f);
        EXPECT_EQ(instance->programName(index), "");
        instance->selectProgram(index);
    }
    // Null buffers with 64 frames; the byte comparison after the loop shows that none of these
    // calls changed the state.
    instance->process(nullptr, nullptr, nullptr, 64);
    EXPECT_EQ(savedBytes(*instance), before);
}

// Damaged or foreign bytes are refused whole.
TEST(PluginState, RefusesEveryDamagedOrForeignState) {
    auto instance = makeInstance();
    const auto good = savedBytes(*instance);
    ASSERT_TRUE(decodeFor(*instance, good));
    const auto changed = [&](std::size_t offset, std::uint8_t byte) {
        auto bytes = good;
        bytes[offset] = byte;
        return bytes;
    };
    // Writes the float's bits least significant byte first: byte b takes bits 8b to 8b + 7.
    const auto valueAt = [&](std::size_t offset, float value) {
        auto bytes = good;
        const auto bits = std::bit_cast<std::uint32_t>(value);
        for (int b = 0; b < 4; ++b) bytes[offset + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(bits >> (8 * b));
        return bytes;
    };
    // The last program ends the state with its 24-byte name followed by one 4-byte value per
    // parameter; with 5 parameters the name starts 44 bytes before the end.
    const std::size_t lastName = good.size() - 4 * static_cast<std::size_t>(instance->parameterCount()) - 24;
    std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases{
        {"empty", {}},
        {"truncated by one", {good.begin(), good.end() - 1}},
        {"one byte more", [&] { auto b = good; b.push_back(0); return b; }()},
        {"magic", changed(0, 'X')},
        {"version 2", changed(4, 2)},
        {"another plug-in", changed(8, 0x30)},
        {"parameter count", changed(12, 6)},
        {"program count", changed(16, 4)},
        {"program 5", changed(20, 5)},
        {"unknown flag", changed(24, 2)},
        {"NaN value", valueAt(28, std::numeric_limits<float>::quiet_NaN())},
        {"value above 1", valueAt(32, 1.5f)},
        {"negative value", valueAt(36, -0.25f)},
        {"infinite program value", valueAt(good.size() - 4, std::numeric_limits<float>::infinity())},
        {"name without its 0", [&] { auto b = good; std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(lastName), 24, 'a'); return b; }()},
    };
    // The fixed seed makes the random states the same on every run, and their length equals the
    // good one so the length check alone cannot refuse them.
    std::mt19937 random(7);
    for (int draw = 0; draw < 3; ++draw) {
        std::vector<std::uint8_t> bytes(good.size());
        for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
        cases.emplace_back("random", bytes);
    }
    // Every case must decode to nothing; a partly read state would fail here.
    for (const auto& [name, bytes] : cases) EXPECT_FALSE(decodeFor(*instance, bytes)) << name;
}

// Each parameter's default is its value as loaded: Freq starts at kInitialFreq rather than 0,
// while Delay's is 0.
TEST(PluginDescription, ReadsDefaultsAsLoadedAndEveryProgram) {
    const formats::PluginDescription* description = formats::pluginDescription();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->facts->name, "Pallimund");
    ASSERT_EQ(description->parameters.size(), 5u);
    EXPECT_EQ(description->parameters[pallimund::kFreq].defaultValue, pallimund::kInitialFreq);
    EXPECT_EQ(description->parameters[pallimund::kDelay].defaultValue, 0.0f);
    EXPECT_EQ(description->parameters[pallimund::kFreq].shortTitle, "Freq");
    ASSERT_EQ(description->programs.size(), 5u);
    for (std::size_t p = 0; p < 5; ++p) {
        EXPECT_EQ(description->programs[p].name, pallimund::kPresets[p].name);
        EXPECT_EQ(description->programs[p].values,
                  std::vector<float>(pallimund::kPresets[p].values.begin(), pallimund::kPresets[p].values.end()));
    }
}

// Each text is 8 characters long and parses back to within 1e-6 of the value it shows.
TEST(ValueText, ReadsBackWhatItShows) {
    for (const float value : {0.0f, 0.25f, 0.5f, 1.0f, 0.123456f}) {
        const std::string text = formats::valueText(value);
        EXPECT_EQ(text.size(), 8u);
        const auto parsed = formats::parseValueText(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_NEAR(*parsed, value, 1e-6f) << text;
    }
    // Surrounding spaces are accepted; trailing characters, nan, inf and a value that overflows a
    // float are refused.
    EXPECT_EQ(formats::parseValueText("  0.75 "), 0.75f);
    for (const char* text : {"", "abc", "0.5x", "nan", "inf", "1e999"}) EXPECT_FALSE(formats::parseValueText(text)) << text;
}

// A cursor over (offset, value) changes in order, recording what was applied when.
struct ScriptedChanges {
    std::vector<std::pair<std::uint32_t, int>> changes;
    std::size_t next = 0;
    std::vector<int> applied;

    // Applies every pending change whose offset is at or before the given one, then returns the
    // offset of the next pending change, or kNoMoreChanges once none is left.
    std::uint32_t applyUpTo(std::uint32_t offset) {
        while (next < changes.size() && changes[next].first <= offset) applied.push_back(changes[next++].second);
        return next < changes.size() ? changes[next].first : formats::kNoMoreChanges;
    }
};

TEST(RenderWithChanges, SplitsTheBlockAtEachChange) {
    struct Case {
        std::uint32_t frames;
        std::vector<std::pair<std::uint32_t, int>> changes;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
    };
    // Out of order: applyUpTo(0) meets 6 first and returns it, giving the piece (0, 6);
    // applyUpTo(6) then applies both 6 and 2, returns kNoMoreChanges, and the rest becomes (6, 4).
    const std::vector<Case> cases{
        {20, {}, {{0, 20}}},
        {20, {{0, 1}, {5, 2}, {5, 3}, {12, 4}}, {{0, 5}, {5, 7}, {12, 8}}},
        {20, {{19, 1}, {25, 2}}, {{0, 19}, {19, 1}}},   // the change past the block holds from the next
        {0, {{0, 1}, {3, 2}}, {}},                       // a flush applies every change
        {10, {{6, 1}, {2, 2}}, {{0, 6}, {6, 4}}},        // out of order: applied when reached
    };
    for (const Case& c : cases) {
        ScriptedChanges changes{c.changes, 0, {}};
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;
        formats::renderWithChanges(c.frames, changes, [&](std::uint32_t first, std::uint32_t count) {
            pieces.emplace_back(first, count);
        });
        EXPECT_EQ(pieces, c.pieces) << c.frames;
        // Every change must be applied by the end, including those past the block and those in a
        // zero-frame flush.
        EXPECT_EQ(changes.applied.size(), c.changes.size());
    }
}

}  // namespace
