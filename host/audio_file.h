// Reading and writing audio files through libsndfile.
#pragma once

#include <sndfile.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct MonoAudio {
    std::vector<float> samples;
    double sampleRate = 44100.0;
};

// Reads any file libsndfile knows (WAV, FLAC, AIFF, ...), mixing several
// channels to one by their average. Answers false with `error` set on failure.
bool readMono(const std::string& path, MonoAudio& audio, std::string& error);

struct SoundFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// How each sample is stored in an output file.
enum class SampleFormat { float32, pcm24, pcm16 };

// The file an output name asks for: its container by the name's extension,
// and its sample format.
struct OutputFormat {
    int sndfileFormat;        // libsndfile's container and encoding bits
    std::string description;  // "FLAC, 24-bit", for messages
};

// The output format for `path`: .wav (32-bit float unless asked otherwise),
// .flac (24-bit or 16-bit), .aiff/.aif (24-bit unless asked otherwise),
// .ogg/.oga (Vorbis, which has no sample format to choose). Extensions are
// matched without regard to case. Answers none with `error` set for another
// extension or a sample format the container cannot hold.
std::optional<OutputFormat> outputFormatFor(const std::string& path, std::optional<SampleFormat> requested,
                                            std::string& error);

// A stereo file in an output format, created before the audio exists so that
// an unwritable path is reported before a long render rather than after it.
// Integer formats clip the samples to full scale.
class StereoFileWriter {
public:
    bool open(const std::string& path, double sampleRate, const OutputFormat& format, std::string& error);
    // Writes the frames both channels have and closes the file.
    bool write(const std::vector<float>& left, const std::vector<float>& right, std::string& error);

private:
    std::string path;
    SoundFile file;
};

}  // namespace host
