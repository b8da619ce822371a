/*
 * Hosts a VST 3 plug-in behind a VST 2 effect record. `load` loads the module, and `setUp` builds
 * the first audio-effect class: its component, processor, controller, buses and parameter list. It
 * then fills the proxy record, whose static entries cast `effect->object` back to the plug-in and
 * forward to `dispatch`, `process`, `setParameter` and `getParameter`. Parameter and program
 * changes go into one shared `changes` queue. A `process` call drains it, or `flushWhenIdle` does
 * when the plug-in is inactive. Controller edits reported through `handler` feed both the
 * automation events and the edit log.
 */
#include "host/vst3_plugin.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "vst3/vst3_strings.h"

namespace host {

using namespace vst3;

namespace {

// The proxy's text answers fill buffers of at least this size, as vsthost and
// the bridge hand them.
constexpr std::size_t kProxyTextBytes = 512;
// Editor sides above this are refused by effEditGetRect, which also keeps both sides within the
// int16_t fields of ERect.
constexpr std::int32_t kMaxEditorSide = 8192;

// Converts one of the VST 3 String128 fields, passing their 128-unit capacity as the limit.
std::string text128(const char16* text) { return toUtf8(text, 128); }

// Returns a new reference from queryInterface, which the caller must release (see
// releaseAndClear), or null for a null object or any result other than kResultOk.
template <class Interface>
Interface* queried(FUnknown* object) {
    void* answer = nullptr;
    if (object == nullptr || object->queryInterface(Interface::iid.data(), &answer) != kResultOk) return nullptr;
    return static_cast<Interface*>(answer);
}

template <class Interface>
void releaseAndClear(Interface*& object) {
    if (object != nullptr) object->release();
    object = nullptr;
}

// Only mono and stereo get names; any other arrangement prints as its bitmask in hex, so a value
// of 7 prints as "0x7".
std::string arrangementName(SpeakerArrangement arrangement) {
    if (arrangement == kArrangementMono) return "mono";
    if (arrangement == kArrangementStereo) return "stereo";
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(arrangement));
    return text;
}

}  // namespace

// The module is loaded first. If setUp fails, the unique_ptr destroys the plug-in, and the
// destructor releases whatever setUp had acquired; `error` is set by whichever step failed.
std::unique_ptr<Vst3Plugin> Vst3Plugin::load(const std::string& path, std::string& error) {
    auto module = Vst3Module::load(path, error);
    if (!module) return nullptr;
    std::unique_ptr<Vst3Plugin> plugin(new Vst3Plugin(std::move(module), path));
    if (!plugin->setUp(error)) return nullptr;
    return plugin;
}

// The proxy's entries are static trampolines that find this object through `proxy.object`. The
// handler's lambdas turn the controller's edit callbacks into automation events and edit-log
// entries.
Vst3Plugin::Vst3Plugin(std::unique_ptr<Vst3Module> loaded, std::string path)
    : module(std::move(loaded)), bundlePath(std::move(path)) {
    proxy.magic = vst2::kEffectMagic;
    proxy.object = this;
    proxy.dispatcher = &Vst3Plugin::proxyDispatcher;
    proxy.setParameter = &Vst3Plugin::proxySetParameter;
    proxy.getParameter = &Vst3Plugin::proxyGetParameter;
    proxy.processReplacing = &Vst3Plugin::proxyProcess;
    handler.onBeginEdit = [this](ParamID id) {
        // Ids outside `parameters`, such as the program parameter, make no automation event, but
        // they are still logged with index -1.
        if (indexOf(id) >= 0) automationEvents.push_back({indexOf(id), 0.0f, EditKind::begin});
        noteEdit({Edit::begin, indexOf(id), 0.0});
    };
    handler.onPerformEdit = [this](ParamID id, ParamValue value) {
        const std::int32_t index = indexOf(id);
        // Every perform edit is queued for the processor, including those for ids that have no
        // proxy index.
        if (index >= 0) automationEvents.push_back({index, static_cast<float>(value)});
        // A host hands the processor what the controller edited.
        changes.add(id, 0, value);
        noteEdit({Edit::perform, index, value});
    };
    handler.onEndEdit = [this](ParamID id) {
        if (indexOf(id) >= 0) automationEvents.push_back({indexOf(id), 0.0f, EditKind::end});
        noteEdit({Edit::end, indexOf(id), 0.0});
    };
}

// The edit is logged before `onEdit` runs, so the callback already finds it in `edits()`.
void Vst3Plugin::noteEdit(const Edit& edit) {
    editLog.push_back(edit);
    if (onEdit) onEdit(edit);
}

// Any failure returns false with `error` set and leaves cleanup to the destructor. The steps run
// in a fixed order: class, component, initialize, processor, controller, buses, parameters, proxy
// fields.
bool Vst3Plugin::setUp(std::string& error) {
    IPluginFactory& factory = module->factory();
    IPluginFactory2* factory2 = queried<IPluginFactory2>(&factory);
    PClassInfo found{};
    bool haveClass = false;
    // The `!haveClass` test ends the loop at the first audio-effect class.
    for (int32 i = 0; i < factory.countClasses() && !haveClass; ++i) {
        PClassInfo info{};
        if (factory.getClassInfo(i, &info) != kResultOk) continue;
        // The category is compared only up to its first nul or the array's end, so an unterminated
        // field stays in bounds.
        if (std::string_view(info.category, strnlen(info.category, sizeof info.category)) != kVstAudioEffectClass) continue;
        found = info;
        haveClass = true;
        // The plain PClassInfo fields are copied so `classInfo` is usable when the factory lacks
        // IPluginFactory2; getClassInfo2 then overwrites it with the full record.
        std::copy(std::begin(info.cid), std::end(info.cid), classInfo.cid);
        std::copy(std::begin(info.category), std::end(info.category), classInfo.category);
        std::copy(std::begin(info.name), std::end(info.name), classInfo.name);
        if (factory2 != nullptr) factory2->getClassInfo2(i, &classInfo);
    }
    // Only the queried IPluginFactory2 reference is released; `factory` itself belongs to the
    // module.
    releaseAndClear(factory2);
    if (!haveClass) {
        error = "'" + bundlePath + "' offers no audio effect class";
        return false;
    }
    void* object = nullptr;
    if (factory.createInstance(found.cid, IComponent::iid.data(), &object) != kResultOk || object == nullptr) {
        error = "'" + bundlePath + "': the factory made no component";
        return false;
    }
    component = static_cast<IComponent*>(object);
    if (component->initialize(&application) != kResultOk) {
        error = "'" + bundlePath + "': the component refused to initialize";
        return false;
    }
    processor = queried<IAudioProcessor>(component);
    if (processor == nullptr) {
        error = "'" + bundlePath + "': the component has no audio processor";
        return false;
    }
    // A component that is also its own controller is used directly. Otherwise the controller class
    // it names is made, initialized and given the component's state, so its parameter values start
    // out matching the processor's.
    controller = queried<IEditController>(component);
    if (controller == nullptr) {
        char controllerId[16] = {};
        if (component->getControllerClassId(controllerId) == kResultOk &&
            factory.createInstance(controllerId, IEditController::iid.data(), &object) == kResultOk && object != nullptr) {
            controller = static_cast<IEditController*>(object);
            // Only a separately made controller is terminated by the destructor; a combined one is
            // terminated through the component.
            separateController = true;
            controller->initialize(&application);
            MemoryStream state;
            if (component->getState(&state) == kResultOk) {
                // The stream is rewound so the controller reads the state from its first byte.
                state.seek(0, kIBSeekSet, nullptr);
                controller->setComponentState(&state);
            }
        }
    }
    if (controller == nullptr) {
        error = "'" + bundlePath + "': the plug-in has no edit controller";
        return false;
    }
    controller->setComponentHandler(&handler);
    // IUnitInfo is optional, so `units` may stay null; every use checks it.
    units = queried<IUnitInfo>(controller);

    // One mono input where the plug-in takes it, else a stereo one; a stereo output.
    SpeakerArrangement output = kArrangementStereo;
    SpeakerArrangement input = kArrangementMono;
    // Only kResultTrue counts as acceptance. On refusal, a stereo input is tried, and its result
    // is not checked.
    if (processor->setBusArrangements(&input, 1, &output, 1) != kResultTrue) {
        input = kArrangementStereo;
        processor->setBusArrangements(&input, 1, &output, 1);
    }
    BusInfo bus{};
    // The input channel count is clamped to 0–2. If getBusInfo fails, the default of 1 is kept.
    if (component->getBusInfo(kAudio, kInput, 0, &bus) == kResultOk) inputChannels = std::clamp(bus.channelCount, 0, 2);
    component->activateBus(kAudio, kInput, 0, 1);
    component->activateBus(kAudio, kOutput, 0, 1);

    // The first program-change parameter becomes `programParameter`, and any later one stays an
    // ordinary parameter. A stepCount of 15 gives 16 programs, and a stepCount of 0 gives 1.
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, &info) != kResultOk) continue;
        if ((info.flags & ParameterInfo::kIsProgramChange) != 0 && !hasProgramParameter) {
            programParameter = info;
            hasProgramParameter = true;
            programCount = info.stepCount + 1;
        } else {
            parameters.push_back(info);
        }
    }

    proxy.numParams = static_cast<std::int32_t>(parameters.size());
    proxy.numPrograms = programCount;
    // The proxy always reports one input and two outputs, whatever `inputChannels` the bus ended
    // up with; process() adapts the buffers.
    proxy.numInputs = 1;
    proxy.numOutputs = 2;
    proxy.flags = vst2::effFlagsCanReplacing | vst2::effFlagsProgramChunks;
    // A view is made only to learn whether an editor exists, and it is released at once.
    if (IPlugView* probe = controller->createView(kEditorViewType)) {
        proxy.flags |= vst2::effFlagsHasEditor;
        probe->release();
    }
    proxy.initialDelay = static_cast<std::int32_t>(processor->getLatencySamples());
    return true;
}

// Teardown runs in reverse of setUp: view, processing, handler, units, separate controller, then
// the processor and the component. Each step tolerates members a failed setUp left null.
Vst3Plugin::~Vst3Plugin() {
    closeView();
    if (active) activate(false);
    if (controller != nullptr) controller->setComponentHandler(nullptr);
    releaseAndClear(units);
    if (separateController && controller != nullptr) controller->terminate();
    releaseAndClear(controller);
    releaseAndClear(processor);
    if (component != nullptr) component->terminate();
    releaseAndClear(component);
}

// On activation, setupProcessing precedes setActive and setProcessing; deactivation undoes these
// in reverse. A block size never set (0) is passed as 1.
void Vst3Plugin::activate(bool on) {
    if (on == active) return;
    if (on) {
        ProcessSetup setup{kRealtime, kSample32, std::max<std::int32_t>(block, 1), static_cast<double>(rate)};
        processor->setupProcessing(&setup);
        component->setActive(1);
        processor->setProcessing(1);
    } else {
        processor->setProcessing(0);
        component->setActive(0);
    }
    active = on;
}

// kNoParamId is the "no such parameter" answer for out-of-range indices, and every caller tests
// for it.
ParamID Vst3Plugin::parameterId(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < parameters.size() ? parameters[static_cast<std::size_t>(index)].id
                                                                              : kNoParamId;
}

// This is a linear search that returns -1 for the program parameter and for unknown ids.
std::int32_t Vst3Plugin::indexOf(ParamID id) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].id == id) return static_cast<std::int32_t>(i);
    return -1;
}

// Maps a program to a normalized value: with 16 programs, program 5 becomes 5/15 ≈ 0.333. With
// fewer than two programs, the value is 0.
ParamValue Vst3Plugin::programValue(std::int32_t program) const {
    return programCount > 1 ? static_cast<ParamValue>(program) / (programCount - 1) : 0.0;
}

std::int32_t Vst3Plugin::currentProgram() {
    if (!hasProgramParameter) return 0;
    const ParamValue value = controller->getParamNormalized(programParameter.id);
    // This is the inverse of programValue: 0.333 × 15 rounds to 5. The clamp's upper bound is at
    // least 0, so a count of 0 still yields 0.
    return std::clamp(static_cast<std::int32_t>(std::lround(value * (programCount - 1))), 0, std::max(programCount - 1, 0));
}

float Vst3Plugin::getParameter(std::int32_t index) {
    const ParamID id = parameterId(index);
    return id != kNoParamId ? static_cast<float>(controller->getParamNormalized(id)) : 0.0f;
}

// The controller is updated right away, and the processor gets the value through the queue,
// immediately if inactive or in the next block otherwise.
void Vst3Plugin::setParameter(std::int32_t index, float value) {
    const ParamID id = parameterId(index);
    if (id == kNoParamId) return;
    controller->setParamNormalized(id, value);
    changes.add(id, 0, value);
    flushWhenIdle();
}

// Outside processing, a host hands the processor its changes at once, in a
// call without audio.
void Vst3Plugin::flushWhenIdle() {
    // While active, queued changes wait for the next process() call.
    if (active || changes.empty()) return;
    // This call has zero samples and no buses; it only carries the parameter queue.
    ProcessData data{};
    data.symbolicSampleSize = kSample32;
    data.inputParameterChanges = &changes;
    processor->process(&data);
    changes.clear();
}

// Offset is a sample position in the next processed block. This returns false for an unknown index
// or when the queue refuses the point.
bool Vst3Plugin::Timed::schedule(std::uint32_t offset, std::int32_t index, float value) {
    const ParamID id = plugin.parameterId(index);
    return id != kNoParamId && plugin.changes.add(id, static_cast<int32>(offset), value);
}

bool Vst3Plugin::Timed::scheduleProgram(std::uint32_t offset, std::int32_t program) {
    // Programs are range-checked here, since programValue would accept any number.
    if (!plugin.hasProgramParameter || program < 0 || program >= plugin.programCount) return false;
    return plugin.changes.add(plugin.programParameter.id, static_cast<int32>(offset), plugin.programValue(program));
}

void Vst3Plugin::process(float** inputs, float** outputs, std::int32_t frames) {
    if (frames <= 0 || outputs == nullptr) return;
    // More input channels than the host mixed: the first is repeated.
    float* inputChannels2[2] = {inputs != nullptr ? inputs[0] : nullptr, inputs != nullptr ? inputs[0] : nullptr};
    AudioBusBuffers input{};
    input.numChannels = inputChannels;
    input.channelBuffers32 = inputChannels2;
    AudioBusBuffers output{};
    output.numChannels = 2;
    // `outputs` must hold two channel buffers, matching the stereo output bus.
    output.channelBuffers32 = outputs;
    ProcessData data{};
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = inputChannels > 0 ? 1 : 0;
    data.numOutputs = 1;
    data.inputs = &input;
    data.outputs = &output;
    data.inputParameterChanges = &changes;
    processor->process(&data);
    // The queue is emptied after every block, so each change reaches the processor exactly once.
    changes.clear();
}

// Answers one Vst3Fact as text; unknown values give an empty string. Char fields are read up to
// their nul or array end.
std::string Vst3Plugin::fact(std::int32_t which) {
    switch (which) {
        case classIdFact: {
            Uid id;
            std::copy(std::begin(classInfo.cid), std::end(classInfo.cid), id.bytes.begin());
            return uidText(id);
        }
        case categoryFact: return std::string(classInfo.category, strnlen(classInfo.category, sizeof classInfo.category));
        case subCategoriesFact:
            return std::string(classInfo.subCategories, strnlen(classInfo.subCategories, sizeof classInfo.subCategories));
        case classVersionFact: return std::string(classInfo.version, strnlen(classInfo.version, sizeof classInfo.version));
        case sdkVersionFact:
            return std::string(classInfo.sdkVersion, strnlen(classInfo.sdkVersion, sizeof classInfo.sdkVersion));
        case busesFact: {
            std::string buses;
            // Lists input buses, then output buses, such as "in <name> (mono), out <name>
            // (stereo)". Failed getBusInfo calls leave a zeroed info and an empty name.
            for (const BusDirection direction : {kInput, kOutput}) {
                for (int32 b = 0; b < component->getBusCount(kAudio, direction); ++b) {
                    BusInfo info{};
                    SpeakerArrangement arrangement = 0;
                    component->getBusInfo(kAudio, direction, b, &info);
                    processor->getBusArrangement(direction, b, &arrangement);
                    if (!buses.empty()) buses += ", ";
                    buses += (direction == kInput ? "in " : "out ") + text128(info.name) + " (" +
                             arrangementName(arrangement) + ")";
                }
            }
            return buses;
        }
        case latencyFact: return std::to_string(processor->getLatencySamples());
        case tailFact: return std::to_string(processor->getTailSamples());
        case unitsFact: {
            std::string list;
            // With no IUnitInfo, the list is empty; otherwise it holds one "id name" entry per
            // unit that answers.
            for (int32 u = 0; units != nullptr && u < units->getUnitCount(); ++u) {
                UnitInfo info{};
                if (units->getUnitInfo(u, &info) != kResultOk) continue;
                if (!list.empty()) list += ", ";
                list += std::to_string(info.id) + " " + text128(info.name);
            }
            return list;
        }
        case bypassFact:
            // The first bypass-flagged parameter wins, and its proxy index is given as a decimal
            // string.
            for (std::size_t i = 0; i < parameters.size(); ++i)
                if ((parameters[i].flags & ParameterInfo::kIsBypass) != 0) return std::to_string(i);
            return {};
        default: return {};
    }
}

namespace {

// The opcodes `text` answers.
bool answersWithText(std::int32_t opcode) {
    // This must list exactly the opcodes `text` answers, because dispatch writes into `ptr` only
    // for these.
    switch (opcode) {
        case vst2::effGetEffectName:
        case vst2::effGetProductString:
        case vst2::effGetVendorString:
        case vst2::effGetParamName:
        case vst2::effGetParamLabel:
        case vst2::effGetParamDisplay:
        case vst2::effGetProgramName:
        case vst2::effGetProgramNameIndexed:
        case kVst3FactOpcode: return true;
        default: return false;
    }
}

}  // namespace

// `id` is used only by the parameter opcodes. A valid id also guarantees that `index` is in range
// for `parameters`.
std::string Vst3Plugin::text(std::int32_t opcode, std::int32_t index) {
    const ParamID id = parameterId(index);
    switch (opcode) {
        case vst2::effGetEffectName:
        case vst2::effGetProductString: return std::string(classInfo.name, strnlen(classInfo.name, sizeof classInfo.name));
        case vst2::effGetVendorString:
            return std::string(classInfo.vendor, strnlen(classInfo.vendor, sizeof classInfo.vendor));
        case vst2::effGetParamName: return id != kNoParamId ? text128(parameters[static_cast<std::size_t>(index)].title) : "";
        case vst2::effGetParamLabel: return id != kNoParamId ? text128(parameters[static_cast<std::size_t>(index)].units) : "";
        case vst2::effGetParamDisplay: {
            String128 display{};
            // The display text comes from the parameter's current normalized value.
            if (id == kNoParamId || controller->getParamStringByValue(id, controller->getParamNormalized(id), display) != kResultOk) {
                return "";
            }
            return text128(display);
        }
        case vst2::effGetProgramName:
        case vst2::effGetProgramNameIndexed: {
            // effGetProgramName names the current program, while effGetProgramNameIndexed names
            // the one given by `index`.
            const std::int32_t program = opcode == vst2::effGetProgramName ? currentProgram() : index;
            if (!hasProgramParameter || program < 0 || program >= programCount) return "";
            String128 name{};
            // The unit's program list names them; the parameter's texts do too.
            ProgramListID list = kNoProgramListId;
            // Finds the program list of the unit that owns the program parameter; if several units
            // match, the last one wins.
            for (int32 u = 0; units != nullptr && u < units->getUnitCount(); ++u) {
                UnitInfo info{};
                if (units->getUnitInfo(u, &info) == kResultOk && info.id == programParameter.unitId) list = info.programListId;
            }
            if (list != kNoProgramListId && units->getProgramName(list, program, name) == kResultOk) return text128(name);
            // When the unit has no program list or no name, the parameter's own text for that
            // program's value is used instead.
            if (controller->getParamStringByValue(programParameter.id, programValue(program), name) == kResultOk) {
                return text128(name);
            }
            return "";
        }
        case kVst3FactOpcode: return fact(index);
        default: return "";
    }
}

// Opcodes handled in the switch return directly; the rest fall through to the text path below.
vst2::IntPtr Vst3Plugin::dispatch(std::int32_t opcode, std::int32_t index, vst2::IntPtr value, void* ptr, float opt) {
    switch (opcode) {
        // Sample rate and block size are only stored here; they reach the processor at the next
        // activation.
        case vst2::effSetSampleRate: rate = opt; return 0;
        case vst2::effSetBlockSize: block = static_cast<std::int32_t>(value); return 0;
        case vst2::effMainsChanged: activate(value != 0); return 0;
        case vst2::effGetProgram: return currentProgram();
        case vst2::effSetProgram:
            // An out-of-range program is ignored, and 0 is returned.
            if (!hasProgramParameter || value < 0 || value >= programCount) return 0;
            controller->setParamNormalized(programParameter.id, programValue(static_cast<std::int32_t>(value)));
            changes.add(programParameter.id, 0, programValue(static_cast<std::int32_t>(value)));
            flushWhenIdle();
            return 0;
        case vst2::effGetTailSize: return static_cast<vst2::IntPtr>(processor->getTailSamples());
        // `ptr` is a void** out-parameter. The returned pointer stays valid only until the next
        // effGetChunk, because it points into `chunk`.
        case vst2::effGetChunk: {
            if (ptr == nullptr) return 0;
            MemoryStream state;
            *static_cast<void**>(ptr) = nullptr;
            // On failure or empty state, the caller gets a null pointer and a size of 0.
            if (component->getState(&state) != kResultOk || state.data().empty()) return 0;
            chunk = state.data();
            *static_cast<void**>(ptr) = chunk.data();
            return static_cast<vst2::IntPtr>(chunk.size());
        }
        case vst2::effSetChunk: {
            // `value` is the byte count; the bytes are copied before use. The controller is
            // synchronized only after the component accepts the state.
            if (ptr == nullptr || value <= 0) return 0;
            const auto* bytes = static_cast<const std::uint8_t*>(ptr);
            MemoryStream state(std::vector<std::uint8_t>(bytes, bytes + value));
            if (component->setState(&state) != kResultOk) return 0;
            state.seek(0, kIBSeekSet, nullptr);
            controller->setComponentState(&state);
            return 1;
        }
        case vst2::effVendorSpecific:
            // VST 2's scale message: the view's content scale, now and for views to come.
            if (index != vst2::kScaleVendorIndex || value != vst2::kSetContentScaleFactor) break;
            contentScale = opt;
            if (view != nullptr) applyContentScale(view);
            return 1;
        case vst2::effEditGetRect: {
            if (ptr == nullptr) return 0;
            *static_cast<ERect**>(ptr) = nullptr;
            // With no editor open, a temporary view is made for sizing, scaled first so its size
            // reflects the scale, and then released.
            IPlugView* sizing = view != nullptr ? view : controller->createView(kEditorViewType);
            if (sizing != nullptr && sizing != view) applyContentScale(sizing);
            ViewRect size{};
            const bool known = sizing != nullptr && sizing->getSize(&size) == kResultOk;
            if (sizing != nullptr && sizing != view) sizing->release();
            const std::int32_t width = size.right - size.left, height = size.bottom - size.top;
            if (!known || width <= 0 || height <= 0 || width > kMaxEditorSide || height > kMaxEditorSide) return 0;
            // ERect is ordered top, left, bottom, right, so an 800×600 view gives {0, 0, 600,
            // 800}.
            editorRect = ERect{0, 0, static_cast<std::int16_t>(height), static_cast<std::int16_t>(width)};
            *static_cast<ERect**>(ptr) = &editorRect;
            return 1;
        }
        case vst2::effEditOpen: return openView(ptr) ? 1 : 0;
        // Editor idle drives the frame's run loop.
        case vst2::effEditIdle: frame.dispatch(); return 0;
        case vst2::effEditClose: closeView(); return 0;
        default: break;
    }
    // Text answers, for callers that pass a buffer (the bridge); other
    // opcodes' pointers are the caller's data, never written.
    if (ptr != nullptr && answersWithText(opcode)) {
        const std::string answer = text(opcode, index);
        const std::size_t length = std::min(answer.size(), kProxyTextBytes - 1);
        std::memcpy(ptr, answer.data(), length);
        static_cast<char*>(ptr)[length] = '\0';
    }
    return 0;
}

bool Vst3Plugin::openView(void* window) {
    // Any open view is closed first, so at most one editor exists at a time.
    closeView();
    if (window == nullptr) return false;
    view = controller->createView(kEditorViewType);
    if (view == nullptr) return false;
#if defined(_WIN32)
    const char* type = kPlatformTypeHWND;
#else
    const char* type = kPlatformTypeX11EmbedWindowID;
#endif
    // Resize requests succeed only if `onSizeWindow` is set and agrees. The frame is attached
    // before `attached` so that requests made during attachment can reach it.
    frame.onResize = [this](std::int32_t width, std::int32_t height) { return onSizeWindow && onSizeWindow(width, height); };
    view->setFrame(&frame);
    // On failure, the frame is detached before the view is released, leaving `view` null.
    if (view->isPlatformTypeSupported(type) != kResultTrue || view->attached(window, type) != kResultOk) {
        view->setFrame(nullptr);
        releaseAndClear(view);
        return false;
    }
    // As hosts do right after attaching.
    applyContentScale(view);
    return true;
}

void Vst3Plugin::applyContentScale(IPlugView* target) {
    // Does nothing until the scale message has arrived. Views without content-scale support are
    // left alone, and the queried reference is always released.
    if (!contentScale) return;
    if (auto* scaling = queried<IPlugViewContentScaleSupport>(target)) {
        scaling->setContentScaleFactor(*contentScale);
        scaling->release();
    }
}

void Vst3Plugin::closeView() {
    if (view == nullptr) return;
    // The view is told it was removed, then loses its frame, and is released last. Clearing
    // onResize stops later resize requests from reaching the host window.
    view->removed();
    view->setFrame(nullptr);
    releaseAndClear(view);
    frame.onResize = nullptr;
}

// The proxy entries rely on `effect->object` having been set to this plug-in in the constructor.
vst2::IntPtr VST2_CALLBACK Vst3Plugin::proxyDispatcher(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                      vst2::IntPtr value, void* ptr, float opt) {
    return static_cast<Vst3Plugin*>(effect->object)->dispatch(opcode, index, value, ptr, opt);
}

void VST2_CALLBACK Vst3Plugin::proxyProcess(AEffect* effect, float** inputs, float** outputs, std::int32_t frames) {
    static_cast<Vst3Plugin*>(effect->object)->process(inputs, outputs, frames);
}

void VST2_CALLBACK Vst3Plugin::proxySetParameter(AEffect* effect, std::int32_t index, float value) {
    static_cast<Vst3Plugin*>(effect->object)->setParameter(index, value);
}

float VST2_CALLBACK Vst3Plugin::proxyGetParameter(AEffect* effect, std::int32_t index) {
    return static_cast<Vst3Plugin*>(effect->object)->getParameter(index);
}

}  // namespace host
