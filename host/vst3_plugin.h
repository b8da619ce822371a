// A VST 3 plug-in as vsthost drives it: the module of a bundle loaded in this
// process, its audio-effect class made and set up as hosts do (component,
// audio processor, edit controller, one mono or stereo input and a stereo
// output), presented as a host::Plugin whose record is a proxy: its entries
// and opcodes map onto the VST 3 interfaces. Parameters are the controller's,
// in its order, without the program-change parameter; programs are that
// parameter's list. Parameter and program changes reach the processor in the
// next processing call's queues, at the offsets `scheduleChange` gives, so
// a render can place them inside a block. The editor is the controller's view
// in the host's window, driven by the frame's run loop from effEditIdle.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/plugin.h"
#include "host/vst3_host.h"
#include "vst2/aeffect.h"

namespace host {

// Texts only a VST 3 plug-in answers, read through Plugin::text with
// kVst3FactOpcode and one of these as the index (also through the bridge).
inline constexpr std::int32_t kVst3FactOpcode = vst2::effVendorSpecific;
enum Vst3Fact : std::int32_t {
    classIdFact,
    categoryFact,
    subCategoriesFact,
    classVersionFact,
    sdkVersionFact,
    busesFact,
    latencyFact,
    tailFact,
    unitsFact,
    bypassFact,  // the bypass parameter's index among the proxy's parameters, or empty
    factCount,
};

class Vst3Plugin final : public Plugin {
public:
    static std::unique_ptr<Vst3Plugin> load(const std::string& path, std::string& error);
    ~Vst3Plugin() override;

    AEffect& record() override { return proxy; }
    vst2::IntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, vst2::IntPtr value = 0, void* ptr = nullptr,
                          float opt = 0.0f) override;
    std::string text(std::int32_t opcode, std::int32_t index = 0) override;
    float getParameter(std::int32_t index) override;
    void setParameter(std::int32_t index, float value) override;
    const std::vector<AutomationEvent>& automation() const override { return automationEvents; }
    TimedChanges* timedChanges() override { return &timed; }

    // Every edit the controller reported (the editor's gestures), in order.
    struct Edit {
        enum Kind { begin, perform, end } kind;
        std::int32_t index;
        double value;
    };
    const std::vector<Edit>& edits() const { return editLog; }
    // Told of each edit as it arrives, inside the plug-in's call.
    std::function<void(const Edit&)> onEdit;

private:
    class Timed final : public TimedChanges {
    public:
        explicit Timed(Vst3Plugin& owner) : plugin(owner) {}
        bool schedule(std::uint32_t offset, std::int32_t index, float value) override;
        bool scheduleProgram(std::uint32_t offset, std::int32_t program) override;

    private:
        Vst3Plugin& plugin;
    };

    Vst3Plugin(std::unique_ptr<Vst3Module> module, std::string path);
    bool setUp(std::string& error);
    void activate(bool on);
    void flushWhenIdle();
    void noteEdit(const Edit& edit);
    void process(float** inputs, float** outputs, std::int32_t frames);
    std::string fact(std::int32_t which);
    vst3::ParamID parameterId(std::int32_t index) const;
    std::int32_t indexOf(vst3::ParamID id) const;
    std::int32_t currentProgram();
    vst3::ParamValue programValue(std::int32_t program) const;
    bool openView(void* window);
    void closeView();
    // Gives `target` the content scale VST 2's scale message set, if any.
    void applyContentScale(vst3::IPlugView* target);

    static vst2::IntPtr VST2_CALLBACK proxyDispatcher(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                      vst2::IntPtr value, void* ptr, float opt);
    static void VST2_CALLBACK proxyProcess(AEffect* effect, float** inputs, float** outputs, std::int32_t frames);
    static void VST2_CALLBACK proxySetParameter(AEffect* effect, std::int32_t index, float value);
    static float VST2_CALLBACK proxyGetParameter(AEffect* effect, std::int32_t index);

    std::unique_ptr<Vst3Module> module;
    std::string bundlePath;
    vst3::PClassInfo2 classInfo{};
    HostApplication application;
    ComponentHandler handler;
    ViewFrame frame;
    vst3::IComponent* component = nullptr;
    vst3::IAudioProcessor* processor = nullptr;
    vst3::IEditController* controller = nullptr;
    bool separateController = false;
    vst3::IUnitInfo* units = nullptr;
    vst3::IPlugView* view = nullptr;

    std::vector<vst3::ParameterInfo> parameters;  // the proxy's, in order
    vst3::ParameterInfo programParameter{};
    bool hasProgramParameter = false;
    std::int32_t programCount = 0;
    std::int32_t inputChannels = 1;
    bool active = false;

    AEffect proxy{};
    ERect editorRect{};
    std::optional<float> contentScale;  // from VST 2's scale message
    ParameterChanges changes;
    Timed timed{*this};
    std::vector<std::uint8_t> chunk;  // the last effGetChunk's bytes, which the caller reads until the next call
    std::vector<AutomationEvent> automationEvents;
    std::vector<Edit> editLog;
};

}  // namespace host
