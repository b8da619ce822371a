// Runs a hosted plug-in over a mono signal in blocks, as a host's audio thread does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/host_answers.h"
#include "host/plugin.h"
#include "vst2/aeffect.h"

namespace host {

// A parameter (or, with `program`, the program) changed at a frame of the render.
struct ScheduledChange {
    std::uint64_t frame;
    bool program;
    std::int32_t index;  // the parameter, or the program
    float value;
};

struct RenderSettings {
    std::int32_t blockSize = 512;
    bool accumulate = false;  // the accumulating entry on zeroed buffers
    std::vector<ScheduledChange> changes;  // in frame order
};

struct StereoAudio {
    std::vector<float> left, right;
};

// Channel counts beyond this are taken for a corrupt record, not served.
inline constexpr std::int32_t kMaxChannels = 256;

// Answers why the record cannot be rendered with `settings` (channel counts out
// of range, the needed processing entry missing), or an empty text when it can.
std::string renderProblem(const AEffect& record, const RenderSettings& settings);

// Renders `input` through the plug-in's record; a record with a render problem
// gives silence. `progress` is told the share done (0..1) after each block;
// `answers`, when given, hears of each block so the plug-in's transport moves.
// The settings' changes land at their frames: inside the block through
// `timed` where the plug-in takes timed changes, else by splitting the block
// there and setting the parameter (or program) between the pieces.
StereoAudio renderThrough(AEffect& record, const std::vector<float>& input,
                          const RenderSettings& settings,
                          const std::function<void(double)>& progress = {},
                          HostAnswers* answers = nullptr, TimedChanges* timed = nullptr);

// The line that ends a render: frames, seconds of audio, real-time factor and
// the peak level of each output in dBFS, e.g.
// "rendered 88200 frames (2.00 s of audio) in 0.10 s, 20.0x real time; peak L -6.0 dBFS, R -inf dBFS".
std::string renderSummary(const StereoAudio& out, double sampleRate, double wallSeconds);

}  // namespace host
