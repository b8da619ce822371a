/*
 * Decodes an audio file to one mono float channel, picks an output container and sample encoding
 * from a file name's extension, and writes two float channels as one interleaved stereo file, all
 * through libsndfile. The OutputFormat that outputFormatFor returns is passed to
 * StereoFileWriter::open, which must succeed before write. Write also closes the file, so each
 * writer takes one block of audio. Failures come back as false or an empty optional, with a
 * message in the caller's string.
 */
#include "host/audio_file.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string_view>

namespace host {
namespace {

// Frames per read. The buffer holds kChunkFrames × channels floats, so a 6-channel file uses 24576
// of them.
constexpr sf_count_t kChunkFrames = 4096;

}  // namespace

bool readMono(const std::string& path, MonoAudio& audio, std::string& error) {
    SF_INFO info{};
    // SoundFile closes the handle on every return path. With a null handle, sf_strerror gives the
    // error of the failed open.
    SoundFile file(sf_open(path.c_str(), SFM_READ, &info));
    if (!file) {
        error = "cannot read '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    // Mixing divides by channels and the buffer is sized by them, so zero channels must be turned
    // away here.
    if (info.channels < 1 || info.samplerate < 1) {
        error = "cannot read '" + path + "': no audio channels";
        return false;
    }
    audio.sampleRate = info.samplerate;
    audio.samples.clear();
    // A negative frame count reserves nothing. The loop appends whatever is actually read.
    audio.samples.reserve(static_cast<std::size_t>(std::max<sf_count_t>(info.frames, 0)));
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * channels);
    for (;;) {
        // Answers the number of interleaved frames read, and 0 at the end of the file.
        const sf_count_t frames = sf_readf_float(file.get(), chunk.data(), kChunkFrames);
        if (frames <= 0) break;
        for (sf_count_t f = 0; f < frames; ++f) {
            // Averages in double: a stereo frame of 0.5 and -0.1 becomes 0.2.
            double sum = 0.0;
            for (std::size_t c = 0; c < channels; ++c) sum += chunk[static_cast<std::size_t>(f) * channels + c];
            audio.samples.push_back(static_cast<float>(sum / static_cast<double>(channels)));
        }
    }
    // A read error also ends the loop, so this separates end of file from failure. The samples
    // read so far stay in `audio`.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
        error = "cannot read '" + path + "': " + sf_strerror(file.get());
        return false;
    }
    return true;
}

std::optional<OutputFormat> outputFormatFor(const std::string& path, std::optional<SampleFormat> requested,
                                            std::string& error) {
    struct Container {
        std::vector<std::string_view> extensions;
        int format;
        std::string_view name;
        std::optional<SampleFormat> defaultSamples;  // none: the codec has no sample format to choose
        bool holdsFloat;
    };
    // The first entry whose list holds the lowercased extension wins.
    static const std::vector<Container> containers{
        {{".wav"}, SF_FORMAT_WAV, "WAV", SampleFormat::float32, true},
        {{".flac"}, SF_FORMAT_FLAC, "FLAC", SampleFormat::pcm24, false},
        {{".aiff", ".aif"}, SF_FORMAT_AIFF, "AIFF", SampleFormat::pcm24, true},
        {{".ogg", ".oga"}, SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Ogg Vorbis", std::nullopt, false},
    };
    // Only the last extension counts, dot included: "Take.FLAC" gives ".flac", and "mix.wav.gz"
    // gives ".gz", which nothing matches.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Container& container : containers) {
        if (std::find(container.extensions.begin(), container.extensions.end(), extension) ==
            container.extensions.end()) {
            continue;
        }
        if (!container.defaultSamples) {
            if (requested) {
                error = std::string(container.name) + " has no sample format to choose; leave out --format";
                return std::nullopt;
            }
            return OutputFormat{container.format, std::string(container.name)};
        }
        // "mix.flac" with nothing requested takes pcm24 and gives SF_FORMAT_FLAC |
        // SF_FORMAT_PCM_24, "FLAC, 24-bit". A float32 request for it fails below.
        const SampleFormat samples = requested.value_or(*container.defaultSamples);
        if (samples == SampleFormat::float32 && !container.holdsFloat) {
            error = std::string(container.name) + " cannot hold float samples; use --format 24 or 16";
            return std::nullopt;
        }
        switch (samples) {
            case SampleFormat::float32:
                return OutputFormat{container.format | SF_FORMAT_FLOAT, std::string(container.name) + ", 32-bit float"};
            case SampleFormat::pcm24:
                return OutputFormat{container.format | SF_FORMAT_PCM_24, std::string(container.name) + ", 24-bit"};
            case SampleFormat::pcm16:
                return OutputFormat{container.format | SF_FORMAT_PCM_16, std::string(container.name) + ", 16-bit"};
        }
    }
    // Reached only when no container lists the extension.
    error = "cannot tell the format of '" + path + "' from its name: use .wav, .flac, .aiff, .aif, .ogg or .oga";
    return std::nullopt;
}

bool StereoFileWriter::open(const std::string& outputPath, double sampleRate, const OutputFormat& format,
                            std::string& error) {
    // Set first, so every later message names the file.
    path = outputPath;
    SF_INFO info{};
    // Rounds to whole hertz: 44099.6 becomes 44100.
    info.samplerate = static_cast<int>(std::lround(sampleRate));
    info.channels = 2;
    info.format = format.sndfileFormat;
    // Turns away encodings and rates libsndfile cannot write before any file is created.
    if (sf_format_check(&info) == 0) {
        error = "cannot write '" + path + "' as " + format.description + " at " + std::to_string(info.samplerate) +
                " Hz";
        return false;
    }
    file.reset(sf_open(path.c_str(), SFM_WRITE, &info));
    if (!file) {
        error = "cannot write '" + path + "': " + sf_strerror(nullptr);
        return false;
    }
    // Without clipping, samples beyond full scale wrap around in integer formats.
    sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool StereoFileWriter::write(const std::vector<float>& left, const std::vector<float>& right,
                                 std::string& error) {
    // Extra samples of the longer channel are dropped: 1000 and 998 samples give 998 frames.
    const std::size_t frames = std::min(left.size(), right.size());
    std::vector<float> interleaved(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
    const auto count = static_cast<sf_count_t>(frames);
    if (!file || sf_writef_float(file.get(), interleaved.data(), count) != count) {
        error = "cannot write '" + path + "': " + sf_strerror(file.get());
        return false;
    }
    // Closing writes the header's final sizes; a full disk may show only here.
    if (sf_close(file.release()) != 0) {
        error = "cannot write '" + path + "': closing the file failed";
        return false;
    }
    return true;
}

}  // namespace host
