// The VST 3 bundles as hosts drive them: each library loaded through its
// module entries and factory and called through our interface declarations.
// What a host reads (parameters, programs, buses, latency), the saved state
// and hostile streams, bad input, processing without allocation and from
// another thread, the bypass, and the editor through IPlugView in a host
// window on a private Xvfb (a drag, a wheel burst and a double-click, the
// host's content scale, the view closed during a drag, and many open/close
// cycles that leave nothing behind).
#include <gtest/gtest.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/editor_session.h"
#include "host/hosted_plugin.h"
#include "host/vst3_host.h"
#include "host/vst3_plugin.h"
#include "tests/hardening/parent_window.h"
#include "tests/host/xvfb_environment.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/pointer_drag.h"
#include "vst3/plugin_identity.h"
#include "vst3/vst3_strings.h"

namespace {

using namespace vst3;

constexpr const char* kPlugins[] = {"Quorvane", "Tellimor", "Ambrelic", "Orvethil", "Pallimund", "Wendrake", "Hollistra"};
constexpr double kRate = 44100.0;

std::string bundlePath(const std::string& name) { return std::string(VST3_DIRECTORY) + "/" + name + ".vst3"; }
std::string vst2Path(const std::string& name) { return std::string(PLUGIN_DIRECTORY) + "/" + name + ".so"; }

template <class Interface>
Interface* queried(FUnknown* object) {
    void* answer = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid.data(), &answer) != kResultOk) return nullptr;
    return static_cast<Interface*>(answer);
}

// Every frame of the demo's kind of signal: a decaying chirp, then noise.
std::vector<float> testSignal(std::size_t frames) {
    std::vector<float> signal(frames);
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        signal[i] = i < frames / 2 ? static_cast<float>(0.6 * std::sin(2.0 * M_PI * (200.0 + 800.0 * t) * t)) : noise(random);
    }
    return signal;
}

// One instance of a bundle's class, made and driven as a host does.
class Instance {
public:
    explicit Instance(const std::string& name) {
        std::string error;
        module = host::Vst3Module::load(bundlePath(name), error);
        EXPECT_NE(module, nullptr) << error;
        if (!module) return;
        PClassInfo info{};
        EXPECT_EQ(module->factory().getClassInfo(0, &info), kResultOk);
        void* object = nullptr;
        EXPECT_EQ(module->factory().createInstance(info.cid, IComponent::iid.data(), &object), kResultOk);
        component = static_cast<IComponent*>(object);
        if (component == nullptr) return;
        EXPECT_EQ(component->initialize(&application), kResultOk);
        processor = queried<IAudioProcessor>(component);
        controller = queried<IEditController>(component);
        units = queried<IUnitInfo>(component);
    }
    ~Instance() {
        for (FUnknown* object : std::initializer_list<FUnknown*>{units, controller, processor}) {
            if (object != nullptr) object->release();
        }
        if (component != nullptr) {
            component->terminate();
            component->release();
        }
    }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool ok() const { return component != nullptr && processor != nullptr && controller != nullptr && units != nullptr; }

    void start(int32 maxBlock = 512) {
        ProcessSetup setup{kRealtime, kSample32, maxBlock, kRate};
        ASSERT_EQ(processor->setupProcessing(&setup), kResultOk);
        ASSERT_EQ(component->setActive(1), kResultOk);
        ASSERT_EQ(processor->setProcessing(1), kResultOk);
    }

    // One processing call over `input` (mono), answering left then right.
    std::vector<float> process(const std::vector<float>& input, host::ParameterChanges* changes = nullptr) {
        std::vector<float> left(input.size()), right(input.size());
        float* inputChannels[1] = {const_cast<float*>(input.data())};
        float* outputChannels[2] = {left.data(), right.data()};
        AudioBusBuffers in{};
        in.numChannels = 1;
        in.channelBuffers32 = inputChannels;
        AudioBusBuffers out{};
        out.numChannels = 2;
        out.channelBuffers32 = outputChannels;
        ProcessData data{kRealtime, kSample32, static_cast<int32>(input.size()), 1, 1, &in, &out, changes,
                         nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(processor->process(&data), kResultOk);
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    // `input` in blocks of `block`, the changes in the first.
    std::vector<float> render(const std::vector<float>& input, std::size_t block, host::ParameterChanges* changes = nullptr) {
        std::vector<float> left, right;
        for (std::size_t start = 0; start < input.size(); start += block) {
            const std::vector<float> piece(input.begin() + static_cast<std::ptrdiff_t>(start),
                                           input.begin() + static_cast<std::ptrdiff_t>(std::min(input.size(), start + block)));
            const std::vector<float> out = process(piece, start == 0 ? changes : nullptr);
            left.insert(left.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(piece.size()));
            right.insert(right.end(), out.begin() + static_cast<std::ptrdiff_t>(piece.size()), out.end());
        }
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    std::vector<std::uint8_t> state() {
        host::MemoryStream stream;
        EXPECT_EQ(component->getState(&stream), kResultOk);
        return stream.data();
    }
    tresult restore(const std::vector<std::uint8_t>& bytes) {
        host::MemoryStream stream(bytes);
        return component->setState(&stream);
    }

    std::unique_ptr<host::Vst3Module> module;
    host::HostApplication application;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IUnitInfo* units = nullptr;
};

class Vst3PluginTest : public ::testing::TestWithParam<std::string> {};

// What hosts list: each parameter as the VST 2 build names its value as
// loaded, the program-change and bypass parameters, the programs by their
// VST 2 names, the buses, the latency and the tail.
TEST_P(Vst3PluginTest, DescribesParametersProgramsBusesAndLatency) {
    Instance plugin(GetParam());
    ASSERT_TRUE(plugin.ok());
    std::string error;
    auto vst2 = host::HostedPlugin::load(vst2Path(GetParam()), error);
    ASSERT_NE(vst2, nullptr) << error;
    const std::int32_t count = vst2->record().numParams;

    ASSERT_EQ(plugin.controller->getParameterCount(), count + 2);
    for (std::int32_t i = 0; i < count; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(plugin.controller->getParameterInfo(i, &info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_FALSE(toUtf8(info.title).empty());
        EXPECT_EQ(info.stepCount, 0);
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate);
        EXPECT_EQ(info.defaultNormalizedValue, static_cast<double>(vst2->getParameter(i))) << i;
        EXPECT_EQ(plugin.controller->getParamNormalized(info.id), info.defaultNormalizedValue);
        // Texts name values the way the VST 2 build shows them, and read back.
        for (const double value : {0.0, 0.25, 0.5, 1.0}) {
            String128 text{};
            ParamValue parsed = -1.0;
            ASSERT_EQ(plugin.controller->getParamStringByValue(info.id, value, text), kResultOk);
            ASSERT_EQ(plugin.controller->getParamValueByString(info.id, text, &parsed), kResultOk) << toUtf8(text);
            EXPECT_EQ(parsed, value);
        }
    }
    ParameterInfo program{}, bypass{};
    ASSERT_EQ(plugin.controller->getParameterInfo(count, &program), kResultOk);
    ASSERT_EQ(plugin.controller->getParameterInfo(count + 1, &bypass), kResultOk);
    EXPECT_EQ(program.id, kProgramParameterId);
    EXPECT_EQ(program.flags, ParameterInfo::kIsProgramChange | ParameterInfo::kIsList);
    EXPECT_EQ(program.stepCount, vst2->record().numPrograms - 1);
    EXPECT_EQ(bypass.id, kBypassParameterId);
    EXPECT_EQ(bypass.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
    EXPECT_EQ(bypass.stepCount, 1);

    UnitInfo root{};
    ProgramListInfo list{};
    ASSERT_EQ(plugin.units->getUnitInfo(0, &root), kResultOk);
    EXPECT_EQ(root.id, kRootUnitId);
    ASSERT_EQ(plugin.units->getProgramListInfo(0, &list), kResultOk);
    EXPECT_EQ(root.programListId, list.id);
    ASSERT_EQ(list.programCount, vst2->record().numPrograms);
    for (std::int32_t p = 0; p < list.programCount; ++p) {
        String128 name{};
        ASSERT_EQ(plugin.units->getProgramName(list.id, p, name), kResultOk);
        vst2->dispatch(vst2::effSetProgram, 0, p);
        EXPECT_EQ(toUtf8(name), vst2->text(vst2::effGetProgramName));
        String128 text{};
        ASSERT_EQ(plugin.controller->getParamStringByValue(program.id, static_cast<double>(p) / (list.programCount - 1), text), kResultOk);
        EXPECT_EQ(toUtf8(text), toUtf8(name));
    }

    EXPECT_EQ(plugin.component->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(plugin.component->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(plugin.component->getBusCount(kEvent, kInput), 0);
    BusInfo input{}, output{};
    ASSERT_EQ(plugin.component->getBusInfo(kAudio, kInput, 0, &input), kResultOk);
    ASSERT_EQ(plugin.component->getBusInfo(kAudio, kOutput, 0, &output), kResultOk);
    EXPECT_EQ(input.channelCount, 1);
    EXPECT_EQ(output.channelCount, 2);
    EXPECT_EQ(plugin.processor->getLatencySamples(), GetParam() == "Quorvane" ? 2561u : 0u);
    EXPECT_EQ(plugin.processor->getTailSamples() > 0, GetParam() != "Hollistra");
    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(plugin.processor->canProcessSampleSize(kSample64), kResultFalse);
}

// A stereo input is taken (and mixed to the mean); anything else is refused
// and the buses stay as they were.
TEST_P(Vst3PluginTest, TakesMonoOrStereoInputOnly) {
    Instance plugin(GetParam());
    ASSERT_TRUE(plugin.ok());
    SpeakerArrangement stereo = kArrangementStereo, mono = kArrangementMono, surround = 0x3F;
    EXPECT_EQ(plugin.processor->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
    const struct {
        SpeakerArrangement* in;
        int32 ins;
        SpeakerArrangement* out;
        int32 outs;
    } refused[] = {{&surround, 1, &stereo, 1}, {&stereo, 1, &mono, 1}, {&stereo, 2, &stereo, 1}, {&stereo, 0, &stereo, 1}};
    for (const auto& c : refused) EXPECT_EQ(plugin.processor->setBusArrangements(c.in, c.ins, c.out, c.outs), kResultFalse);
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(plugin.processor->getBusArrangement(kInput, 0, &arrangement), kResultOk);
    EXPECT_EQ(arrangement, kArrangementStereo);

    // The same signal on both channels renders as the mono input does.
    Instance reference(GetParam());
    ASSERT_TRUE(reference.ok());
    plugin.start();
    reference.start();
    const std::vector<float> signal = testSignal(512);
    std::vector<float> left(512), right(512);
    float* inputs[2] = {const_cast<float*>(signal.data()), const_cast<float*>(signal.data())};
    float* outputs[2] = {left.data(), right.data()};
    AudioBusBuffers in{2, 0, {inputs}};
    AudioBusBuffers out{2, 0, {outputs}};
    ProcessData data{kRealtime, kSample32, 512, 1, 1, &in, &out, nullptr, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(plugin.processor->process(&data), kResultOk);
    left.insert(left.end(), right.begin(), right.end());
    EXPECT_EQ(left, reference.process(signal));
}

// A saved state brings back every value, the program and the bypass, bit
// for bit, in a new instance and in its controller; both then render alike.
TEST_P(Vst3PluginTest, StateRoundTripsExactly) {
    Instance saved(GetParam()), restored(GetParam());
    ASSERT_TRUE(saved.ok() && restored.ok());
    // The changes reach the processor in a call without audio, so neither
    // instance has heard any before both render.
    host::ParameterChanges changes;
    changes.add(kProgramParameterId, 0, 0.5);
    changes.add(0, 0, 0.3);
    changes.add(1, 0, 1.0 / 3.0);
    ProcessData flush{kRealtime, kSample32, 0, 0, 0, nullptr, nullptr, &changes, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(saved.processor->process(&flush), kResultOk);
    saved.start();
    restored.start();
    const std::vector<std::uint8_t> state = saved.state();
    ASSERT_EQ(restored.restore(state), kResultOk);
    EXPECT_EQ(restored.state(), state);
    host::MemoryStream stream(state);
    ASSERT_EQ(restored.controller->setComponentState(&stream), kResultOk);
    EXPECT_EQ(restored.controller->getParamNormalized(0), static_cast<double>(0.3f));
    EXPECT_EQ(restored.controller->getParamNormalized(1), static_cast<double>(static_cast<float>(1.0 / 3.0)));
    EXPECT_EQ(restored.controller->getParamNormalized(kProgramParameterId), 0.5);
    const std::vector<float> signal = testSignal(4096);
    EXPECT_EQ(restored.render(signal, 512), saved.render(signal, 512));
}

// The processing call allocates nothing, changes and all.
TEST_P(Vst3PluginTest, ProcessingNeverAllocates) {
    Instance plugin(GetParam());
    ASSERT_TRUE(plugin.ok());
    plugin.start();
    const std::vector<float> signal = testSignal(512);
    std::vector<float> left(512), right(512);
    float* inputs[1] = {const_cast<float*>(signal.data())};
    float* outputs[2] = {left.data(), right.data()};
    AudioBusBuffers in{1, 0, {inputs}};
    AudioBusBuffers out{2, 0, {outputs}};
    host::ParameterChanges changes;
    ProcessData data{kRealtime, kSample32, 512, 1, 1, &in, &out, &changes, nullptr, nullptr, nullptr, nullptr};
    plugin.processor->process(&data);
    changes.add(0, 100, 0.9);
    changes.add(kProgramParameterId, 300, 0.75);
    changes.add(kBypassParameterId, 400, 1.0);
    const testing_support::AllocationScope scope;
    plugin.processor->process(&data);
    EXPECT_EQ(scope.allocations(), 0u);
}

// Bypassed, both outputs carry the input delayed by the plug-in's latency, so
// switching keeps the timing.
TEST_P(Vst3PluginTest, BypassPassesTheInputDelayedByTheLatency) {
    Instance plugin(GetParam());
    ASSERT_TRUE(plugin.ok());
    plugin.start(4096);
    const std::size_t latency = plugin.processor->getLatencySamples();
    std::vector<float> impulse(4096, 0.0f);
    impulse[10] = 0.75f;
    host::ParameterChanges changes;
    changes.add(kBypassParameterId, 0, 1.0);
    const std::vector<float> out = plugin.process(impulse, &changes);
    for (std::size_t i = 0; i < impulse.size(); ++i) {
        const float expected = i == 10 + latency ? 0.75f : 0.0f;
        ASSERT_EQ(out[i], expected) << "left " << i;
        ASSERT_EQ(out[impulse.size() + i], expected) << "right " << i;
    }
    EXPECT_EQ(plugin.controller->getParamNormalized(kBypassParameterId), 1.0);
    // The state's flags (byte 24) keep the bypass.
    const std::vector<std::uint8_t> state = plugin.state();
    ASSERT_GT(state.size(), 24u);
    EXPECT_EQ(state[24] & 1, 1);
}

// Streams a host might hand back damaged: each is refused whole and leaves
// the instance as it was, in the component and in the controller.
TEST(Vst3State, DamagedStreamsAreRefusedAndChangeNothing) {
    Instance plugin("Pallimund"), other("Tellimor");
    ASSERT_TRUE(plugin.ok() && other.ok());
    host::ParameterChanges changes;
    changes.add(2, 0, 0.625);
    plugin.start();
    plugin.process(testSignal(64), &changes);
    const std::vector<std::uint8_t> good = plugin.state();
    std::vector<std::uint8_t> random(good.size());
    std::minstd_rand generator(3);
    for (auto& byte : random) byte = static_cast<std::uint8_t>(generator());
    std::vector<std::uint8_t> wrongVersion = good, notANumber = good, longer = good;
    wrongVersion[4] = 2;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(notANumber.data() + 28, &nan, sizeof nan);
    longer.push_back(0);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } damaged[] = {
        {"empty", {}},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"one byte too many", longer},
        {"random", random},
        {"another version", wrongVersion},
        {"a NaN value", notANumber},
        {"another plug-in's", other.state()},
    };
    for (const auto& c : damaged) {
        EXPECT_EQ(plugin.restore(c.bytes), kResultFalse) << c.what;
        host::MemoryStream stream(c.bytes);
        EXPECT_EQ(plugin.controller->setComponentState(&stream), kResultFalse) << c.what;
        EXPECT_EQ(plugin.state(), good) << c.what;
        EXPECT_EQ(plugin.controller->getParamNormalized(2), 0.625) << c.what;
    }
    EXPECT_EQ(plugin.component->setState(nullptr), kInvalidArgument);
    EXPECT_EQ(plugin.component->getState(nullptr), kInvalidArgument);
    EXPECT_EQ(plugin.controller->setComponentState(nullptr), kInvalidArgument);
}

// A misbehaving host gets error codes or the nearest sane value, never a
// crash or a write outside a buffer (the sanitizer build runs this too).
TEST(Vst3BadInput, NullPointersUnknownIdsAndIndicesAreRefused) {
    Instance plugin("Ambrelic");
    ASSERT_TRUE(plugin.ok());
    IComponent& component = *plugin.component;
    IAudioProcessor& processor = *plugin.processor;
    IEditController& controller = *plugin.controller;
    IUnitInfo& units = *plugin.units;
    void* object = &object;
    EXPECT_EQ(component.queryInterface(IComponent::iid.data(), nullptr), kInvalidArgument);
    EXPECT_EQ(component.queryInterface(nullptr, &object), kInvalidArgument);
    EXPECT_EQ(component.queryInterface(IPlugFrame::iid.data(), &object), kNoInterface);
    EXPECT_EQ(object, nullptr);

    BusInfo bus{};
    const int32 count = controller.getParameterCount();
    ParameterInfo info{};
    String128 text{};
    ParamValue value = 0.0;
    UnitInfo unit{};
    ProgramListInfo list{};
    SpeakerArrangement arrangement = kArrangementStereo;
    const tresult refused[] = {
        component.getBusInfo(kAudio, kInput, 1, &bus),
        component.getBusInfo(kAudio, kOutput, -1, &bus),
        component.getBusInfo(kEvent, kInput, 0, &bus),
        component.getBusInfo(kAudio, kInput, 0, nullptr),
        component.activateBus(kAudio, kOutput, 1, 1),
        processor.getBusArrangement(kOutput, 1, &arrangement),
        processor.getBusArrangement(kInput, 0, nullptr),
        processor.setBusArrangements(nullptr, 1, &arrangement, 1),
        processor.setupProcessing(nullptr),
        processor.process(nullptr),
        controller.getParameterInfo(-1, &info),
        controller.getParameterInfo(count, &info),
        controller.getParameterInfo(0, nullptr),
        controller.getParamStringByValue(999, 0.5, text),
        controller.getParamStringByValue(0, 0.5, nullptr),
        controller.getParamStringByValue(0, std::numeric_limits<double>::quiet_NaN(), text),
        controller.getParamValueByString(999, text, &value),
        controller.getParamValueByString(0, nullptr, &value),
        controller.getParamValueByString(0, text, nullptr),
        controller.setParamNormalized(999, 0.5),
        controller.setParamNormalized(0, std::numeric_limits<double>::quiet_NaN()),
        units.getUnitInfo(units.getUnitCount(), &unit),
        units.getUnitInfo(0, nullptr),
        units.getProgramListInfo(1, &list),
        units.getProgramListInfo(0, nullptr),
        units.getProgramName(kProgramListId, 5, text),
        units.getProgramName(kProgramListId + 1, 0, text),
        units.getProgramName(kProgramListId, 0, nullptr),
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) EXPECT_EQ(refused[i], kInvalidArgument) << "call " << i;
    EXPECT_EQ(controller.createView(nullptr), nullptr);
    EXPECT_EQ(controller.createView("other"), nullptr);
    EXPECT_EQ(controller.getParamNormalized(999), 0.0);
    ProcessSetup unusable[] = {{kRealtime, kSample32, 0, kRate},
                               {kRealtime, kSample32, 512, std::numeric_limits<double>::quiet_NaN()},
                               {kRealtime, kSample32, 512, -kRate}};
    for (ProcessSetup& setup : unusable) EXPECT_EQ(processor.setupProcessing(&setup), kInvalidArgument);
    ProcessSetup doubles{kRealtime, kSample64, 512, kRate};
    EXPECT_EQ(processor.setupProcessing(&doubles), kResultFalse);

    // Values outside 0..1 are taken as the nearest one, from the controller
    // and from the processing queues alike; a NaN changes nothing.
    const struct {
        double given, stored;
    } values[] = {{std::numeric_limits<double>::infinity(), 1.0}, {-std::numeric_limits<double>::infinity(), 0.0},
                  {-0.5, 0.0}, {2.0, 1.0}, {0.25, 0.25}};
    for (const auto& c : values) {
        EXPECT_EQ(controller.setParamNormalized(3, c.given), kResultOk);
        EXPECT_EQ(controller.getParamNormalized(3), c.stored);
    }
    plugin.start(64);
    for (const auto& c : values) {
        host::ParameterChanges changes;
        changes.add(4, 0, c.given);
        changes.add(4, 10, std::numeric_limits<double>::quiet_NaN());
        plugin.process(testSignal(32), &changes);
        EXPECT_EQ(controller.getParamNormalized(4), c.stored);
    }
}

// Processing calls a strict host makes: a parameter flush without buffers
// (the changes apply, nothing is written), a block longer than announced
// (processed whole, in pieces), and the order of the setup calls repeated.
TEST(Vst3BadInput, FlushesLongBlocksAndRepeatedSetupsAreSafe) {
    Instance plugin("Orvethil");
    ASSERT_TRUE(plugin.ok());
    for (int round = 0; round < 3; ++round) {
        plugin.start(64);
        EXPECT_EQ(plugin.processor->setProcessing(0), kResultOk);
        EXPECT_EQ(plugin.component->setActive(0), kResultOk);
    }
    plugin.start(64);

    host::ParameterChanges changes;
    changes.add(1, 0, 0.875);
    float* none[2] = {nullptr, nullptr};
    AudioBusBuffers empty{2, 0, {none}};
    const ProcessData flushes[] = {
        {kRealtime, kSample32, 0, 0, 0, nullptr, nullptr, &changes, nullptr, nullptr, nullptr, nullptr},
        {kRealtime, kSample32, 64, 0, 1, nullptr, &empty, &changes, nullptr, nullptr, nullptr, nullptr},
        {kRealtime, kSample32, 64, 0, 1, nullptr, nullptr, &changes, nullptr, nullptr, nullptr, nullptr},
    };
    for (ProcessData flush : flushes) {
        plugin.controller->setParamNormalized(1, 0.0);
        EXPECT_EQ(plugin.processor->process(&flush), kResultOk);
        EXPECT_EQ(plugin.controller->getParamNormalized(1), 0.875);
    }
    ProcessData negative{kRealtime, kSample32, -1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(plugin.processor->process(&negative), kInvalidArgument);

    // 3000 frames after announcing 64: every output sample is written.
    std::vector<float> input = testSignal(3000), left(3000, std::numeric_limits<float>::quiet_NaN()),
                       right(3000, std::numeric_limits<float>::quiet_NaN());
    float* inputs[1] = {input.data()};
    float* outputs[2] = {left.data(), right.data()};
    AudioBusBuffers in{1, 0, {inputs}};
    AudioBusBuffers out{2, 0, {outputs}};
    ProcessData longBlock{kRealtime, kSample32, 3000, 1, 1, &in, &out, nullptr, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(plugin.processor->process(&longBlock), kResultOk);
    for (std::size_t i = 0; i < 3000; ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
}

// Hosts process on a thread of their own: the output is the same.
TEST(Vst3Threads, ProcessingFromAnotherThreadRendersTheSame) {
    Instance here("Wendrake"), there("Wendrake");
    ASSERT_TRUE(here.ok() && there.ok());
    here.start();
    there.start();
    const std::vector<float> signal = testSignal(8192);
    std::vector<float> elsewhere;
    std::thread audio([&] { elsewhere = there.render(signal, 512); });
    audio.join();
    EXPECT_EQ(here.render(signal, 512), elsewhere);
}

// ---------------------------------------------------------------- the editor

std::unique_ptr<host::Vst3Plugin> loadVst3(const std::string& name) {
    std::string error;
    auto plugin = host::Vst3Plugin::load(bundlePath(name), error);
    EXPECT_NE(plugin, nullptr) << error;
    return plugin;
}

// vsthost's VST 3 side answers texts into the caller's buffer, and leaves the
// pointers of every other opcode (the caller's own data) as they were.
TEST(Vst3HostSide, WritesTextsOnlyIntoTextBuffers) {
    auto plugin = loadVst3("Tellimor");
    ASSERT_NE(plugin, nullptr);
    char name[64] = {};
    plugin->dispatch(vst2::effGetParamName, 1, 0, name);
    EXPECT_STRNE(name, "");
    for (const std::int32_t opcode : {vst2::effString2Parameter, vst2::effCanDo, vst2::effGetParameterProperties}) {
        char callersData[64] = "0.25";
        plugin->dispatch(opcode, 1, 0, callersData);
        EXPECT_STREQ(callersData, "0.25") << "opcode " << opcode;
    }
}

// Drags the second slider of Tellimor's editor upwards with the X server's
// own pointer (XTest), released from a second connection while the editor's
// tracking loop runs inside the host's run loop; answers false without XTest.
bool dragSecondSlider(host::EditorSession& session) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    if (!testing_support::serverHasXTest(display)) {
        XCloseDisplay(display);
        return false;
    }
    session.idleFor(300);
    // From the bottom of the second slider's track (value 0) upwards.
    std::thread user = testing_support::startPointerDrag(display, 18 + 34 + 8, 160, 60);
    session.idleFor(1000);
    user.join();
    XCloseDisplay(display);
    return true;
}

// A drag reaches the component handler as one gesture: begin, the values as
// they change, end.
TEST(Vst3Editor, ADragGivesBeginPerformEnd) {
    auto plugin = loadVst3("Tellimor");
    ASSERT_NE(plugin, nullptr);
    std::string error;
    auto session = host::EditorSession::open(*plugin, "drag", error);
    ASSERT_NE(session, nullptr) << error;
    if (!dragSecondSlider(*session)) GTEST_SKIP() << "the X server has no XTest";
    const auto& edits = plugin->edits();
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, host::Vst3Plugin::Edit::begin);
    EXPECT_EQ(edits.back().kind, host::Vst3Plugin::Edit::end);
    for (std::size_t i = 1; i + 1 < edits.size(); ++i) {
        EXPECT_EQ(edits[i].kind, host::Vst3Plugin::Edit::perform);
        EXPECT_GE(edits[i].value, i > 1 ? edits[i - 1].value : 0.0);
    }
    for (const auto& edit : edits) EXPECT_EQ(edit.index, 1);
    EXPECT_GT(edits[edits.size() - 2].value, 0.5);
    EXPECT_EQ(plugin->getParameter(1), static_cast<float>(edits[edits.size() - 2].value));
}

// A burst of wheel notches and a double-click reach the component handler as
// one gesture each: begin, the values, end.
TEST(Vst3Editor, AWheelBurstAndADoubleClickAreOneGestureEach) {
    auto plugin = loadVst3("Tellimor");
    ASSERT_NE(plugin, nullptr);
    std::string error;
    auto session = host::EditorSession::open(*plugin, "wheel", error);
    ASSERT_NE(session, nullptr) << error;
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    if (!testing_support::serverHasXTest(display)) GTEST_SKIP() << "the X server has no XTest";
    session->idleFor(300);
    using Kind = host::Vst3Plugin::Edit::Kind;
    const auto kinds = [&](std::size_t from) {
        std::vector<Kind> seen;
        for (std::size_t i = from; i < plugin->edits().size(); ++i) seen.push_back(plugin->edits()[i].kind);
        return seen;
    };
    testing_support::clickPointer(display, 18 + 34 + 8, 40, 4, 3);  // three notches up on the second slider
    session->idleFor(600);  // the wheel rests
    EXPECT_EQ(kinds(0), (std::vector<Kind>{Kind::begin, Kind::perform, Kind::perform, Kind::perform, Kind::end}));
    const std::size_t before = plugin->edits().size();
    testing_support::clickPointer(display, 18 + 34 + 8, 40, Button1, 2);
    session->idleFor(300);
    EXPECT_EQ(kinds(before), (std::vector<Kind>{Kind::begin, Kind::perform, Kind::end}));
    EXPECT_EQ(plugin->getParameter(1), 0.0f) << "Tellimor's value as loaded";
    for (const auto& edit : plugin->edits()) EXPECT_EQ(edit.index, 1);
    XCloseDisplay(display);
}

// The host's content scale sizes the view, before it is attached and while
// it is: the view then asks its frame for the new size. Any float gives a
// size from 100 % to 400 %.
TEST(Vst3Editor, FollowsTheHostsContentScale) {
    Instance plugin("Tellimor");
    ASSERT_TRUE(plugin.ok());
    hardening::ParentWindow parent;
    ASSERT_TRUE(parent.ok());
    host::ViewFrame frame;
    std::vector<std::pair<int32, int32>> resizes;
    frame.onResize = [&](int32 width, int32 height) {
        resizes.emplace_back(width, height);
        return true;
    };
    IPlugView* view = plugin.controller->createView(kEditorViewType);
    ASSERT_NE(view, nullptr);
    auto* scaling = queried<IPlugViewContentScaleSupport>(view);
    ASSERT_NE(scaling, nullptr);
    const auto size = [&] {
        ViewRect rect{};
        view->getSize(&rect);
        return std::pair<int32, int32>{rect.right - rect.left, rect.bottom - rect.top};
    };
    EXPECT_EQ(scaling->setContentScaleFactor(2.0f), kResultTrue);
    EXPECT_EQ(size(), (std::pair<int32, int32>{386, 542}));
    view->setFrame(&frame);
    ASSERT_EQ(view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_TRUE(resizes.empty());
    const std::pair<float, std::pair<int32, int32>> whileAttached[] = {
        {1.5f, {290, 407}}, {std::numeric_limits<float>::quiet_NaN(), {193, 271}}, {1000.0f, {772, 1084}}};
    for (const auto& [factor, expected] : whileAttached) {
        EXPECT_EQ(scaling->setContentScaleFactor(factor), kResultTrue);
        ASSERT_FALSE(resizes.empty());
        EXPECT_EQ(resizes.back(), expected) << factor;
        EXPECT_EQ(size(), expected) << factor;
    }
    view->removed();
    scaling->release();
    view->release();
}

// A host that closes the view from its edit callback, in the middle of the
// drag, finds the editor gone once the drag ends and nothing broken.
TEST(Vst3Editor, ClosingTheViewDuringADragIsSafe) {
    auto plugin = loadVst3("Tellimor");
    ASSERT_NE(plugin, nullptr);
    std::string error;
    auto session = host::EditorSession::open(*plugin, "close during drag", error);
    ASSERT_NE(session, nullptr) << error;
    bool closed = false;
    plugin->onEdit = [&](const host::Vst3Plugin::Edit& edit) {
        if (edit.kind != host::Vst3Plugin::Edit::perform || closed) return;
        plugin->dispatch(vst2::effEditClose);
        closed = true;
    };
    if (!dragSecondSlider(*session)) GTEST_SKIP() << "the X server has no XTest";
    EXPECT_TRUE(closed);
    session->idleFor(100);
    EXPECT_EQ(plugin->edits().back().kind, host::Vst3Plugin::Edit::end);
    // The editor opens again in the same window.
    EXPECT_EQ(plugin->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(session->windowId())), 1);
}

// Views opened and closed many times in a host window leave no memory,
// descriptors, windows or run-loop registrations behind.
TEST(Vst3Editor, OpenCloseCyclesLeaveNothingBehind) {
    Instance plugin("Tellimor");
    ASSERT_TRUE(plugin.ok());
    hardening::ParentWindow parent;
    ASSERT_TRUE(parent.ok());
    host::ViewFrame frame;
    const auto cycle = [&] {
        IPlugView* view = plugin.controller->createView(kEditorViewType);
        if (view == nullptr) return false;
        view->setFrame(&frame);
        const bool attached = view->attached(parent.handle(), kPlatformTypeX11EmbedWindowID) == kResultOk;
        const bool registered = frame.handlerCount() == 1 && frame.timerCount() == 1;
        frame.dispatch();
        view->removed();
        view->release();
        return attached && registered;
    };
    ASSERT_TRUE(cycle());
    const int descriptors = testing_support::openDescriptors();
    const std::size_t live = testing_support::liveAllocations();
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(cycle()) << "cycle " << i;
    EXPECT_EQ(testing_support::liveAllocations(), live);
    EXPECT_EQ(testing_support::openDescriptors(), descriptors);
    EXPECT_EQ(parent.childWindows(), 0);
    EXPECT_EQ(frame.handlerCount(), 0u);
    EXPECT_EQ(frame.timerCount(), 0u);

    // A view released while attached closes its editor on the way out; a
    // second view cannot open while one is.
    IPlugView* first = plugin.controller->createView(kEditorViewType);
    IPlugView* second = plugin.controller->createView(kEditorViewType);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    first->setFrame(&frame);
    EXPECT_EQ(first->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(second->attached(parent.handle(), kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(second->attached(parent.handle(), kPlatformTypeHWND), kResultFalse);
    EXPECT_EQ(second->attached(nullptr, kPlatformTypeX11EmbedWindowID), kInvalidArgument);
    second->release();
    first->release();
    EXPECT_EQ(parent.childWindows(), 0);
    EXPECT_EQ(frame.handlerCount(), 0u);
}

std::string pluginName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }
INSTANTIATE_TEST_SUITE_P(EveryPlugin, Vst3PluginTest, ::testing::ValuesIn(std::vector<std::string>(std::begin(kPlugins), std::end(kPlugins))),
                         pluginName);

}  // namespace
