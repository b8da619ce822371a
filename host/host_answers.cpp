/*
 * Answers a plug-in's callbacks from state that the host's own dispatcher calls and processing
 * calls keep current. noteDispatch records the rate and block size the host sends, and it rewinds
 * the transport when the plug-in is switched on. beginBlock and endBlock bracket each processing
 * call, and answer reads all of this back to the plug-in. The transport position grows only by
 * whole blocks, so a plug-in sees the time at the start of the block it is rendering. Requests
 * that need the host program go to the HostActions functions, and each is answered as unhandled
 * when its function is empty.
 */
#include "host/host_answers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

namespace host {

using namespace vst2;

namespace {

// Answered for audioMasterVersion. kHostVendorVersion and kEnglish are answered the same way for
// their own queries.
constexpr IntPtr kHostVersion = 2400;
constexpr IntPtr kHostVendorVersion = 1;
constexpr IntPtr kEnglish = 1;
// Given as both the vendor string and the product string.
constexpr std::string_view kHostName = "vsthost";
// Host texts and capability queries: the interface sizes their buffers at 64 bytes.
constexpr std::size_t kHostTextSize = 64;

// Copies at most 63 bytes and always terminates, so a 100-character text arrives cut to 63
// characters plus the NUL. A null buffer answers 0, and the plug-in sees the query as unanswered.
IntPtr copyHostText(void* destination, std::string_view text) {
    if (destination == nullptr) return 0;
    const std::size_t length = std::min(text.size(), kHostTextSize - 1);
    std::memcpy(destination, text.data(), length);
    static_cast<char*>(destination)[length] = '\0';
    return 1;
}

// The capabilities this host has: 1 for those, 0 ("don't know") for the rest.
IntPtr hostCanDo(const void* query) {
    if (query == nullptr) return 0;
    const auto* text = static_cast<const char*>(query);
    // strnlen stops at 64 bytes, so an unterminated query is never read past the interface's
    // buffer size.
    const std::string_view asked(text, strnlen(text, kHostTextSize));
    for (const std::string_view capability : {"sizeWindow", "supplyIdle", "sendVstTimeInfo"}) {
        if (asked == capability) return 1;
    }
    return 0;
}

}  // namespace

void HostAnswers::noteDispatch(std::int32_t opcode, IntPtr value, float opt) {
    switch (opcode) {
        case effSetSampleRate:
            // Only finite rates above zero are kept, so timeInfo never divides by zero or by NaN.
            if (std::isfinite(opt) && opt > 0.0f) rate.store(opt, std::memory_order_relaxed);
            break;
        case effSetBlockSize:
            if (value > 0 && std::in_range<std::int32_t>(value)) {
                block.store(static_cast<std::int32_t>(value), std::memory_order_relaxed);
            }
            break;
        case effMainsChanged:
            // Only switching on (value non-zero) rewinds the transport; switching off keeps the
            // position.
            if (value != 0) samplePosition.store(0.0, std::memory_order_relaxed);
            break;
        default: break;
    }
}

void HostAnswers::endBlock(std::int32_t frames) {
    if (frames > 0) {
        samplePosition.store(samplePosition.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
    }
    processing.store(false, std::memory_order_relaxed);
}

const VstTimeInfo* HostAnswers::timeInfo() {
    const double position = samplePosition.load(std::memory_order_relaxed);
    const double sampleRate = rate.load(std::memory_order_relaxed);
    // Seconds times beats per second. At 44100 Hz, position 88200 is 2 s, which gives 2 * 120 / 60
    // = 4 quarter notes.
    const double quarterNotes = position / sampleRate * kTransportTempo / 60.0;
    VstTimeInfo& time = processing.load(std::memory_order_relaxed) ? processingTime : otherTime;
    // Cleared first, so any field not set below reads as zero rather than keeping a previous
    // answer.
    time = VstTimeInfo{};
    time.samplePos = position;
    time.sampleRate = sampleRate;
    time.ppqPos = quarterNotes;
    time.tempo = kTransportTempo;
    // Rounded down to a whole bar: 4 quarter notes give a bar start of 4, and 3 quarter notes give
    // 0.
    time.barStartPos = std::floor(quarterNotes / kTransportBeatsPerBar) * kTransportBeatsPerBar;
    time.timeSigNumerator = kTransportBeatsPerBar;
    time.timeSigDenominator = 4;
    time.flags = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    return &time;
}

IntPtr HostAnswers::answer(std::int32_t opcode, std::int32_t index, IntPtr value, void* ptr, float opt) {
    switch (opcode) {
        case audioMasterVersion: return kHostVersion;
        case audioMasterAutomate:
            if (actions.automate) actions.automate(index, opt);
            return 0;
        // The rate is truncated to whole hertz, so 44100.5 answers 44100.
        case audioMasterGetSampleRate: return static_cast<IntPtr>(sampleRate());
        case audioMasterGetBlockSize: return blockSize();
        // The address travels as an integer. It keeps pointing at the same buffer, which the next
        // audioMasterGetTime from the same side rewrites.
        case audioMasterGetTime: return reinterpret_cast<IntPtr>(timeInfo());
        case audioMasterIdle:
            if (actions.idle) actions.idle();
            return 1;
        case audioMasterSizeWindow:
            // index carries the width and value carries the height. A height outside int32 is
            // refused rather than narrowed.
            if (!actions.sizeWindow || !std::in_range<std::int32_t>(value)) return 0;
            return actions.sizeWindow(index, static_cast<std::int32_t>(value)) ? 1 : 0;
        case audioMasterGetCurrentProcessLevel:
            return processing.load(std::memory_order_relaxed) ? kVstProcessLevelRealtime : kVstProcessLevelUser;
        case audioMasterGetLanguage: return kEnglish;
        case audioMasterGetVendorString:
        case audioMasterGetProductString: return copyHostText(ptr, kHostName);
        case audioMasterGetVendorVersion: return kHostVendorVersion;
        case audioMasterCanDo: return hostCanDo(ptr);
        case audioMasterBeginEdit:
        case audioMasterEndEdit:
            // Both opcodes share one action and are told apart by the flag.
            if (actions.gesture) actions.gesture(index, opcode == audioMasterBeginEdit);
            return 1;
        case audioMasterUpdateDisplay: return 1;  // nothing cached to refresh
        default: return 0;  // MIDI and everything else: nothing to offer
    }
}

}  // namespace host
