// Our declarations of the CLAP interface against the published values a host
// or plug-in built from other declarations relies on: the ID strings, the
// numbers of events, flags and answers, and the layouts. The headers check
// every build's layouts at compile time (64-bit, and 32-bit Windows in the
// cross builds); this pins the 64-bit ones and the values once more by name.
#include <gtest/gtest.h>

#include <cstddef>
#include <string_view>

#include "clap/clap_extensions.h"
#include "clap/clap_preset_discovery.h"

namespace {

TEST(ClapInterface, IdsAreThePublishedStrings) {
    const std::pair<std::string_view, std::string_view> ids[] = {
        {clap::kPluginFactoryId, "clap.plugin-factory"},
        {clap::kPresetDiscoveryFactoryId, "clap.preset-discovery-factory/2"},
        {clap::kPresetDiscoveryFactoryDraftId, "clap.preset-discovery-factory/draft-2"},
        {clap::extensions::kParams, "clap.params"},
        {clap::extensions::kAudioPorts, "clap.audio-ports"},
        {clap::extensions::kState, "clap.state"},
        {clap::extensions::kLatency, "clap.latency"},
        {clap::extensions::kTail, "clap.tail"},
        {clap::extensions::kGui, "clap.gui"},
        {clap::extensions::kTimerSupport, "clap.timer-support"},
        {clap::extensions::kPosixFdSupport, "clap.posix-fd-support"},
        {clap::extensions::kThreadCheck, "clap.thread-check"},
        {clap::extensions::kPresetLoad, "clap.preset-load/2"},
        {clap::extensions::kPresetLoadDraft, "clap.preset-load.draft/2"},
        {clap::extensions::kLog, "clap.log"},
        {clap::window_api::kX11, "x11"},
        {clap::window_api::kWin32, "win32"},
    };
    for (const auto& [declared, published] : ids) EXPECT_EQ(declared, published);
}

TEST(ClapInterface, NumbersAreThePublishedValues) {
    EXPECT_EQ(clap::kEventParamValue, 5);
    EXPECT_EQ(clap::kEventParamGestureBegin, 7);
    EXPECT_EQ(clap::kEventParamGestureEnd, 8);
    EXPECT_EQ(clap::kEventTransport, 9);
    EXPECT_EQ(clap::kProcessError, 0);
    EXPECT_EQ(clap::kProcessTail, 3);
    EXPECT_EQ(clap::kParamIsAutomatable, 1u << 5);
    EXPECT_EQ(clap::kParamRescanValues, 1u);
    EXPECT_EQ(clap::kAudioPortIsMain, 1u);
    EXPECT_EQ(clap::kPosixFdRead, 1u);
    EXPECT_EQ(clap::kPresetLocationPlugin, 1u);
    EXPECT_EQ(clap::kPresetIsFactoryContent, 1u);
    EXPECT_EQ(clap::kInvalidId, 0xFFFFFFFFu);
    EXPECT_EQ(clap::kNameSize, 256u);
    EXPECT_EQ(clap::kPathSize, 1024u);
}

// Sizes and a field's offset of each record, 64-bit, where the layout is not
// simply a list of pointers.
TEST(ClapInterface, LayoutsAreThePublishedOnes) {
    const struct {
        const char* what;
        std::size_t actual, published;
    } layouts[] = {
        {"PluginEntry", sizeof(clap::PluginEntry), 40},
        {"PluginEntry.getFactory", offsetof(clap::PluginEntry, getFactory), 32},
        {"PluginDescriptor", sizeof(clap::PluginDescriptor), 88},
        {"Plugin", sizeof(clap::Plugin), 96},
        {"Host", sizeof(clap::Host), 88},
        {"Process", sizeof(clap::Process), 64},
        {"Process.inEvents", offsetof(clap::Process, inEvents), 48},
        {"AudioBuffer", sizeof(clap::AudioBuffer), 32},
        {"EventHeader", sizeof(clap::EventHeader), 16},
        {"EventParamValue", sizeof(clap::EventParamValue), 56},
        {"EventParamValue.value", offsetof(clap::EventParamValue, value), 48},
        {"EventParamGesture", sizeof(clap::EventParamGesture), 20},
        {"EventTransport", sizeof(clap::EventTransport), 104},
        {"ParamInfo", sizeof(clap::ParamInfo), 1320},
        {"ParamInfo.module", offsetof(clap::ParamInfo, module), 272},
        {"AudioPortInfo", sizeof(clap::AudioPortInfo), 288},
        {"PluginGui", sizeof(clap::PluginGui), 120},
        {"Window", sizeof(clap::Window), 16},
        {"PresetLocation", sizeof(clap::PresetLocation), 32},
        {"PresetSoundpack", sizeof(clap::PresetSoundpack), 64},
        {"PresetIndexer", sizeof(clap::PresetIndexer), 88},
        {"PresetMetadataReceiver", sizeof(clap::PresetMetadataReceiver), 88},
    };
    for (const auto& layout : layouts) EXPECT_EQ(layout.actual, layout.published) << layout.what;
}

}  // namespace
