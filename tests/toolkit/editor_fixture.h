// What the editor tests share: the scripted window system with the suite's
// picture sizes, a small effect with N parameters whose host records the
// calls the editor makes, and the rows a slider handle covers on screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/toolkit/storing_effect.h"
#include "tests/toolkit/stand_in_resources.h"
#include "toolkit/platform/scripted_window.h"

namespace editor_testing {

using toolkit::Point;
using toolkit::Rect;
using toolkit::SoftwareRaster;
using toolkit::scripted::PointerState;
using toolkit::scripted::ScriptedPlatform;
using toolkit::scripted::ScriptedWindow;

// Colours of the scripted pictures, all different from each other and from
// black, so a test can tell on screen which picture a pixel came from.
inline constexpr std::uint32_t kBackgroundPixel = 0x203040;
inline constexpr std::uint32_t kTrackPixel = 0x505050;
inline constexpr std::uint32_t kHandlePixel = 0xC0C0C0;  // no pure white: drawn whole

inline constexpr std::int32_t kPictureHeight = 271;
inline constexpr std::int32_t kTrackWidth = 16;
inline constexpr std::int32_t kTrackHeight = 160;
inline constexpr std::int32_t kHandleWidth = 14;
inline constexpr std::int32_t kHandleHeight = 12;

inline void installPictures(std::int32_t backgroundWidth) {
    using toolkit::Color;
    toolkit_stand_ins::registerPicture(128, SoftwareRaster(backgroundWidth, kPictureHeight, Color::fromPixel(kBackgroundPixel)));
    toolkit_stand_ins::registerPicture(129, SoftwareRaster(kTrackWidth, kTrackHeight, Color::fromPixel(kTrackPixel)));
    toolkit_stand_ins::registerPicture(130, SoftwareRaster(kHandleWidth, kHandleHeight, Color::fromPixel(kHandlePixel)));
}

// The pictures and the scripted platform as a test program starts.
inline void resetPlatform() {
    toolkit_stand_ins::clearPictures();
    ScriptedPlatform::instance().reset();
}

// Every call the editor makes into the host.
struct HostLog {
    struct Automation {
        std::int32_t index;
        float value;
    };
    std::vector<Automation> automations;
    std::string gestures;  // 'b' begin edit, 'a' automate, 'e' end edit, in order
    std::vector<std::pair<std::int32_t, std::int32_t>> sizeRequests;  // audioMasterSizeWindow: width, height
    int idles = 0;
    void (*duringIdle)(AEffect* effect) = nullptr;  // what the host does when idling
};

inline HostLog hostLog;

inline vst2::IntPtr VST2_CALLBACK recordingHost(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                vst2::IntPtr size, void*, float value) {
    switch (opcode) {
        case vst2::audioMasterVersion: return 2400;
        case vst2::audioMasterAutomate:
            hostLog.automations.push_back({index, value});
            hostLog.gestures += 'a';
            return 0;
        case vst2::audioMasterBeginEdit: hostLog.gestures += 'b'; return 0;
        case vst2::audioMasterEndEdit: hostLog.gestures += 'e'; return 0;
        case vst2::audioMasterSizeWindow:
            hostLog.sizeRequests.emplace_back(index, static_cast<std::int32_t>(size));
            return 1;
        case vst2::audioMasterIdle:
            hostLog.idles += 1;
            if (hostLog.duringIdle != nullptr) hostLog.duringIdle(effect);
            return 0;
        default: return 0;
    }
}

// The effect the editor tests drive, reporting to the recording host.
template <int N>
class StoringEffect : public testing_support::StoringEffect<N> {
public:
    StoringEffect() : testing_support::StoringEffect<N>(recordingHost) {}
    // As an effect's constructor sets a parameter's value as loaded.
    void load(int index, float value) { this->setInitialParam(index, value); }
};

// Fresh scripted platform with the suite's pictures for each test.
class ScriptedTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetPlatform();
        hostLog = HostLog{};
        installPictures(193);
    }
    void TearDown() override { resetPlatform(); }

    // Stands in for the host's window handle.
    void* hostWindow() { return &hostWindowStandIn; }

    int hostWindowStandIn = 0;
};

// The rows of `column` above the read-outs that show `pixel` on `screen`, as
// [first, last]; {-1, -1} for none.
inline std::pair<std::int32_t, std::int32_t> rowsShowing(const SoftwareRaster& screen,
                                                         std::int32_t column, std::uint32_t pixel) {
    constexpr std::int32_t kReadoutTop = 184;
    std::int32_t first = -1;
    std::int32_t last = -1;
    for (std::int32_t y = 0; y < std::min(screen.height(), kReadoutTop); ++y) {
        if (screen.pixel(column, y) != pixel) continue;
        if (first < 0) first = y;
        last = y;
    }
    return {first, last};
}

}  // namespace editor_testing
