// A VST 2 plug-in library loaded the way a host loads it: open the library,
// call its exported `main` with our host callback, drive the record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host_answers.h"
#include "host/plugin.h"
#include "vst2/aeffect.h"

namespace host {

class HostedPlugin final : public Plugin {
public:
    // Loads the library at `path` and makes one instance. On failure answers
    // null and sets `error` to a one-line reason.
    static std::unique_ptr<HostedPlugin> load(const std::string& path, std::string& error);

    ~HostedPlugin() override;

    AEffect& record() override { return *effect; }
    vst2::IntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, vst2::IntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f) override;
    std::string text(std::int32_t opcode, std::int32_t index = 0) override;
    float getParameter(std::int32_t index) override;
    void setParameter(std::int32_t index, float value) override;
    const std::vector<AutomationEvent>& automation() const override { return automationEvents; }
    HostAnswers* localAnswers() override { return &answers; }

private:
    HostedPlugin(void* library, AEffect* effect);
    static vst2::IntPtr VST2_CALLBACK callback(AEffect* effect, std::int32_t opcode,
                                               std::int32_t index, vst2::IntPtr value, void* ptr,
                                               float opt);

    void* library;
    AEffect* effect;
    std::vector<AutomationEvent> automationEvents;
    HostAnswers answers;
};

}  // namespace host
