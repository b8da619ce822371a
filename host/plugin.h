// A VST 2 plug-in as vsthost drives it, whichever way it was loaded: a Linux
// library opened in this process, or a Windows library run under Wine
// through a bridge program. Everything the commands do goes through this.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vst2/aeffect.h"

namespace host {

class HostAnswers;

// What the plug-in's editor reported: a changed parameter (the value), or
// the start or end of a gesture on it.
enum class EditKind : std::uint32_t { automate = 0, begin = 1, end = 2 };

struct AutomationEvent {
    std::int32_t index;
    float value;
    EditKind kind = EditKind::automate;
};

// Changes a plug-in takes inside its next processing call at a sample offset,
// for formats whose processing carries timed changes; false when there is no
// room or no such parameter or program.
class TimedChanges {
public:
    virtual bool schedule(std::uint32_t offset, std::int32_t index, float value) = 0;
    virtual bool scheduleProgram(std::uint32_t offset, std::int32_t program) = 0;

protected:
    ~TimedChanges() = default;
};

class Plugin {
public:
    virtual ~Plugin() = default;

    // The record; its entries may be called directly (for the bridged plug-in
    // they forward to the bridge).
    virtual AEffect& record() = 0;
    // A pointer argument reaches only a plug-in in this process; the bridged
    // one copies chunks (effGetChunk, effSetChunk) across and answers 0 to
    // other calls that carry one (texts go through `text`).
    virtual vst2::IntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, vst2::IntPtr value = 0,
                                  void* ptr = nullptr, float opt = 0.0f) = 0;
    // Text answers of the dispatcher, read through a zeroed buffer large
    // enough for plug-ins that write more than the interface allows.
    virtual std::string text(std::int32_t opcode, std::int32_t index = 0) = 0;
    virtual float getParameter(std::int32_t index) = 0;
    virtual void setParameter(std::int32_t index, float value) = 0;
    // Parameter changes the plug-in reported with audioMasterAutomate, and
    // the gestures around them (audioMasterBeginEdit, audioMasterEndEdit), in order.
    virtual const std::vector<AutomationEvent>& automation() const = 0;

    // The answers to the plug-in's callbacks when they are given in this
    // process, for the renderer to move the transport; null for a plug-in
    // whose host side runs elsewhere (the bridge keeps its own).
    virtual HostAnswers* localAnswers() { return nullptr; }
    // Where changes inside a block go for a plug-in that takes them so; null
    // for one whose blocks are split at each change instead.
    virtual TimedChanges* timedChanges() { return nullptr; }

    // What the host does when a plug-in in this process asks it to idle (for
    // example during a drag in its editor) and to resize the editor's window.
    std::function<void()> onHostIdle;
    std::function<bool(std::int32_t width, std::int32_t height)> onSizeWindow;

    // Announces the rate and block size, then switches the plug-in on.
    void start(float sampleRate, std::int32_t blockSize);
    void stop();

    float sampleRate() const { return rate; }
    std::int32_t blockSize() const { return block; }

protected:
    Plugin() = default;
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    float rate = 44100.0f;
    std::int32_t block = 512;
    bool running = false;
};

// Loads the plug-in library at `path`: a Windows DLL (recognised by its
// header) through the Wine bridge of its width, anything else in this
// process. On failure answers null and sets `error` to a one-line reason.
std::unique_ptr<Plugin> loadPlugin(const std::string& path, std::string& error);

}  // namespace host
