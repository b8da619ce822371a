/*
 * Feeds a mono buffer through a VST 2 plug-in's processing entry block by block and collects two
 * output channels, with parameter and program changes landing at their frames. renderProblem and
 * renderThrough share processingEntry and channelCountValid, so a record that renderProblem
 * rejects makes renderThrough return silence of the input's length. renderSummary then reduces the
 * result to one line through the peak and decibel helpers.
 */
#include "host/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace host {
namespace {

// The replacing entry unless accumulation is asked for or the plug-in does
// not offer replacing; null when the plug-in lacks the entry it would need.
AEffectProcessProc processingEntry(const AEffect& record, const RenderSettings& settings) {
    // Example: with accumulate false, the flag set and a non-null processReplacing,
    // processReplacing is picked; with the flag cleared it falls back to process, which may itself
    // be null.
    const bool replacing = !settings.accumulate && (record.flags & vst2::effFlagsCanReplacing) != 0 &&
                           record.processReplacing != nullptr;
    return replacing ? record.processReplacing : record.process;
}

bool channelCountValid(std::int32_t count) { return count >= 0 && count <= kMaxChannels; }

// The largest magnitude; a non-finite sample makes the peak non-finite, so it shows.
double peakOf(const std::vector<float>& samples) {
    double peak = 0.0;
    for (const float sample : samples) {
        const double magnitude = std::fabs(static_cast<double>(sample));
        // A NaN magnitude fails every comparison, so the negated test takes it, and the loop stops
        // there since nothing can replace it.
        if (!(magnitude <= peak)) peak = magnitude;  // also takes NaN and keeps it
        if (std::isnan(peak)) break;
    }
    return peak;
}

std::string decibels(double peak) {
    if (std::isnan(peak)) return "NaN";
    if (peak == 0.0) return "-inf dBFS";
    char text[32];
    // Example: a peak of 0.5 gives 20 * log10(0.5), printed as -6.0 dBFS.
    std::snprintf(text, sizeof text, "%.1f dBFS", 20.0 * std::log10(peak));
    return text;
}

}  // namespace

std::string renderSummary(const StereoAudio& out, double sampleRate, double wallSeconds) {
    // Example: 88200 frames at 44100 Hz give 2.00 s of audio; rendered in 0.10 s, that prints
    // 20.0x real time.
    const double audioSeconds = sampleRate > 0.0 ? static_cast<double>(out.left.size()) / sampleRate : 0.0;
    char speed[48] = "";
    if (wallSeconds > 0.0) std::snprintf(speed, sizeof speed, ", %.1fx real time", audioSeconds / wallSeconds);
    char text[160];
    std::snprintf(text, sizeof text, "rendered %zu frames (%.2f s of audio) in %.2f s%s; peak L ", out.left.size(),
                  audioSeconds, wallSeconds, speed);
    return text + decibels(peakOf(out.left)) + ", R " + decibels(peakOf(out.right));
}

std::string renderProblem(const AEffect& record, const RenderSettings& settings) {
    if (!channelCountValid(record.numInputs) || !channelCountValid(record.numOutputs)) {
        return "the plug-in claims " + std::to_string(record.numInputs) + " inputs and " +
               std::to_string(record.numOutputs) + " outputs";
    }
    if (processingEntry(record, settings) == nullptr) {
        return settings.accumulate ? "the plug-in has no accumulating processing entry"
                                   : "the plug-in has no processing entry";
    }
    return {};
}

StereoAudio renderThrough(AEffect& record, const std::vector<float>& input, const RenderSettings& settings,
                          const std::function<void(double)>& progress, HostAnswers* answers, TimedChanges* timed) {
    StereoAudio out;
    out.left.assign(input.size(), 0.0f);
    out.right.assign(input.size(), 0.0f);
    // Checked before anything else, so a rejected channel count never sizes the buffers below.
    if (!renderProblem(record, settings).empty()) return out;
    const AEffectProcessProc entry = processingEntry(record, settings);

    // The plug-in always gets at least one input and two outputs to write to;
    // inputs beyond the first carry silence, outputs beyond the second are dropped.
    const auto block = static_cast<std::size_t>(std::max<std::int32_t>(settings.blockSize, 1));
    const auto inputCount = static_cast<std::size_t>(std::max<std::int32_t>(record.numInputs, 1));
    const auto outputCount = static_cast<std::size_t>(std::max<std::int32_t>(record.numOutputs, 2));
    std::vector<std::vector<float>> inputBuffers(inputCount, std::vector<float>(block, 0.0f));
    std::vector<std::vector<float>> outputBuffers(outputCount, std::vector<float>(block, 0.0f));
    std::vector<float*> inputs(inputCount), outputs(outputCount);
    // A plug-in with one output is heard on both sides.
    const std::size_t rightSource = record.numOutputs == 1 ? 0 : 1;

    const auto apply = [&](const ScheduledChange& change) {
        if (change.program) {
            // The program number travels in the dispatcher's value argument, with the index
            // argument left at zero.
            record.dispatcher(&record, vst2::effSetProgram, 0, change.index, nullptr, 0.0f);
        } else {
            record.setParameter(&record, change.index, change.value);
        }
    };
    // Processes frames [first, first + count) of the current block.
    const auto processPiece = [&](std::size_t first, std::size_t count) {
        if (count == 0) return;
        // Pointers are offset into the block buffers, so each piece writes its frames in place and
        // the whole block is copied out at once.
        for (std::size_t c = 0; c < inputCount; ++c) inputs[c] = inputBuffers[c].data() + first;
        for (std::size_t c = 0; c < outputCount; ++c) outputs[c] = outputBuffers[c].data() + first;
        if (answers != nullptr) answers->beginBlock();
        entry(&record, inputs.data(), outputs.data(), static_cast<std::int32_t>(count));
        if (answers != nullptr) answers->endBlock(static_cast<std::int32_t>(count));
    };

    std::size_t nextChange = 0;
    for (std::size_t start = 0; start < input.size(); start += block) {
        const std::size_t frames = std::min(block, input.size() - start);
        const auto offset = static_cast<std::ptrdiff_t>(start);
        // In a final short block only `frames` samples are refreshed; the stale tail past them is
        // never handed to the plug-in, since the pieces stop at frames.
        std::copy_n(input.begin() + offset, frames, inputBuffers[0].begin());
        // Outputs are zeroed every block because the accumulating entry adds into them; inputs
        // beyond the first are never written and stay silent.
        for (auto& buffer : outputBuffers) std::fill(buffer.begin(), buffer.end(), 0.0f);
        std::size_t done = 0;
        for (; nextChange < settings.changes.size() && settings.changes[nextChange].frame < start + frames; ++nextChange) {
            const ScheduledChange& change = settings.changes[nextChange];
            // A change whose frame lies before this block is applied at offset 0. Example: with
            // block 512 and a change at frame 700, start 512 gives at 188, so frames 0..187 are
            // processed, the change is applied, and 188..511 are processed after it.
            const std::size_t at = change.frame > start ? static_cast<std::size_t>(change.frame - start) : 0;
            const bool taken = timed != nullptr && (change.program ? timed->scheduleProgram(static_cast<std::uint32_t>(at), change.index)
                                                                   : timed->schedule(static_cast<std::uint32_t>(at), change.index, change.value));
            // A change the plug-in takes as timed needs no split, and the block runs whole.
            if (taken) continue;
            processPiece(done, at - done);
            done = at;
            apply(change);
        }
        // Processes what remains after the last split, or the whole block when no change fell
        // inside it.
        processPiece(done, frames - done);
        std::copy_n(outputBuffers[0].begin(), frames, out.left.begin() + offset);
        std::copy_n(outputBuffers[rightSource].begin(), frames, out.right.begin() + offset);
        // Reported as a share of the whole input, so the last block reports exactly 1.
        if (progress) progress(static_cast<double>(start + frames) / static_cast<double>(input.size()));
    }
    // Changes after the last frame still reach the plug-in.
    for (; nextChange < settings.changes.size(); ++nextChange) apply(settings.changes[nextChange]);
    return out;
}

}  // namespace host
