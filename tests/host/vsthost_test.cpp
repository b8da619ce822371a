// The command-line host, run as a user runs it.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/audio_file.h"
#include "host/png_file.h"
#include "tests/host/vsthost_run.h"

namespace {

namespace fs = std::filesystem;

using testing_support::RunResult;

// Every call starts a fresh host process and blocks until it exits. The returned output holds
// standard output and standard error mixed in the order the process wrote them.
RunResult run(const std::string& arguments) { return testing_support::runVsthost(arguments); }

// Single quotes make the shell in runVsthost hand the whole path to the host as one argument, even
// when it holds spaces. For example, /tmp/a b.wav becomes '/tmp/a b.wav'.
std::string quoted(const fs::path& path) {
    std::string text = "'";
    text.append(path.string()).push_back('\'');
    return text;
}

// Each test gets its own scratch folder, and only that folder is written to. TearDown removes it,
// so an output left by a failing test cannot satisfy or break a later one.
class VstHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name together keep the folder apart from other test
        // processes running at the same time, for example
        // vsthost-test-4242-RendersAFileThroughAPresetAtItsRate.
        directory = fs::temp_directory_path() /
                    ("vsthost-test-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory);
    }
    // remove_all also deletes outputs the host left behind in a failing run.
    void TearDown() override { fs::remove_all(directory); }

    // A sine of `channels` channels (each channel scaled differently) at `rate`.
    fs::path writeInput(const std::string& name, int format, int channels = 1, int rate = 44100,
                        double seconds = 0.5) {
        const fs::path path = directory / name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a
        // function that returns void.
        EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
        // The frame count is truncated. For example, 0.5 s at 48000 Hz gives 24000 frames, which
        // RendersAFileThroughAPresetAtItsRate relies on, and at 44100 Hz it gives 22050.
        const auto frames = static_cast<std::size_t>(seconds * rate);
        std::vector<float> samples(frames * static_cast<std::size_t>(channels));
        for (std::size_t f = 0; f < frames; ++f) {
            for (int c = 0; c < channels; ++c) {
                // Samples are interleaved frame by frame. Channel c of 2 gets amplitude
                // 0.5*(c+1)/2, so 0.25 and 0.5, and their average 0.375 is what
                // SeveralChannelsAreMixedToTheOneInput expects. A mono file gets 0.5. The phase
                // steps 0.05 radians per frame whatever the rate.
                samples[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                    static_cast<float>(0.5 * (c + 1) / channels * std::sin(0.05 * static_cast<double>(f)));
            }
        }
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
        sf_close(file);
        return path;
    }

    // Only the header is read. When the file cannot be opened, the zeroed info comes back, so
    // comparisons of format, channels or frames fail instead of touching a null handle.
    static SF_INFO infoOf(const fs::path& path) {
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        if (file != nullptr) sf_close(file);
        return info;
    }

    // Root mean square of the samples. An empty vector gives 0 rather than dividing by zero, and a
    // constant 0.5 signal gives 0.5.
    static double rms(const std::vector<float>& samples) {
        double sum = 0.0;
        for (float s : samples) sum += static_cast<double>(s) * s;
        return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
    }

    fs::path directory;
};

// Every case must exit with a non-zero code, print the "vsthost: error: " prefix and include its
// own specific message. The output is searched, not matched whole.
TEST_F(VstHost, ErrorsAreOneLineWithANonZeroExit) {
    const fs::path input = writeInput("in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // A text file with a library suffix, a WAV holding only the start of a RIFF header, and a
    // folder bearing a .wav name. Each one provokes a different refusal.
    const fs::path textFile = directory / "notes.so";
    std::ofstream(textFile) << "not a library\n";
    const fs::path unreadable = directory / "garbage.wav";
    std::ofstream(unreadable) << "RIFF and nothing after it";
    const fs::path outputFolder = directory / "folder.wav";
    fs::create_directories(outputFolder);
    const std::string tellimor = quoted(TELLIMOR_PATH);

    const struct {
        const char* what;
        std::string arguments;
        const char* message;
    } cases[] = {
        {"missing input", "render " + tellimor + " " + quoted(directory / "absent.wav") + " " +
                              quoted(directory / "out.wav"),
         "does not exist"},
        {"unreadable input", "render " + tellimor + " " + quoted(unreadable) + " " + quoted(directory / "out.wav"),
         "cannot read"},
        {"not a library", "info " + quoted(textFile), "cannot load"},
        {"missing library", "info " + quoted(directory / "absent.so"), "cannot load"},
        {"library without main", "info " + quoted(LIBRARY_WITHOUT_MAIN_PATH), "no VST 2 entry point"},
        {"main answering null", "info " + quoted(PLUGIN_ANSWERING_NULL_PATH), "main answered no plug-in"},
        {"record with a wrong magic number",
         "render " + quoted(PLUGIN_WITH_WRONG_MAGIC_PATH) + " " + quoted(directory / "out.wav"), "magic number"},
        {"output equal to input", "render " + tellimor + " " + quoted(input) + " " + quoted(input),
         "is the input file"},
        {"output equal to input by another name",
         "render " + tellimor + " " + quoted(input) + " " + quoted(directory / "." / "in.wav"), "is the input file"},
        {"output in a missing folder",
         "render " + tellimor + " " + quoted(input) + " " + quoted(directory / "absent" / "out.wav"), "cannot write"},
        {"output is a folder", "render " + tellimor + " " + quoted(input) + " " + quoted(outputFolder),
         "cannot write"},
        {"no command", "", "no command"},
        {"unknown option", "render --loud " + tellimor + " " + quoted(directory / "out.wav"), "unknown option"},
        {"bad parameter", "render -p 99=0.5 " + tellimor + " " + quoted(directory / "out.wav"),
         "parameter 99 does not exist"},
        {"parameter value above 1", "render -p 1=1.5 " + tellimor + " " + quoted(directory / "out.wav"),
         "VALUE from 0 to 1"},
        {"parameter value not a number", "render --param 1=nan " + tellimor + " " + quoted(directory / "out.wav"),
         "VALUE from 0 to 1"},
        {"tail not a number", "render --tail nan " + tellimor + " " + quoted(directory / "out.wav"), "--tail"},
        {"bad program", "render --program 7 " + tellimor + " " + quoted(directory / "out.wav"),
         "program 7 does not exist"},
        {"screenshot without its picture", "screenshot " + tellimor, "needs PLUGIN and OUT.png"},
        {"screenshot onto the library", "screenshot " + tellimor + " " + tellimor, "is the plug-in library"},
        {"screenshot of a bad program", "screenshot -P 9 " + tellimor + " " + quoted(directory / "out.png"),
         "program 9 does not exist"},
        {"edit with two plug-ins", "edit " + tellimor + " " + tellimor, "needs one PLUGIN"},
    };
    // The size is taken before the cases run because several cases name the input as their output.
    // It must be unchanged after all of them.
    const auto inputSize = fs::file_size(input);
    for (const auto& c : cases) {
        const RunResult result = run(c.arguments);
        EXPECT_NE(result.exitCode, 0) << c.what;
        EXPECT_NE(result.output.find("vsthost: error: "), std::string::npos) << c.what << ": " << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.what << ": " << result.output;
    }
    EXPECT_EQ(fs::file_size(input), inputSize);  // never overwritten
    // out.wav is the target of many failing cases, and none of them may leave a partial file
    // behind.
    EXPECT_FALSE(fs::exists(directory / "out.wav"));
}

TEST_F(VstHost, RendersAFileThroughAPresetAtItsRate) {
    const fs::path input = writeInput("in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 48000);
    const fs::path output = directory / "out.wav";
    // The input lasts 0.5 s at 48000 Hz, so 24000 frames, and a tail of 0.25 s adds 12000. The
    // output keeps the input's rate and has two channels from a one-input plug-in.
    const RunResult result = run("render --program 1 --tail 0.25 " + quoted(TELLIMOR_PATH) + " " + quoted(input) +
                                 " " + quoted(output));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const SF_INFO info = infoOf(output);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 48000);
    // With no --format option, a .wav name gives 32-bit float samples.
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(info.frames, 24000 + 12000);
    host::MonoAudio audio;
    std::string error;
    ASSERT_TRUE(host::readMono(output.string(), audio, error)) << error;
    // An RMS above 0.001 shows the render is not silent.
    EXPECT_GT(rms(audio.samples), 0.001);
}

// Each output name gives the file its extension asks for, read back by
// libsndfile; integer and lossy formats hold the float render to their precision.
TEST_F(VstHost, WritesTheFormatItsOutputNameAsksFor) {
    const fs::path input = writeInput("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const fs::path reference = directory / "reference.wav";
    // This float WAV render is the reference that every other format is compared against, sample
    // by sample.
    ASSERT_EQ(run("render -P 1 --tail 0.1 " + quoted(TELLIMOR_PATH) + " " + quoted(input) + " " + quoted(reference))
                  .exitCode,
              0);
    host::MonoAudio expected;
    std::string error;
    ASSERT_TRUE(host::readMono(reference.string(), expected, error)) << error;
    struct Case {
        const char* name;
        const char* options;
        int format;
        double tolerance;  // largest difference from the float render
    };
    // Each tolerance is one step of the stored precision: 2^-15 for 16-bit, 2^-23 for 24-bit, 0
    // for float, which means bit-exact, and 0.05 for lossy Vorbis. The extension is matched
    // without regard to case (pcm16.WAV), and .aif and .oga are accepted as aliases.
    const Case cases[] = {
        {"float.wav", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0},
        {"pcm16.WAV", "--format 16", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0 / 32768},
        {"pcm24.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1.0 / 8388608},
        {"pcm16.flac", "--format 16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1.0 / 32768},
        {"pcm24.aiff", "", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1.0 / 8388608},
        {"float.aif", "--format float", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0.0},
        {"vorbis.ogg", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.05},
        {"vorbis.oga", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path output = directory / c.name;
        const RunResult result = run("render -P 1 --tail 0.1 " + std::string(c.options) + " " +
                                     quoted(TELLIMOR_PATH) + " " + quoted(input) + " " + quoted(output));
        ASSERT_EQ(result.exitCode, 0) << result.output;
        EXPECT_EQ(infoOf(output).format, c.format);
        host::MonoAudio audio;
        ASSERT_TRUE(host::readMono(output.string(), audio, error)) << error;
        // An equal length shows that the container and sample format change neither the frame
        // count nor the tail.
        ASSERT_EQ(audio.samples.size(), expected.samples.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < audio.samples.size(); ++i) {
            worst = std::max(worst, std::fabs(static_cast<double>(audio.samples[i]) - expected.samples[i]));
        }
        EXPECT_LE(worst, c.tolerance);
    }
    // A name no format goes by, or a sample format its container cannot hold, writes nothing.
    const std::pair<const char*, const char*> refused[] = {
        {"", "out.mp3"}, {"", "out"}, {"--format float", "out.flac"}, {"--format 24", "out.ogg"},
        {"--format 8", "out.wav"}};
    // None of these runs names an input, so the demo signal is rendered. Each refusal must exit
    // with exactly code 2 and must not create the file, whether the cause is an unknown extension,
    // a missing extension or a sample format the container cannot hold.
    for (const auto& [options, name] : refused) {
        const RunResult result =
            run("render " + std::string(options) + " " + quoted(TELLIMOR_PATH) + " " + quoted(directory / name));
        EXPECT_EQ(result.exitCode, 2) << name << result.output;
        EXPECT_FALSE(fs::exists(directory / name)) << name;
    }
}

TEST_F(VstHost, AccumulatingAndReplacingEntriesRenderTheSame) {
    const fs::path input = writeInput("in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const fs::path replacing = directory / "replacing.wav";
    const fs::path accumulating = directory / "accumulating.wav";
    // Block sizes of 100 and 333, together with the replacing versus accumulating entry, give
    // different buffer boundaries. Exact vector equality, with no tolerance, requires that neither
    // the block size nor the entry point changes a single sample.
    ASSERT_EQ(run("render -P 3 --block 100 " + quoted(TELLIMOR_PATH) + " " + quoted(input) + " " +
                  quoted(replacing)).exitCode, 0);
    ASSERT_EQ(run("render -P 3 --block 333 --accumulate " + quoted(TELLIMOR_PATH) + " " + quoted(input) + " " +
                  quoted(accumulating)).exitCode, 0);
    host::MonoAudio a, b;
    std::string error;
    ASSERT_TRUE(host::readMono(replacing.string(), a, error));
    ASSERT_TRUE(host::readMono(accumulating.string(), b, error));
    EXPECT_EQ(a.samples, b.samples);
}

TEST_F(VstHost, SeveralChannelsAreMixedToTheOneInput) {
    // Both channels through Tellimor's program 1 must sound as their average.
    const fs::path stereo = writeInput("stereo.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2);
    // Reading the stereo file through readMono must give 0.375·sin(0.05·f) for each frame, the
    // average of the 0.25 and 0.5 channels. EXPECT_FLOAT_EQ allows a difference of a few units in
    // the last place.
    host::MonoAudio mixed;
    std::string error;
    ASSERT_TRUE(host::readMono(stereo.string(), mixed, error));
    for (std::size_t f = 0; f < 100; ++f) {
        EXPECT_FLOAT_EQ(mixed.samples[f], static_cast<float>(0.375 * std::sin(0.05 * static_cast<double>(f))));
    }
    // A two-channel input must be accepted by a plug-in with one input.
    ASSERT_EQ(run("render " + quoted(TELLIMOR_PATH) + " " + quoted(stereo) + " " + quoted(directory / "o.wav"))
                  .exitCode,
              0);
}

TEST_F(VstHost, WithoutInputRendersTheDemoSignal) {
    const fs::path output = directory / "demo.wav";
    // With only PLUGIN and OUT, the host renders its demo signal. It must be at 44100 Hz and
    // longer than 4 s, which is 176400 frames.
    ASSERT_EQ(run("render -P 1 " + quoted(TELLIMOR_PATH) + " " + quoted(output)).exitCode, 0);
    const SF_INFO info = infoOf(output);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_GT(info.frames, 44100 * 4);
}

// Help and version output go to the same stream and exit with 0. The --version case expects the
// exact line, built by string literal concatenation with SUITE_VERSION.
TEST_F(VstHost, HelpForTheToolAndEachCommand) {
    const struct {
        const char* arguments;
        const char* expected;
    } cases[] = {
        {"--help", "vsthost render [options] PLUGIN [IN] OUT"},
        {"info --help", "usage: vsthost info PLUGIN"},
        {"render --help", "--accumulate"},
        {"screenshot --help", "private Xvfb"},
        {"edit --help", "Ctrl-C"},
        {"--version", "vsthost " SUITE_VERSION "\n"},
    };
    for (const auto& c : cases) {
        const RunResult result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << c.arguments;
        EXPECT_NE(result.output.find(c.expected), std::string::npos) << c.arguments << ": " << result.output;
    }
}

TEST_F(VstHost, InfoShowsRecordProgramsAndParameterTexts) {
    const RunResult result = run("info " + quoted(TELLIMOR_PATH));
    ASSERT_EQ(result.exitCode, 0) << result.output;
    // The fragments include padded column labels and quoted parameter texts, so the search also
    // checks that the spacing inside the quotes is kept.
    for (const char* expected : {"0x4B713032", "inputs         1", "outputs        2", "Blitter", "Squashed",
                                 "Zipper", "Breakdown", "Spin", "\"  name=4  \"", "\"  label=0  \"", "0.000000"}) {
        EXPECT_NE(result.output.find(expected), std::string::npos) << expected << "\n" << result.output;
    }
}

// Someone else's build of the interface: a plug-in from Debian's
// dpf-plugins-vst checks our record layout and callback from the other side.
TEST_F(VstHost, DrivesAThirdPartyPlugin) {
    const fs::path peer = "/usr/lib/vst/MaBitcrush-vst.so";
    // GTEST_SKIP returns from the test, so nothing below runs on a machine without the package.
    if (!fs::exists(peer)) GTEST_SKIP() << peer << " is not installed (package dpf-plugins-vst)";
    const RunResult info = run("info " + quoted(peer));
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("resolution"), std::string::npos) << info.output;

    const fs::path input = writeInput("in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const fs::path output = directory / "crushed.wav";
    // -p 0=0.1 sets parameter 0 to 0.1. The output may be longer than the input because of the
    // tail, so only the input's length is compared.
    ASSERT_EQ(run("render -p 0=0.1 " + quoted(peer) + " " + quoted(input) + " " + quoted(output)).exitCode, 0);
    host::MonoAudio dry, wet;
    std::string error;
    ASSERT_TRUE(host::readMono(input.string(), dry, error));
    ASSERT_TRUE(host::readMono(output.string(), wet, error));
    ASSERT_GE(wet.samples.size(), dry.samples.size());
    double difference = 0.0;
    for (std::size_t i = 0; i < dry.samples.size(); ++i) difference += std::fabs(wet.samples[i] - dry.samples[i]);
    // A mean absolute difference above 0.01 per sample shows the plug-in changed the audio. An RMS
    // above 0.05 shows it did not simply mute it.
    EXPECT_GT(difference / static_cast<double>(dry.samples.size()), 0.01);
    EXPECT_GT(rms(wet.samples), 0.05);
}

// Processes whose environment holds `marker`: what a run started and left
// behind. Other tests may run X servers at the same time, so the servers are
// told apart by what they inherited, not counted.
std::size_t processesMarkedWith(const std::string& marker) {
    // Each /proc entry that is not a process, or whose environ cannot be read, yields an empty
    // string and is not counted. An error opening /proc ends the loop and returns the count so
    // far. The NUL-separated variables are searched as one block.
    std::size_t count = 0;
    std::error_code error;
    for (auto it = fs::directory_iterator("/proc", error); !error && it != fs::directory_iterator(); ++it) {
        std::ifstream environment(it->path() / "environ", std::ios::binary);
        const std::string variables((std::istreambuf_iterator<char>(environment)), std::istreambuf_iterator<char>());
        if (variables.find(marker) != std::string::npos) ++count;
    }
    return count;
}

// With no DISPLAY the host starts a private Xvfb for the shot and stops it.
TEST_F(VstHost, ScreenshotsAThirdPartyEditorWithAPrivateServer) {
    const fs::path peer = "/usr/lib/vst/3BandEQ-vst.so";
    const fs::path withoutEditor = "/usr/lib/vst/Kars-vst.so";
    if (!fs::exists(peer) || !fs::exists(withoutEditor)) GTEST_SKIP() << "package dpf-plugins-vst is not installed";
    // Without DISPLAY the host has no server to use and must start its own.
    unsetenv("DISPLAY");
    const std::string marker = "VSTHOST_TEST_RUN=" + std::to_string(::getpid()) + "-private-server";
    // The value set is the part after '=', so a child's environment holds exactly the text of
    // marker. The pid keeps the marker apart from runs in other test processes.
    setenv("VSTHOST_TEST_RUN", marker.substr(marker.find('=') + 1).c_str(), 1);
    const fs::path shot = directory / "eq.png";
    // Its editor and the GL library under it leave blocks unfreed at exit; in
    // a sanitizer build that is theirs to answer for, not the host's.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const std::string savedOptions = sanitizerOptions != nullptr ? sanitizerOptions : "";
    // detect_leaks=0 is appended to any existing options with the ':' separator, so the other
    // options the run was given still apply.
    setenv("ASAN_OPTIONS", (savedOptions + (savedOptions.empty() ? "" : ":") + "detect_leaks=0").c_str(), 1);
    const RunResult result = run("screenshot " + quoted(peer) + " " + quoted(shot));
    // The saved setting is restored before any assertion, so a failed ASSERT cannot leave later
    // tests in this process with leak detection off.
    if (sanitizerOptions != nullptr) {
        setenv("ASAN_OPTIONS", savedOptions.c_str(), 1);
    } else {
        unsetenv("ASAN_OPTIONS");
    }
    ASSERT_EQ(result.exitCode, 0) << result.output;
    host::RgbPicture picture;
    std::string error;
    ASSERT_TRUE(host::readPng(shot.string(), picture, error)) << error;
    EXPECT_EQ(picture.width, 392);  // the size its effEditGetRect gives
    EXPECT_EQ(picture.height, 372);
    // The distinct pixel values are counted as a set, so a blank or single-colour picture fails.
    const std::set<std::uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
    EXPECT_GT(colours.size(), 100u) << "an editor draws more than a few flat colours";

    // A plug-in without an editor must be refused, and no PNG may be created for it.
    const RunResult refused = run("screenshot " + quoted(withoutEditor) + " " + quoted(directory / "none.png"));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.output.find("has no editor"), std::string::npos) << refused.output;
    EXPECT_FALSE(fs::exists(directory / "none.png"));
    // Later runs from this process no longer carry the marker.
    unsetenv("VSTHOST_TEST_RUN");
    // The count is taken after run has returned, so any marked process still present outlived the
    // host that started it.
    EXPECT_EQ(processesMarkedWith(marker), 0u) << "the private server was left running";
}

}  // namespace
