/*
 * Implements the host-side VST 3 objects: module loading from a bundle or library file, an
 * in-memory byte stream, fixed-capacity parameter change queues, callback-forwarding edit and
 * host-name answers, and a view frame with a polling run loop. Vst3Module::load resolves the
 * library through vst3LibraryOf, opens it with the platform helpers, calls the entry function and
 * fetches the factory. The destructor releases the factory, calls the exit function and closes the
 * library. ParameterChanges hands out Queue objects from storage sized once at construction.
 * ViewFrame keeps handler and timer lists that its nested RunLoop fills and that dispatch later
 * walks.
 */
#include "host/vst3_host.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "vst3/vst3_strings.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <poll.h>
#endif

namespace host {

using namespace vst3;
namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
// The bundle subfolder for this build; on Windows the pointer size chooses between the 64-bit and
// 32-bit folder.
constexpr const char* kArchitecture = sizeof(void*) == 8 ? "x86_64-win" : "x86-win";
constexpr const char* kLibrarySuffix = ".vst3";
#else
constexpr const char* kArchitecture = "x86_64-linux";
constexpr const char* kLibrarySuffix = ".so";
#endif

// The platform's library calls, so the module reads the same on both.
void* openLibrary(const std::string& path, std::string& reason) {
#if defined(_WIN32)
    const int length = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
    // The first call returns the length including the terminator; the max with 1 keeps the buffer
    // non-empty if that call fails and returns 0.
    std::wstring wide(static_cast<std::size_t>(std::max(length, 1)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), length);
    HMODULE library = LoadLibraryW(wide.c_str());
    if (library == nullptr) reason = "Windows cannot load it (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(library);
#else
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* text = dlerror();
        reason = text != nullptr ? text : "unknown reason";
    }
    return library;
#endif
}

template <class Function>
Function symbol(void* library, const char* name) {
#if defined(_WIN32)
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)));
#else
    return reinterpret_cast<Function>(dlsym(library, name));
#endif
}

void closeLibrary(void* library) {
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string vst3LibraryOf(const std::string& path) {
    std::error_code error;
    if (!fs::is_directory(path, error)) return {};
    const fs::path bundle(path);
    // "Name.vst3/" names its library Name too.
    const std::string stem = (bundle.filename().empty() ? bundle.parent_path() : bundle).stem().string();
    return (bundle / "Contents" / kArchitecture / (stem + kLibrarySuffix)).string();
}

std::string windowsVst3LibraryOf(const std::string& path) {
    const std::string own = vst3LibraryOf(path);
    std::error_code error;
    // Empty when the path is no bundle or when the platform's own library is present, so this
    // answers only for bundles that lack it.
    if (own.empty() || fs::exists(own, error)) return {};
    const fs::path library(own);
    const std::string name = library.stem().string() + ".vst3";
    // Two parent steps from the library reach Contents, under which each Windows architecture
    // folder is tried in turn.
    const fs::path contents = library.parent_path().parent_path();
    for (const char* architecture : {"x86_64-win", "x86-win"}) {
        const fs::path candidate = contents / architecture / name;
        if (fs::is_regular_file(candidate, error)) return candidate.string();
    }
    return {};
}

bool isVst3Path(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return endsWith(trimmed, ".vst3");
}

std::unique_ptr<Vst3Module> Vst3Module::load(const std::string& path, std::string& error) {
    std::unique_ptr<Vst3Module> module(new Vst3Module());
    module->library = vst3LibraryOf(path);
    // A path that is not a bundle folder is taken as the library file itself.
    if (module->library.empty()) module->library = path;
    std::error_code fileError;
    if (!fs::exists(module->library, fileError)) {
        error = "'" + path + "' holds no VST 3 library for this platform (" + module->library + ")";
        return nullptr;
    }
    std::string reason;
    void* handle = openLibrary(module->library, reason);
    if (handle == nullptr) {
        error = "cannot load '" + module->library + "' as a VST 3 module: " + reason;
        return nullptr;
    }
#if defined(_WIN32)
    // InitDll is optional on Windows: only a present function that returns false stops the load.
    if (auto enter = symbol<InitDllProc>(handle, "InitDll"); enter != nullptr && !enter()) {
        error = "'" + path + "': InitDll failed";
        closeLibrary(handle);
        return nullptr;
    }
#else
    const auto enter = symbol<ModuleEntryProc>(handle, "ModuleEntry");
    // On Linux ModuleEntry is required and receives the library handle.
    if (enter == nullptr || !enter(handle)) {
        error = "'" + path + "': " + (enter == nullptr ? "no ModuleEntry" : "ModuleEntry failed");
        closeLibrary(handle);
        return nullptr;
    }
#endif
    // Stored before the factory lookup, so a failure below still runs ModuleExit and closes the
    // library in the destructor.
    module->handle = handle;
    const auto getFactory = symbol<GetPluginFactoryProc>(handle, "GetPluginFactory");
    module->pluginFactory = getFactory != nullptr ? getFactory() : nullptr;
    if (module->pluginFactory == nullptr) {
        error = "'" + path + "': " + (getFactory == nullptr ? "no GetPluginFactory" : "GetPluginFactory answered none");
        return nullptr;  // the destructor leaves the module
    }
    return module;
}

Vst3Module::~Vst3Module() {
    // The factory is released while the library is still loaded, since its code lives there.
    if (pluginFactory != nullptr) pluginFactory->release();
    if (handle == nullptr) return;
#if defined(_WIN32)
    if (auto leave = symbol<ExitDllProc>(handle, "ExitDll")) leave();
#else
    if (auto leave = symbol<ModuleExitProc>(handle, "ModuleExit")) leave();
#endif
    closeLibrary(handle);
}

// ---------------------------------------------------------------- MemoryStream

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead != nullptr) *numBytesRead = 0;
    if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
    // The position may sit beyond the end after a seek; the inner min turns the available count
    // into 0 instead of letting it wrap around.
    const std::size_t count = std::min(static_cast<std::size_t>(numBytes), bytes.size() - std::min(position, bytes.size()));
    if (count > 0) std::memcpy(buffer, bytes.data() + position, count);
    position += count;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(count);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten != nullptr) *numBytesWritten = 0;
    if (buffer == nullptr || numBytes < 0) return kInvalidArgument;
    const auto count = static_cast<std::size_t>(numBytes);
    // Writing past the end, after a seek there, grows the buffer and zero-fills the gap. Example:
    // size 4, position 10 and 2 bytes written give size 12, with bytes 4..9 zero.
    if (bytes.size() < position + count) bytes.resize(position + count);
    if (count > 0) std::memcpy(bytes.data() + position, buffer, count);
    position += count;
    if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    int64 base = 0;
    if (mode == kIBSeekCur) base = static_cast<int64>(position);
    if (mode == kIBSeekEnd) base = static_cast<int64>(bytes.size());
    // The base is chosen first and the mode checked after, so an unknown mode is rejected here; a
    // target before the start is rejected too, while one past the end is allowed.
    if (mode < kIBSeekSet || mode > kIBSeekEnd || base + pos < 0) return kInvalidArgument;
    position = static_cast<std::size_t>(base + pos);
    if (result != nullptr) *result = static_cast<int64>(position);
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
    if (pos == nullptr) return kInvalidArgument;
    *pos = static_cast<int64>(position);
    return kResultOk;
}

// ---------------------------------------------------------------- ParameterChanges

ParameterChanges::ParameterChanges() = default;

ParameterChanges::Queue* ParameterChanges::queueFor(ParamID id, int32* index) {
    // Linear search over the queues in use; an existing queue for the id is returned rather than a
    // second one being made.
    for (std::size_t q = 0; q < used; ++q) {
        if (queues[q].id != id) continue;
        if (index != nullptr) *index = static_cast<int32>(q);
        return &queues[q];
    }
    // With all kMaxQueues in use no new queue is made, and nothing is allocated.
    if (used == queues.size()) return nullptr;
    Queue& queue = queues[used];
    queue.id = id;
    // The storage is reused: the point count is reset, and the old points are overwritten as new
    // ones arrive.
    queue.count = 0;
    if (index != nullptr) *index = static_cast<int32>(used);
    ++used;
    return &queue;
}

bool ParameterChanges::add(ParamID id, int32 offset, ParamValue value) {
    Queue* queue = queueFor(id, nullptr);
    int32 index = 0;
    // False when the queue limit or the point limit is reached; a point at an existing offset
    // replaces the old value.
    return queue != nullptr && queue->addPoint(offset, value, &index) == kResultOk;
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index) {
    return index >= 0 && static_cast<std::size_t>(index) < used ? &queues[static_cast<std::size_t>(index)] : nullptr;
}

IParamValueQueue* ParameterChanges::addParameterData(const ParamID* id, int32* index) {
    return id != nullptr ? queueFor(*id, index) : nullptr;
}

tresult ParameterChanges::Queue::getPoint(int32 index, int32* sampleOffset, ParamValue* value) {
    if (sampleOffset == nullptr || value == nullptr || index < 0 || static_cast<std::size_t>(index) >= count) {
        return kInvalidArgument;
    }
    *sampleOffset = points[static_cast<std::size_t>(index)].first;
    *value = points[static_cast<std::size_t>(index)].second;
    return kResultOk;
}

// Points stay in offset order; a second point at an offset replaces the first.
tresult ParameterChanges::Queue::addPoint(int32 sampleOffset, ParamValue value, int32* index) {
    std::size_t at = count;
    while (at > 0 && points[at - 1].first > sampleOffset) --at;
    if (at > 0 && points[at - 1].first == sampleOffset) {
        points[at - 1].second = value;
        if (index != nullptr) *index = static_cast<int32>(at - 1);
        return kResultOk;
    }
    // Only a new offset needs room, so replacing a value above succeeds even when the queue is
    // full.
    if (count == points.size()) return kResultFalse;
    std::move_backward(points.begin() + static_cast<std::ptrdiff_t>(at), points.begin() + static_cast<std::ptrdiff_t>(count),
                       points.begin() + static_cast<std::ptrdiff_t>(count) + 1);
    points[at] = {sampleOffset, value};
    ++count;
    if (index != nullptr) *index = static_cast<int32>(at);
    return kResultOk;
}

// ---------------------------------------------------------------- ComponentHandler

tresult ComponentHandler::beginEdit(ParamID id) {
    // Each edit callback is optional; the plug-in is answered kResultOk whether or not one is set.
    if (onBeginEdit) onBeginEdit(id);
    return kResultOk;
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized) {
    if (onPerformEdit) onPerformEdit(id, valueNormalized);
    return kResultOk;
}

tresult ComponentHandler::endEdit(ParamID id) {
    if (onEndEdit) onEndEdit(id);
    return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags) {
    if (onRestart) onRestart(flags);
    return kResultOk;
}

// ---------------------------------------------------------------- HostApplication

tresult HostApplication::getName(char16* name) {
    if (name == nullptr) return kInvalidArgument;
    // 128 matches the String128 buffer the interface hands over.
    copyUtf16("vsthost", name, 128);
    return kResultOk;
}

tresult HostApplication::createInstance(char*, char*, void** obj) {
    // No host objects are created; obj is cleared so the caller does not read a stale pointer.
    if (obj != nullptr) *obj = nullptr;
    return kNotImplemented;
}

// ---------------------------------------------------------------- ViewFrame

tresult ViewFrame::queryInterface(const char* interfaceId, void** obj) {
#if !defined(_WIN32)
    // On Linux the frame also answers IRunLoop with its embedded RunLoop, which the view uses to
    // register descriptors and timers.
    if (obj != nullptr && IRunLoop::iid.matches(interfaceId)) {
        *obj = static_cast<IRunLoop*>(&runLoop);
        return kResultOk;
    }
#endif
    return answer(interfaceId, obj, {IPlugFrame::iid});
}

tresult ViewFrame::resizeView(IPlugView* view, ViewRect* newSize) {
    if (view == nullptr || newSize == nullptr) return kInvalidArgument;
    // The view's onSize is called only when the host's callback accepts the new width and height;
    // with no callback set the resize is refused.
    const bool resized = onResize && onResize(newSize->right - newSize->left, newSize->bottom - newSize->top);
    if (resized) view->onSize(newSize);
    return resized ? kResultOk : kResultFalse;
}

tresult ViewFrame::RunLoop::registerEventHandler(IEventHandler* handler, int fd) {
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    frame.handlers.push_back({handler, fd});
    return kResultOk;
}

tresult ViewFrame::RunLoop::unregisterEventHandler(IEventHandler* handler) {
    auto& list = frame.handlers;
    const auto before = list.size();
    std::erase_if(list, [&](const Handler& entry) { return entry.handler == handler; });
    // Removes every entry for the handler and answers kInvalidArgument when it had none.
    return list.size() < before ? kResultOk : kInvalidArgument;
}

tresult ViewFrame::RunLoop::registerTimer(ITimerHandler* handler, uint64 milliseconds) {
    if (handler == nullptr || milliseconds == 0) return kInvalidArgument;
    // The interval is capped at 2^30 ms before it is converted and added to the clock; the first
    // call is due one full interval after registration.
    const std::chrono::milliseconds interval(static_cast<std::int64_t>(std::min<uint64>(milliseconds, 1u << 30)));
    frame.timers.push_back({handler, interval, std::chrono::steady_clock::now() + interval});
    return kResultOk;
}

tresult ViewFrame::RunLoop::unregisterTimer(ITimerHandler* handler) {
    auto& list = frame.timers;
    const auto before = list.size();
    std::erase_if(list, [&](const Timer& entry) { return entry.handler == handler; });
    return list.size() < before ? kResultOk : kInvalidArgument;
}

void ViewFrame::dispatch() {
#if !defined(_WIN32)
    // A handler may unregister itself or others: each one is looked up anew.
    for (std::size_t i = 0; i < handlers.size(); ++i) {
        pollfd watch{handlers[i].fd, POLLIN, 0};
        // A zero timeout makes each check non-blocking.
        if (poll(&watch, 1, 0) <= 0 || (watch.revents & POLLIN) == 0) continue;
        // The entry is copied before the call, so it stays valid if the handler registers or
        // unregisters others and the vector moves.
        const Handler entry = handlers[i];
        entry.handler->onFDIsSet(entry.fd);
    }
    const auto now = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < timers.size(); ++i) {
        if (timers[i].due > now) continue;
        // The next due time is set before the callback, so the entry is not touched after a
        // handler unregisters itself; a late dispatch fires a timer once rather than catching up
        // on missed ticks.
        timers[i].due = now + timers[i].interval;
        ITimerHandler* handler = timers[i].handler;
        handler->onTimer();
    }
#endif
}

}  // namespace host
