// A bare CLAP host for the tests and the fuzz target: it drives a plug-in
// record call by call, with nothing in between, so a test sees exactly what
// the plug-in answers to each call, right or wrong. The host it presents
// offers a thread check (the test says which thread it is on), parameter
// flush requests, preset-load reports and a log, and counts what it is told.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "clap/clap_extensions.h"
#include "clap/clap_preset_discovery.h"

namespace clap_testing {

struct TestHost {
    clap::Host record{};
    bool onAudioThread = false;  // what the thread check answers
    int flushRequests = 0;
    int rescans = 0;
    std::vector<std::string> loadedKeys;
    int presetErrors = 0;
    int logMessages = 0;

    TestHost() {
        record = {clap::kInterfaceVersion, this, "test host", "", "", "1", getExtension, ignore, ignore, ignore};
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

private:
    static TestHost& of(const clap::Host* host) { return *static_cast<TestHost*>(host->hostData); }
    static void CLAP_CALL ignore(const clap::Host*) {}
    static bool CLAP_CALL isMain(const clap::Host* host) { return !of(host).onAudioThread; }
    static bool CLAP_CALL isAudio(const clap::Host* host) { return of(host).onAudioThread; }
    static void CLAP_CALL rescan(const clap::Host* host, std::uint32_t) { ++of(host).rescans; }
    static void CLAP_CALL clear(const clap::Host*, clap::Id, std::uint32_t) {}
    static void CLAP_CALL requestFlush(const clap::Host* host) { ++of(host).flushRequests; }
    static void CLAP_CALL presetError(const clap::Host* host, std::uint32_t, const char*, const char*, std::int32_t,
                                      const char*) {
        ++of(host).presetErrors;
    }
    static void CLAP_CALL presetLoaded(const clap::Host* host, std::uint32_t, const char*, const char* key) {
        of(host).loadedKeys.emplace_back(key != nullptr ? key : "(null)");
    }
    static void CLAP_CALL log(const clap::Host* host, std::int32_t, const char*) { ++of(host).logMessages; }

    static const void* CLAP_CALL getExtension(const clap::Host*, const char* id) {
        static constexpr clap::HostThreadCheck threadCheck{isMain, isAudio};
        static constexpr clap::HostParams params{rescan, clear, requestFlush};
        static constexpr clap::HostPresetLoad presetLoad{presetError, presetLoaded};
        static constexpr clap::HostLog hostLog{log};
        if (std::strcmp(id, clap::extensions::kThreadCheck) == 0) return &threadCheck;
        if (std::strcmp(id, clap::extensions::kParams) == 0) return &params;
        if (std::strcmp(id, clap::extensions::kPresetLoad) == 0) return &presetLoad;
        if (std::strcmp(id, clap::extensions::kLog) == 0) return &hostLog;
        return nullptr;
    }
};

// Input events from a list the test writes.
class EventList {
public:
    void add(std::uint32_t time, clap::Id id, double value) {
        clap::EventParamValue event{};
        event.header = {sizeof event, time, clap::kCoreEventSpace, clap::kEventParamValue, 0};
        event.paramId = id;
        event.noteId = -1;
        event.portIndex = event.channel = event.key = -1;
        event.value = value;
        addRaw(&event, sizeof event);
    }
    // Any bytes as an event; the header's size field stays as given.
    void addRaw(const void* event, std::size_t size) {
        storage.emplace_back(static_cast<const char*>(event), static_cast<const char*>(event) + size);
        // Aligned for the widest field of an event.
        storage.back().resize((size + 7) / 8 * 8 + 8);
    }
    const clap::InputEvents* list() {
        record = {this, count, at};
        return &record;
    }

private:
    static std::uint32_t CLAP_CALL count(const clap::InputEvents* list) {
        return static_cast<std::uint32_t>(static_cast<EventList*>(list->context)->storage.size());
    }
    static const clap::EventHeader* CLAP_CALL at(const clap::InputEvents* list, std::uint32_t index) {
        auto& events = static_cast<EventList*>(list->context)->storage;
        return index < events.size() ? reinterpret_cast<const clap::EventHeader*>(events[index].data()) : nullptr;
    }
    std::vector<std::vector<char>> storage;  // each event's own copy
    clap::InputEvents record{};
};

// What the plug-in sends the host: gesture begins and ends, and values.
struct SentEvent {
    std::uint16_t type;
    clap::Id id;
    double value;
    friend bool operator==(const SentEvent&, const SentEvent&) = default;
};

class SentEvents {
public:
    const clap::OutputEvents* list() {
        record = {this, push};
        return &record;
    }
    std::vector<SentEvent> events;

private:
    static bool CLAP_CALL push(const clap::OutputEvents* list, const clap::EventHeader* event) {
        auto& self = *static_cast<SentEvents*>(list->context);
        if (event->type == clap::kEventParamValue) {
            const auto* change = reinterpret_cast<const clap::EventParamValue*>(event);
            self.events.push_back({event->type, change->paramId, change->value});
        } else {
            self.events.push_back({event->type, reinterpret_cast<const clap::EventParamGesture*>(event)->paramId, 0.0});
        }
        return true;
    }
    clap::OutputEvents record{};
};

// A host's stream that takes at most `chunk` bytes a call.
class ByteSink {
public:
    explicit ByteSink(std::size_t chunkBytes = 3) : chunk(chunkBytes) { record = {this, write}; }
    const clap::OutputStream* stream() const { return &record; }
    std::vector<std::uint8_t> bytes;

private:
    static std::int64_t CLAP_CALL write(const clap::OutputStream* stream, const void* data, std::uint64_t size) {
        auto& self = *static_cast<ByteSink*>(stream->context);
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, self.chunk));
        self.bytes.insert(self.bytes.end(), static_cast<const std::uint8_t*>(data),
                          static_cast<const std::uint8_t*>(data) + count);
        return static_cast<std::int64_t>(count);
    }
    std::size_t chunk;
    clap::OutputStream record{};
};

// A host's stream that gives at most `chunk` bytes a call; optionally it
// fails (-1) once `failAt` bytes are read, or, endless, repeats its bytes forever.
class ByteSource {
public:
    explicit ByteSource(std::vector<std::uint8_t> content, std::size_t chunkBytes = 3)
        : bytes(std::move(content)), chunk(chunkBytes) {
        record = {this, read};
    }
    const clap::InputStream* stream() const { return &record; }
    std::size_t failAt = SIZE_MAX;
    bool endless = false;
    std::size_t delivered = 0;

private:
    static std::int64_t CLAP_CALL read(const clap::InputStream* stream, void* data, std::uint64_t size) {
        auto& self = *static_cast<ByteSource*>(stream->context);
        if (self.delivered >= self.failAt) return -1;
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, self.chunk));
        auto* out = static_cast<std::uint8_t*>(data);
        for (std::size_t i = 0; i < count; ++i, ++self.delivered) {
            if (self.delivered >= self.bytes.size() && !self.endless) return static_cast<std::int64_t>(i);
            out[i] = self.bytes.empty() ? 0 : self.bytes[self.delivered % self.bytes.size()];
        }
        return static_cast<std::int64_t>(count);
    }
    std::vector<std::uint8_t> bytes;
    std::size_t chunk;
    clap::InputStream record{};
};

}  // namespace clap_testing
