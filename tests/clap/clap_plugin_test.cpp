// The CLAP libraries as CLAP hosts load them, in this process: what each says
// of itself against its VST 2 library, renders against the VST 2 render bit
// for bit, parameter events at their sample times, state through streams that
// move three bytes a call, and a host's wrong calls, null pointers and
// hostile values answered with errors. The bare host of clap_test_host.h
// drives the records call by call; renders also go through vsthost's CLAP
// host side, as `vsthost render` does.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "formats/suite_version.h"
#include "host/demo_signal.h"
#include "host/plugin.h"
#include "host/render.h"
#include "resources/plugin_faces.h"
#include "tests/clap/clap_test_host.h"
#include "tests/support/allocation_counter.h"

namespace {

using clap_testing::ByteSink;
using clap_testing::ByteSource;
using clap_testing::EventList;
using clap_testing::SentEvents;
using clap_testing::TestHost;

constexpr double kRate = 44100.0;
// The largest block every activation here allows; the wrong-state test expects a block of kBlock +
// 1 frames to be refused.
constexpr std::uint32_t kBlock = 512;
// Output buffers are filled with this before a call, and any sample still equal to it afterwards
// was not written.
constexpr float kUntouched = 12345.0f;  // fills what a call must not write

// Both paths come from directory macros given to the test build, one library file per plug-in name
// and format.
std::string clapPath(const std::string& name) { return std::string(CLAP_DIRECTORY) + "/" + name + ".clap"; }
std::string vst2Path(const std::string& name) { return std::string(PLUGIN_DIRECTORY) + "/" + name + ".so"; }

// One test instance per entry of resources::kPluginFaces, in the table's order, so a plug-in with
// a face is tested in both formats.
std::vector<std::string> pluginNames() {
    std::vector<std::string> names;
    for (const auto& face : resources::kPluginFaces) names.emplace_back(face.name);
    return names;
}

// A CLAP library opened and initialised as a host does.
class ClapLibrary {
public:
    // RTLD_NOW resolves every symbol while opening, so a library with a missing symbol fails here;
    // RTLD_LOCAL keeps one library's symbols from serving another. An entry whose init fails is
    // dropped, and tests assert on entry before using it.
    explicit ClapLibrary(const std::string& name) {
        handle = dlopen(clapPath(name).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        entry = static_cast<const clap::PluginEntry*>(dlsym(handle, "clap_entry"));
        if (entry != nullptr && !entry->init(clapPath(name).c_str())) entry = nullptr;
    }
    // deinit runs before dlclose, because the entry's functions are no longer mapped once the
    // library is closed.
    ~ClapLibrary() {
        if (entry != nullptr) entry->deinit();
        if (handle != nullptr) dlclose(handle);
    }
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    // Dereferences entry unchecked: callers must have asserted that the library opened and
    // initialised.
    const clap::PluginFactory* factory() const {
        return static_cast<const clap::PluginFactory*>(entry->getFactory(clap::kPluginFactoryId));
    }
    // Takes descriptor 0; the description test asserts that each factory lists exactly one
    // plug-in.
    const char* pluginId() const { return factory()->getPluginDescriptor(factory(), 0)->id; }

    void* handle = nullptr;
    const clap::PluginEntry* entry = nullptr;
};

// One plug-in made through the factory and initialised; destroyed at the end.
class Instance {
public:
    // A plug-in whose init fails is destroyed at once and leaves plugin null, which the tests
    // assert against.
    Instance(const ClapLibrary& library, TestHost& testHost) : host(testHost) {
        plugin = library.factory()->createPlugin(library.factory(), &host.record, library.pluginId());
        if (plugin != nullptr && !plugin->init(plugin)) {
            plugin->destroy(plugin);
            plugin = nullptr;
        }
    }
    // deactivate is a main-thread call, so the thread flag is cleared first in case a test left it
    // set; the plug-in is deactivated before it is destroyed.
    ~Instance() {
        if (plugin == nullptr) return;
        host.onAudioThread = false;
        plugin->deactivate(plugin);
        plugin->destroy(plugin);
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // A missing extension throws, which gtest reports as a failure of the running test instead of
    // dereferencing null.
    template <class Extension>
    const Extension& extension(const char* id) const {
        const void* found = plugin->getExtension(plugin, id);
        if (found == nullptr) throw std::runtime_error(std::string("no extension ") + id);
        return *static_cast<const Extension*>(found);
    }
    const clap::PluginParams& params() const { return extension<clap::PluginParams>(clap::extensions::kParams); }
    const clap::PluginState& state() const { return extension<clap::PluginState>(clap::extensions::kState); }

    // A call made on the audio thread, as the host's thread check tells it.
    template <class Call>
    auto audio(Call&& call) {
        host.onAudioThread = true;
        struct Back {
            TestHost& host;
            ~Back() { host.onAudioThread = false; }
        } back{host};
        return call();
    }
    // Activates with at least 1 and at most maxFrames frames per block; startProcessing runs, on
    // the audio thread, only once activate has succeeded.
    bool activate(double rate = kRate, std::uint32_t maxFrames = kBlock) {
        return plugin->activate(plugin, rate, 1, maxFrames) && audio([&] { return plugin->startProcessing(plugin); });
    }
    // Builds one mono input and one stereo output buffer around the caller's pointers; input is
    // cast to non-const only because the buffer record holds non-const pointers.
    clap::ProcessStatus process(const float* input, float* left, float* right, std::uint32_t frames,
                                const clap::InputEvents* in = nullptr, const clap::OutputEvents* out = nullptr) {
        float* inputs[] = {const_cast<float*>(input)};
        float* outputs[] = {left, right};
        const clap::AudioBuffer inBuffer{inputs, nullptr, 1, 0, 0};
        clap::AudioBuffer outBuffer{outputs, nullptr, 2, 0, 0};
        EventList none;
        // Steady time -1 and no transport; when the caller gives no input events an empty list
        // stands in, and the output event list may stay null.
        const clap::Process block{-1, frames, nullptr, &inBuffer, &outBuffer, 1, 1, in != nullptr ? in : none.list(),
                                  out};
        return audio([&] { return plugin->process(plugin, &block); });
    }
    // The -1.0 starting value survives a refused getValue, so a failed read shows as -1 in the
    // comparisons.
    double value(clap::Id id) const {
        double value = -1.0;
        params().getValue(plugin, id, &value);
        return value;
    }
    // Runs on whatever thread the flag currently says; callers wrap it in audio() when the plug-in
    // is active.
    void flush(const clap::InputEvents* in, const clap::OutputEvents* out = nullptr) { params().flush(plugin, in, out); }
    // Loads from the given location kind with a null location, as the plug-in's own presets are
    // listed.
    bool loadPreset(std::uint32_t kind, const char* key) {
        return extension<clap::PluginPresetLoad>(clap::extensions::kPresetLoad).fromLocation(plugin, kind, nullptr, key);
    }
    // An empty vector means save refused, which tests check with empty(); otherwise the exact
    // bytes the stream received.
    std::vector<std::uint8_t> saved() const {
        ByteSink sink;
        if (!state().save(plugin, sink.stream())) return {};
        return sink.bytes;
    }

    TestHost& host;
    const clap::Plugin* plugin = nullptr;
};

// The defaulted equality compares sample by sample with float ==, so the renders must agree
// exactly.
struct Stereo {
    std::vector<float> left, right;
    friend bool operator==(const Stereo&, const Stereo&) = default;
};

// The VST 2 library of the plug-in, started as vsthost starts it.
std::unique_ptr<host::Plugin> startedVst2(const std::string& name, double rate = kRate) {
    // Started at kBlock frames per block, so it can process any piece up to that length.
    std::string error;
    auto plugin = host::loadPlugin(vst2Path(name), error);
    EXPECT_NE(plugin, nullptr) << error;
    if (plugin) plugin->start(static_cast<float>(rate), static_cast<std::int32_t>(kBlock));
    return plugin;
}

// Renders count frames from sample first, writing into out at the same offset, so consecutive
// pieces fill one continuous stereo buffer; out is returned by copy.
Stereo processVst2(host::Plugin& plugin, const std::vector<float>& input, std::size_t first, std::size_t count,
                   Stereo& out) {
    float* inputs[] = {const_cast<float*>(input.data() + first)};
    float* outputs[] = {out.left.data() + first, out.right.data() + first};
    plugin.record().processReplacing(&plugin.record(), inputs, outputs, static_cast<std::int32_t>(count));
    return out;
}

// A fixed seed gives the same uniform samples in -1..1 on every run, so two renders can be fed
// identical input.
std::vector<float> noise(std::size_t length, std::uint32_t seed = 7) {
    std::minstd_rand random(seed);
    std::uniform_real_distribution<float> amplitude(-1.0f, 1.0f);
    std::vector<float> samples(length);
    for (float& sample : samples) sample = amplitude(random);
    return samples;
}

class EveryPlugin : public testing::TestWithParam<std::string> {};

std::string nameOf(const testing::TestParamInfo<std::string>& plugin) { return plugin.param; }

// What a CLAP host lists: the descriptor, ports, parameters, latency, tail and
// presets, each as the VST 2 library and the editor state them.
TEST_P(EveryPlugin, DescribesItselfAsItsVst2LibraryAndEditorDo) {
    const std::string& name = GetParam();
    // Each name pluginNames yields needs a row here, since the lookup below is dereferenced
    // without a check; the tail column is in samples at 44.1 kHz.
    const struct {
        const char* name;
        std::vector<std::string> features;
        std::uint32_t latency;
        std::uint32_t tail;  // at 44.1 kHz
    } kExpected[] = {
        {"Quorvane", {"audio-effect", "pitch-shifter", "stereo"}, 2561, 2561 + 1024},
        {"Tellimor", {"audio-effect", "distortion", "filter", "stereo"}, 0, 44100},
        {"Ambrelic", {"audio-effect", "filter", "delay", "stereo"}, 0, 44100},
        {"Orvethil", {"audio-effect", "filter", "distortion", "delay", "stereo"}, 0, 44100},
        {"Pallimund", {"audio-effect", "flanger", "chorus", "delay", "stereo"}, 0, 44100},
        {"Wendrake", {"audio-effect", "delay", "stereo"}, 0, 44100},
        {"Hollistra", {"audio-effect", "gate", "stereo"}, 0, 0},
    };
    const auto& expected = *std::find_if(std::begin(kExpected), std::end(kExpected),
                                         [&](const auto& entry) { return entry.name == name; });
    const resources::PluginFace& face = *resources::findPluginFace(name);
    ClapLibrary library(name);
    ASSERT_NE(library.entry, nullptr) << dlerror();
    EXPECT_EQ(library.entry->clapVersion.major, 1u);
    const clap::PluginFactory& factory = *library.factory();
    ASSERT_EQ(factory.getPluginCount(&factory), 1u);
    const clap::PluginDescriptor& descriptor = *factory.getPluginDescriptor(&factory, 0);
    std::string lowerName = name;
    // The expected ID is the lowercased name after a fixed prefix; the cast through unsigned char
    // keeps std::tolower defined for every byte.
    for (char& c : lowerName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_STREQ(descriptor.id, ("org.effect-suite." + lowerName).c_str());
    EXPECT_EQ(descriptor.name, name);
    EXPECT_STREQ(descriptor.vendor, "Effect Suite");
    EXPECT_EQ(descriptor.version, formats::kVersion);
    EXPECT_EQ(descriptor.description, face.tagline);
    std::vector<std::string> features;
    // The feature list ends at its first null pointer.
    for (const char* const* feature = descriptor.features; *feature != nullptr; ++feature) features.emplace_back(*feature);
    EXPECT_EQ(features, expected.features);

    TestHost host;
    Instance clap(library, host);
    ASSERT_NE(clap.plugin, nullptr);
    auto vst2 = startedVst2(name);
    ASSERT_NE(vst2, nullptr);
    const auto& ports = clap.extension<clap::PluginAudioPorts>(clap::extensions::kAudioPorts);
    // Runs twice, input then output: one main port each, a mono input of one channel and a stereo
    // output of two.
    for (const bool input : {true, false}) {
        ASSERT_EQ(ports.count(clap.plugin, input), 1u);
        clap::AudioPortInfo port{};
        ASSERT_TRUE(ports.get(clap.plugin, 0, input, &port));
        EXPECT_EQ(port.channelCount, input ? 1u : 2u);
        EXPECT_STREQ(port.portType, input ? "mono" : "stereo");
        EXPECT_EQ(port.flags, clap::kAudioPortIsMain);
    }
    const clap::PluginParams& params = clap.params();
    // Parameter IDs equal their indices, and the count must match the VST 2 record's numParams.
    ASSERT_EQ(params.count(clap.plugin), static_cast<std::uint32_t>(vst2->record().numParams));
    for (std::uint32_t i = 0; i < params.count(clap.plugin); ++i) {
        clap::ParamInfo info{};
        ASSERT_TRUE(params.getInfo(clap.plugin, i, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_EQ(info.name, face.parameters[i].caption);
        // A parameter's module is the heading of the group whose range first..first+count-1
        // contains its index, else empty.
        const auto group = std::find_if(face.groups.begin(), face.groups.end(), [&](const auto& g) {
            return static_cast<int>(i) >= g.first && static_cast<int>(i) < g.first + g.count;
        });
        EXPECT_EQ(info.module, group != face.groups.end() ? group->heading : "") << i;
        EXPECT_EQ(info.flags, clap::kParamIsAutomatable);
        EXPECT_EQ(info.minValue, 0.0);
        EXPECT_EQ(info.maxValue, 1.0);
        // The freshly started VST 2 library reports its values as loaded, which must equal each
        // CLAP default and current value.
        EXPECT_EQ(info.defaultValue, vst2->getParameter(static_cast<std::int32_t>(i))) << i;
        EXPECT_EQ(clap.value(i), info.defaultValue);
    }
    const auto& tail = clap.extension<clap::PluginTail>(clap::extensions::kTail);
    // Activated at 88200 Hz, a row with a 44100-sample tail must report 88200, while the latency
    // stays as listed.
    ASSERT_TRUE(clap.activate(2 * kRate));
    EXPECT_EQ(clap.extension<clap::PluginLatency>(clap::extensions::kLatency).get(clap.plugin), expected.latency);
    EXPECT_EQ(tail.get(clap.plugin), 2 * expected.tail) << "the tail scales with the rate";
    // Deactivating and activating again at 44100 Hz shows the tail follows the current
    // activation's rate, not the first one.
    clap.plugin->deactivate(clap.plugin);
    ASSERT_TRUE(clap.activate());
    EXPECT_EQ(tail.get(clap.plugin), expected.tail);
}

// The programs as presets inside the library, listed by the preset discovery
// factory under both of its IDs and loaded by their keys.
TEST_P(EveryPlugin, ListsItsProgramsAsPresetsAndLoadsThem) {
    const std::string& name = GetParam();
    ClapLibrary library(name);
    ASSERT_NE(library.entry, nullptr);
    auto vst2 = startedVst2(name);
    ASSERT_NE(vst2, nullptr);
    // The final and the draft factory IDs must list the same location and presets.
    for (const char* factoryId : {clap::kPresetDiscoveryFactoryId, clap::kPresetDiscoveryFactoryDraftId}) {
        struct Listed {
            std::vector<clap::PresetLocation> locations;
            std::vector<std::pair<std::string, std::string>> presets;  // name, key
            std::vector<std::string> pluginIds;
        } listed;
        const auto* factory = static_cast<const clap::PresetDiscoveryFactory*>(library.entry->getFactory(factoryId));
        ASSERT_NE(factory, nullptr) << factoryId;
        ASSERT_EQ(factory->count(factory), 1u);
        // The indexer's fields are the interface version, name "test", empty vendor and URL,
        // version "1", the Listed record, and then callbacks: any filetype and soundpack is
        // accepted, each declared location is recorded, and no host extension is offered.
        const clap::PresetIndexer indexer{
            clap::kInterfaceVersion, "test", "", "", "1", &listed,
            [](const clap::PresetIndexer*, const clap::PresetFiletype*) { return true; },
            [](const clap::PresetIndexer* self, const clap::PresetLocation* location) {
                static_cast<Listed*>(self->indexerData)->locations.push_back(*location);
                return true;
            },
            [](const clap::PresetIndexer*, const clap::PresetSoundpack*) { return true; },
            [](const clap::PresetIndexer*, const char*) -> const void* { return nullptr; }};
        // init on the provider is where it declares its locations, so exactly one location must be
        // recorded afterwards.
        const auto* provider = factory->create(factory, &indexer, factory->getDescriptor(factory, 0)->id);
        ASSERT_NE(provider, nullptr);
        ASSERT_TRUE(provider->init(provider));
        ASSERT_EQ(listed.locations.size(), 1u);
        EXPECT_EQ(listed.locations[0].kind, clap::kPresetLocationPlugin);
        EXPECT_EQ(listed.locations[0].location, nullptr);
        clap::PresetMetadataReceiver receiver{};
        receiver.receiverData = &listed;
        receiver.beginPreset = [](const clap::PresetMetadataReceiver* self, const char* presetName, const char* key) {
            static_cast<Listed*>(self->receiverData)->presets.emplace_back(presetName, key);
            return true;
        };
        receiver.addPluginId = [](const clap::PresetMetadataReceiver* self, const clap::UniversalPluginId* id) {
            static_cast<Listed*>(self->receiverData)->pluginIds.push_back(std::string(id->abi) + ":" + id->id);
        };
        // Only the location kind the provider declared, inside the plug-in with a null path, gives
        // metadata; a file location is refused.
        EXPECT_FALSE(provider->getMetadata(provider, clap::kPresetLocationFile, "/tmp", &receiver));
        ASSERT_TRUE(provider->getMetadata(provider, clap::kPresetLocationPlugin, nullptr, &receiver));
        provider->destroy(provider);
        ASSERT_EQ(listed.presets.size(), static_cast<std::size_t>(vst2->record().numPrograms));
        // Preset p must carry program p's name as VST 2 reports it, the decimal key of p, and the
        // plug-in ID with a "clap:" prefix.
        for (std::size_t p = 0; p < listed.presets.size(); ++p) {
            vst2->dispatch(vst2::effSetProgram, 0, static_cast<vst2::IntPtr>(p));
            EXPECT_EQ(listed.presets[p].first, vst2->text(vst2::effGetProgramName));
            EXPECT_EQ(listed.presets[p].second, std::to_string(p));
            EXPECT_EQ(listed.pluginIds[p], std::string("clap:") + library.pluginId());
        }
    }

    // Loading a preset sets its values, and the host hears of it.
    TestHost host;
    Instance clap(library, host);
    // Loading key "3" must give the values VST 2 has after selecting program 3, and the host hears
    // the key once and one parameter rescan.
    ASSERT_TRUE(clap.loadPreset(clap::kPresetLocationPlugin, "3"));
    vst2->dispatch(vst2::effSetProgram, 0, 3);
    for (std::int32_t i = 0; i < vst2->record().numParams; ++i) {
        EXPECT_EQ(clap.value(static_cast<clap::Id>(i)), vst2->getParameter(i)) << i;
    }
    EXPECT_EQ(host.loadedKeys, std::vector<std::string>{"3"});
    EXPECT_EQ(host.rescans, 1);
}

// The demo signal as loaded and through every program, rendered as
// `vsthost render` renders (vsthost's CLAP host side, presets through
// preset-load) at block sizes other than the VST 2 render's too.
TEST_P(EveryPlugin, RendersTheVst2RenderBitForBitAtAnyBlockSize) {
    const std::string& name = GetParam();
    const std::vector<float> demo = host::demoSignal();
    // host::loadPlugin takes either library file, so both formats go through the same render path
    // with the same settings.
    const auto render = [&](const std::string& path, std::int32_t program, std::int32_t block) {
        std::string error;
        auto plugin = host::loadPlugin(path, error);
        EXPECT_NE(plugin, nullptr) << error;
        if (!plugin) return host::StereoAudio{};
        // Program -1 leaves the values as loaded; program 2 also gets a host-set parameter so a
        // value outside any preset is covered.
        if (program >= 0) plugin->dispatch(vst2::effSetProgram, 0, program);
        if (program == 2) plugin->setParameter(1, 0.3f);  // set as `render -p 1=0.3` does
        plugin->start(static_cast<float>(host::kDemoSampleRate), block);
        host::RenderSettings settings;
        settings.blockSize = block;
        return host::renderThrough(plugin->record(), demo, settings);
    };
    // Six renders per block size: values as loaded, then programs 0 to 4, each against the VST 2
    // render at 512 frames.
    for (std::int32_t program = -1; program < 5; ++program) {
        const host::StereoAudio expected = render(vst2Path(name), program, 512);
        // 100 and 4096 give the CLAP side a different block split from the VST 2 reference, which
        // must not change a single sample.
        for (const std::int32_t block : {512, 100, 4096}) {
            const host::StereoAudio actual = render(clapPath(name), program, block);
            EXPECT_TRUE(actual.left == expected.left && actual.right == expected.right)
                << "program " << program << ", block " << block;
        }
    }
}

// The test names take the plug-in names, as nameOf returns the parameter itself.
INSTANTIATE_TEST_SUITE_P(Clap, EveryPlugin, testing::ValuesIn(pluginNames()), nameOf);

// Parameter value events take effect at their sample: the block renders as
// the VST 2 library renders it cut at those samples with the values set in
// between. Events of other kinds, gestures, events of other spaces, events
// too small for what their type says and unknown parameters are passed
// over; an event past the block's end holds from the next block on.
TEST(ClapEvents, ChangeTheOutputExactlyAtTheirSampleTimes) {
    ClapLibrary library("Ambrelic");
    TestHost host;
    Instance clap(library, host);
    ASSERT_TRUE(clap.activate());
    auto vst2 = startedVst2("Ambrelic");
    ASSERT_NE(vst2, nullptr);

    EventList events;
    // add takes the sample time, the parameter ID and the value.
    events.add(0, 0, 0.9);
    // The header fields are size, time, space, type and flags; this gesture at sample 10 for
    // parameter 2 must change nothing.
    clap::EventParamGesture gesture{{sizeof gesture, 10, clap::kCoreEventSpace, clap::kEventParamGestureBegin, 0}, 2};
    events.addRaw(&gesture, sizeof gesture);
    // Type 200 is no event type the plug-in handles, so it is passed over.
    clap::EventHeader unknown{sizeof unknown, 50, clap::kCoreEventSpace, 200, 0};
    events.addRaw(&unknown, sizeof unknown);
    events.add(100, 1, 0.2);
    events.add(100, 3, 0.7);
    clap::EventParamValue foreignSpace{};
    // Space 7 is not the core space, so a parameter value in it is ignored.
    foreignSpace.header = {sizeof foreignSpace, 120, 7, clap::kEventParamValue, 0};
    foreignSpace.value = 0.5;
    events.addRaw(&foreignSpace, sizeof foreignSpace);
    clap::EventParamValue truncated{};
    // The header claims only 4 bytes past the header, too few for a value event, so it is skipped
    // although its type says parameter value.
    truncated.header = {sizeof(clap::EventHeader) + 4, 130, clap::kCoreEventSpace, clap::kEventParamValue, 0};
    events.addRaw(&truncated, sizeof truncated);
    // Parameter 99 does not exist, so the event changes nothing.
    events.add(140, 99, 0.5);
    events.add(333, 0, 0.1);
    events.add(400, 4, 7.0);  // stored as the nearest value, 1
    events.add(401, 5, -std::numeric_limits<double>::infinity());  // 0
    events.add(402, 6, std::numeric_limits<double>::quiet_NaN());  // keeps its value
    // Time 600 lies past the first block's 512 frames; the expected render applies it from sample
    // 512, the start of the next block.
    events.add(kBlock + 88, 2, 0.4);

    const std::vector<float> input = noise(2 * kBlock);
    Stereo actual{std::vector<float>(2 * kBlock), std::vector<float>(2 * kBlock)};
    ASSERT_EQ(clap.process(input.data(), actual.left.data(), actual.right.data(), kBlock, events.list()),
              clap::kProcessContinue);
    // The second block carries no events, so the late event from the first must already hold
    // there.
    ASSERT_EQ(clap.process(input.data() + kBlock, actual.left.data() + kBlock, actual.right.data() + kBlock, kBlock),
              clap::kProcessContinue);

    Stereo expected{std::vector<float>(2 * kBlock), std::vector<float>(2 * kBlock)};
    // The VST 2 value of parameter 6 as loaded, which the NaN event must leave unchanged.
    const float keptValue = vst2->getParameter(6);
    // Each piece sets its changes and renders VST 2 from its start to the next piece's start: 0 to
    // 100, 100 to 333, and so on up to 512 to 1024; the last entry only marks the end.
    const struct {
        std::size_t at;
        std::vector<std::pair<std::int32_t, float>> changes;
    } pieces[] = {{0, {{0, 0.9f}}},  {100, {{1, 0.2f}, {3, 0.7f}}}, {333, {{0, 0.1f}}}, {400, {{4, 1.0f}}},
                  {401, {{5, 0.0f}}}, {kBlock, {{2, 0.4f}}},      {2 * kBlock, {}}};
    for (std::size_t p = 0; p + 1 < std::size(pieces); ++p) {
        for (const auto& [index, value] : pieces[p].changes) vst2->setParameter(index, value);
        processVst2(*vst2, input, pieces[p].at, pieces[p + 1].at - pieces[p].at, expected);
    }
    EXPECT_TRUE(actual == expected);
    EXPECT_EQ(clap.value(4), 1.0);
    EXPECT_EQ(clap.value(5), 0.0);
    EXPECT_EQ(clap.value(6), keptValue);
    // The value reads back as the float nearest 0.4, so it is compared with 0.4f; as the double
    // 0.4 it would differ.
    EXPECT_EQ(clap.value(2), 0.4f);
}

// A flush outside processing applies the events at once, whatever their times.
TEST(ClapEvents, AFlushAppliesEventsWhileNotProcessing) {
    ClapLibrary library("Pallimund");
    TestHost host;
    Instance clap(library, host);
    EventList events;
    events.add(0, 0, 0.25);
    // Time 100000 is far past any block, yet a flush outside processing applies it at once.
    events.add(100000, 1, 0.75);
    clap.flush(events.list());
    EXPECT_EQ(clap.value(0), 0.25);
    EXPECT_EQ(clap.value(1), 0.75);
    // Active but not processing: a flush belongs to the audio thread then.
    ASSERT_TRUE(clap.activate());
    EventList more;
    more.add(0, 0, 0.5);
    clap.flush(more.list());
    EXPECT_EQ(clap.value(0), 0.25) << "a flush the thread check puts on the main thread is refused while active";
    clap.audio([&] { clap.flush(more.list()); });
    EXPECT_EQ(clap.value(0), 0.5);
}

// State through streams that move three bytes a call: what one instance
// saves, another loads exactly, and both then render alike.
TEST(ClapState, RoundTripsThroughStreamsOfThreeBytesACall) {
    ClapLibrary library("Orvethil");
    TestHost host;
    Instance original(library, host);
    ASSERT_TRUE(original.loadPreset(clap::kPresetLocationPlugin, "2"));
    EventList events;
    // The restored instance must save these back byte for byte, so they have to survive the round
    // trip exactly.
    events.add(0, 1, 0.123456789);
    events.add(0, 4, std::nextafter(0.5, 1.0));
    original.flush(events.list());
    const std::vector<std::uint8_t> bytes = original.saved();
    ASSERT_FALSE(bytes.empty());

    Instance restored(library, host);
    ByteSource source(bytes);
    ASSERT_TRUE(restored.state().load(restored.plugin, source.stream()));
    EXPECT_EQ(restored.saved(), bytes);
    // Both instances render the same noise block after activating; any value lost in the round
    // trip would show in the output.
    ASSERT_TRUE(original.activate());
    ASSERT_TRUE(restored.activate());
    const std::vector<float> input = noise(kBlock);
    Stereo a{std::vector<float>(kBlock), std::vector<float>(kBlock)}, b = a;
    original.process(input.data(), a.left.data(), a.right.data(), kBlock);
    restored.process(input.data(), b.left.data(), b.right.data(), kBlock);
    EXPECT_TRUE(a == b);
}

// Damaged, foreign, short, long, failing and endless streams are refused
// whole: the plug-in saves afterwards exactly what it saved before.
TEST(ClapState, RefusesHostileStreamsAndChangesNothing) {
    ClapLibrary library("Ambrelic");
    ClapLibrary other("Tellimor");
    TestHost host;
    Instance clap(library, host);
    ASSERT_TRUE(clap.loadPreset(clap::kPresetLocationPlugin, "1"));
    const std::vector<std::uint8_t> before = clap.saved();
    Instance foreign(other, host);
    // Random bytes of the same length as a good state, from a fixed seed so every run refuses the
    // same input.
    std::vector<std::uint8_t> random(before.size());
    std::mt19937 generator(3);
    for (auto& byte : random) byte = static_cast<std::uint8_t>(generator());
    // A copy of the good state with one byte replaced; changed(4, 2) is the case labelled as
    // another version.
    const auto changed = [&](std::size_t at, std::uint8_t value) {
        auto bytes = before;
        bytes[at] = value;
        return bytes;
    };
    std::vector<std::uint8_t> longer = before;
    longer.push_back(0);
    std::vector<std::uint8_t> nanValue = before;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A float NaN written over four bytes starting at offset 28 of the good state.
    std::memcpy(nanValue.data() + 28, &nan, sizeof nan);

    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        // SIZE_MAX for failAt means the stream never reports a read error; endless makes the
        // source never reach its end.
        std::size_t failAt = SIZE_MAX;
        bool endless = false;
    } cases[] = {
        {"empty", {}},
        {"one byte short", std::vector<std::uint8_t>(before.begin(), before.end() - 1)},
        {"one byte long", longer},
        {"another version", changed(4, 2)},
        {"another plug-in's state", foreign.saved()},
        {"random bytes", random},
        {"a NaN value", nanValue},
        {"a read error", before, 10},
        {"endless", before, SIZE_MAX, true},
    };
    for (const auto& hostile : cases) {
        ByteSource source(hostile.bytes, 1000);
        source.failAt = hostile.failAt;
        source.endless = hostile.endless;
        EXPECT_FALSE(clap.state().load(clap.plugin, source.stream())) << hostile.what;
        // Saving after each refused load must give the bytes from before, so no refused stream
        // changed a value even in part.
        EXPECT_EQ(clap.saved(), before) << hostile.what;
    }
    // TestHost counts the log messages it receives.
    EXPECT_GT(host.logMessages, 0) << "the host's log hears of a refused state";
}

// The states the interface requires, each broken in turn: the error answer,
// never a change (process gets guard-filled buffers exactly as long as the
// frames it is told, and writes nothing on refusing).
TEST(ClapBadInput, CallsInTheWrongStateOrThreadAreRefused) {
    ClapLibrary library("Tellimor");
    TestHost host;
    const clap::PluginFactory& factory = *library.factory();
    const clap::Plugin* plugin = factory.createPlugin(&factory, &host.record, library.pluginId());
    ASSERT_NE(plugin, nullptr);
    // Before init there are no extensions and activate is refused.
    EXPECT_EQ(plugin->getExtension(plugin, clap::extensions::kParams), nullptr) << "before init";
    EXPECT_FALSE(plugin->activate(plugin, kRate, 1, kBlock)) << "before init";
    // init is refused on the audio thread, succeeds on the main thread, and a second init is
    // refused.
    host.onAudioThread = true;
    EXPECT_FALSE(plugin->init(plugin)) << "init on the audio thread";
    host.onAudioThread = false;
    ASSERT_TRUE(plugin->init(plugin));
    EXPECT_FALSE(plugin->init(plugin)) << "init twice";

    // Twice kBlock long and filled with the guard value, so samples beyond the frame count told to
    // process can be checked too.
    std::vector<float> input(2 * kBlock, 0.5f), left(2 * kBlock, kUntouched), right(2 * kBlock, kUntouched);
    float* inputs[] = {input.data()};
    float* outputs[] = {left.data(), right.data()};
    const clap::AudioBuffer inBuffer{inputs, nullptr, 1, 0, 0};
    clap::AudioBuffer outBuffer{outputs, nullptr, 2, 0, 0};
    EventList events;
    events.add(0, 0, 0.75);
    // Each attempt carries one event setting parameter 0 to 0.75.
    clap::Process block{0, kBlock, nullptr, &inBuffer, &outBuffer, 1, 1, events.list(), nullptr};
    // Sets the thread flag only for the process call and resets it after, so other calls stay on
    // the main thread.
    const auto process = [&](std::uint32_t frames, bool onAudioThread = true) {
        block.framesCount = frames;
        host.onAudioThread = onAudioThread;
        const clap::ProcessStatus status = plugin->process(plugin, &block);
        host.onAudioThread = false;
        return status;
    };
    const auto untouched = [&] {
        return std::all_of(left.begin(), left.end(), [](float s) { return s == kUntouched; }) &&
               std::all_of(right.begin(), right.end(), [](float s) { return s == kUntouched; });
    };
    EXPECT_EQ(process(kBlock), clap::kProcessError) << "process before activate";
    host.onAudioThread = true;
    EXPECT_FALSE(plugin->startProcessing(plugin)) << "start processing before activate";
    EXPECT_FALSE(plugin->activate(plugin, kRate, 1, kBlock)) << "activate on the audio thread";
    host.onAudioThread = false;
    // Refused activations: a NaN, zero and negative rate, a maximum of 0 frames, a minimum of 600
    // above the maximum of 512, and a maximum of 2^31 frames.
    for (const auto& [rate, minFrames, maxFrames] :
         {std::tuple{std::numeric_limits<double>::quiet_NaN(), 1u, kBlock}, std::tuple{0.0, 1u, kBlock},
          std::tuple{-kRate, 1u, kBlock}, std::tuple{kRate, 1u, 0u}, std::tuple{kRate, 600u, kBlock},
          std::tuple{kRate, 1u, 0x80000000u}}) {
        EXPECT_FALSE(plugin->activate(plugin, rate, minFrames, maxFrames)) << rate << " " << minFrames << " " << maxFrames;
    }
    ASSERT_TRUE(plugin->activate(plugin, kRate, 1, kBlock));
    EXPECT_FALSE(plugin->activate(plugin, kRate, 1, kBlock)) << "activate twice";
    EXPECT_EQ(process(kBlock), clap::kProcessError) << "process before start processing";
    const auto& params = *static_cast<const clap::PluginParams*>(plugin->getExtension(plugin, clap::extensions::kParams));
    double value = 0.0;
    host.onAudioThread = true;
    // getValue is a main-thread call, so it is refused while the flag says audio thread.
    EXPECT_FALSE(params.getValue(plugin, 0, &value)) << "a main-thread call on the audio thread";
    ASSERT_TRUE(plugin->startProcessing(plugin));
    EXPECT_FALSE(plugin->startProcessing(plugin)) << "start processing twice";
    host.onAudioThread = false;
    EXPECT_EQ(process(kBlock, false), clap::kProcessError) << "process on the main thread";
    EXPECT_EQ(process(0), clap::kProcessError) << "no frames";
    EXPECT_EQ(process(kBlock + 1), clap::kProcessError) << "more frames than activated";
    // Every refused process call left both whole buffers at the guard value.
    EXPECT_TRUE(untouched());
    ASSERT_TRUE(params.getValue(plugin, 0, &value));
    EXPECT_EQ(value, 0.75) << "the refused block's events are kept";
    // The one accepted block writes only its 512 frames; the second half of each buffer must still
    // hold the guard value.
    EXPECT_EQ(process(kBlock), clap::kProcessContinue);
    EXPECT_TRUE(std::all_of(left.begin() + kBlock, left.end(), [](float s) { return s == kUntouched; }));
    plugin->deactivate(plugin);
    EXPECT_EQ(process(kBlock), clap::kProcessError) << "process after deactivate";
    // Destroyed by hand, as this plug-in was made without an Instance.
    plugin->destroy(plugin);
}

// Null pointers where the interface allows none, unknown IDs and keys, and
// buffers too small for a text: false or null, and no write past what was given.
TEST(ClapBadInput, NullPointersUnknownIdsAndShortBuffersGetErrorAnswers) {
    ClapLibrary library("Hollistra");
    TestHost host;
    const clap::PluginFactory& factory = *library.factory();
    EXPECT_EQ(library.entry->getFactory(nullptr), nullptr);
    EXPECT_EQ(library.entry->getFactory("clap.unknown-factory"), nullptr);
    // Index 1 is past the factory's single descriptor.
    EXPECT_EQ(factory.getPluginDescriptor(&factory, 1), nullptr);
    EXPECT_EQ(factory.createPlugin(&factory, nullptr, library.pluginId()), nullptr);
    EXPECT_EQ(factory.createPlugin(&factory, &host.record, nullptr), nullptr);
    EXPECT_EQ(factory.createPlugin(&factory, &host.record, "org.effect-suite.unknown"), nullptr);

    Instance clap(library, host);
    const clap::Plugin* plugin = clap.plugin;
    const clap::PluginParams& params = clap.params();
    EXPECT_EQ(plugin->getExtension(plugin, nullptr), nullptr);
    EXPECT_EQ(plugin->getExtension(plugin, "clap.unknown"), nullptr);
    EXPECT_FALSE(plugin->init(nullptr));
    EXPECT_EQ(plugin->process(plugin, nullptr), clap::kProcessError);
    EXPECT_EQ(plugin->process(nullptr, nullptr), clap::kProcessError);
    EXPECT_EQ(params.count(nullptr), 0u);
    EXPECT_FALSE(params.getInfo(plugin, 0, nullptr));
    clap::ParamInfo info{};
    // IDs 5 and 9 below are past this plug-in's parameter IDs, while ID 0 exists.
    EXPECT_FALSE(params.getInfo(plugin, 5, &info));
    double value = 0.0;
    EXPECT_FALSE(params.getValue(plugin, 0, nullptr));
    EXPECT_FALSE(params.getValue(plugin, 5, &value));
    EXPECT_FALSE(params.getValue(plugin, clap::kInvalidId, &value));

    // Filled with '#' so any write by a refused call, or past the given capacity, shows.
    std::array<char, 8> text{};
    text.fill('#');
    EXPECT_FALSE(params.valueToText(plugin, 0, 0.5, nullptr, 8));
    EXPECT_FALSE(params.valueToText(plugin, 0, 0.5, text.data(), 0));
    EXPECT_FALSE(params.valueToText(plugin, 5, 0.5, text.data(), 8));
    EXPECT_FALSE(params.valueToText(plugin, 0, std::numeric_limits<double>::quiet_NaN(), text.data(), 8));
    EXPECT_EQ(text[0], '#');
    // A capacity of 4 holds "0.5" and its terminator, so byte 4 must keep its '#'.
    ASSERT_TRUE(params.valueToText(plugin, 0, 0.5, text.data(), 4));
    EXPECT_STREQ(text.data(), "0.5");
    EXPECT_EQ(text[4], '#') << "written past the capacity";
    // 2.0 lies above the range and is shown as the value it would be stored as, 1.
    ASSERT_TRUE(params.valueToText(plugin, 0, 2.0, text.data(), 8));
    EXPECT_STREQ(text.data(), "1.00000") << "a value outside the range reads as the one it would be stored as";

    EXPECT_FALSE(params.textToValue(plugin, 0, nullptr, &value));
    EXPECT_FALSE(params.textToValue(plugin, 0, "0.5", nullptr));
    EXPECT_FALSE(params.textToValue(plugin, 9, "0.5", &value));
    // Empty, non-numeric, trailing characters, NaN and infinity are refused; surrounding spaces
    // are accepted and 2.5 becomes the nearest stored value, 1.
    for (const char* garbage : {"", "loud", "0.5x", "nan", "inf"}) {
        EXPECT_FALSE(params.textToValue(plugin, 0, garbage, &value)) << garbage;
    }
    ASSERT_TRUE(params.textToValue(plugin, 0, " 0.25 ", &value));
    EXPECT_EQ(value, 0.25);
    ASSERT_TRUE(params.textToValue(plugin, 0, "2.5", &value));
    EXPECT_EQ(value, 1.0);

    EXPECT_FALSE(clap.state().save(plugin, nullptr));
    EXPECT_FALSE(clap.state().load(plugin, nullptr));
    const auto& ports = clap.extension<clap::PluginAudioPorts>(clap::extensions::kAudioPorts);
    EXPECT_FALSE(ports.get(plugin, 0, true, nullptr));
    clap::AudioPortInfo port{};
    EXPECT_FALSE(ports.get(plugin, 1, false, &port));

    // Keys past the last program, negative, non-numeric, empty, with a space, or too long to
    // parse; with the null key and the file location these are 9 refusals, each reported to the
    // host.
    for (const char* key : {"5", "-1", "x", "", " 1", "1 ", "99999999999"}) {
        EXPECT_FALSE(clap.loadPreset(clap::kPresetLocationPlugin, key)) << key;
    }
    EXPECT_FALSE(clap.loadPreset(clap::kPresetLocationPlugin, nullptr));
    EXPECT_FALSE(clap.loadPreset(clap::kPresetLocationFile, "1"));
    EXPECT_EQ(host.presetErrors, 9);
    EXPECT_TRUE(host.loadedKeys.empty());

    // getSize fails before create; only an embedded X11 window is accepted, and only once.
    const auto& gui = clap.extension<clap::PluginGui>(clap::extensions::kGui);
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(gui.getSize(plugin, &width, &height)) << "before create";
    EXPECT_FALSE(gui.create(plugin, "cocoa", false));
    EXPECT_FALSE(gui.create(plugin, clap::window_api::kX11, true)) << "floating";
    ASSERT_TRUE(gui.create(plugin, clap::window_api::kX11, false));
    EXPECT_FALSE(gui.create(plugin, clap::window_api::kX11, false)) << "twice";
    EXPECT_FALSE(gui.getSize(plugin, nullptr, &height));
    EXPECT_FALSE(gui.setParent(plugin, nullptr));
    // An X11 window record whose handle is zero is refused as a parent.
    const clap::Window noWindow{clap::window_api::kX11, {}};
    EXPECT_FALSE(gui.setParent(plugin, &noWindow));
    EXPECT_TRUE(gui.setScale(plugin, 1.0));
    ASSERT_TRUE(gui.getSize(plugin, &width, &height));
    const std::uint32_t unscaledWidth = width, unscaledHeight = height;
    // Scale 2 doubles both sides of the unscaled size, and setSize accepts only that exact size;
    // one pixel wider is refused.
    EXPECT_TRUE(gui.setScale(plugin, 2.0));
    ASSERT_TRUE(gui.getSize(plugin, &width, &height));
    EXPECT_EQ(width, 2 * unscaledWidth);
    EXPECT_EQ(height, 2 * unscaledHeight);
    EXPECT_TRUE(gui.setSize(plugin, width, height));
    EXPECT_FALSE(gui.setSize(plugin, width + 1, height));
    gui.destroy(plugin);
}

// The audio thread's calls, events and all, allocate nothing.
TEST(ClapRealTime, ProcessingAndFlushingAllocateNothing) {
    ClapLibrary library("Quorvane");
    TestHost host;
    Instance clap(library, host);
    ASSERT_TRUE(clap.activate());
    const std::vector<float> input = noise(kBlock);
    std::vector<float> left(kBlock), right(kBlock);
    EventList events;
    // One event every 16 frames, 32 in all, with IDs cycling 0 to 4 and values (t % 7) / 7; at t =
    // 16 parameter 1 gets 2/7.
    for (std::uint32_t t = 0; t < kBlock; t += 16) events.add(t, t / 16 % 5, (t % 7) / 7.0);
    SentEvents sent;
    // The first block runs before the allocation scope opens, so allocations made once on first
    // use are not counted.
    clap.process(input.data(), left.data(), right.data(), kBlock, events.list(), sent.list());
    const testing_support::AllocationScope scope;
    for (int block = 0; block < 50; ++block) {
        clap.process(input.data(), left.data(), right.data(), kBlock, events.list(), sent.list());
        // Processes 17 frames in place, the input pointer equal to the left output, with the input
        // copied in first.
        std::copy_n(input.begin(), 17, left.begin());
        clap.process(left.data(), left.data(), right.data(), 17);  // in place, as hosts may
        // A flush on the audio thread with output events counts toward the allocations as well.
        clap.audio([&] { clap.flush(events.list(), sent.list()); });
    }
    EXPECT_EQ(scope.allocations(), 0u);
}

// An instance whose making runs out of memory is no instance, and leaves
// nothing behind; twenty made, run and destroyed leave nothing either.
TEST_P(EveryPlugin, InstancesMadeAndDestroyedLeaveNothingBehind) {
    ClapLibrary library(GetParam());
    TestHost host;
    const std::vector<float> input = noise(kBlock);
    std::vector<float> left(kBlock), right(kBlock);
    const auto cycle = [&] {
        Instance clap(library, host);
        ASSERT_NE(clap.plugin, nullptr);
        ASSERT_TRUE(clap.activate());
        clap.process(input.data(), left.data(), right.data(), kBlock);
        EXPECT_FALSE(clap.saved().empty());
    };
    cycle();  // what the library sets up once per process
    const auto descriptors = [] {
        std::size_t count = 0;
        // Linux lists each open descriptor of the process as an entry of /proc/self/fd, so the
        // entries are counted.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
        return count;
    };
    const std::size_t openBefore = descriptors();
    const std::size_t live = testing_support::liveAllocations();
    for (int cycles = 0; cycles < 20; ++cycles) cycle();
    // Creation must answer null when allocation fails at each of the first three points;
    // failAllocationAfter(0) runs right after the create call, before the result is checked.
    for (std::size_t failing = 1; failing < 4; ++failing) {
        testing_support::failAllocationAfter(failing);
        const clap::Plugin* plugin =
            library.factory()->createPlugin(library.factory(), &host.record, library.pluginId());
        testing_support::failAllocationAfter(0);
        EXPECT_EQ(plugin, nullptr) << "allocation " << failing << " failed";
        // A plug-in made despite the failure is destroyed, so the failed expectation does not also
        // change the live count.
        if (plugin != nullptr) plugin->destroy(plugin);
    }
    // Both counts are compared with the values taken after the first cycle, once per-process setup
    // has been done.
    EXPECT_EQ(testing_support::liveAllocations(), live);
    EXPECT_EQ(descriptors(), openBefore);
}

}  // namespace
