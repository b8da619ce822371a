// The samples of an audio file a test wrote or had written, through libsndfile.
#pragma once

#include <sndfile.h>

#include <string>
#include <vector>

namespace testing_support {

// Interleaved samples of the file, and its channel count in `channels`; none
// when it cannot be read.
inline std::vector<float> readSamples(const std::string& path, int& channels) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    channels = info.channels;
    return samples;
}

}  // namespace testing_support
