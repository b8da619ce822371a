// The editor's gestures on their way to the host. The editor runs on the
// host's main thread, but a CLAP plug-in may hand the host events only from
// inside `process` (the audio thread) or a parameter flush, so each gesture
// begin, value and end waits here until the next of those calls.
//
// One producer (the main thread) and one consumer (whichever thread the host
// processes or flushes on; the interface never runs both at once). Each slot
// is one atomic word holding a whole gesture, 0 when empty, so neither side
// locks, allocates or waits, and relaxed order suffices: a slot's value is
// never paired with data elsewhere.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace clap::adapter {

struct Gesture {
    enum class Kind : std::uint8_t { begin = 1, value = 2, end = 3 };
    Kind kind;
    std::uint32_t parameter;  // below 2^24
    float value;              // for Kind::value
};

class GestureQueue {
public:
    // Room for minutes of dragging between two process or flush calls.
    static constexpr std::size_t kCapacity = 4096;

    // [producer] False when the queue is full (a host that neither processes
    // nor flushes): the gesture is dropped.
    bool push(const Gesture& gesture) {
        std::atomic<std::uint64_t>& slot = slots[writeAt];
        if (slot.load(std::memory_order_relaxed) != 0) return false;
        slot.store(pack(gesture), std::memory_order_relaxed);
        writeAt = (writeAt + 1) % kCapacity;
        return true;
    }

    // [consumer] The oldest gesture, left in place until `pop`.
    std::optional<Gesture> front() const {
        const std::uint64_t word = slots[readAt].load(std::memory_order_relaxed);
        if (word == 0) return std::nullopt;
        return unpack(word);
    }

    // [consumer] Removes the gesture `front` answered.
    void pop() {
        slots[readAt].store(0, std::memory_order_relaxed);
        readAt = (readAt + 1) % kCapacity;
    }

private:
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

    // Kind in the top byte (never 0), the parameter below it, the value's bits at the bottom.
    static std::uint64_t pack(const Gesture& gesture) {
        return std::uint64_t{static_cast<std::uint8_t>(gesture.kind)} << 56 |
               std::uint64_t{gesture.parameter & 0xFFFFFFu} << 32 | std::bit_cast<std::uint32_t>(gesture.value);
    }
    static Gesture unpack(std::uint64_t word) {
        return {static_cast<Gesture::Kind>(word >> 56), static_cast<std::uint32_t>(word >> 32) & 0xFFFFFFu,
                std::bit_cast<float>(static_cast<std::uint32_t>(word))};
    }

    std::array<std::atomic<std::uint64_t>, kCapacity> slots{};
    std::size_t writeAt = 0;  // the producer's alone
    std::size_t readAt = 0;   // the consumer's alone
};

}  // namespace clap::adapter
