// The host's side of the plug-in's callback, shared by vsthost (plug-ins it
// loads itself) and the Wine bridges (Windows plug-ins): the host's names,
// capabilities and level, the rate and block size, and a transport that
// plays from the start of each run at a fixed tempo. What only the host
// program can do (note an automated parameter, idle, resize the editor's
// window) it hands to the actions it was given.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "vst2/aeffect.h"

namespace host {

// The transport a plug-in is told about: playing at 120 beats per minute in 4/4.
inline constexpr double kTransportTempo = 120.0;
inline constexpr std::int32_t kTransportBeatsPerBar = 4;

struct HostActions {
    std::function<void(std::int32_t index, float value)> automate;
    // The start (true) or end (false) of a gesture on parameter `index`.
    std::function<void(std::int32_t index, bool begins)> gesture;
    std::function<void()> idle;
    std::function<bool(std::int32_t width, std::int32_t height)> sizeWindow;
};

class HostAnswers {
public:
    HostActions actions;

    // Follows the host's own dispatcher calls: the rate, the block size, and
    // switching on, which starts the transport from the beginning.
    void noteDispatch(std::int32_t opcode, vst2::IntPtr value, float opt);

    // Around each processing call: the level answers "real time" inside, and
    // the transport moves on by the block afterwards.
    void beginBlock() { processing.store(true, std::memory_order_relaxed); }
    void endBlock(std::int32_t frames);

    float sampleRate() const { return rate.load(std::memory_order_relaxed); }
    std::int32_t blockSize() const { return block.load(std::memory_order_relaxed); }

    // The answer to one callback from the plug-in.
    vst2::IntPtr answer(std::int32_t opcode, std::int32_t index, vst2::IntPtr value, void* ptr, float opt);

private:
    const vst2::VstTimeInfo* timeInfo();

    // The host's threads (interface and audio) all ask and tell.
    std::atomic<float> rate{44100.0f};
    std::atomic<std::int32_t> block{512};
    std::atomic<double> samplePosition{0.0};
    std::atomic<bool> processing{false};
    // What audioMasterGetTime answered points here: one for the processing
    // call, one for the other threads, so neither rewrites the other's.
    vst2::VstTimeInfo processingTime{};
    vst2::VstTimeInfo otherTime{};
};

}  // namespace host
