// One effect of the suite behind a plug-in format: made the way the VST 2
// entry makes it and driven only through its record, exactly as a VST 2 host
// drives it, so every format runs the same code and renders the same samples.
// Each format adapter owns one per plug-in instance.
//
// Threads: `process` runs on the host's audio thread and neither allocates
// nor locks; `setParameter` and `parameter` may come from any thread; every
// other call belongs to the host's main (interface) thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formats/plugin_state.h"
#include "shell/effect_editor.h"
#include "vst2/aeffect.h"

namespace formats {

// What the effect's editor tells its host, handed on to the adapter. Called on
// the interface thread, from inside the editor's event handling.
class EditorEvents {
public:
    // The user took hold of a control and let it go again; every change of
    // that gesture comes between the two.
    virtual void gestureBegan(std::int32_t index) = 0;
    virtual void gestureEnded(std::int32_t index) = 0;
    // The user moved a control; the effect already holds the new value.
    virtual void parameterEdited(std::int32_t index, float value) = 0;
    // A control follows the mouse inside the editor's press handling: the host
    // may do its own idle work meanwhile.
    virtual void idleRequested() {}
    // The open editor's size changed (its scale did): the adapter asks its
    // host to resize the editor's window. Answers whether the host did.
    virtual bool editorResized(std::int32_t /*width*/, std::int32_t /*height*/) { return false; }

protected:
    ~EditorEvents() = default;
};

class EffectInstance {
public:
    // The library's effect, or null when it cannot be made (out of memory).
    // `events`, when given, must outlive the instance.
    static std::unique_ptr<EffectInstance> create(EditorEvents* events = nullptr);
    ~EffectInstance();  // closes the editor if it is open, then the effect
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    AEffect& record() { return *effect; }
    std::int32_t uniqueId() const { return effect->uniqueID; }
    std::int32_t parameterCount() const { return effect->numParams; }
    std::int32_t programCount() const { return effect->numPrograms; }

    // [any thread] An index outside the parameters reads 0 and stores nothing.
    float parameter(std::int32_t index) const;
    void setParameter(std::int32_t index, float value);

    std::int32_t program() const;
    // Applies the program's values; an index outside the programs does nothing.
    void selectProgram(std::int32_t program);
    // Any program's name, without selecting it; empty outside the programs.
    std::string programName(std::int32_t program) const;
    // The current value's display text, as the VST 2 build shows it.
    std::string parameterDisplay(std::int32_t index) const;

    void setSampleRate(double rate);
    void setBlockSize(std::int32_t frames);
    void setActive(bool active);

    // [audio thread] One block of the replacing entry. The input may be one of
    // the outputs (hosts that process in place); it is then copied aside in
    // pieces first. Null buffers or no frames write nothing.
    void process(const float* input, float* left, float* right, std::uint32_t frames);

    // Everything a project keeps of the effect, with the adapter's bypass switch.
    PluginState saveState(bool bypass) const;
    // Puts a decoded state back: every program's name and values, the current
    // program and the current values, each exactly as saved.
    void restoreState(const PluginState& state);

    // The editor, through the record's editor requests.
    bool hasEditor() const { return (effect->flags & vst2::effFlagsHasEditor) != 0; }
    // The editor window's size at its scale; false when there is none.
    bool editorSize(std::int32_t& width, std::int32_t& height);
    // The host's scale for the editor (2.0 for 200 %), in place of the
    // system's: each format's scale call ends here. Before the editor opens
    // it sets the size the next open gets; while it is open the editor takes
    // it at once and reports its new size through EditorEvents::editorResized.
    // Any value is safe: the editor keeps to 100 % .. 400 %.
    void setEditorScale(double factor);
    // Opens the editor inside `parentWindow` (an X11 window id or a Win32 window handle).
    bool openEditor(void* parentWindow);
    void idleEditor();
    void closeEditor();
    // The editor's own window while open, else null.
    void* editorWindow() const;
    // While open, a descriptor that becomes readable when the editor has
    // window events for `idleEditor` to handle; -1 when there is none.
    int editorEventDescriptor() const;

private:
    EffectInstance(AEffect* record, EditorEvents* events);
    static vst2::IntPtr VST2_CALLBACK answerEffect(AEffect* record, std::int32_t opcode, std::int32_t index,
                                                   vst2::IntPtr value, void* ptr, float opt);
    vst2::IntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, vst2::IntPtr value = 0, void* ptr = nullptr,
                          float opt = 0.0f) const;
    bool overlapsOutput(const float* input, const float* output, std::uint32_t frames) const;
    const shell::EffectEditor* editor() const;

    static constexpr std::uint32_t kScratchFrames = 1024;

    AEffect* effect;
    EditorEvents* editorEvents;
    bool editorOpen = false;
    std::vector<float> scratch = std::vector<float>(kScratchFrames);
};

}  // namespace formats
