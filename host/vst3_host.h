// What a host hands a VST 3 plug-in, kept by vsthost (and the Wine bridge,
// and tests that drive a VST 3 module directly): the module itself, loaded as
// hosts load it, a memory stream for states, the parameter queues of a
// processing call, the component handler that hears the editor's edits, and
// the editor's frame with the run loop a Linux view asks for.
//
// These objects belong to their host: their reference counts are not kept,
// and a plug-in must not use one after the host let it go.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vst3/vst3_interfaces.h"

namespace host {

// A host object's answers to addRef and release: the host owns it.
template <class Interface>
class HostOwned : public Interface {
public:
    vst3::uint32 VST3_METHOD addRef() override { return 1; }
    vst3::uint32 VST3_METHOD release() override { return 1; }

protected:
    // Answers this object for FUnknown and each of `ids`.
    vst3::tresult answer(const char* interfaceId, void** obj, std::initializer_list<vst3::Uid> ids) {
        if (obj == nullptr) return vst3::kInvalidArgument;
        *obj = nullptr;
        if (interfaceId == nullptr) return vst3::kInvalidArgument;
        bool known = vst3::FUnknown::iid.matches(interfaceId);
        for (const vst3::Uid& id : ids) known = known || id.matches(interfaceId);
        if (!known) return vst3::kNoInterface;
        *obj = static_cast<Interface*>(this);
        return vst3::kResultOk;
    }
};

// A VST 3 module: the library inside a bundle, entered as hosts enter it
// (ModuleEntry with the library's handle on Linux, InitDll on Windows) and
// left again when this is destroyed.
class Vst3Module {
public:
    // `path` is the bundle folder or the library file itself. Null with
    // `error` set when it cannot be loaded or has no factory.
    static std::unique_ptr<Vst3Module> load(const std::string& path, std::string& error);
    ~Vst3Module();
    Vst3Module(const Vst3Module&) = delete;
    Vst3Module& operator=(const Vst3Module&) = delete;

    vst3::IPluginFactory& factory() { return *pluginFactory; }
    const std::string& libraryPath() const { return library; }

private:
    Vst3Module() = default;

    std::string library;
    void* handle = nullptr;
    vst3::IPluginFactory* pluginFactory = nullptr;
};

// The library a bundle holds for this platform, or empty when `path` is no
// bundle folder (a file is taken as the library itself).
std::string vst3LibraryOf(const std::string& path);
// True for a path that names a VST 3 bundle folder or a .vst3 library.
bool isVst3Path(const std::string& path);
// The Windows library (64-bit first) of a bundle folder that has no library
// for this platform, for a host that runs it under Wine; else empty.
std::string windowsVst3LibraryOf(const std::string& path);

class MemoryStream final : public HostOwned<vst3::IBStream> {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> initial) : bytes(std::move(initial)) {}

    vst3::tresult VST3_METHOD queryInterface(const char* interfaceId, void** obj) override {
        return answer(interfaceId, obj, {vst3::IBStream::iid});
    }
    vst3::tresult VST3_METHOD read(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesRead) override;
    vst3::tresult VST3_METHOD write(void* buffer, vst3::int32 numBytes, vst3::int32* numBytesWritten) override;
    vst3::tresult VST3_METHOD seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override;
    vst3::tresult VST3_METHOD tell(vst3::int64* pos) override;

    const std::vector<std::uint8_t>& data() const { return bytes; }

private:
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// The changes one processing call carries: a queue per parameter, each with
// points in offset order. The room is reserved up front so that filling and
// reading the queues never allocates.
class ParameterChanges final : public HostOwned<vst3::IParameterChanges> {
public:
    static constexpr std::size_t kMaxQueues = 64;
    static constexpr std::size_t kMaxPoints = 256;

    ParameterChanges();

    // Adds a point to the parameter's queue; false when there is no room.
    bool add(vst3::ParamID id, vst3::int32 offset, vst3::ParamValue value);
    void clear() { used = 0; }
    bool empty() const { return used == 0; }

    vst3::tresult VST3_METHOD queryInterface(const char* interfaceId, void** obj) override {
        return answer(interfaceId, obj, {vst3::IParameterChanges::iid});
    }
    vst3::int32 VST3_METHOD getParameterCount() override { return static_cast<vst3::int32>(used); }
    vst3::IParamValueQueue* VST3_METHOD getParameterData(vst3::int32 index) override;
    vst3::IParamValueQueue* VST3_METHOD addParameterData(const vst3::ParamID* id, vst3::int32* index) override;

private:
    class Queue final : public HostOwned<vst3::IParamValueQueue> {
    public:
        vst3::tresult VST3_METHOD queryInterface(const char* interfaceId, void** obj) override {
            return answer(interfaceId, obj, {vst3::IParamValueQueue::iid});
        }
        vst3::ParamID VST3_METHOD getParameterId() override { return id; }
        vst3::int32 VST3_METHOD getPointCount() override { return static_cast<vst3::int32>(count); }
        vst3::tresult VST3_METHOD getPoint(vst3::int32 index, vst3::int32* sampleOffset,
                                           vst3::ParamValue* value) override;
        vst3::tresult VST3_METHOD addPoint(vst3::int32 sampleOffset, vst3::ParamValue value,
                                           vst3::int32* index) override;

        vst3::ParamID id = 0;
        std::size_t count = 0;
        std::array<std::pair<vst3::int32, vst3::ParamValue>, kMaxPoints> points{};
    };

    Queue* queueFor(vst3::ParamID id, vst3::int32* index);

    std::vector<Queue> queues = std::vector<Queue>(kMaxQueues);
    std::size_t used = 0;
};

// Hears the edit controller's edits (the editor's gestures) and restarts.
class ComponentHandler final : public HostOwned<vst3::IComponentHandler> {
public:
    std::function<void(vst3::ParamID)> onBeginEdit;
    std::function<void(vst3::ParamID, vst3::ParamValue)> onPerformEdit;
    std::function<void(vst3::ParamID)> onEndEdit;
    std::function<void(vst3::int32)> onRestart;

    vst3::tresult VST3_METHOD queryInterface(const char* interfaceId, void** obj) override {
        return answer(interfaceId, obj, {vst3::IComponentHandler::iid});
    }
    vst3::tresult VST3_METHOD beginEdit(vst3::ParamID id) override;
    vst3::tresult VST3_METHOD performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::tresult VST3_METHOD endEdit(vst3::ParamID id) override;
    vst3::tresult VST3_METHOD restartComponent(vst3::int32 flags) override;
};

// The host's name, for plug-ins that ask their context.
class HostApplication final : public HostOwned<vst3::IHostApplication> {
public:
    vst3::tresult VST3_METHOD queryInterface(const char* interfaceId, void** obj) override {
        return answer(interfaceId, obj, {vst3::IHostApplication::iid});
    }
    vst3::tresult VST3_METHOD getName(vst3::char16* name) override;
    vst3::tresult VST3_METHOD createInstance(char*, char*, void** obj) override;
};

// The window a view lives in, and on Linux the run loop it registers its
// descriptor and timer with; `dispatch` runs whatever is due.
class ViewFrame final : public HostOwned<vst3::IPlugFrame> {
public:
    std::function<bool(vst3::int32 width, vst3::int32 height)> onResize;

    vst3::tresult VST3_METHOD queryInterface(const char* interfaceId, void** obj) override;
    vst3::tresult VST3_METHOD resizeView(vst3::IPlugView* view, vst3::ViewRect* newSize) override;

    // Calls the handlers of descriptors that are readable now and the timers
    // that are due.
    void dispatch();
    std::size_t handlerCount() const { return handlers.size(); }
    std::size_t timerCount() const { return timers.size(); }

private:
    struct Handler {
        vst3::IEventHandler* handler;
        int fd;
    };
    struct Timer {
        vst3::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };

    class RunLoop final : public HostOwned<vst3::IRunLoop> {
    public:
        explicit RunLoop(ViewFrame& owner) : frame(owner) {}
        vst3::tresult VST3_METHOD queryInterface(const char* interfaceId, void** obj) override {
            return answer(interfaceId, obj, {vst3::IRunLoop::iid});
        }
        vst3::tresult VST3_METHOD registerEventHandler(vst3::IEventHandler* handler, int fd) override;
        vst3::tresult VST3_METHOD unregisterEventHandler(vst3::IEventHandler* handler) override;
        vst3::tresult VST3_METHOD registerTimer(vst3::ITimerHandler* handler, vst3::uint64 milliseconds) override;
        vst3::tresult VST3_METHOD unregisterTimer(vst3::ITimerHandler* handler) override;

    private:
        ViewFrame& frame;
    };

    RunLoop runLoop{*this};
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

}  // namespace host
