// Sample-accurate parameter changes: a block is rendered in pieces split at
// the sample offsets where changes land, so each change takes effect exactly
// at its sample. Formats that deliver changes with offsets (VST 3 queues, CLAP
// events) walk their own event lists through a `Changes` cursor:
//
//     // Applies every pending change at an offset up to `offset` and answers
//     // the offset of the next pending change, or kNoMoreChanges.
//     std::uint32_t applyUpTo(std::uint32_t offset);
//
// and render through `render(first, count)`. Runs on the audio thread: no
// allocation, and at most one piece more than there are changes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace formats {

inline constexpr std::uint32_t kNoMoreChanges = std::numeric_limits<std::uint32_t>::max();

template <class Changes, class Render>
void renderWithChanges(std::uint32_t frames, Changes& changes, Render&& render) {
    std::uint32_t done = 0;
    while (done < frames) {
        // A cursor must answer an offset past `done`; one that does not (a host
        // that sent offsets out of order) still moves the block on.
        const std::uint32_t next = std::min(std::max(changes.applyUpTo(done), done + 1), frames);
        render(done, next - done);
        done = next;
    }
    // Changes at or past the block's end (and all of them for a block of no
    // frames, a parameter flush) hold from the next block on.
    changes.applyUpTo(kNoMoreChanges);
}

}  // namespace formats
