// The LV2 editor of a plug-in (an X11 UI): the same editor panel as the VST 2
// library, shown inside the host's window. An LV2 UI never reaches the DSP
// instance, so the panel is bound to a parameter mirror: an effect of the
// shell that only holds the values (and knows each one's value as loaded).
// Moving a slider writes the control port through the host's write function,
// inside ui:touch's grab and release where the host offers it; port events
// from the host move the sliders at the next idle. The host's ui:scaleFactor
// option (at instantiation or later through the options interface) sets the
// editor's scale; a new size goes to the host through ui:resize.
// LV2_PLUGIN_NAME names the plug-in.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "lv2/parameter_defaults.h"
#include "lv2/plugin_identity.h"
#include "resources/plugin_faces.h"
#include "shell/extended_effect_base.h"

namespace lv2 {
namespace {

constexpr std::string_view kPluginName = LV2_PLUGIN_NAME;
constexpr auto kPluginUri = fixedUri<uriLength(kPluginName)>(kPluginName);

// What the host offers the editor.
struct HostFeatures {
    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller controller = nullptr;
    const LV2UI_Touch* touch = nullptr;
    const LV2UI_Resize* resize = nullptr;
    LV2_URID scaleFactorKey = 0;  // ui:scaleFactor and atom:Float, mapped by the host
    LV2_URID floatType = 0;
};

// Answers the shell's calls: the interface version, each automated change
// as a write to the parameter's control port, each gesture as a touch of it,
// and a new size of the editor as a resize request.
vst2::IntPtr VST2_CALLBACK answerEditor(AEffect* record, std::int32_t opcode, std::int32_t index, vst2::IntPtr value,
                                        void*, float opt) {
    if (opcode == vst2::audioMasterVersion) return 2400;
    const auto* host = record != nullptr ? static_cast<const HostFeatures*>(record->user) : nullptr;
    if (host == nullptr) return 0;
    const std::uint32_t port = kFirstControlPort + static_cast<std::uint32_t>(index);
    switch (opcode) {
        case vst2::audioMasterAutomate:
            if (host->write != nullptr && index >= 0) host->write(host->controller, port, sizeof(float), 0, &opt);
            return 0;
        case vst2::audioMasterBeginEdit:
        case vst2::audioMasterEndEdit:
            if (host->touch != nullptr && index >= 0)
                host->touch->touch(host->touch->handle, port, opcode == vst2::audioMasterBeginEdit);
            return 0;
        case vst2::audioMasterSizeWindow:
            if (host->resize == nullptr || !std::in_range<int>(value)) return 0;
            return host->resize->ui_resize(host->resize->handle, index, static_cast<int>(value)) == 0 ? 1 : 0;
        default: return 0;
    }
}

// The parameter values the panel shows, kept as the effect keeps them.
class ParameterMirror : public shell::ExtendedEffectBase {
public:
    ParameterMirror(std::int32_t parameterCount, HostFeatures& host)
        : ExtendedEffectBase(&answerEditor, 1, parameterCount),
          values(std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(parameterCount))) {
        record.user = &host;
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
    float getParameterDefault(std::int32_t index) const override {
        const auto defaults = parameterDefaults();
        return index >= 0 && static_cast<std::size_t>(index) < defaults.size() ? defaults[static_cast<std::size_t>(index)]
                                                                               : 0.0f;
    }
    // The host's scale for the editor, through the record as for the VST 2 library.
    void setEditorScale(float factor) {
        record.dispatcher(&record, vst2::effVendorSpecific, vst2::kScaleVendorIndex, vst2::kSetContentScaleFactor,
                          nullptr, factor);
    }
    // The editor's own window while open, else null.
    void* nativeWindow() const { return editor != nullptr ? editor->nativeWindow() : nullptr; }
    void process(float**, float**, std::int32_t) override {}
    void processReplacing(float**, float**, std::int32_t) override {}

private:
    std::unique_ptr<std::atomic<float>[]> values;
};

struct EditorUi {
    HostFeatures host;
    std::unique_ptr<ParameterMirror> mirror;
};

const void* featureData(const LV2_Feature* const* features, const char* uri) {
    for (; features != nullptr && *features != nullptr; ++features)
        if ((*features)->URI != nullptr && std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
    return nullptr;
}

// Hands a ui:scaleFactor among `options` (a list ended by a zeroed option) to
// the editor; answers whether there was one.
bool takeScale(const EditorUi& ui, const LV2_Options_Option* options) {
    constexpr int kMostOptions = 1024;  // a list without its end is not read forever
    bool found = false;
    for (int count = 0; options != nullptr && count < kMostOptions && (options->key != 0 || options->value != nullptr);
         ++options, ++count) {
        if (options->context != LV2_OPTIONS_INSTANCE || ui.host.scaleFactorKey == 0 ||
            options->key != ui.host.scaleFactorKey || options->type != ui.host.floatType ||
            options->size != sizeof(float) || options->value == nullptr) {
            continue;
        }
        float factor = 0.0f;
        std::memcpy(&factor, options->value, sizeof factor);
        ui.mirror->setEditorScale(factor);
        found = true;
    }
    return found;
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
        ui->host.write = write;
        ui->host.controller = controller;
        ui->host.touch = static_cast<const LV2UI_Touch*>(featureData(features, LV2_UI__touch));
        ui->host.resize = static_cast<const LV2UI_Resize*>(featureData(features, LV2_UI__resize));
        if (const auto* map = static_cast<const LV2_URID_Map*>(featureData(features, LV2_URID__map))) {
            ui->host.scaleFactorKey = map->map(map->handle, LV2_UI__scaleFactor);
            ui->host.floatType = map->map(map->handle, LV2_ATOM__Float);
        }
        ui->mirror = std::make_unique<ParameterMirror>(static_cast<std::int32_t>(face->parameters.size()), ui->host);
        takeScale(*ui, static_cast<const LV2_Options_Option*>(featureData(features, LV2_OPTIONS__options)));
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
        if (ui->host.resize != nullptr) {
            ui->host.resize->ui_resize(ui->host.resize->handle, rect->right - rect->left, rect->bottom - rect->top);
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

// The options interface: a new ui:scaleFactor rescales the open editor.
std::uint32_t getOptions(LV2_Handle, LV2_Options_Option*) { return LV2_OPTIONS_ERR_UNKNOWN; }

std::uint32_t setOptions(LV2_Handle handle, const LV2_Options_Option* options) {
    return takeScale(*uiOf(handle), options) ? LV2_OPTIONS_SUCCESS : LV2_OPTIONS_ERR_BAD_KEY;
}

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface{idle};
    static const LV2_Options_Interface optionsInterface{getOptions, setOptions};
    if (uri == nullptr) return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0) return &optionsInterface;
    return nullptr;
}

constexpr auto kUiUri = fixedUri<uriLength(kPluginName, "#ui")>(kPluginName, "#ui");
constexpr LV2UI_Descriptor kDescriptor{kUiUri.text, instantiate, cleanup, portEvent, extensionData};

}  // namespace
}  // namespace lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(std::uint32_t index) {
    return index == 0 ? &lv2::kDescriptor : nullptr;
}
