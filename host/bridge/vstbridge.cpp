// vstbridge32.exe / vstbridge64.exe: loads one Windows VST 2 plug-in exactly as
// a Windows host does (LoadLibrary, GetProcAddress("main"), the record's
// entries) and serves vsthost, which runs it under Wine, over standard input
// and output with the messages of bridge_protocol.h. A CLAP library (*.clap)
// is loaded through `clap_entry` and served the same way, through the
// VST 2-shaped record of vsthost's CLAP host side.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/bridge/bridge_protocol.h"
#include "host/bridge/editor_host.h"
#include "host/clap_host.h"
#include "host/host_answers.h"
#include "host/vst3_host.h"
#include "host/vst3_plugin.h"
#include "vst2/aeffect.h"

namespace {

using namespace bridge;

constexpr int kEditorPosition = 100;  // where `vsthost edit` puts the editor's window
// Wine's desktop process keeps the display of the session it started in.
constexpr const char* kNoWindow =
    "Wine could not make a window (is a Wine session of this prefix running without this display?)";

HANDLE requests = INVALID_HANDLE_VALUE;
HANDLE answers = INVALID_HANDLE_VALUE;

HMODULE library = nullptr;
AEffect* effect = nullptr;
// The plug-in of a CLAP library, whose record `effect` then is.
std::unique_ptr<host::ClapHost> clapPlugin;
// A VST 3 module, served through the same requests as its proxy record; the
// edits its editor reports travel back like a VST 2 plug-in's automation.
std::unique_ptr<host::Vst3Plugin> vst3Plugin;
std::size_t vst3EditsForwarded = 0;
std::vector<AutomationRecord> automation;
// The host's answers to the plug-in, as vsthost gives them to a Linux
// plug-in; parameter changes travel back with the next answer.
host::HostAnswers hostAnswers;

bool readAll(void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        DWORD got = 0;
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        if (!ReadFile(requests, bytes, chunk, &got, nullptr) || got == 0) return false;
        bytes += got;
        size -= got;
    }
    return true;
}

bool writeAll(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        DWORD put = 0;
        const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        if (!WriteFile(answers, bytes, chunk, &put, nullptr) || put == 0) return false;
        bytes += put;
        size -= put;
    }
    return true;
}

RecordFields recordFields() {
    RecordFields fields{};
    if (effect == nullptr) return fields;
    fields.magic = effect->magic;
    fields.numPrograms = effect->numPrograms;
    fields.numParams = effect->numParams;
    fields.numInputs = effect->numInputs;
    fields.numOutputs = effect->numOutputs;
    fields.flags = effect->flags;
    fields.initialDelay = effect->initialDelay;
    fields.uniqueID = effect->uniqueID;
    fields.version = effect->version;
    fields.ioRatio = effect->ioRatio;
    fields.entries = (effect->process != nullptr ? hasProcess : 0u) |
                     (effect->processReplacing != nullptr ? hasProcessReplacing : 0u);
    return fields;
}

bool answer(Status status, std::int64_t result = 0, float floatResult = 0.0f, const void* block = nullptr,
            std::size_t blockBytes = 0) {
    if (vst3Plugin) {
        const auto& edits = vst3Plugin->automation();
        for (; vst3EditsForwarded < edits.size(); ++vst3EditsForwarded) {
            if (automation.size() < kMaxAutomationEvents) {
                const host::AutomationEvent& edit = edits[vst3EditsForwarded];
                automation.push_back({edit.index, edit.value, static_cast<std::uint32_t>(edit.kind), 0});
            }
        }
    }
    AnswerHeader header{};
    header.magic = kAnswerMagic;
    header.status = static_cast<std::uint32_t>(status);
    header.result = result;
    header.record = recordFields();
    header.floatResult = floatResult;
    header.automationCount = static_cast<std::uint32_t>(automation.size());
    header.blockBytes = static_cast<std::uint32_t>(blockBytes);
    const bool written = writeAll(&header, sizeof header) &&
                         writeAll(automation.data(), automation.size() * sizeof(AutomationRecord)) &&
                         writeAll(block, blockBytes);
    automation.clear();
    return written;
}

bool fail(const std::string& reason) { return answer(Status::failed, 0, 0.0f, reason.data(), reason.size()); }

// The system's text for an error code, on one line.
std::string systemMessage(DWORD code) {
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text, nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ' ||
                                message.back() == '.')) {
        message.pop_back();
    }
    if (message.empty()) message = "error " + std::to_string(code);
    return message;
}

vst2::IntPtr VST2_CALLBACK hostCallback(AEffect*, std::int32_t opcode, std::int32_t index, vst2::IntPtr value,
                                        void* ptr, float opt) {
    return hostAnswers.answer(opcode, index, value, ptr, opt);
}

void setUpHostActions() {
    hostAnswers.actions.automate = [](std::int32_t index, float value) {
        if (automation.size() < kMaxAutomationEvents) automation.push_back({index, value, 0, 0});
    };
    hostAnswers.actions.gesture = [](std::int32_t index, bool begins) {
        if (automation.size() < kMaxAutomationEvents) automation.push_back({index, 0.0f, begins ? 1u : 2u, 0});
    };
    // The editor's window lives here, so its messages run here while the
    // plug-in waits (a drag in its editor, for example).
    hostAnswers.actions.idle = [] {
        if (effect != nullptr && EditorHost::of(effect) != nullptr) pumpMessages();
    };
    hostAnswers.actions.sizeWindow = [](std::int32_t width, std::int32_t height) {
        EditorHost* editor = effect != nullptr ? EditorHost::of(effect) : nullptr;
        return editor != nullptr && editor->resize(width, height);
    };
}

// Failure texts leave out the library's path: vsthost puts its own in front.

// A crash inside the plug-in: tell vsthost what happened instead of leaving
// it to Wine's debugger, then end at once.
LONG WINAPI reportCrash(EXCEPTION_POINTERS* exception) {
    char reason[160];
    std::snprintf(reason, sizeof reason, "the plug-in crashed in the bridge (exception 0x%08lX)",
                  static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode));
    fail(reason);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

std::wstring widePath(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, wide.data(), length);
    wide.pop_back();
    return wide;
}

bool loadClap(const std::string& path) {
    const auto* entry =
        reinterpret_cast<const clap::PluginEntry*>(reinterpret_cast<void*>(GetProcAddress(library, "clap_entry")));
    if (entry == nullptr) return fail("it has no CLAP entry 'clap_entry'");
    std::string error;
    clapPlugin = host::ClapHost::open(entry, path, error);
    if (!clapPlugin) return fail(error);
    clapPlugin->actions = hostAnswers.actions;
    effect = &clapPlugin->record();
    return answer(Status::ok);
}

bool loadVst3(const std::string& path) {
    std::string error;
    vst3Plugin = host::Vst3Plugin::load(path, error);
    if (!vst3Plugin) return fail(error);
    effect = &vst3Plugin->record();
    // A view whose size changes while it shows (its scale did) resizes the bridge's window, as a DLL's editor does.
    vst3Plugin->onSizeWindow = hostAnswers.actions.sizeWindow;
    return answer(Status::ok);
}

bool load(const std::string& path) {
    if (library != nullptr || vst3Plugin) return fail("a plug-in is already loaded");
    if (host::isVst3Path(path)) return loadVst3(path);
    library = LoadLibraryW(widePath(path).c_str());
    if (library == nullptr) return fail("Windows cannot load it: " + systemMessage(GetLastError()));
    if (host::isClapLibrary(path)) return loadClap(path);
    auto entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(library, "main")));
    if (entry == nullptr) {
        entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(library, "VSTPluginMain")));
    }
    if (entry == nullptr) return fail("it has no VST 2 entry point 'main'");
    AEffect* record = entry(&hostCallback);
    if (record == nullptr) return fail("main answered no plug-in");
    if (record->magic != vst2::kEffectMagic) {
        return fail("main answered a record without the VST 2 magic number");
    }
    effect = record;
    effect->dispatcher(effect, vst2::effOpen, 0, 0, nullptr, 0.0f);
    return answer(Status::ok);
}

// Opcodes whose pointer argument the plug-in writes or reads: a plain
// dispatch request has none to give, so they are answered 0 without calling
// (texts, chunks and the editor have requests of their own).
bool needsPointer(std::int32_t opcode) {
    switch (opcode) {
        case vst2::effSetProgramName: case vst2::effGetProgramName: case vst2::effGetParamLabel:
        case vst2::effGetParamDisplay: case vst2::effGetParamName: case vst2::effEditGetRect:
        case vst2::effEditOpen: case vst2::effGetChunk: case vst2::effSetChunk:
        case vst2::effProcessEvents: case vst2::effString2Parameter: case vst2::effGetProgramNameIndexed:
        case vst2::effGetInputProperties: case vst2::effGetOutputProperties: case vst2::effSetSpeakerArrangement:
        case vst2::effGetEffectName: case vst2::effGetErrorText: case vst2::effGetVendorString:
        case vst2::effGetProductString: case vst2::effCanDo: case vst2::effGetParameterProperties:
            return true;
        default: return false;
    }
}

bool dispatch(const RequestHeader& request) {
    if (needsPointer(request.opcode)) return answer(Status::ok, 0);
    hostAnswers.noteDispatch(request.opcode, static_cast<vst2::IntPtr>(request.value), request.opt);
    const auto value = static_cast<vst2::IntPtr>(request.value);
    return answer(Status::ok, effect->dispatcher(effect, request.opcode, request.index, value, nullptr, request.opt));
}

bool text(const RequestHeader& request) {
    // Twice what the host promises, for plug-ins that write past the limit.
    std::vector<char> buffer(2 * kTextBytes, '\0');
    const auto result = effect->dispatcher(effect, request.opcode, request.index, 0, buffer.data(), 0.0f);
    buffer[kTextBytes - 1] = '\0';
    return answer(Status::ok, result, 0.0f, buffer.data(), std::strlen(buffer.data()));
}

bool process(const RequestHeader& request, const std::vector<char>& block) {
    const std::int32_t frames = request.index;
    const auto outputCount = static_cast<std::int32_t>(request.value);
    if (frames <= 0 || outputCount < 1 || outputCount > kMaxChannels) return fail("bad processing request");
    const std::size_t frameCount = static_cast<std::size_t>(frames);
    const std::size_t channelBytes = frameCount * sizeof(float);
    const std::size_t inputCount = block.size() / channelBytes;
    if (inputCount < 1 || inputCount > kMaxChannels || inputCount * channelBytes != block.size() ||
        static_cast<std::size_t>(outputCount) * channelBytes > kMaxBlockBytes) {
        return fail("bad processing request");
    }
    const bool accumulating = request.opcode != 0;
    const AEffectProcessProc entry = accumulating ? effect->process : effect->processReplacing;
    if (entry == nullptr) return fail("the plug-in has no such processing entry");

    std::vector<float> inputData(inputCount * frameCount);
    std::memcpy(inputData.data(), block.data(), block.size());
    std::vector<float> outputData(static_cast<std::size_t>(outputCount) * frameCount, 0.0f);
    std::vector<float*> inputs, outputs;
    for (std::size_t c = 0; c < inputCount; ++c) inputs.push_back(inputData.data() + c * frameCount);
    for (std::size_t c = 0; c < static_cast<std::size_t>(outputCount); ++c) {
        outputs.push_back(outputData.data() + c * frameCount);
    }
    hostAnswers.beginBlock();
    entry(effect, inputs.data(), outputs.data(), frames);
    hostAnswers.endBlock(frames);
    return answer(Status::ok, 0, 0.0f, outputData.data(), outputData.size() * sizeof(float));
}

// The plug-in's chunk, copied into the answer. A plug-in without chunks, or
// one that answers no data or more than a message may carry, gives none.
bool getChunk(const RequestHeader& request) {
    if ((effect->flags & vst2::effFlagsProgramChunks) == 0) return answer(Status::ok, 0);
    void* data = nullptr;
    const vst2::IntPtr size = effect->dispatcher(effect, vst2::effGetChunk, request.index, 0, &data, 0.0f);
    if (data == nullptr || size <= 0 || static_cast<std::uint64_t>(size) > kMaxBlockBytes) return answer(Status::ok, 0);
    return answer(Status::ok, size, 0.0f, data, static_cast<std::size_t>(size));
}

bool setChunk(const RequestHeader& request, std::vector<char>& block) {
    if ((effect->flags & vst2::effFlagsProgramChunks) == 0 || block.empty()) return answer(Status::ok, 0);
    return answer(Status::ok, effect->dispatcher(effect, vst2::effSetChunk, request.index,
                                                 static_cast<vst2::IntPtr>(block.size()), block.data(), 0.0f));
}

// Opens the editor, lets it paint until two grabs agree (at most a few
// seconds), and answers the last grab.
bool screenshot() {
    if ((effect->flags & vst2::effFlagsHasEditor) == 0) return fail("the plug-in has no editor");
    constexpr int kFirstWaitMs = 200;
    constexpr int kGrabIntervalMs = 100;
    constexpr int kMaxGrabs = 40;
    EditorHost editor(effect);
    if (editor.window() == nullptr) return fail(kNoWindow);
    if (!editor.isOpen()) return fail("the editor did not open or gave no size");
    editor.run(kFirstWaitMs);
    std::vector<std::uint32_t> picture = editor.grab();
    for (int grabs = 1; grabs < kMaxGrabs; ++grabs) {
        editor.run(kGrabIntervalMs);
        std::vector<std::uint32_t> next = editor.grab();
        const bool settled = next == picture;
        picture = std::move(next);
        if (settled) break;
    }
    std::vector<char> block(sizeof(PictureHeader) + picture.size() * sizeof(std::uint32_t));
    const PictureHeader header{editor.width(), editor.height()};
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, picture.data(), picture.size() * sizeof(std::uint32_t));
    return answer(Status::ok, 0, 0.0f, block.data(), block.size());
}

// The editor `vsthost edit` keeps open between requests.
std::unique_ptr<EditorHost> openEditor;

bool editOpen() {
    if ((effect->flags & vst2::effFlagsHasEditor) == 0) return fail("the plug-in has no editor");
    openEditor = std::make_unique<EditorHost>(effect, kEditorPosition, kEditorPosition, EditorHost::Frame::titled);
    if (!openEditor->isOpen()) {
        const bool noWindow = openEditor->window() == nullptr;
        openEditor.reset();
        return fail(noWindow ? kNoWindow : "the editor did not open or gave no size");
    }
    return answer(Status::ok);
}

bool editIdle(const RequestHeader& request) {
    if (!openEditor) return fail("no editor is open");
    constexpr std::int64_t kMaxIdleMs = 1000;
    openEditor->run(static_cast<int>(std::clamp<std::int64_t>(request.value, 0, kMaxIdleMs)));
    return answer(Status::ok, openEditor->windowExists() ? 1 : 0);
}

// Closes the editor and the plug-in (effClose, or for a VST 3 module or a CLAP
// library its host side, which destroys the plug-in and lets go of the
// module), then frees the library.
void closePlugin() {
    openEditor.reset();
    if (vst3Plugin) {
        vst3Plugin.reset();
    } else if (clapPlugin) {
        clapPlugin.reset();
    } else if (effect != nullptr) {
        effect->dispatcher(effect, vst2::effClose, 0, 0, nullptr, 0.0f);
    }
    effect = nullptr;
    if (library != nullptr) FreeLibrary(library);
    library = nullptr;
}

// Serves one request; false ends the bridge.
bool serve(const RequestHeader& request, std::vector<char>& block) {
    const auto kind = static_cast<RequestKind>(request.kind);
    if (kind == RequestKind::load) return load(std::string(block.begin(), block.end()));
    if (effect == nullptr) return fail("no plug-in is loaded");
    switch (kind) {
        case RequestKind::dispatch: return dispatch(request);
        case RequestKind::text: return text(request);
        case RequestKind::getParameter:
            return answer(Status::ok, 0, effect->getParameter(effect, request.index));
        case RequestKind::setParameter:
            effect->setParameter(effect, request.index, request.opt);
            return answer(Status::ok);
        case RequestKind::process: return process(request, block);
        case RequestKind::screenshot: return screenshot();
        case RequestKind::editOpen: return editOpen();
        case RequestKind::editIdle: return editIdle(request);
        case RequestKind::getChunk: return getChunk(request);
        case RequestKind::setChunk: return setChunk(request, block);
        case RequestKind::editClose:
            openEditor.reset();
            return answer(Status::ok);
        case RequestKind::close:
            closePlugin();
            answer(Status::ok);
            return false;
        default: return fail("unknown request " + std::to_string(request.kind));
    }
}

}  // namespace

int main() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(reportCrash);

    // The protocol owns the original standard output; whatever the plug-in
    // prints goes to standard error instead.
    requests = GetStdHandle(STD_INPUT_HANDLE);
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_OUTPUT_HANDLE), GetCurrentProcess(), &answers, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    SetStdHandle(STD_OUTPUT_HANDLE, GetStdHandle(STD_ERROR_HANDLE));
    std::fflush(stdout);
    _dup2(_fileno(stderr), _fileno(stdout));

    setUpHostActions();
    std::vector<char> block;
    for (;;) {
        RequestHeader request{};
        if (!readAll(&request, sizeof request)) break;  // vsthost is gone
        if (request.magic != kRequestMagic || request.blockBytes > kMaxBlockBytes) {
            fail("garbled request");
            break;
        }
        block.resize(request.blockBytes);
        if (!readAll(block.data(), block.size())) break;
        if (!serve(request, block)) break;
    }
    closePlugin();
    return 0;
}
