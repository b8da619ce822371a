/*
 * Runs a Windows VST2 plug-in inside a separate `wine` process (the bridge) and presents it to the
 * host as a local AEffect whose callbacks forward each request over pipes. `load` reads the file's
 * PE header, picks the 32-bit or 64-bit bridge executable, forks Wine with pipes on its standard
 * streams, and sends a load request. Every later dispatcher, parameter, chunk, editor and audio
 * call goes through `call`, which writes a RequestHeader with its payload, then reads an
 * AnswerHeader, automation records and a data block before one deadline, copying the bridge's
 * error output to ours while it waits. An answer with status ok refreshes the proxy's fields. A
 * timeout, a closed pipe, a malformed answer or a refused request kills the bridge and throws
 * BridgeError; once `bridge.process` is -1, every later call throws at once.
 */
#include "host/bridged_plugin.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace host {

namespace fs = std::filesystem;
using namespace bridge;

namespace {

// A fresh Wine prefix is made on the first start, which takes a while.
constexpr int kLoadTimeoutSeconds = 180;
// Used when a caller passes no positive timeout to `call`; kCloseTimeoutSeconds bounds the close
// request, the wait for the bridge to exit and the wait for wineserver.
constexpr int kCallTimeoutSeconds = 30;
constexpr int kCloseTimeoutSeconds = 10;

constexpr std::uint16_t kMachineI386 = 0x014C;
constexpr std::uint16_t kMachineAmd64 = 0x8664;

constexpr const char* kWinePackages =
    "Windows plug-ins run under Wine, which is not installed: as root, run "
    "'dpkg --add-architecture i386 && apt-get update && apt-get install wine wine64 wine32:i386'";

// Seconds from VSTHOST_BRIDGE_TIMEOUT when set (tests shorten the wait), else `fallback`.
int timeoutSeconds(int fallback) {
    const char* text = std::getenv("VSTHOST_BRIDGE_TIMEOUT");
    if (text == nullptr) return fallback;
    // atoi gives 0 for text that is not a number, so "abc", "0" or "-3" fall back; "5" gives a
    // 5-second wait for loads and for default-timeout calls, but not for the close request, which
    // passes its own timeout.
    const int seconds = std::atoi(text);
    return seconds > 0 ? seconds : fallback;
}

bool endsWithDll(const std::string& path) {
    // Compares case-insensitively, so "Synth.DLL" matches; a path shorter than four characters
    // cannot end in ".dll".
    if (path.size() < 4) return false;
    std::string suffix = path.substr(path.size() - 4);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    return suffix == ".dll";
}

// The machine field of a Windows executable's header, or nothing when the
// file is not one.
std::optional<std::uint16_t> peMachine(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char dos[64] = {};
    // A file shorter than the 64-byte DOS header fails the read and is not a Windows executable.
    if (!file.read(reinterpret_cast<char*>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
    // The little-endian 32-bit value at 0x3C gives the offset of the PE signature; for example,
    // bytes 80 00 00 00 give 0x80.
    const std::uint32_t headerOffset = dos[0x3C] | (dos[0x3D] << 8) | (dos[0x3E] << 16) |
                                       (static_cast<std::uint32_t>(dos[0x3F]) << 24);
    unsigned char header[6] = {};
    // Reads the four signature bytes plus the 2-byte machine field; an offset past the end of the
    // file makes the seek or read fail, which returns nothing.
    if (!file.seekg(headerOffset) || !file.read(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
    if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) return std::nullopt;
    // Little-endian: bytes 0x64, 0x86 give 0x8664.
    return static_cast<std::uint16_t>(header[4] | (header[5] << 8));
}

std::optional<std::string> findInPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    // With PATH unset, only /usr/bin and /bin are searched.
    std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        // An empty PATH entry, as in "::" or a leading ':', means the current directory; the first
        // executable match wins, so PATH order decides.
        const fs::path candidate = fs::path(directory.empty() ? "." : directory) / program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

// Where the bridges are looked for: VSTHOST_BRIDGE_DIR, next to vsthost, and
// the Windows build folders of the source tree vsthost was built from.
std::vector<fs::path> bridgeDirectories() {
    std::vector<fs::path> directories;
    // findBridge takes the first directory that holds the file, so this variable overrides the
    // other locations.
    if (const char* directory = std::getenv("VSTHOST_BRIDGE_DIR")) directories.emplace_back(directory);
    std::error_code error;
    // A failed read of /proc/self/exe just leaves that location out.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) directories.push_back(self.parent_path());
    // A colon-separated list fixed at build time; empty entries are skipped.
    std::stringstream built(VSTHOST_BRIDGE_DIRS);
    std::string directory;
    while (std::getline(built, directory, ':')) {
        if (!directory.empty()) directories.emplace_back(directory);
    }
    return directories;
}

std::optional<fs::path> findBridge(const std::string& name, std::string& looked) {
    for (const fs::path& directory : bridgeDirectories()) {
        const fs::path candidate = directory / name;
        if (fs::is_regular_file(candidate)) return candidate;
        // Collects only the directories that lacked the file, as in "a, b", for the error message.
        looked += (looked.empty() ? "" : ", ") + directory.string();
    }
    return std::nullopt;
}

// Wine's drive Z: is the Linux root.
std::string windowsPath(const fs::path& path) {
    std::string text = "Z:" + fs::absolute(path).lexically_normal().string();
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

// Makes a pipe whose ends are closed on exec; false with `error` set on failure.
bool makePipe(int ends[2], std::string& error) {
    // Close-on-exec keeps the pipe ends from leaking into Wine; the copies that dup2 places on the
    // standard streams lose that flag and so survive exec.
    if (pipe2(ends, O_CLOEXEC) == 0) return true;
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
}

void closePipe(const int ends[2]) {
    close(ends[0]);
    close(ends[1]);
}

// Starts `wine bridge` with pipes on its standard input, output and error.
// Its error output is a pipe of ours too: Wine's helper processes inherit it
// and outlive the bridge by seconds, and they must not hold vsthost's own
// standard error (a reader of vsthost's output would wait for them).
bool startBridge(const std::string& wine, const fs::path& bridgeExe, BridgeChannel& channel, std::string& error) {
    int toBridge[2], fromBridge[2], messages[2];
    // Each failure closes the pipes already made, so a failed start leaks no descriptors.
    if (!makePipe(toBridge, error)) return false;
    if (!makePipe(fromBridge, error)) {
        closePipe(toBridge);
        return false;
    }
    if (!makePipe(messages, error)) {
        closePipe(toBridge);
        closePipe(fromBridge);
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        // A Ctrl-C at the terminal is vsthost's to handle; the bridge ends when its input closes.
        setpgid(0, 0);
        dup2(toBridge[0], STDIN_FILENO);
        dup2(fromBridge[1], STDOUT_FILENO);
        dup2(messages[1], STDERR_FILENO);
        // Quiet Wine, and no offer to install .NET or a browser into a new prefix.
        setenv("WINEDEBUG", "-all", 0);
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 0);
        const std::string exe = bridgeExe.string();
        execl(wine.c_str(), wine.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit skips atexit handlers and does not flush stdio buffers
        // copied from the parent. The parent then sees the bridge end without an answer.
        _exit(127);
    }
    // The parent must drop the child's ends; otherwise its own write end of the answer pipe would
    // keep reads from ever seeing end-of-file.
    close(toBridge[0]);
    close(fromBridge[1]);
    close(messages[1]);
    if (child < 0) {
        error = std::string("cannot start Wine: ") + std::strerror(errno);
        close(toBridge[1]);
        close(fromBridge[0]);
        close(messages[0]);
        return false;
    }
    // Non-blocking, so forwardMessages' read loop ends with EAGAIN once the pipe is drained
    // instead of waiting.
    fcntl(messages[0], F_SETFL, fcntl(messages[0], F_GETFL) | O_NONBLOCK);
    // Field order is process, requests, answers, messages.
    channel = {child, toBridge[1], fromBridge[0], messages[0]};
    return true;
}

using Transfer = BridgeChannel::Transfer;

Transfer writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    // Loops over partial writes and retries EINTR; a zero or failed write, including EPIPE once
    // SIGPIPE is ignored, reports the pipe closed.
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return Transfer::closed;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return Transfer::done;
}

}  // namespace

// Copies what the bridge wrote to its error output so far to ours.
void BridgeChannel::forwardMessages() const {
    char text[4096];
    for (;;) {
        // Ends on EAGAIN (drained), end-of-file or an error; stops early if our own error output
        // cannot be written.
        const ssize_t got = read(messages, text, sizeof text);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return;
        if (writeAll(STDERR_FILENO, text, static_cast<std::size_t>(got)) != Transfer::done) return;
    }
}

// Reads `size` bytes of the answer, passing the bridge's messages on while it
// waits. Ends early when the bridge process has ended: Wine's helpers may
// still hold the other end of the pipe open.
BridgeChannel::Transfer BridgeChannel::readAnswer(void* data, std::size_t size, std::chrono::steady_clock::time_point deadline) const {
    // Polls in slices of at most 200 ms so that the bridge's exit is noticed even while Wine's
    // helpers keep the answer pipe open.
    constexpr int kCheckIntervalMs = 200;
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) return Transfer::timedOut;
        pollfd watch[2] = {{answers, POLLIN, 0}, {messages, POLLIN, 0}};
        const int ready = poll(watch, 2, static_cast<int>(std::min<long long>(left.count(), kCheckIntervalMs)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return Transfer::closed;
        // Draining messages while waiting keeps the bridge from blocking on a full error pipe
        // before it can answer.
        if ((watch[1].revents & POLLIN) != 0) forwardMessages();
        // POLLHUP is counted too, so the read sees end-of-file and reports the pipe closed.
        if ((watch[0].revents & (POLLIN | POLLHUP)) == 0) {
            // A successful WNOHANG wait also reaps the bridge; stopBridge's later waitpid then
            // fails instead of returning 0, which ends its loop.
            if (waitpid(process, nullptr, WNOHANG) == process) return Transfer::closed;
            continue;
        }
        // May return fewer bytes than asked; the loop reads on until `size` reaches zero.
        const ssize_t got = read(answers, bytes, size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return Transfer::closed;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return Transfer::done;
}

namespace {

}  // namespace

// Runs `wineserver -w`, which returns once the Wine server ends, polling every 50 ms and killing
// it after kCloseTimeoutSeconds. Without wineserver on PATH, or if fork fails, it returns at once.
void waitForWineToEnd() {
    const auto wineserver = findInPath("wineserver");
    if (!wineserver) return;
    const pid_t child = fork();
    if (child == 0) {
        execl(wineserver->c_str(), wineserver->c_str(), "-w", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCloseTimeoutSeconds);
    while (waitpid(child, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return;
        }
        usleep(50000);
    }
}

// A ".dll" name alone is enough here; `load` then rejects a file that lacks the PE header, calling
// it "not a Windows library".
bool isWindowsLibrary(const std::string& path) { return endsWithDll(path) || peMachine(path); }

// `object` points back at this instance so that the static callbacks can find it; the plug-in's
// counts and the process entries are set only when an ok answer reaches updateProxy.
BridgedPlugin::BridgedPlugin(std::string path, BridgeChannel channel)
    : libraryPath(std::move(path)), bridge(channel) {
    proxy.magic = vst2::kEffectMagic;
    proxy.object = this;
    proxy.dispatcher = &BridgedPlugin::proxyDispatcher;
    proxy.setParameter = &BridgedPlugin::proxySetParameter;
    proxy.getParameter = &BridgedPlugin::proxyGetParameter;
}

std::unique_ptr<BridgedPlugin> BridgedPlugin::load(const std::string& path, std::string& error) {
    std::error_code fileError;
    // The error_code overload does not throw; an error while checking counts as a missing file.
    if (!fs::exists(path, fileError)) {
        error = "'" + path + "' does not exist";
        return nullptr;
    }
    const auto machine = peMachine(path);
    if (!machine) {
        error = "'" + path + "' is not a Windows library";
        return nullptr;
    }
    if (*machine != kMachineI386 && *machine != kMachineAmd64) {
        char code[8];
        // Four uppercase hex digits, so machine 0x1234 prints as "1234".
        std::snprintf(code, sizeof code, "%04X", *machine);
        error = "'" + path + "' is a Windows library for another processor (machine 0x" + code +
                "); only 32-bit and 64-bit x86 libraries run under Wine here";
        return nullptr;
    }
    const auto wine = findInPath("wine");
    if (!wine) {
        error = kWinePackages;
        return nullptr;
    }
    // Only the i386 and amd64 machines get past the check above, so anything not i386 here is
    // amd64.
    const std::string bridgeName = *machine == kMachineI386 ? "vstbridge32.exe" : "vstbridge64.exe";
    std::string looked;
    const auto bridgeExe = findBridge(bridgeName, looked);
    if (!bridgeExe) {
        error = "cannot run '" + path + "': no " + bridgeName + " in " + looked +
                " (script/build-windows builds it)";
        return nullptr;
    }

    // A bridge that dies must not take vsthost with it on the next write.
    signal(SIGPIPE, SIG_IGN);
    BridgeChannel channel;
    if (!startBridge(*wine, *bridgeExe, channel, error)) return nullptr;
    // From here the plugin owns the channel. On both failure paths below the bridge is already
    // stopped, so the destructor returns at once.
    std::unique_ptr<BridgedPlugin> plugin(new BridgedPlugin(path, channel));
    const std::string windows = windowsPath(path);
    try {
        // The path goes without a terminator; its length travels in the header.
        const Answer answer = plugin->call(RequestKind::load, 0, 0, 0, 0.0f, windows.data(), windows.size(),
                                           timeoutSeconds(kLoadTimeoutSeconds));
        if (answer.header.status != static_cast<std::uint32_t>(Status::ok)) {
            error = "'" + path + "' under Wine: " + std::string(answer.block.begin(), answer.block.end());
            plugin->stopBridge();
            return nullptr;
        }
    } catch (const BridgeError& failure) {
        error = failure.what();
        return nullptr;
    }
    return plugin;
}

BridgedPlugin::~BridgedPlugin() {
    // A bridge that is already stopped is sent nothing. Otherwise it calls stop, then sends close;
    // if either fails, bridgeFailed has already killed the bridge, and stopBridge below returns at
    // once.
    if (bridge.process <= 0) return;
    try {
        stop();
        call(RequestKind::close, 0, 0, 0, 0.0f, nullptr, 0, kCloseTimeoutSeconds);
    } catch (const BridgeError&) {
        // Already stopped; nothing more to tell at this point.
    }
    stopBridge();
}

void BridgedPlugin::stopBridge() {
    if (bridge.process <= 0) return;
    // Closing the request pipe gives the bridge end-of-file on its input, its signal to exit.
    close(bridge.requests);
    close(bridge.answers);
    // The bridge ends on its own once its input closes; one that does not is stopped.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCloseTimeoutSeconds);
    // Checks every 10 ms, then kills after kCloseTimeoutSeconds; a bridge already reaped makes
    // waitpid fail, which also ends the loop.
    while (waitpid(bridge.process, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(bridge.process, SIGKILL);
            waitpid(bridge.process, nullptr, 0);
            break;
        }
        usleep(10000);
    }
    // Its last words, then the pipe goes: Wine's helpers keep no reader waiting.
    bridge.forwardMessages();
    close(bridge.messages);
    // -1 marks the bridge stopped for call, bridgeFailed and the destructor.
    bridge.process = -1;
}

void BridgedPlugin::bridgeFailed(const std::string& reason) {
    if (bridge.process > 0) {
        // Killing first spares stopBridge the full close timeout on a hung bridge. This method
        // never returns normally: it always throws.
        kill(bridge.process, SIGKILL);
        stopBridge();
    }
    throw BridgeError("'" + libraryPath + "' under Wine: " + reason);
}

BridgedPlugin::Answer BridgedPlugin::call(RequestKind kind, std::int32_t opcode, std::int32_t index,
                                          std::int64_t value, float opt, const void* payload,
                                          std::size_t blockBytes, int timeout) {
    // Checked before anything is written, so a stopped bridge is never written to.
    if (bridge.process <= 0) throw BridgeError("'" + libraryPath + "' under Wine: the bridge has already ended");
    if (blockBytes > kMaxBlockBytes) throw BridgeError("'" + libraryPath + "': request too large for the bridge");
    RequestHeader request{kRequestMagic, static_cast<std::uint32_t>(kind), value, opcode, index, opt,
                          static_cast<std::uint32_t>(blockBytes)};
    // With no payload, `blockBytes` is 0 and writeAll writes nothing, so a null `payload` is fine.
    if (writeAll(bridge.requests, &request, sizeof request) != Transfer::done ||
        writeAll(bridge.requests, payload, blockBytes) != Transfer::done) {
        bridgeFailed("the bridge ended (the plug-in crashed or Wine could not start it)");
    }
    // A caller that passes no positive timeout gets VSTHOST_BRIDGE_TIMEOUT or 30 seconds.
    const int seconds = timeout > 0 ? timeout : timeoutSeconds(kCallTimeoutSeconds);
    // One deadline covers all three reads of the answer together, not each read.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // bridgeFailed throws, so neither failing case falls through into the next or out of
    // `receive`.
    const auto receive = [&](void* data, std::size_t size) {
        switch (bridge.readAnswer(data, size, deadline)) {
            case Transfer::done: return;
            case Transfer::timedOut:
                bridgeFailed("the plug-in did not answer within " + std::to_string(seconds) +
                             " seconds; the bridge was stopped");
            case Transfer::closed:
                bridgeFailed("the bridge ended without an answer (the plug-in crashed or Wine could not start it)");
        }
    };
    Answer answer;
    receive(&answer.header, sizeof answer.header);
    const AnswerHeader& header = answer.header;
    // Each count is checked against its limit before anything is allocated, so a corrupt header
    // cannot cause a huge resize; a status above `failed` is unknown.
    if (header.magic != kAnswerMagic || header.status > static_cast<std::uint32_t>(Status::failed) ||
        header.automationCount > kMaxAutomationEvents || header.blockBytes > kMaxBlockBytes) {
        // The header's first words say what answered: for a report of a fault that cannot be reproduced at will.
        char words[96];
        std::snprintf(words, sizeof words, " (magic %08X, status %u, %u changes, %u bytes)", header.magic,
                      header.status, header.automationCount, header.blockBytes);
        bridgeFailed(std::string("the bridge answered garbage") + words);
    }
    // An answer with no changes gives an empty vector; readAnswer returns done at once for a size
    // of 0.
    std::vector<AutomationRecord> changes(header.automationCount);
    receive(changes.data(), changes.size() * sizeof(AutomationRecord));
    answer.block.resize(header.blockBytes);
    receive(answer.block.data(), answer.block.size());

    for (const AutomationRecord& change : changes) {
        // Kind 1 is begin, kind 2 is end, and any other value is an automation change. Events pile
        // up in automationEvents; nothing in this file clears them.
        const EditKind edit = change.kind == 1 ? EditKind::begin : change.kind == 2 ? EditKind::end : EditKind::automate;
        automationEvents.push_back({change.index, change.value, edit});
    }
    // A failed load returns its answer so that `load` can show the bridge's text; a failure of any
    // other kind throws here.
    if (header.status == static_cast<std::uint32_t>(Status::ok)) {
        updateProxy(header.record);
    } else if (kind != RequestKind::load) {
        // The bridge's own refusal, or its report of a crash inside the plug-in.
        const std::string reason(answer.block.begin(), answer.block.end());
        bridgeFailed(reason.empty() ? "the bridge refused the request" : reason);
    }
    return answer;
}

void BridgedPlugin::updateProxy(const RecordFields& fields) {
    // Copies the plug-in's fields as reported by the bridge.
    proxy.magic = fields.magic;
    proxy.numPrograms = fields.numPrograms;
    proxy.numParams = fields.numParams;
    proxy.numInputs = fields.numInputs;
    proxy.numOutputs = fields.numOutputs;
    proxy.flags = fields.flags;
    proxy.initialDelay = fields.initialDelay;
    proxy.uniqueID = fields.uniqueID;
    proxy.version = fields.version;
    proxy.ioRatio = fields.ioRatio;
    // The host sees a null process entry when the bridge reports the plug-in lacks it.
    proxy.process = (fields.entries & hasProcess) != 0 ? &BridgedPlugin::proxyProcess : nullptr;
    proxy.processReplacing =
        (fields.entries & hasProcessReplacing) != 0 ? &BridgedPlugin::proxyProcessReplacing : nullptr;
}

vst2::IntPtr BridgedPlugin::dispatch(std::int32_t opcode, std::int32_t index, vst2::IntPtr value, void* ptr,
                                     float opt) {
    // Chunk opcodes carry memory and need their own transfer.
    if (opcode == vst2::effGetChunk) return getChunk(index, ptr);
    if (opcode == vst2::effSetChunk) return setChunk(index, value, ptr);
    // Other opcodes with a pointer answer 0 without reaching the bridge.
    if (ptr != nullptr) return 0;  // memory of this process cannot reach the plug-in
    return static_cast<vst2::IntPtr>(call(RequestKind::dispatch, opcode, index, value, opt).header.result);
}

// Like a plug-in in this process: *ptr points at the chunk, which stays
// valid until the next call.
vst2::IntPtr BridgedPlugin::getChunk(std::int32_t index, void* ptr) {
    // For getChunk `ptr` is a void**. It is cleared first so that an empty chunk or a thrown
    // failure leaves it null. The `chunk` member keeps the data until the next getChunk replaces
    // it.
    if (ptr == nullptr) return 0;
    *static_cast<void**>(ptr) = nullptr;
    chunk = call(RequestKind::getChunk, 0, index, 0, 0.0f).block;
    if (chunk.empty()) return 0;
    *static_cast<void**>(ptr) = chunk.data();
    return static_cast<vst2::IntPtr>(chunk.size());
}

vst2::IntPtr BridgedPlugin::setChunk(std::int32_t index, vst2::IntPtr size, const void* data) {
    // Null data, a size of zero or less, or one above kMaxBlockBytes gives 0 without contacting
    // the bridge.
    if (data == nullptr || size <= 0 || static_cast<std::uint64_t>(size) > kMaxBlockBytes) return 0;
    return static_cast<vst2::IntPtr>(
        call(RequestKind::setChunk, 0, index, 0, 0.0f, data, static_cast<std::size_t>(size)).header.result);
}

std::string BridgedPlugin::text(std::int32_t opcode, std::int32_t index) {
    const Answer answer = call(RequestKind::text, opcode, index, 0, 0.0f);
    // A longer block is cut to kTextBytes - 1 bytes, leaving room for a terminator in a fixed-size
    // text buffer.
    const std::size_t length = std::min(answer.block.size(), kTextBytes - 1);
    return std::string(answer.block.begin(), answer.block.begin() + static_cast<std::ptrdiff_t>(length));
}

float BridgedPlugin::getParameter(std::int32_t index) {
    return call(RequestKind::getParameter, 0, index, 0, 0.0f).header.floatResult;
}

void BridgedPlugin::setParameter(std::int32_t index, float value) {
    call(RequestKind::setParameter, 0, index, 0, value);
}

RgbPicture BridgedPlugin::editorPicture() {
    const Answer answer = call(RequestKind::screenshot, 0, 0, 0, 0.0f);
    PictureHeader size{};
    // The block is a PictureHeader followed by width × height 32-bit pixels; a 2 × 3 picture needs
    // the header plus 24 bytes, exactly.
    if (answer.block.size() < sizeof size) bridgeFailed("the bridge answered garbage");
    std::memcpy(&size, answer.block.data(), sizeof size);
    // Bounding each side by kMaxPictureSide keeps the size product from overflowing before it is
    // compared.
    if (size.width <= 0 || size.height <= 0 || size.width > kMaxPictureSide || size.height > kMaxPictureSide ||
        answer.block.size() != sizeof size + static_cast<std::size_t>(size.width) *
                                                 static_cast<std::size_t>(size.height) * sizeof(std::uint32_t)) {
        bridgeFailed("the bridge answered garbage");
    }
    RgbPicture picture;
    picture.width = size.width;
    picture.height = size.height;
    picture.pixels.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height));
    // memcpy from the byte block avoids relying on the alignment of its pixel data.
    std::memcpy(picture.pixels.data(), answer.block.data() + sizeof size, picture.pixels.size() * sizeof(std::uint32_t));
    return picture;
}

void BridgedPlugin::openEditor() { call(RequestKind::editOpen, 0, 0, 0, 0.0f); }

bool BridgedPlugin::idleEditor(int milliseconds) {
    // The wait in milliseconds travels in the value field; a nonzero result gives true.
    return call(RequestKind::editIdle, 0, 0, milliseconds, 0.0f).header.result != 0;
}

void BridgedPlugin::closeEditor() { call(RequestKind::editClose, 0, 0, 0, 0.0f); }

// The host hands max(numInputs, 1) inputs and at least numOutputs outputs, as
// render.cpp does; the answer carries the plug-in's output channels.
void BridgedPlugin::processBlock(float** inputs, float** outputs, std::int32_t frames, bool accumulating) {
    if (frames <= 0) return;
    const auto frameCount = static_cast<std::size_t>(frames);
    // Clamped to between 1 and kMaxChannels: a plug-in with zero inputs still gets one channel
    // sent, matching what the host hands it.
    const auto inputCount = static_cast<std::size_t>(std::clamp(proxy.numInputs, 1, kMaxChannels));
    const auto outputCount = static_cast<std::size_t>(std::clamp(proxy.numOutputs, 1, kMaxChannels));
    scratch.resize(inputCount * frameCount);
    // Channels go one after another: with 2 channels and 128 frames, 256 floats are sent, and
    // channel 1 starts at offset 128.
    for (std::size_t c = 0; c < inputCount; ++c) std::copy_n(inputs[c], frameCount, scratch.data() + c * frameCount);
    // The opcode field carries the accumulating flag, the index carries the frame count and the
    // value carries the number of outputs.
    const Answer answer = call(RequestKind::process, accumulating ? 1 : 0, frames,
                               static_cast<std::int64_t>(outputCount), 0.0f, scratch.data(),
                               scratch.size() * sizeof(float));
    // The size must be exact: 2 outputs of 128 frames need 1024 bytes.
    if (answer.block.size() != outputCount * frameCount * sizeof(float)) bridgeFailed("the bridge answered garbage");
    for (std::size_t c = 0; c < outputCount; ++c) {
        const char* source = answer.block.data() + c * frameCount * sizeof(float);
        for (std::size_t i = 0; i < frameCount; ++i) {
            float sample;
            // Copied byte-wise because the block's data need not be aligned for float.
            std::memcpy(&sample, source + i * sizeof(float), sizeof sample);
            // The accumulating entry adds to what the host's buffers hold.
            outputs[c][i] = accumulating ? outputs[c][i] + sample : sample;
        }
    }
}

vst2::IntPtr VST2_CALLBACK BridgedPlugin::proxyDispatcher(AEffect* effect, std::int32_t opcode,
                                                          std::int32_t index, vst2::IntPtr value, void* ptr,
                                                          float opt) {
    // `object` was set to this instance in the constructor.
    return static_cast<BridgedPlugin*>(effect->object)->dispatch(opcode, index, value, ptr, opt);
}

void VST2_CALLBACK BridgedPlugin::proxyProcess(AEffect* effect, float** inputs, float** outputs,
                                               std::int32_t frames) {
    // The VST2 `process` entry adds to the outputs; `processReplacing` below overwrites them.
    static_cast<BridgedPlugin*>(effect->object)->processBlock(inputs, outputs, frames, true);
}

void VST2_CALLBACK BridgedPlugin::proxyProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                                        std::int32_t frames) {
    static_cast<BridgedPlugin*>(effect->object)->processBlock(inputs, outputs, frames, false);
}

void VST2_CALLBACK BridgedPlugin::proxySetParameter(AEffect* effect, std::int32_t index, float value) {
    static_cast<BridgedPlugin*>(effect->object)->setParameter(index, value);
}

float VST2_CALLBACK BridgedPlugin::proxyGetParameter(AEffect* effect, std::int32_t index) {
    return static_cast<BridgedPlugin*>(effect->object)->getParameter(index);
}

}  // namespace host
