// The LV2 editor of a plug-in (an X11 UI): the same editor panel as the VST 2
// library, shown inside the host's window. An LV2 UI never reaches the DSP
// instance, so the panel is bound to a parameter mirror: an effect of the
// shell that only holds the values. Moving a slider writes the control port
// through the host's write function; port events from the host move the
// sliders at the next idle. LV2_PLUGIN_NAME names the plug-in.
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "lv2/plugin_identity.h"
#include "resources/plugin_faces.h"
#include "shell/extended_effect_base.h"

namespace lv2 {
namespace {

constexpr std::string_view kPluginName = LV2_PLUGIN_NAME;
constexpr auto kPluginUri = fixedUri<uriLength(kPluginName)>(kPluginName);

struct PortWriter {
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
};

// Answers the shell's calls: the interface version, and each automated
// change as a write to the parameter's control port.
vst2::IntPtr VST2_CALLBACK answerEditor(AEffect* record, std::int32_t opcode, std::int32_t index, vst2::IntPtr,
                                        void*, float value) {
    if (opcode == vst2::audioMasterVersion) return 2400;
    const auto* writer = record != nullptr ? static_cast<const PortWriter*>(record->user) : nullptr;
    if (opcode == vst2::audioMasterAutomate && writer != nullptr && writer->write != nullptr && index >= 0) {
        writer->write(writer->controller, kFirstControlPort + static_cast<std::uint32_t>(index), sizeof(float), 0,
                      &value);
    }
    return 0;
}

// The parameter values the panel shows, kept as the effect keeps them.
class ParameterMirror : public shell::ExtendedEffectBase {
public:
    ParameterMirror(std::int32_t parameterCount, PortWriter& writer)
        : ExtendedEffectBase(&answerEditor, 1, parameterCount),
          values(std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(parameterCount))) {
        record.user = &writer;
        setEditor(shell::createEditor(*this));
    }

    void setParameter(std::int32_t index, float value) override {
        if (!isParameterIndex(index)) return;
        values[static_cast<std::size_t>(index)].store(value, std::memory_order_relaxed);
        if (editor != nullptr) editor->setParameter(index, value);
    }
    float getParameter(std::int32_t index) override {
        return isParameterIndex(index) ? values[static_cast<std::size_t>(index)].load(std::memory_order_relaxed) : 0.0f;
    }
    // The editor's own window while open, else null.
    void* nativeWindow() const { return editor != nullptr ? editor->nativeWindow() : nullptr; }
    void process(float**, float**, std::int32_t) override {}
    void processReplacing(float**, float**, std::int32_t) override {}

private:
    std::unique_ptr<std::atomic<float>[]> values;
};

struct EditorUi {
    PortWriter writer;
    std::unique_ptr<ParameterMirror> mirror;
};

const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (; features != nullptr && *features != nullptr; ++features)
        if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
    return nullptr;
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    const resources::PluginFace* face = resources::findPluginFace(kPluginName);
    void* parent = const_cast<void*>(featureData(features, LV2_UI__parent));
    if (face == nullptr || parent == nullptr || pluginUri == nullptr || std::strcmp(pluginUri, kPluginUri.text) != 0) {
        return nullptr;
    }
    try {
        auto ui = std::make_unique<EditorUi>();
        ui->writer = {write, controller};
        ui->mirror = std::make_unique<ParameterMirror>(static_cast<std::int32_t>(face->parameters.size()), ui->writer);
        AEffect* record = ui->mirror->getRecord();
        ERect* rect = nullptr;
        if (record->dispatcher(record, vst2::effEditGetRect, 0, 0, &rect, 0.0f) == 0 || rect == nullptr) return nullptr;
        if (record->dispatcher(record, vst2::effEditOpen, 0, 0, parent, 0.0f) == 0) return nullptr;
        // The widget is the editor's own child window, which the host may map,
        // resize or reparent; a UI without one is of no use to the host.
        void* editorWindow = ui->mirror->nativeWindow();
        if (editorWindow == nullptr) {
            record->dispatcher(record, vst2::effEditClose, 0, 0, nullptr, 0.0f);
            return nullptr;
        }
        if (const auto* resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize))) {
            resize->ui_resize(resize->handle, rect->right - rect->left, rect->bottom - rect->top);
        }
        if (widget != nullptr) *widget = editorWindow;
        return ui.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

EditorUi* uiOf(LV2UI_Handle handle) { return static_cast<EditorUi*>(handle); }

void cleanup(LV2UI_Handle handle) {
    EditorUi* ui = uiOf(handle);
    AEffect* record = ui->mirror->getRecord();
    record->dispatcher(record, vst2::effEditClose, 0, 0, nullptr, 0.0f);
    delete ui;
}

void portEvent(LV2UI_Handle handle, std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format,
               const void* buffer) {
    if (format != 0 || bufferSize != sizeof(float) || buffer == nullptr || port < kFirstControlPort) return;
    float value = 0.0f;
    std::memcpy(&value, buffer, sizeof value);
    uiOf(handle)->mirror->setParameter(static_cast<std::int32_t>(port - kFirstControlPort), value);
}

// The host's idle call: the editor redraws what changed and handles its
// window's events, as for effEditIdle.
int idle(LV2UI_Handle handle) {
    AEffect* record = uiOf(handle)->mirror->getRecord();
    record->dispatcher(record, vst2::effEditIdle, 0, 0, nullptr, 0.0f);
    return 0;
}

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface{idle};
    return uri != nullptr && std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &idleInterface : nullptr;
}

constexpr auto kUiUri = fixedUri<uriLength(kPluginName, "#ui")>(kPluginName, "#ui");
constexpr LV2UI_Descriptor kDescriptor{kUiUri.text, instantiate, cleanup, portEvent, extensionData};

}  // namespace
}  // namespace lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &lv2::kDescriptor : nullptr;
}
