// Timing single processing calls: the slowest block is what drops out at low
// latency, and a spectral effect does a hop's work inside one block.
#pragma once

#include <algorithm>
#include <ctime>
#include <limits>
#include <vector>

namespace bench_support {

// This thread's processor time: a busy machine that takes the processor
// away does not count against a block (on a virtual machine it still may).
inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

// The durations of many blocks. Reading the clock around a block costs a few
// tenths of a microsecond, so these are kept apart from the cost per sample.
// Blocks are counted in passes of `positions` (the blocks of an input signal
// played again and again): the least time seen at each position is its cost
// without what a shared machine adds now and then, and the largest of those
// is the steady worst block.
class BlockTimes {
public:
    BlockTimes(std::size_t expected, std::size_t positions)
        : least(positions, std::numeric_limits<double>::infinity()) {
        seconds.reserve(expected);
    }

    template <class Process>
    void time(Process process) {
        const double start = threadSeconds();
        process();
        const double duration = threadSeconds() - start;
        seconds.push_back(duration);
        least[position] = std::min(least[position], duration);
        position = (position + 1) % least.size();
    }

    double worst() const { return *std::max_element(seconds.begin(), seconds.end()); }
    // The block slower than all but one in a thousand.
    double nearlyWorst() {
        const auto at = seconds.end() - 1 - static_cast<std::ptrdiff_t>(seconds.size() / 1000);
        std::nth_element(seconds.begin(), at, seconds.end());
        return *at;
    }
    double steadyWorst() const { return *std::max_element(least.begin(), least.end()); }

private:
    std::vector<double> seconds;
    std::vector<double> least;
    std::size_t position = 0;
};

}  // namespace bench_support
