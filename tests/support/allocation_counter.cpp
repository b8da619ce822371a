/*
 * Replaces the global operator new and delete so that every heap allocation in the test binary
 * passes through allocate and release. These keep running counts of allocations made, allocations
 * live and bytes live, and can make one chosen allocation throw. The testing_support functions
 * read the counters and arm that failure. All counters use relaxed atomics, so each stays exact on
 * its own but they are not ordered with one another.
 */
#include "tests/support/allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::size_t> count{0};
std::atomic<std::size_t> failCountdown{0};
std::atomic<std::size_t> live{0};
std::atomic<std::size_t> bytes{0};

void* allocate(std::size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    // Countdown: each allocation lowers an armed value by one, and the one that finds it at 1
    // throws. For example, arming 2 lets the next allocation through, fails the one after it, and
    // leaves the countdown disarmed at 0.
    std::size_t remaining = failCountdown.load(std::memory_order_relaxed);
    if (remaining != 0) {
        failCountdown.store(remaining - 1, std::memory_order_relaxed);
        if (remaining == 1) throw std::bad_alloc();
    }
    // A zero-byte request gets a 1-byte block, so it still returns a distinct, freeable pointer.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        live.fetch_add(1, std::memory_order_relaxed);
        // Uses the usable block size, so release subtracts exactly what was added here.
        bytes.fetch_add(malloc_usable_size(memory), std::memory_order_relaxed);
        return memory;
    }
    throw std::bad_alloc();
}

void release(void* memory) {
    // Deleting null leaves every counter unchanged.
    if (memory == nullptr) return;
    live.fetch_sub(1, std::memory_order_relaxed);
    bytes.fetch_sub(malloc_usable_size(memory), std::memory_order_relaxed);
    std::free(memory);
}

}  // namespace

namespace testing_support {

std::size_t allocationCount() { return count.load(std::memory_order_relaxed); }

std::size_t liveAllocations() { return live.load(std::memory_order_relaxed); }

std::size_t liveBytes() { return bytes.load(std::memory_order_relaxed); }

void failAllocationAfter(std::size_t n) { failCountdown.store(n, std::memory_order_relaxed); }

}  // namespace testing_support

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms turn a bad_alloc, including an armed failure, into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* memory) noexcept { release(memory); }
void operator delete[](void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { release(memory); }
