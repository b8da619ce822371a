// The VST 3 face of one effect of the suite: a single object that is the
// component, its audio processor, its edit controller and its unit info, as
// hosts ask for each through queryInterface. It drives the unchanged effect
// through formats::EffectInstance, exactly as the VST 2 entry does, so both
// formats render the same samples.
//
// Parameters: the effect's own (ID = index, 0..1 as in VST 2), then a program
// change parameter and a bypass switch. Changes from the host's parameter
// queues take effect at their sample offsets. The controller side keeps the
// normalised value it last set or heard of for each parameter; the audio side
// stores what it applies there too, so both read the same.
//
// Threads: `process` runs on the host's audio thread and neither allocates,
// locks nor calls the system; everything else belongs to the interface thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/effect_instance.h"
#include "formats/plugin_description.h"
#include "vst3/vst3_interfaces.h"

namespace vst3 {

class PluginView;

class PluginComponent final : public IComponent,
                              public IAudioProcessor,
                              public IEditController,
                              public IUnitInfo,
                              private formats::EditorEvents {
public:
    // A new instance with one reference, or null when the effect or its
    // description cannot be made.
    static PluginComponent* create();

    // FUnknown
    tresult VST3_METHOD queryInterface(const char* interfaceId, void** obj) override;
    uint32 VST3_METHOD addRef() override;
    uint32 VST3_METHOD release() override;

    // IPluginBase (of both the component and the controller)
    tresult VST3_METHOD initialize(FUnknown* context) override;
    tresult VST3_METHOD terminate() override;

    // IComponent
    tresult VST3_METHOD getControllerClassId(char* classId) override;
    tresult VST3_METHOD setIoMode(IoMode mode) override;
    int32 VST3_METHOD getBusCount(MediaType type, BusDirection dir) override;
    tresult VST3_METHOD getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) override;
    tresult VST3_METHOD getRoutingInfo(RoutingInfo* inInfo, RoutingInfo* outInfo) override;
    tresult VST3_METHOD activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult VST3_METHOD setActive(TBool state) override;
    tresult VST3_METHOD setState(IBStream* state) override;  // also the controller's: see below
    tresult VST3_METHOD getState(IBStream* state) override;

    // IAudioProcessor
    tresult VST3_METHOD setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                           int32 numOuts) override;
    tresult VST3_METHOD getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) override;
    tresult VST3_METHOD canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 VST3_METHOD getLatencySamples() override;
    tresult VST3_METHOD setupProcessing(ProcessSetup* setup) override;
    tresult VST3_METHOD setProcessing(TBool state) override;
    tresult VST3_METHOD process(ProcessData* data) override;
    uint32 VST3_METHOD getTailSamples() override;

    // IEditController. Its setState and getState share the component's
    // methods (one object, one state), which hosts handing the controller
    // its own saved state back cannot tell apart.
    tresult VST3_METHOD setComponentState(IBStream* state) override;
    int32 VST3_METHOD getParameterCount() override;
    tresult VST3_METHOD getParameterInfo(int32 paramIndex, ParameterInfo* info) override;
    tresult VST3_METHOD getParamStringByValue(ParamID id, ParamValue valueNormalized, char16* string) override;
    tresult VST3_METHOD getParamValueByString(ParamID id, char16* string, ParamValue* valueNormalized) override;
    ParamValue VST3_METHOD normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue VST3_METHOD plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue VST3_METHOD getParamNormalized(ParamID id) override;
    tresult VST3_METHOD setParamNormalized(ParamID id, ParamValue value) override;
    tresult VST3_METHOD setComponentHandler(IComponentHandler* handler) override;
    IPlugView* VST3_METHOD createView(FIDString name) override;

    // IUnitInfo
    int32 VST3_METHOD getUnitCount() override;
    tresult VST3_METHOD getUnitInfo(int32 unitIndex, UnitInfo* info) override;
    int32 VST3_METHOD getProgramListCount() override;
    tresult VST3_METHOD getProgramListInfo(int32 listIndex, ProgramListInfo* info) override;
    tresult VST3_METHOD getProgramName(ProgramListID listId, int32 programIndex, char16* name) override;
    tresult VST3_METHOD getProgramInfo(ProgramListID listId, int32 programIndex, const char* attributeId,
                                       char16* attributeValue) override;
    tresult VST3_METHOD hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
    tresult VST3_METHOD getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                            char16* name) override;
    UnitID VST3_METHOD getSelectedUnit() override;
    tresult VST3_METHOD selectUnit(UnitID unitId) override;
    tresult VST3_METHOD getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                     UnitID* unitId) override;
    tresult VST3_METHOD setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override;

    // For the view: the effect whose editor it shows, and the view that
    // shows it while attached (null otherwise), which resizes for it.
    formats::EffectInstance& effect() { return *instance; }
    void attachView(PluginView* view) { attachedView = view; }

    // Where the adapter's own parameters sit after the effect's.
    enum class ParameterKind { effect, program, bypass, none };

private:
    explicit PluginComponent(const formats::PluginDescription& description);
    ~PluginComponent();

    // formats::EditorEvents: the editor's gestures, handed to the host.
    void gestureBegan(std::int32_t index) override;
    void parameterEdited(std::int32_t index, float value) override;
    void gestureEnded(std::int32_t index) override;
    bool editorResized(std::int32_t width, std::int32_t height) override;

    ParameterKind kindOf(ParamID id) const;
    std::atomic<double>* mirrorOf(ParamID id);
    // Applies one change of a parameter queue on the audio thread.
    void applyChange(ParamID id, ParamValue value);
    // Renders frames first..first+count of the block in pieces of the scratch size.
    void renderPiece(const ProcessData& data, std::uint32_t first, std::uint32_t count);
    // The state a host's stream holds, or none when it is not one of ours, whole.
    std::optional<formats::PluginState> readState(IBStream& stream) const;
    // Sets every controller value from a state (a program, a restored project).
    void mirrorState(const formats::PluginState& state);
    std::int32_t programFromNormalized(ParamValue value) const;
    ParamValue normalizedFromProgram(std::int32_t program) const;

    class ChangeCursor;

    static constexpr std::size_t kMaxQueues = 64;  // queues beyond these are ignored
    static constexpr std::uint32_t kDefaultMaxBlock = 1024;

    std::atomic<uint32> references{1};
    std::unique_ptr<formats::EffectInstance> instance;
    const formats::PluginDescription& description;
    const std::int32_t parameterCount;
    const std::int32_t programCount;
    std::vector<std::string_view> unitNames;  // the parameter groups after the root unit
    std::vector<UnitID> parameterUnits;

    // Controller values of the effect's parameters, then the program and the bypass.
    std::unique_ptr<std::atomic<double>[]> mirror;
    std::atomic<bool> bypassed{false};
    std::atomic<bool> stereoInput{false};
    std::atomic<bool> processing{false};  // between setProcessing(true) and (false)
    IComponentHandler* handler = nullptr;
    PluginView* attachedView = nullptr;

    // Audio side, sized on the interface thread.
    std::vector<float> scratch = std::vector<float>(kDefaultMaxBlock);
    std::vector<float> bypassDelay;  // the input of the last `latency` samples
    std::size_t bypassPosition = 0;
    std::array<IParamValueQueue*, kMaxQueues> queues{};
    std::array<int32, kMaxQueues> queuePositions{};
};

}  // namespace vst3
