// A Windows VST 2 plug-in run under Wine: vsthost starts the bridge program of
// the library's width (vstbridge32.exe or vstbridge64.exe) and drives the
// plug-in through it, request by request, over the bridge's standard input
// and output. A bridge that crashes, stops answering or answers garbage ends
// the call with a `BridgeError`.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/bridge/bridge_protocol.h"
#include "host/png_file.h"
#include "host/plugin.h"

namespace host {

class BridgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The running bridge: its process, the pipes of requests and answers, and the
// pipe of its error output, which vsthost passes on to its own.
struct BridgeChannel {
    enum class Transfer { done, closed, timedOut };

    pid_t process = -1;
    int requests = -1;
    int answers = -1;
    int messages = -1;

    void forwardMessages() const;
    Transfer readAnswer(void* data, std::size_t size, std::chrono::steady_clock::time_point deadline) const;
};

// True for a file named *.dll or one that starts like a Windows executable.
bool isWindowsLibrary(const std::string& path);

// Waits (at most a few seconds) until the Wine session of the prefix has
// ended. Wine's desktop process keeps the display it was started on, so a
// private X server must outlive it.
void waitForWineToEnd();

class BridgedPlugin final : public Plugin {
public:
    static std::unique_ptr<BridgedPlugin> load(const std::string& path, std::string& error);
    ~BridgedPlugin() override;

    AEffect& record() override { return proxy; }
    vst2::IntPtr dispatch(std::int32_t opcode, std::int32_t index = 0, vst2::IntPtr value = 0,
                          void* ptr = nullptr, float opt = 0.0f) override;
    std::string text(std::int32_t opcode, std::int32_t index = 0) override;
    float getParameter(std::int32_t index) override;
    void setParameter(std::int32_t index, float value) override;
    const std::vector<AutomationEvent>& automation() const override { return automationEvents; }

    // Opens the editor in a window of the bridge's own (on the display Wine
    // uses), waits until it has painted and answers its pixels.
    RgbPicture editorPicture();

    // The editor in a window the user can close, kept open between calls:
    // `idleEditor` runs the bridge's loop for `milliseconds` and answers false
    // once the user closed the window.
    void openEditor();
    bool idleEditor(int milliseconds);
    void closeEditor();

private:
    struct Answer {
        bridge::AnswerHeader header{};
        std::vector<char> block;
    };

    BridgedPlugin(std::string path, BridgeChannel channel);

    // Sends one request and waits for its answer; throws `BridgeError` when
    // the bridge fails and `failedAnswer` when the plug-in refused.
    Answer call(bridge::RequestKind kind, std::int32_t opcode, std::int32_t index, std::int64_t value,
                float opt, const void* payload = nullptr, std::size_t blockBytes = 0, int timeoutSeconds = 0);
    [[noreturn]] void bridgeFailed(const std::string& reason);
    void stopBridge();
    void updateProxy(const bridge::RecordFields& fields);
    void processBlock(float** inputs, float** outputs, std::int32_t frames, bool accumulating);
    vst2::IntPtr getChunk(std::int32_t index, void* ptr);
    vst2::IntPtr setChunk(std::int32_t index, vst2::IntPtr size, const void* data);

    static vst2::IntPtr VST2_CALLBACK proxyDispatcher(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                                      vst2::IntPtr value, void* ptr, float opt);
    static void VST2_CALLBACK proxyProcess(AEffect* effect, float** inputs, float** outputs, std::int32_t frames);
    static void VST2_CALLBACK proxyProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                                    std::int32_t frames);
    static void VST2_CALLBACK proxySetParameter(AEffect* effect, std::int32_t index, float value);
    static float VST2_CALLBACK proxyGetParameter(AEffect* effect, std::int32_t index);

    std::string libraryPath;
    BridgeChannel bridge;
    AEffect proxy{};
    std::vector<AutomationEvent> automationEvents;
    std::vector<float> scratch;
    std::vector<char> chunk;  // the last effGetChunk's data, which the caller reads until the next call
};

}  // namespace host
