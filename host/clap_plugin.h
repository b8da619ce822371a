// A Linux CLAP library loaded in vsthost's process: opened with dlopen, its
// `clap_entry` found, and its first plug-in driven through ClapHost's
// VST 2-shaped record, so render, screenshot and edit work as for a VST 2
// library. Parameter changes the plug-in reports (its editor's drags) arrive
// as automation.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/clap_host.h"
#include "host/plugin.h"

namespace host {

class ClapPlugin final : public Plugin {
public:
    // Loads the library at `path` and makes its first plug-in. On failure
    // answers null and sets `error` to a one-line reason.
    static std::unique_ptr<ClapPlugin> load(const std::string& path, std::string& error);
    ~ClapPlugin() override;

    AEffect& record() override { return clap->record(); }
    vst2::IntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, vst2::IntPtr value = 0, void* ptr = nullptr,
                          float opt = 0.0f) override;
    std::string text(std::int32_t opcode, std::int32_t index = 0) override;
    float getParameter(std::int32_t index) override { return clap->getParameter(index); }
    void setParameter(std::int32_t index, float value) override { clap->setParameter(index, value); }
    const std::vector<AutomationEvent>& automation() const override { return automationEvents; }
    // Parameter changes land inside the block as value events at their frame.
    TimedChanges* timedChanges() override { return &timed; }

    ClapHost& clapHost() { return *clap; }

private:
    class Timed final : public TimedChanges {
    public:
        explicit Timed(ClapHost& host) : clap(host) {}
        bool schedule(std::uint32_t offset, std::int32_t index, float value) override {
            return clap.scheduleChange(offset, index, value);
        }
        // A preset loads between blocks, through preset-load.
        bool scheduleProgram(std::uint32_t, std::int32_t) override { return false; }

    private:
        ClapHost& clap;
    };

    ClapPlugin(void* library, std::unique_ptr<ClapHost> host);

    void* library;
    std::unique_ptr<ClapHost> clap;
    std::vector<AutomationEvent> automationEvents;
    Timed timed{*clap};
};

// `vsthost info` of a CLAP library: the plug-in's own facts as CLAP states
// them. Answers the command's exit code.
int showClapInfo(const std::string& path);

}  // namespace host
