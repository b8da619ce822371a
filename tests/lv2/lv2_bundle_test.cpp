// The LV2 bundles as LV2 hosts see them. lilv's own tools list, describe and
// run them; lilv in process loads the presets and drives an instance with bad
// input. The reference throughout is the VST 2 library of the same plug-in:
// the same effect class must give the same samples, bit for bit.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <sndfile.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/demo_signal.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/wav_samples.h"
#include "resources/plugin_faces.h"
#include "vst2/aeffect.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kLeftOutputPort = 1;
constexpr std::uint32_t kRightOutputPort = 2;
constexpr std::uint32_t kFirstControlPort = 3;
constexpr std::uint32_t kBlock = 512;
constexpr float kUntouched = 12345.0f;  // fills outputs that must not be written

std::string uriOf(std::string_view name) { return "urn:effect-suite:" + std::string(name); }

std::string quoted(const std::string& text) { return "'" + text + "'"; }

struct CommandResult {
    int status = -1;
    std::string out;
    std::string err;
};

// A file of this test process's own: CTest runs the cases in parallel.
fs::path temporaryFile(const std::string& name) {
    return fs::path(testing::TempDir()) / ("lv2_tests_" + std::to_string(getpid()) + "_" + name);
}

// Removes this process's files when its tests end.
class TemporaryFiles : public testing::Environment {
public:
    void TearDown() override {
        fs::remove(temporaryFile("stderr.txt"));
        fs::remove(temporaryFile("demo.wav"));
    }
};
testing::Environment* const kTemporaryFiles = testing::AddGlobalTestEnvironment(new TemporaryFiles);

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs a shell command with LV2_PATH set to the build's bundles.
CommandResult runCommand(const std::string& command) {
    const fs::path errors = temporaryFile("stderr.txt");
    const std::string full = "LV2_PATH=" + quoted(LV2_DIRECTORY) + " " + command + " 2>" + quoted(errors.string());
    CommandResult result;
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) return result;
    std::array<char, 4096> chunk{};
    while (const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), pipe)) result.out.append(chunk.data(), count);
    result.status = pclose(pipe);
    result.err = readFile(errors);
    return result;
}

// A VST 2 library of the suite, loaded through `main` as vsthost loads it.
class VstPlugin {
public:
    explicit VstPlugin(std::string_view name) {
        const std::string path = std::string(PLUGIN_DIRECTORY) + "/" + std::string(name) + ".so";
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
        const auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle, "main"));
        if (entry != nullptr) record = entry(&answerHost);
    }
    ~VstPlugin() {
        if (record != nullptr) record->dispatcher(record, vst2::effClose, 0, 0, nullptr, 0.0f);
        if (handle != nullptr) dlclose(handle);
    }
    VstPlugin(const VstPlugin&) = delete;
    VstPlugin& operator=(const VstPlugin&) = delete;

    AEffect* record = nullptr;

private:
    static vst2::IntPtr VST2_CALLBACK answerHost(AEffect*, std::int32_t opcode, std::int32_t, vst2::IntPtr,
                                                 void*, float) {
        return opcode == vst2::audioMasterVersion ? 2400 : 0;
    }
    void* handle = nullptr;
};

struct LilvWorldDeleter {
    void operator()(LilvWorld* world) const { lilv_world_free(world); }
};
struct LilvNodeDeleter {
    void operator()(LilvNode* node) const { lilv_node_free(node); }
};
struct LilvNodesDeleter {
    void operator()(LilvNodes* nodes) const { lilv_nodes_free(nodes); }
};
struct LilvInstanceDeleter {
    void operator()(LilvInstance* instance) const { lilv_instance_free(instance); }
};
using Node = std::unique_ptr<LilvNode, LilvNodeDeleter>;
using Instance = std::unique_ptr<LilvInstance, LilvInstanceDeleter>;

// One lilv world over the build's bundles for the whole test program.
LilvWorld* world() {
    static const std::unique_ptr<LilvWorld, LilvWorldDeleter> instance = [] {
        setenv("LV2_PATH", LV2_DIRECTORY, 1);
        LilvWorld* made = lilv_world_new();
        lilv_world_load_all(made);
        return std::unique_ptr<LilvWorld, LilvWorldDeleter>(made);
    }();
    return instance.get();
}

Node uriNode(const std::string& uri) { return Node(lilv_new_uri(world(), uri.c_str())); }

const LilvPlugin* findPlugin(std::string_view name) {
    const Node uri = uriNode(uriOf(name));
    return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world()), uri.get());
}

struct LoadedPreset {
    std::string label;
    std::vector<std::pair<std::string, float>> portValues;  // symbol and value, as stored
};

// The plug-in's presets as an LV2 host loads them, in the order of their URIs.
std::vector<LoadedPreset> loadPresets(const LilvPlugin* plugin) {
    const Node pset = uriNode("http://lv2plug.in/ns/ext/presets#Preset");
    const Node port = uriNode(LILV_NS_LV2 "port");
    const Node symbol = uriNode(LILV_NS_LV2 "symbol");
    const Node value = uriNode("http://lv2plug.in/ns/ext/presets#value");
    const Node label = uriNode(LILV_NS_RDFS "label");
    std::vector<std::pair<std::string, const LilvNode*>> uris;
    std::unique_ptr<LilvNodes, LilvNodesDeleter> related(lilv_plugin_get_related(plugin, pset.get()));
    LILV_FOREACH (nodes, i, related.get()) {
        const LilvNode* preset = lilv_nodes_get(related.get(), i);
        uris.emplace_back(lilv_node_as_uri(preset), preset);
    }
    std::sort(uris.begin(), uris.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LoadedPreset> presets;
    for (const auto& [uri, preset] : uris) {
        lilv_world_load_resource(world(), preset);
        LoadedPreset loaded;
        if (Node name{lilv_world_get(world(), preset, label.get(), nullptr)}) loaded.label = lilv_node_as_string(name.get());
        std::unique_ptr<LilvNodes, LilvNodesDeleter> ports(lilv_world_find_nodes(world(), preset, port.get(), nullptr));
        LILV_FOREACH (nodes, i, ports.get()) {
            const LilvNode* entry = lilv_nodes_get(ports.get(), i);
            const Node portSymbol{lilv_world_get(world(), entry, symbol.get(), nullptr)};
            const Node portValue{lilv_world_get(world(), entry, value.get(), nullptr)};
            if (portSymbol && portValue) {
                loaded.portValues.emplace_back(lilv_node_as_string(portSymbol.get()), lilv_node_as_float(portValue.get()));
            }
        }
        presets.push_back(std::move(loaded));
    }
    return presets;
}

using testing_support::readSamples;

std::string symbolOf(const LilvPlugin* plugin, std::uint32_t index) {
    return lilv_node_as_string(lilv_port_get_symbol(plugin, lilv_plugin_get_port_by_index(plugin, index)));
}

// Index of the first sample whose bits differ, or -1 when all are equal.
long firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// The demo signal as a mono 32-bit float WAV, written once for all cases.
const std::string& demoFile() {
    static const std::string path = [] {
        const std::string file = temporaryFile("demo.wav").string();
        const std::vector<float> demo = host::demoSignal();
        SF_INFO info{};
        info.samplerate = static_cast<int>(host::kDemoSampleRate);
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
        if (out != nullptr) {
            sf_writef_float(out, demo.data(), static_cast<sf_count_t>(demo.size()));
            sf_close(out);
        }
        return file;
    }();
    return path;
}

// Quorvane alone reports latency to LV2 hosts: its phase vocoder's delay.
std::int32_t expectedLatency(std::string_view name) { return name == "Quorvane" ? 2561 : 0; }

std::vector<std::string> pluginNames() {
    std::vector<std::string> names;
    for (const auto& face : resources::kPluginFaces) names.emplace_back(face.name);
    return names;
}

TEST(Lv2Tools, Lv2lsListsTheSevenPlugins) {
    const CommandResult listing = runCommand(LV2LS_PATH);
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.err, "");
    std::vector<std::string> expected;
    for (const auto& name : pluginNames()) expected.push_back(uriOf(name));
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> listed;
    std::istringstream lines(listing.out);
    for (std::string line; std::getline(lines, line);) listed.push_back(line);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, expected);
}

class Lv2Plugin : public testing::TestWithParam<std::string> {};

// What lv2info prints of each plug-in: its ports with the names and symbols
// of its face and the range 0..1, its presets by the VST 2 programs' names,
// its editor, and not a single warning.
TEST_P(Lv2Plugin, Lv2infoShowsPortsRangesPresetsAndEditorWithoutWarning) {
    const auto* face = resources::findPluginFace(GetParam());
    const CommandResult info = runCommand(std::string(LV2INFO_PATH) + " " + uriOf(GetParam()));
    ASSERT_EQ(info.status, 0);
    EXPECT_EQ(info.err, "");
    const auto shows = [&](const std::string& text) { return info.out.find(text) != std::string::npos; };
    EXPECT_TRUE(shows("Name:              " + GetParam()));
    for (std::size_t i = 0; i < face->parameters.size(); ++i) {
        const auto& parameter = face->parameters[i];
        const std::string port = "\tPort " + std::to_string(kFirstControlPort + i) + ":\n";
        const std::size_t at = info.out.find(port);
        ASSERT_NE(at, std::string::npos) << port;
        const std::string block = info.out.substr(at, info.out.find("\n\n", at) - at);
        EXPECT_NE(block.find("Symbol:      " + std::string(parameter.symbol) + "\n"), std::string::npos) << block;
        EXPECT_NE(block.find("Name:        " + std::string(parameter.fullName) + "\n"), std::string::npos) << block;
        EXPECT_NE(block.find("Minimum:     0.000000\n"), std::string::npos) << block;
        EXPECT_NE(block.find("Maximum:     1.000000\n"), std::string::npos) << block;
    }
    VstPlugin vst(GetParam());
    ASSERT_NE(vst.record, nullptr);
    for (std::int32_t p = 0; p < vst.record->numPrograms; ++p) {
        vst.record->dispatcher(vst.record, vst2::effSetProgram, 0, p, nullptr, 0.0f);
        std::array<char, 64> name{};
        vst.record->dispatcher(vst.record, vst2::effGetProgramName, 0, 0, name.data(), 0.0f);
        EXPECT_TRUE(shows("\t         " + std::string(name.data()) + "\n")) << name.data();
    }
    EXPECT_EQ(shows("Has latency:       yes"), expectedLatency(GetParam()) > 0);
    EXPECT_TRUE(shows("\t\t" + uriOf(GetParam()) + "#ui\n\t\t\tClass:  http://lv2plug.in/ns/extensions/ui#X11UI\n"));
    EXPECT_TRUE(shows("/" + GetParam() + ".lv2/" + GetParam() + "_ui.so\n"));
    // The suite's version, as the release and LV2's minor and micro versions.
    std::ifstream turtle(std::string(LV2_DIRECTORY) + "/" + GetParam() + ".lv2/" + GetParam() + ".ttl");
    const std::string description((std::istreambuf_iterator<char>(turtle)), std::istreambuf_iterator<char>());
    EXPECT_NE(description.find("doap:revision \"" SUITE_VERSION "\""), std::string::npos);
}

// Defaults and preset values load as exactly the 32-bit values the VST 2
// library holds: its fresh values and its five programs, in order.
TEST_P(Lv2Plugin, DefaultsAndPresetsHoldTheVstValuesExactly) {
    const LilvPlugin* plugin = findPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    VstPlugin vst(GetParam());
    ASSERT_NE(vst.record, nullptr);
    const auto numParams = static_cast<std::uint32_t>(vst.record->numParams);
    std::vector<float> defaults(lilv_plugin_get_num_ports(plugin), std::nanf(""));
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    for (std::uint32_t i = 0; i < numParams; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(defaults[kFirstControlPort + i]),
                  std::bit_cast<std::uint32_t>(vst.record->getParameter(vst.record, static_cast<std::int32_t>(i))))
            << "default of parameter " << i;
    }
    const std::vector<LoadedPreset> presets = loadPresets(plugin);
    ASSERT_EQ(presets.size(), static_cast<std::size_t>(vst.record->numPrograms));
    for (std::int32_t p = 0; p < vst.record->numPrograms; ++p) {
        vst.record->dispatcher(vst.record, vst2::effSetProgram, 0, p, nullptr, 0.0f);
        std::array<char, 64> name{};
        vst.record->dispatcher(vst.record, vst2::effGetProgramName, 0, 0, name.data(), 0.0f);
        const LoadedPreset& preset = presets[static_cast<std::size_t>(p)];
        EXPECT_EQ(preset.label, name.data());
        ASSERT_EQ(preset.portValues.size(), numParams) << preset.label;
        for (std::uint32_t i = 0; i < numParams; ++i) {
            const auto found = std::find_if(preset.portValues.begin(), preset.portValues.end(),
                                            [&](const auto& entry) { return entry.first == symbolOf(plugin, kFirstControlPort + i); });
            ASSERT_NE(found, preset.portValues.end()) << preset.label << " lacks parameter " << i;
            EXPECT_EQ(std::bit_cast<std::uint32_t>(found->second),
                      std::bit_cast<std::uint32_t>(vst.record->getParameter(vst.record, static_cast<std::int32_t>(i))))
                << preset.label << " parameter " << i;
        }
    }
}

struct RenderCase {
    std::string name;
    int preset;  // -1: the fresh plug-in's own values
};

void PrintTo(const RenderCase& renderCase, std::ostream* out) { *out << renderCase.name << "/" << renderCase.preset; }

class Lv2Render : public testing::TestWithParam<RenderCase> {};

// lv2apply runs the demo signal through the LV2 plug-in with the preset's
// values, vsthost through the VST 2 library with the same program: the same
// samples, bit for bit.
TEST_P(Lv2Render, Lv2applyGivesTheSamplesOfVsthostRender) {
    if (!LV2_TOOLS_CAN_LOAD_BUNDLES) GTEST_SKIP() << "lv2apply cannot load libraries built with the sanitizers";
    const auto& [name, preset] = GetParam();
    const LilvPlugin* plugin = findPlugin(name);
    ASSERT_NE(plugin, nullptr);
    std::string controls;
    if (preset >= 0) {
        // The values lv2apply gets are the LV2 preset's, loaded as a host loads them.
        const LoadedPreset loaded = loadPresets(plugin).at(static_cast<std::size_t>(preset));
        for (const auto& [symbol, value] : loaded.portValues) {
            std::array<char, 32> text{};
            std::snprintf(text.data(), text.size(), "%.9g", static_cast<double>(value));
            controls += " -c " + symbol + " " + text.data();
        }
    }
    const std::string stem = temporaryFile(name + std::to_string(preset)).string();
    const std::string vstOut = stem + "_vst.wav";
    const std::string lv2Out = stem + "_lv2.wav";
    const std::string program = preset >= 0 ? " --program " + std::to_string(preset) : "";
    const CommandResult vst = runCommand(std::string(VSTHOST_PATH) + " render --tail 0" + program + " " +
                                         quoted(std::string(PLUGIN_DIRECTORY) + "/" + name + ".so") + " " +
                                         quoted(demoFile()) + " " + quoted(vstOut));
    ASSERT_EQ(vst.status, 0) << vst.err;
    const CommandResult lv2 = runCommand(std::string(LV2APPLY_PATH) + " -i " + quoted(demoFile()) + " -o " +
                                         quoted(lv2Out) + controls + " " + uriOf(name));
    ASSERT_EQ(lv2.status, 0) << lv2.err;
    EXPECT_EQ(lv2.err, "");
    int vstChannels = 0;
    int lv2Channels = 0;
    const std::vector<float> vstSamples = readSamples(vstOut, vstChannels);
    const std::vector<float> lv2Samples = readSamples(lv2Out, lv2Channels);
    EXPECT_EQ(vstChannels, 2);
    EXPECT_EQ(lv2Channels, 2);
    EXPECT_EQ(vstSamples.size(), host::demoSignal().size() * 2);
    const long difference = firstDifference(vstSamples, lv2Samples);
    EXPECT_EQ(difference, -1) << "first difference at interleaved sample " << difference;
    fs::remove(vstOut);
    fs::remove(lv2Out);
}

std::vector<RenderCase> renderCases() {
    std::vector<RenderCase> cases;
    for (const auto& name : pluginNames())
        for (int preset = -1; preset < 5; ++preset) cases.push_back({name, preset});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPresetOfEveryPlugin, Lv2Render, testing::ValuesIn(renderCases()),
                         [](const testing::TestParamInfo<RenderCase>& caseInfo) {
                             const RenderCase& c = caseInfo.param;
                             return c.name + (c.preset < 0 ? std::string("Fresh") : "Preset" + std::to_string(c.preset));
                         });

// An LV2 instance driven in process, with buffers of its own.
class Lv2Instance {
public:
    explicit Lv2Instance(std::string_view name, std::uint32_t capacity = 4096)
        : plugin(findPlugin(name)),
          instance(plugin != nullptr ? lilv_plugin_instantiate(plugin, 44100.0, nullptr) : nullptr),
          input(capacity, 0.0f),
          left(capacity, kUntouched),
          right(capacity, kUntouched) {
        if (instance == nullptr) return;
        controls.assign(lilv_plugin_get_num_ports(plugin) - kFirstControlPort, 0.0f);
        for (std::uint32_t i = 0; i < controls.size(); ++i) connect(kFirstControlPort + i, &controls[i]);
        lilv_instance_activate(instance.get());
    }
    ~Lv2Instance() {
        if (instance != nullptr) lilv_instance_deactivate(instance.get());
    }

    void connect(std::uint32_t port, void* data) { lilv_instance_connect_port(instance.get(), port, data); }
    void connectAudio() {
        connect(0, input.data());
        connect(kLeftOutputPort, left.data());
        connect(kRightOutputPort, right.data());
    }
    void run(std::uint32_t frames) { lilv_instance_run(instance.get(), frames); }

    const LilvPlugin* plugin;
    Instance instance;
    std::vector<float> controls;  // every control port, the latency output last where there is one
    std::vector<float> input, left, right;
};

struct Stereo {
    std::vector<float> left, right;
};

// Runs `input` through the VST 2 library and through the LV2 instance, in
// segments; before each segment every parameter is set to that segment's value.
std::pair<Stereo, Stereo> renderBoth(std::string_view name, const std::vector<float>& segmentValues,
                                     std::uint32_t segmentFrames) {
    VstPlugin vst(name);
    Lv2Instance lv2(name, kBlock);
    Stereo vstOut, lv2Out;
    if (vst.record == nullptr || lv2.instance == nullptr) return {};
    lv2.connectAudio();
    std::vector<float> block(kBlock), vstLeft(kBlock), vstRight(kBlock);
    const std::vector<float> demo = host::demoSignal();
    std::size_t position = 0;
    for (const float value : segmentValues) {
        for (std::int32_t i = 0; i < vst.record->numParams; ++i) {
            vst.record->setParameter(vst.record, i, value);
            lv2.controls[static_cast<std::size_t>(i)] = value;
        }
        for (std::uint32_t done = 0; done < segmentFrames; done += kBlock, position += kBlock) {
            std::copy_n(demo.begin() + static_cast<std::ptrdiff_t>(position % (demo.size() - kBlock)), kBlock,
                        lv2.input.begin());
            block = lv2.input;
            float* inputs[1] = {block.data()};
            float* outputs[2] = {vstLeft.data(), vstRight.data()};
            vst.record->processReplacing(vst.record, inputs, outputs, kBlock);
            lv2.run(kBlock);
            vstOut.left.insert(vstOut.left.end(), vstLeft.begin(), vstLeft.end());
            vstOut.right.insert(vstOut.right.end(), vstRight.begin(), vstRight.end());
            lv2Out.left.insert(lv2Out.left.end(), lv2.left.begin(), lv2.left.end());
            lv2Out.right.insert(lv2Out.right.end(), lv2.right.begin(), lv2.right.end());
        }
    }
    return {vstOut, lv2Out};
}

// Values a host may put on a control port although the range is 0..1: they
// reach the effect as the VST 2 build's setParameter gets them, with the
// same result, and the effect recovers when ordinary values return.
TEST_P(Lv2Plugin, ControlValuesOutsideTheRangeActAsInTheVstBuild) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const std::vector<float> values{0.3f, -0.5f, 1.5f, 7.0f, 0.6f, std::nanf(""), -1e30f, 1e30f, kInf, -kInf, 0.9f};
    const auto [vst, lv2] = renderBoth(GetParam(), values, 4 * kBlock);
    ASSERT_EQ(vst.left.size(), values.size() * 4 * kBlock);
    const long leftDifference = firstDifference(vst.left, lv2.left);
    const long rightDifference = firstDifference(vst.right, lv2.right);
    EXPECT_EQ(leftDifference, -1) << "segment " << leftDifference / (4 * kBlock);
    EXPECT_EQ(rightDifference, -1) << "segment " << rightDifference / (4 * kBlock);
}

// A host that connects no buffer, or runs 0 samples, gets no crash and no
// sample written; a missing output writes neither output.
TEST_P(Lv2Plugin, MissingBuffersAndEmptyRunsWriteNothing) {
    const std::vector<float> untouched(kBlock, kUntouched);
    {
        Lv2Instance nothingConnected(GetParam(), kBlock);
        ASSERT_NE(nothingConnected.instance, nullptr);
        for (std::uint32_t port = 0; port < lilv_plugin_get_num_ports(nothingConnected.plugin); ++port) {
            nothingConnected.connect(port, nullptr);
        }
        nothingConnected.run(kBlock);
        nothingConnected.run(0);
    }
    struct Case {
        const char* what;
        std::uint32_t missingPort;  // connected to null
        std::uint32_t frames;
    };
    const Case cases[] = {
        {"no input", 0, kBlock},
        {"no left output", kLeftOutputPort, kBlock},
        {"no right output", kRightOutputPort, kBlock},
        {"0 samples", 99, 0},
    };
    for (const Case& c : cases) {
        Lv2Instance lv2(GetParam(), kBlock);
        lv2.connectAudio();
        std::fill(lv2.input.begin(), lv2.input.end(), 0.5f);
        std::fill(lv2.controls.begin(), lv2.controls.end(), 0.7f);
        if (c.missingPort < 3) lv2.connect(c.missingPort, nullptr);
        lv2.run(c.frames);
        EXPECT_EQ(lv2.left, untouched) << c.what;
        EXPECT_EQ(lv2.right, untouched) << c.what;
    }
}

// An input buffer that is also an output buffer, as Ardour hands them, gives
// the samples of separate buffers, also for blocks longer than the copy the
// adapter makes of such an input.
TEST_P(Lv2Plugin, InputSharedWithAnOutputGivesTheSameSamples) {
    constexpr std::uint32_t kLongBlock = 3000;
    const std::vector<float> demo = host::demoSignal();
    Lv2Instance separate(GetParam(), kLongBlock);
    Lv2Instance sharedLeft(GetParam(), kLongBlock);
    Lv2Instance sharedRight(GetParam(), kLongBlock);
    separate.connectAudio();
    sharedLeft.connectAudio();
    sharedLeft.connect(0, sharedLeft.left.data());
    sharedRight.connectAudio();
    sharedRight.connect(0, sharedRight.right.data());
    for (auto* lv2 : {&separate, &sharedLeft, &sharedRight}) std::fill(lv2->controls.begin(), lv2->controls.end(), 0.6f);
    for (std::size_t start = 0; start + kLongBlock <= 6 * kLongBlock; start += kLongBlock) {
        const auto from = demo.begin() + static_cast<std::ptrdiff_t>(start);
        std::copy_n(from, kLongBlock, separate.input.begin());
        std::copy_n(from, kLongBlock, sharedLeft.left.begin());
        std::copy_n(from, kLongBlock, sharedRight.right.begin());
        for (auto* lv2 : {&separate, &sharedLeft, &sharedRight}) lv2->run(kLongBlock);
        ASSERT_EQ(firstDifference(separate.left, sharedLeft.left), -1) << "block at " << start;
        ASSERT_EQ(firstDifference(separate.right, sharedLeft.right), -1) << "block at " << start;
        ASSERT_EQ(firstDifference(separate.left, sharedRight.left), -1) << "block at " << start;
        ASSERT_EQ(firstDifference(separate.right, sharedRight.right), -1) << "block at " << start;
    }
}

// The latency output reports the output's delay behind the input, so LV2
// hosts compensate it; only Quorvane has one.
TEST_P(Lv2Plugin, LatencyPortReportsTheDelay) {
    const LilvPlugin* plugin = findPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    const std::int32_t latency = expectedLatency(GetParam());
    ASSERT_EQ(lilv_plugin_has_latency(plugin), latency > 0);
    if (latency == 0) return;
    Lv2Instance lv2(GetParam(), kBlock);
    lv2.connectAudio();
    lv2.controls.back() = -1.0f;
    lv2.run(0);
    EXPECT_EQ(lv2.controls.back(), static_cast<float>(latency));
    EXPECT_EQ(lilv_plugin_get_latency_port_index(plugin), lilv_plugin_get_num_ports(plugin) - 1);
}

// The audio thread's calls allocate nothing: run with changing and hostile
// control values, with an input shared with an output, and with 0 samples.
TEST_P(Lv2Plugin, RunAllocatesNothing) {
    Lv2Instance lv2(GetParam(), 4096);
    ASSERT_NE(lv2.instance, nullptr);
    lv2.connectAudio();
    const std::vector<float> demo = host::demoSignal();
    std::copy_n(demo.begin(), lv2.input.size(), lv2.input.begin());
    const testing_support::AllocationScope scope;
    for (const float value : {0.2f, 0.9f, std::nanf(""), 3.0f}) {
        std::fill(lv2.controls.begin(), lv2.controls.end(), value);
        lv2.run(kBlock);
        lv2.run(0);
    }
    lv2.connect(0, lv2.left.data());
    lv2.run(4096);
    EXPECT_EQ(scope.allocations(), 0u);
}

// Without memory at any allocation of instantiation the host gets no
// instance, and nothing stays allocated.
TEST_P(Lv2Plugin, InstantiationWithoutMemoryFailsCleanly) {
    const LilvPlugin* plugin = findPlugin(GetParam());
    ASSERT_NE(plugin, nullptr);
    bool made = false;
    for (std::size_t failing = 1; failing < 1000 && !made; ++failing) {
        const std::size_t live = testing_support::liveAllocations();
        testing_support::failAllocationAfter(failing);
        LilvInstance* instance = lilv_plugin_instantiate(plugin, 44100.0, nullptr);
        testing_support::failAllocationAfter(0);
        made = instance != nullptr;
        if (instance != nullptr) lilv_instance_free(instance);
        EXPECT_EQ(testing_support::liveAllocations(), live) << "failing allocation " << failing;
    }
    EXPECT_TRUE(made);
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, Lv2Plugin, testing::ValuesIn(pluginNames()),
                         [](const testing::TestParamInfo<std::string>& caseInfo) { return caseInfo.param; });

}  // namespace
