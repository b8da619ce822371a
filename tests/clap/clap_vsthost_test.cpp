// `vsthost` on CLAP libraries, run as a user runs it: info shows the CLAP
// facts, render takes the same options as for a VST 2 library and gives its
// samples, and files that are no usable CLAP library give one-line errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/host/vsthost_run.h"
#include "tests/support/wav_samples.h"

namespace {

namespace fs = std::filesystem;

using testing_support::RunResult;

RunResult vsthost(const std::string& arguments) { return testing_support::runVsthost(arguments); }

std::string clapPath(const std::string& name) { return std::string(CLAP_DIRECTORY) + "/" + name + ".clap"; }

class VsthostClap : public testing::Test {
protected:
    void SetUp() override {
        directory = fs::temp_directory_path() / ("vsthost-clap-test-" + std::to_string(getpid()) + "-" +
                                                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    static std::vector<float> samplesOf(const fs::path& path) {
        int channels = 0;
        return testing_support::readSamples(path.string(), channels);
    }

    fs::path directory;
};

TEST_F(VsthostClap, InfoShowsThePluginsClapFacts) {
    const RunResult info = vsthost("info " + clapPath("Quorvane"));
    ASSERT_EQ(info.exitCode, 0) << info.output;
    for (const char* line : {"id             org.effect-suite.quorvane\n", "features       audio-effect pitch-shifter stereo\n",
                             "latency        2561\n", "editor         x11, 193 x 271\n", "presets        5\n",
                             "    0  \"Input\"                  1 channel, mono, main\n"}) {
        EXPECT_NE(info.output.find(line), std::string::npos) << line << info.output;
    }
    EXPECT_NE(info.output.find("bytes, taken back\n"), std::string::npos) << info.output;
}

// A preset and a parameter set before the render, at a block size of its own,
// and parameters automated at frames inside blocks (value events at their
// sample for the CLAP plug-in, split blocks for the VST 2 library).
TEST_F(VsthostClap, RenderTakesTheSameOptionsAndGivesTheVst2Samples) {
    const fs::path vst2Out = directory / "vst2.wav";
    const fs::path clapOut = directory / "clap.wav";
    const std::string options =
        "render -P 3 -p 2=0.25 --block 300 --tail 0.5 --automate 1000:1=0.9 --automate 1000:3=0.1 "
        "--automate 4567:1=0.2 ";
    const RunResult vst2 =
        vsthost(options + std::string(PLUGIN_DIRECTORY) + "/Pallimund.so " + vst2Out.string());
    const RunResult clap = vsthost(options + clapPath("Pallimund") + " " + clapOut.string());
    ASSERT_EQ(vst2.exitCode, 0) << vst2.output;
    ASSERT_EQ(clap.exitCode, 0) << clap.output;
    EXPECT_NE(clap.output.find("rendered "), std::string::npos);
    const std::vector<float> expected = samplesOf(vst2Out);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(samplesOf(clapOut) == expected);
}

TEST_F(VsthostClap, UnusableClapFilesGiveOneLineErrors) {
    const fs::path text = directory / "text.clap";
    std::ofstream(text) << "not a library\n";
    const fs::path withoutEntry = directory / "without_entry.clap";
    fs::copy_file(LIBRARY_WITHOUT_MAIN_PATH, withoutEntry);
    const struct {
        std::string arguments;
        std::string expected;
    } cases[] = {
        {"info " + text.string(), "cannot load '" + text.string() + "' as a plug-in library"},
        {"info " + withoutEntry.string(), "has no CLAP entry 'clap_entry'"},
        {"render -P 5 " + clapPath("Tellimor") + " " + (directory / "out.wav").string(),
         "program 5 does not exist (the plug-in has 5)"},
    };
    for (const auto& [arguments, expected] : cases) {
        const RunResult result = vsthost(arguments);
        EXPECT_EQ(result.exitCode, 1) << arguments;
        EXPECT_NE(result.output.find(expected), std::string::npos) << arguments << ": " << result.output;
        EXPECT_EQ(std::count(result.output.begin(), result.output.end(), '\n'), 1) << result.output;
    }
}

}  // namespace
