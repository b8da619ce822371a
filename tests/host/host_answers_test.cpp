// The host's answers to a plug-in's callbacks, as vsthost and the Wine
// bridges give them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "host/host_answers.h"

namespace {

using host::HostAnswers;
using namespace vst2;

// Reads the host's time record through the audioMasterGetTime callback and returns it as a
// reference, so a test sees the fields as the host answers them at that call.
const VstTimeInfo& timeInfo(HostAnswers& answers) {
    const auto* time = reinterpret_cast<const VstTimeInfo*>(answers.answer(audioMasterGetTime, 0, 0, nullptr, 0.0f));
    EXPECT_NE(time, nullptr);
    return *time;
}

TEST(HostCallbackAnswers, TransportStartsWithEachRunAndMovesByTheProcessedBlocks) {
    HostAnswers answers;
    answers.noteDispatch(effSetSampleRate, 0, 48000.0f);
    answers.noteDispatch(effMainsChanged, 1, 0.0f);
    // Between beginBlock and endBlock the host reports the realtime level; after the loop, outside
    // any block, it reports the user level.
    for (int block = 0; block < 3; ++block) {
        answers.beginBlock();
        EXPECT_EQ(answers.answer(audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f), kVstProcessLevelRealtime);
        // Each block moves the transport by 48000 frames, one second at this rate, so three blocks
        // put it at 144000 samples.
        answers.endBlock(48000);
    }
    EXPECT_EQ(answers.answer(audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f), kVstProcessLevelUser);
    const VstTimeInfo& time = timeInfo(answers);
    EXPECT_EQ(time.samplePos, 3 * 48000.0);
    EXPECT_EQ(time.sampleRate, 48000.0);
    EXPECT_EQ(time.ppqPos, 6.0);  // three seconds at 120 beats per minute
    // With four beats to a bar, beat 6 falls in the bar that began at beat 4.
    EXPECT_EQ(time.barStartPos, 4.0);
    EXPECT_EQ(time.timeSigNumerator, 4);
    const std::int32_t valid = kVstTransportPlaying | kVstPpqPosValid | kVstTempoValid | kVstBarsValid | kVstTimeSigValid;
    EXPECT_EQ(time.flags & valid, valid);

    // Switching mains on again starts a new run, which puts the transport back to sample 0.
    answers.noteDispatch(effMainsChanged, 1, 0.0f);
    EXPECT_EQ(timeInfo(answers).samplePos, 0.0);
}

// Zero, negative, NaN and infinite rates are all ignored, and so is a negative block size, so the
// answers stay at 44100 and 512 and the musical position derived from them stays finite.
TEST(HostCallbackAnswers, BadRatesAndSizesFromTheHostAreNotTaken) {
    HostAnswers answers;
    for (const float rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        answers.noteDispatch(effSetSampleRate, 0, rate);
    }
    answers.noteDispatch(effSetBlockSize, -5, 0.0f);
    EXPECT_EQ(answers.answer(audioMasterGetSampleRate, 0, 0, nullptr, 0.0f), 44100);
    EXPECT_EQ(answers.answer(audioMasterGetBlockSize, 0, 0, nullptr, 0.0f), 512);
    EXPECT_TRUE(std::isfinite(timeInfo(answers).ppqPos));
}

TEST(HostCallbackAnswers, CapabilitiesAndTexts) {
    HostAnswers answers;
    const struct {
        const char* query;
        IntPtr expected;
    } cases[] = {{"sizeWindow", 1}, {"supplyIdle", 1}, {"sendVstTimeInfo", 1}, {"receiveVstMidiEvent", 0},
                 {"", 0},           {"sizeWindowX", 0}};
    // Matching is on the whole query: the empty string and "sizeWindowX" get 0 although
    // "sizeWindow" gets 1.
    for (const auto& c : cases) {
        EXPECT_EQ(answers.answer(audioMasterCanDo, 0, 0, const_cast<char*>(c.query), 0.0f), c.expected) << c.query;
    }
    // A null query is answered 0.
    EXPECT_EQ(answers.answer(audioMasterCanDo, 0, 0, nullptr, 0.0f), 0);
    // A query without its terminator is read no further than a host text goes.
    std::vector<char> unterminated(100, 'x');
    EXPECT_EQ(answers.answer(audioMasterCanDo, 0, 0, unterminated.data(), 0.0f), 0);

    for (const std::int32_t opcode : {audioMasterGetVendorString, audioMasterGetProductString}) {
        char text[64];
        // The buffer is filled with 'x' first, so EXPECT_STREQ passes only if the answer writes
        // its own terminator after the name.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(answers.answer(opcode, 0, 0, text, 0.0f), 1);
        EXPECT_STREQ(text, "vsthost");
        // Without a buffer to write into, the text request is answered 0.
        EXPECT_EQ(answers.answer(opcode, 0, 0, nullptr, 0.0f), 0);
    }
    EXPECT_EQ(answers.answer(audioMasterGetVendorVersion, 0, 0, nullptr, 0.0f), 1);
    EXPECT_EQ(answers.answer(audioMasterVersion, 0, 0, nullptr, 0.0f), 2400);
}

TEST(HostCallbackAnswers, ActionsAreTheHostProgramsOwn) {
    HostAnswers answers;
    // Without a window to resize, sizeWindow is refused; idle still succeeds.
    EXPECT_EQ(answers.answer(audioMasterSizeWindow, 200, 120, nullptr, 0.0f), 0);
    // Idle succeeds with no action set.
    EXPECT_EQ(answers.answer(audioMasterIdle, 0, 0, nullptr, 0.0f), 1);

    std::vector<std::string> done;
    // Once actions are set, each callback is passed on to them in the order it arrives, and
    // sizeWindow answers whatever its action returns: here 1 below a width of 1000, 0 at 2000.
    answers.actions.automate = [&](std::int32_t index, float value) {
        done.push_back("automate " + std::to_string(index) + " " + std::to_string(value));
    };
    answers.actions.idle = [&] { done.push_back("idle"); };
    answers.actions.sizeWindow = [&](std::int32_t width, std::int32_t height) {
        done.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
        return width < 1000;
    };
    answers.answer(audioMasterAutomate, 3, 0, nullptr, 0.5f);
    answers.answer(audioMasterIdle, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(answers.answer(audioMasterSizeWindow, 200, 120, nullptr, 0.0f), 1);
    EXPECT_EQ(answers.answer(audioMasterSizeWindow, 2000, 120, nullptr, 0.0f), 0);
    // std::to_string prints a float with six decimals, hence 0.500000.
    EXPECT_EQ(done, (std::vector<std::string>{"automate 3 0.500000", "idle", "size 200x120", "size 2000x120"}));
}

}  // namespace
