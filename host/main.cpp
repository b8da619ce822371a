// vsthost: loads a VST 2 plug-in library as a host does, shows what it offers,
// renders audio files (or a built-in demo signal) through it, and opens its
// editor for a screenshot or for a person to try.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/suite_version.h"
#include "host/audio_file.h"
#include "host/bridged_plugin.h"
#include "host/clap_plugin.h"
#include "host/demo_signal.h"
#include "host/editor_session.h"
#include "host/png_file.h"
#include "host/private_x_server.h"
#include "host/render.h"
#include "host/vst3_plugin.h"

namespace {

using namespace vst2;

// Printed whole on --help. After a command-line error, usageError prints only its first paragraph.
constexpr std::string_view kInfoUsage =
    "usage: vsthost info PLUGIN\n"
    "\n"
    "Shows the plug-in's record, its parameters with their texts and its programs;\n"
    "for a CLAP library, what a CLAP host reads: descriptor, ports, parameters,\n"
    "presets, latency, tail, editor and state.\n";

constexpr std::string_view kRenderUsage =
    "usage: vsthost render [options] PLUGIN [IN] OUT\n"
    "\n"
    "Runs IN (WAV, FLAC, AIFF, Ogg; several channels are mixed to one) through the\n"
    "plug-in at the file's sample rate and writes OUT as a stereo file in the format\n"
    "its name asks for: .wav (32-bit float), .flac (24-bit), .aiff or .aif (24-bit),\n"
    ".ogg or .oga (Vorbis). Without IN a built-in demo signal (44.1 kHz) is rendered.\n"
    "\n"
    "options:\n"
    "  --program N, -P N     select program N first\n"
    "  --param I=V, -p I=V   set parameter I to V, 0 to 1 (after the program; repeatable)\n"
    "  --block N             block size in samples (default 512)\n"
    "  --automate F:I=V      set parameter I to V at frame F, inside its block where\n"
    "                        the plug-in takes timed changes (VST 3, CLAP), else\n"
    "                        between two pieces of the block (repeatable; F:P=N\n"
    "                        selects program N)\n"
    "  --accumulate          use the accumulating entry instead of the replacing one\n"
    "  --format F            samples of OUT: float, 24 or 16 (where its format allows)\n"
    "  --tail SECONDS        silence appended so echoes ring out (default 1)\n";

constexpr std::string_view kScreenshotUsage =
    "usage: vsthost screenshot [options] PLUGIN OUT.png\n"
    "\n"
    "Opens the plug-in's editor in a window of its own, as a Linux host does, waits\n"
    "until it has painted and writes the window's picture to OUT.png. Without a\n"
    "reachable DISPLAY a private Xvfb is started for the shot.\n"
    "\n"
    "options:\n"
    "  --program N, -P N     select program N first\n"
    "  --param I=V, -p I=V   set parameter I to V, 0 to 1 (after the program; repeatable)\n"
    "  --scale S             tell the editor to draw at S (2 or 200% for 200 %), as hosts\n"
    "                        do on high-density screens; without it the plug-in asks the system\n";

constexpr std::string_view kEditUsage =
    "usage: vsthost edit [options] PLUGIN\n"
    "\n"
    "Opens the plug-in's editor in a window on your display and prints every\n"
    "parameter change the editor reports (index, value, display text), and the\n"
    "begin and end of each gesture around them, until the window is closed or\n"
    "Ctrl-C is pressed.\n"
    "\n"
    "options:\n"
    "  --program N, -P N     select program N first\n"
    "  --param I=V, -p I=V   set parameter I to V, 0 to 1 (after the program; repeatable)\n"
    "  --scale S             tell the editor to draw at S (2 or 200% for 200 %)\n";

// Its first paragraph doubles as the synopsis printed after an error outside any command.
constexpr std::string_view kCommandsUsage =
    "usage: vsthost info PLUGIN\n"
    "       vsthost render [options] PLUGIN [IN] OUT\n"
    "       vsthost screenshot [options] PLUGIN OUT.png\n"
    "       vsthost edit [options] PLUGIN\n"
    "       vsthost COMMAND --help\n"
    "       vsthost --version\n"
    "\n"
    "Loads a VST 2 plug-in library as a host does: a Linux .so, or a Windows\n"
    "DLL run under Wine through vstbridge32.exe or vstbridge64.exe; or a VST 3\n"
    "bundle (NAME.vst3, its Linux library in process, its Windows one under Wine);\n"
    "or a CLAP library (.clap, Linux or Windows) through its first plug-in.\n"
    "  info        shows the plug-in's record, parameters and programs\n"
    "  render      runs an audio file, or a built-in demo signal, through the plug-in\n"
    "  screenshot  writes a picture of the plug-in's editor\n"
    "  edit        opens the plug-in's editor and prints the changes it makes\n";

// Written with fwrite rather than printf, so percent signs in the text are printed as they stand.
void printUsage(std::FILE* stream, std::string_view usage) {
    std::fwrite(usage.data(), 1, usage.size(), stream);
}

// "help" as a bare word counts too, e.g. "vsthost render help".
bool asksForHelp(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

// Seconds a render must run before its progress bar appears.
constexpr double kProgressAfterSeconds = 1.0;
// Milliseconds between editor idles in both edit loops, local and bridged.
constexpr int kEditIdleMs = 30;
// 1 << 20 = 1048576 samples, the largest --block accepted.
constexpr std::int32_t kMaxBlockSize = 1 << 20;
// One hour, the longest --tail accepted.
constexpr int kMaxTailSeconds = 3600;

// Exit status 1 marks a failure while running. usageError answers 2 for a malformed command line.
int fail(const std::string& message) {
    std::fprintf(stderr, "vsthost: error: %s\n", message.c_str());
    return 1;
}

// The error and the command's synopsis (the first paragraph of its usage).
int usageError(const std::string& message, std::string_view usage = kCommandsUsage) {
    std::fprintf(stderr, "vsthost: error: %s\n", message.c_str());
    // Cuts just after the line break that begins the first blank line. For kInfoUsage this prints
    // only its "usage: vsthost info PLUGIN" line.
    printUsage(stderr, usage.substr(0, usage.find("\n\n") + 1));
    return 2;
}

int renderUsageError(const std::string& message) { return usageError(message, kRenderUsage); }

template <class Number>
std::optional<Number> parseNumber(std::string_view text) {
    // The whole text must be the number: "12x", " 12", "+12" and "" all give none. Floating-point
    // parses accept "inf" and "nan", so callers test ranges with negated comparisons.
    Number value{};
    const auto* end = text.data() + text.size();
    const auto [rest, status] = std::from_chars(text.data(), end, value);
    if (status != std::errc() || rest != end) return std::nullopt;
    return value;
}

std::string fourCharacters(std::int32_t id) {
    std::string text;
    // Takes the highest byte first and shows each byte outside printable ASCII as a dot, so
    // 0x41420A43 gives "AB.C".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<std::uint32_t>(id) >> shift) & 0xFF);
        text += (c >= 32 && c < 127) ? c : '.';
    }
    return text;
}

std::string flagNames(std::int32_t flags) {
    const struct {
        std::int32_t flag;
        const char* name;
    } known[] = {{effFlagsHasEditor, "HasEditor"},       {effFlagsHasClip, "HasClip"},
                 {effFlagsHasVu, "HasVu"},               {effFlagsCanMono, "CanMono"},
                 {effFlagsCanReplacing, "CanReplacing"}, {effFlagsProgramChunks, "ProgramChunks"},
                 {effFlagsIsSynth, "IsSynth"},           {effFlagsNoSoundInStop, "NoSoundInStop"},
                 {effFlagsCanDoubleReplacing, "CanDoubleReplacing"}};
    // Lists only the flags in `known`, in table order and separated by spaces. Other set bits are
    // left out, and no known flag gives an empty string.
    std::string names;
    for (const auto& entry : known) {
        if ((flags & entry.flag) == 0) continue;
        if (!names.empty()) names += ' ';
        names += entry.name;
    }
    return names;
}

// What a host saving and restoring a project does with a plug-in that keeps
// its program as a chunk: takes the chunk and hands a copy back.
std::string chunkRoundTrip(host::Plugin& plugin) {
    // 64 << 20 bytes, that is 64 MiB.
    constexpr vst2::IntPtr kMaxChunkBytes = 64 << 20;
    void* data = nullptr;
    // Index 1 asks for the current program's chunk. The plug-in keeps the buffer and hands back
    // only its address and size.
    const vst2::IntPtr size = plugin.dispatch(effGetChunk, 1, 0, &data);
    if (data == nullptr || size <= 0) return "none offered";
    // Reported without reading, so an implausible size is never copied.
    if (size > kMaxChunkBytes) return std::to_string(size) + " bytes claimed, more than a host keeps";
    const auto* bytes = static_cast<const char*>(data);
    // Handed back from the host's own copy, as a restored project would be, rather than from the
    // plug-in's buffer.
    std::vector<char> copy(bytes, bytes + size);
    const bool taken = plugin.dispatch(effSetChunk, 1, size, copy.data()) != 0;
    return std::to_string(size) + " bytes (program), " + (taken ? "taken back" : "refused when handed back");
}

// The VST 2 record's own fields.
void printRecordFacts(host::Plugin& plugin) {
    AEffect& r = plugin.record();
    std::printf("magic          0x%08X (%s)\n", static_cast<unsigned>(r.magic), fourCharacters(r.magic).c_str());
    std::printf("uniqueID       0x%08X (%s)\n", static_cast<unsigned>(r.uniqueID),
                fourCharacters(r.uniqueID).c_str());
    std::printf("version        %d\n", r.version);
    std::printf("VST version    %ld\n", static_cast<long>(plugin.dispatch(effGetVstVersion)));
    std::printf("category       %ld\n", static_cast<long>(plugin.dispatch(effGetPlugCategory)));
    std::printf("inputs         %d\n", r.numInputs);
    std::printf("outputs        %d\n", r.numOutputs);
    std::printf("flags          0x%X (%s)\n", static_cast<unsigned>(r.flags), flagNames(r.flags).c_str());
    // Asked only when the record declares program chunks.
    if ((r.flags & effFlagsProgramChunks) != 0) std::printf("chunk          %s\n", chunkRoundTrip(plugin).c_str());
}

// What a VST 3 plug-in's factory and interfaces tell, then its flags as the
// proxy record carries them and a round trip of its state.
void printVst3Facts(host::Plugin& plugin) {
    const struct {
        const char* label;
        host::Vst3Fact fact;
    } facts[] = {{"class ID", host::classIdFact},       {"category", host::categoryFact},
                 {"subcategories", host::subCategoriesFact}, {"version", host::classVersionFact},
                 {"SDK version", host::sdkVersionFact}, {"buses", host::busesFact},
                 {"latency", host::latencyFact},        {"tail", host::tailFact},
                 {"units", host::unitsFact}};
    for (const auto& [label, fact] : facts) {
        // Each fact comes back as text through the one fact opcode, with the fact passed as the
        // index.
        std::printf("%-14s %s\n", label, plugin.text(host::kVst3FactOpcode, fact).c_str());
    }
    const std::int32_t flags = plugin.record().flags;
    std::printf("flags          0x%X (%s)\n", static_cast<unsigned>(flags), flagNames(flags).c_str());
    // Always attempted here, unlike printRecordFacts, which asks only when the flag is set.
    std::printf("state          %s\n", chunkRoundTrip(plugin).c_str());
}

int showInfo(const std::string& path) {
    // A Linux CLAP library gets its own report. A Windows one goes through loadPlugin like every
    // other path.
    if (host::isClapLibrary(path) && !host::isWindowsLibrary(path)) return host::showClapInfo(path);
    std::string error;
    auto plugin = host::loadPlugin(path, error);
    if (!plugin) return fail(error);
    AEffect& r = plugin->record();
    std::printf("plug-in        %s\n", path.c_str());
    // Names the plug-in leaves empty are skipped.
    for (const auto& [label, opcode] : {std::pair{"effect name", effGetEffectName},
                                        std::pair{"vendor", effGetVendorString},
                                        std::pair{"product", effGetProductString}}) {
        const std::string answer = plugin->text(opcode);
        if (!answer.empty()) std::printf("%-14s %s\n", label, answer.c_str());
    }
    if (host::isVst3Path(path)) {
        printVst3Facts(*plugin);
    } else {
        printRecordFacts(*plugin);
    }
    std::printf("initialDelay   %d\n", r.initialDelay);
    std::printf("ioRatio        %g\n", static_cast<double>(r.ioRatio));
    // Parameters as the plug-in starts; listing the programs selects each.
    std::printf("parameters     %d\n", r.numParams);
    std::printf("  %3s  %-24s %-12s %-12s %s\n", "#", "name", "display", "label", "value");
    for (std::int32_t i = 0; i < r.numParams; ++i) {
        // Name and label are quoted so empty or space-padded texts stay visible; the display text
        // is not quoted.
        std::printf("  %3d  %-24s %-12s %-12s %.6f\n", i, ('"' + plugin->text(effGetParamName, i) + '"').c_str(),
                    plugin->text(effGetParamDisplay, i).c_str(),
                    ('"' + plugin->text(effGetParamLabel, i) + '"').c_str(),
                    static_cast<double>(plugin->getParameter(i)));
    }
    std::printf("programs       %d\n", r.numPrograms);
    // Restored after the listing, so the plug-in ends on the program it started with.
    const auto current = plugin->dispatch(effGetProgram);
    for (std::int32_t p = 0; p < r.numPrograms; ++p) {
        plugin->dispatch(effSetProgram, 0, p);
        std::printf("  %3d  %s\n", p, plugin->text(effGetProgramName).c_str());
    }
    plugin->dispatch(effSetProgram, 0, current);
    return 0;
}

using ParameterSetting = std::pair<std::int32_t, float>;  // index, value

// The program and parameter values a command sets before it starts, and
// for an editor the scale it is told to draw at.
struct PluginSetup {
    // An empty program or scale, and an empty list of parameters, leave the plug-in as it starts.
    std::optional<std::int32_t> program;
    std::vector<ParameterSetting> params;
    std::optional<float> editorScale;
};

struct RenderOptions {
    PluginSetup setup;
    host::RenderSettings settings;
    std::optional<host::SampleFormat> sampleFormat;
    // Seconds of silence appended; parseRender keeps the value from 0 to kMaxTailSeconds.
    double tailSeconds = 1.0;
    // PLUGIN, the optional IN, and OUT, in command-line order; render checks that there are two or
    // three.
    std::vector<std::string> positional;
};

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    // equivalent answers true only when both paths exist. An output that has not been written yet
    // is compared by its weakly canonical path instead, so "./out.wav" and "out.wav" match. Any
    // error makes the answer false.
    if (std::filesystem::equivalent(a, b, error)) return true;
    const auto canonicalA = std::filesystem::weakly_canonical(a, error);
    const auto canonicalB = std::filesystem::weakly_canonical(b, error);
    return !error && canonicalA == canonicalB;
}

// Drawn on a terminal once a render has taken longer than a second.
class ProgressBar {
public:
    // Stays silent when stderr is not a terminal. The clock starts at construction.
    explicit ProgressBar(bool terminal) : allowed(terminal) {}
    ~ProgressBar() {
        // Ends the bar's line so that later output starts on a new one.
        if (visible) std::fputc('\n', stderr);
    }
    void update(double done) {
        if (!allowed) return;
        if (!visible) {
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
            if (elapsed.count() < kProgressAfterSeconds) return;
            visible = true;
        }
        // done runs from 0 to 1; the bar is redrawn only when the whole percent changes.
        const int percent = static_cast<int>(done * 100.0);
        if (percent == lastPercent) return;
        lastPercent = percent;
        constexpr int kWidth = 40;
        // 53 % fills 53 * 40 / 100 = 21 of the 40 places, and spaces pad the rest. The leading \r
        // draws over the previous bar.
        const int filled = percent * kWidth / 100;
        std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "========================================",
                     kWidth - filled, "", percent);
    }

private:
    bool allowed;
    bool visible = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    int lastPercent = -1;
};

// The complaint about a program or parameter index outside 0 .. count - 1.
std::optional<std::string> missing(const char* what, std::int32_t index, std::int32_t count) {
    // Negative indices count as missing too. Index 5 with a count of 3 gives "program 5 does not
    // exist (the plug-in has 3)".
    if (index >= 0 && index < count) return std::nullopt;
    return std::string(what) + " " + std::to_string(index) + " does not exist (the plug-in has " +
           std::to_string(count) + ")";
}

// Selects the program and sets the parameters; answers the complaint when an
// index does not exist.
std::optional<std::string> applySetup(host::Plugin& plugin, const PluginSetup& setup) {
    // The program is set first, so parameters given with it override what the program set. The
    // first missing index stops the setup, with the earlier settings already applied.
    if (setup.program) {
        if (auto problem = missing("program", *setup.program, plugin.record().numPrograms)) return problem;
        plugin.dispatch(effSetProgram, 0, *setup.program);
    }
    for (const auto& [index, value] : setup.params) {
        if (auto problem = missing("parameter", index, plugin.record().numParams)) return problem;
        plugin.setParameter(index, value);
    }
    // Before the editor opens, as hosts that know the screen's scale send it.
    if (setup.editorScale) {
        plugin.dispatch(effVendorSpecific, kScaleVendorIndex, kSetContentScaleFactor, nullptr, *setup.editorScale);
    }
    return std::nullopt;
}

int render(const RenderOptions& options) {
    if (options.positional.size() < 2 || options.positional.size() > 3) {
        return renderUsageError("render needs PLUGIN [IN] OUT");
    }
    const std::string& pluginPath = options.positional[0];
    const bool hasInput = options.positional.size() == 3;
    const std::string inputPath = hasInput ? options.positional[1] : std::string();
    const std::string& outputPath = options.positional.back();
    // Both checks come before anything is read or opened for writing, so a mistaken argument order
    // cannot overwrite the input or the library.
    if (hasInput && sameFile(inputPath, outputPath)) {
        return fail("output '" + outputPath + "' is the input file; it is never overwritten");
    }
    if (sameFile(pluginPath, outputPath)) return fail("output '" + outputPath + "' is the plug-in library");

    host::MonoAudio audio;
    std::string error;
    // OUT's format is settled from its name before the input is read, so a bad name fails at once.
    const auto format = host::outputFormatFor(outputPath, options.sampleFormat, error);
    if (!format) return renderUsageError(error);
    if (hasInput) {
        // Checked first, to give a clearer message than the reader's.
        if (!std::filesystem::exists(inputPath)) return fail("input '" + inputPath + "' does not exist");
        if (!host::readMono(inputPath, audio, error)) return fail(error);
    } else {
        audio.samples = host::demoSignal();
        audio.sampleRate = host::kDemoSampleRate;
    }
    auto plugin = host::loadPlugin(pluginPath, error);
    if (!plugin) return fail(error);

    if (const auto problem = applySetup(*plugin, options.setup)) return fail(*problem);
    // Scheduled changes are checked against the loaded plug-in's counts, which parsing could not
    // know.
    for (const host::ScheduledChange& change : options.settings.changes) {
        const auto problem = change.program ? missing("program", change.index, plugin->record().numPrograms)
                                            : missing("parameter", change.index, plugin->record().numParams);
        if (problem) return fail(*problem);
    }

    // renderProblem answers an empty text when the record can run with these settings; any other
    // text is the reason it cannot.
    if (const std::string problem = host::renderProblem(plugin->record(), options.settings); !problem.empty()) {
        return fail("cannot render through '" + pluginPath + "': " + problem);
    }
    host::StereoFileWriter writer;
    // Opened before rendering, so an unwritable OUT fails before the work starts.
    if (!writer.open(outputPath, audio.sampleRate, *format, error)) return fail(error);

    // Tail length in frames at the input's rate: 1.0 s at 48000 Hz appends 48000 zero samples.
    const auto tail = static_cast<std::size_t>(options.tailSeconds * audio.sampleRate);
    audio.samples.resize(audio.samples.size() + tail, 0.0f);
    plugin->start(static_cast<float>(audio.sampleRate), options.settings.blockSize);
    host::StereoAudio out;
    const auto started = std::chrono::steady_clock::now();
    {
        // Scoped so the bar's destructor ends its line before the summary is printed.
        ProgressBar bar(isatty(STDERR_FILENO) != 0);
        out = host::renderThrough(plugin->record(), audio.samples, options.settings,
                                  [&bar](double done) { bar.update(done); }, plugin->localAnswers(),
                                  plugin->timedChanges());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    plugin->stop();
    if (!writer.write(out.left, out.right, error)) return fail(error);
    std::printf("%s\n", host::renderSummary(out, audio.sampleRate, took.count()).c_str());
    return 0;
}

// INDEX=VALUE with VALUE a normalised value from 0 to 1.
std::optional<ParameterSetting> parseParameterSetting(std::optional<std::string_view> text) {
    // "2=0.5" gives {2, 0.5}. "2=1.5", "=0.5" and a missing text all give none.
    const auto equals = text ? text->find('=') : std::string_view::npos;
    if (equals == std::string_view::npos) return std::nullopt;
    const auto index = parseNumber<std::int32_t>(text->substr(0, equals));
    const auto value = parseNumber<float>(text->substr(equals + 1));
    // The negated test also refuses NaN.
    if (!index || !value || !(*value >= 0.0f && *value <= 1.0f)) return std::nullopt;
    return ParameterSetting{*index, *value};
}

// FRAME:INDEX=VALUE, or FRAME:P=PROGRAM for a program change.
std::optional<host::ScheduledChange> parseScheduledChange(std::optional<std::string_view> text) {
    // "48000:3=0.25" sets parameter 3 to 0.25 at frame 48000, and "96000:P=2" selects program 2
    // there. A negative frame fails the unsigned parse. Indices are checked only later, against
    // the plug-in.
    const auto colon = text ? text->find(':') : std::string_view::npos;
    if (colon == std::string_view::npos) return std::nullopt;
    const auto frame = parseNumber<std::uint64_t>(text->substr(0, colon));
    const std::string_view rest = text->substr(colon + 1);
    if (!frame) return std::nullopt;
    if (rest.starts_with("P=")) {
        const auto program = parseNumber<std::int32_t>(rest.substr(2));
        if (!program) return std::nullopt;
        return host::ScheduledChange{*frame, true, *program, 0.0f};
    }
    const auto setting = parseParameterSetting(rest);
    if (!setting) return std::nullopt;
    return host::ScheduledChange{*frame, false, setting->first, setting->second};
}

// notOne leaves the argument to the caller. taken means the option and its value were consumed.
// malformed means the error text has been set.
enum class SetupOption { notOne, taken, malformed };

// Takes --program/-P and --param/-p into `setup`; `next` yields the option's value.
template <class Next>
SetupOption takeSetupOption(std::string_view arg, Next&& next, PluginSetup& setup, std::string& error) {
    // A later --program replaces an earlier one, while --param values accumulate in order.
    if (arg == "--program" || arg == "-P") {
        // next() consumes the following argument. At the end of the list it gives none, which
        // counts as malformed.
        const auto value = next();
        const auto program = value ? parseNumber<std::int32_t>(*value) : std::nullopt;
        if (!program) {
            error = "--program needs a whole number";
            return SetupOption::malformed;
        }
        setup.program = program;
        return SetupOption::taken;
    }
    if (arg == "--param" || arg == "-p") {
        const auto setting = parseParameterSetting(next());
        if (!setting) {
            error = "--param needs INDEX=VALUE with VALUE from 0 to 1, e.g. 2=0.5";
            return SetupOption::malformed;
        }
        setup.params.push_back(*setting);
        return SetupOption::taken;
    }
    return SetupOption::notOne;
}

// Walks a command's arguments from argv[2]: help prints `usage`, setup
// options go into `setup`, and every other argument goes to `other`
// (arg, next), which answers an exit code to stop with. Answers the exit code
// to stop with, or none when the command should run.
template <class Other>
std::optional<int> walkArguments(int argc, char** argv, std::string_view usage, PluginSetup& setup, Other&& other) {
    for (int i = 2; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Advancing i here makes the loop skip over an option's value.
        const auto next = [&]() -> std::optional<std::string_view> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string_view(argv[++i]);
        };
        // Help wins wherever it stands, unless an earlier argument has already stopped the walk.
        if (asksForHelp(arg)) {
            printUsage(stdout, usage);
            return 0;
        }
        std::string problem;
        const SetupOption setupOption = takeSetupOption(arg, next, setup, problem);
        if (setupOption == SetupOption::malformed) return usageError(problem, usage);
        if (setupOption == SetupOption::taken) continue;
        if (const std::optional<int> stop = other(arg, next)) return stop;
    }
    return std::nullopt;
}

std::optional<int> unknownOption(std::string_view arg, std::string_view usage) {
    // A lone "-" is not an option and becomes a positional argument.
    if (arg.size() > 1 && arg[0] == '-') return usageError("unknown option '" + std::string(arg) + "'", usage);
    return std::nullopt;
}

int parseRender(int argc, char** argv) {
    RenderOptions options;
    // Setup options never reach this lambda, because walkArguments takes them first.
    const auto takeRenderOption = [&](std::string_view arg, auto& next) -> std::optional<int> {
        if (arg == "--block") {
            const auto value = next();
            const auto block = value ? parseNumber<std::int32_t>(*value) : std::nullopt;
            // Accepts 1 to 1048576 inclusive; a missing value fails as well.
            if (!block || *block < 1 || *block > kMaxBlockSize) {
                return renderUsageError("--block needs a size from 1 to " + std::to_string(kMaxBlockSize));
            }
            options.settings.blockSize = *block;
        } else if (arg == "--automate") {
            const auto change = parseScheduledChange(next());
            if (!change) return renderUsageError("--automate needs FRAME:INDEX=VALUE (VALUE 0 to 1) or FRAME:P=PROGRAM");
            options.settings.changes.push_back(*change);
        } else if (arg == "--accumulate") {
            options.settings.accumulate = true;
        } else if (arg == "--format") {
            const auto value = next();
            // A missing value compares unequal to all three and ends in the error.
            if (value == "float") {
                options.sampleFormat = host::SampleFormat::float32;
            } else if (value == "24") {
                options.sampleFormat = host::SampleFormat::pcm24;
            } else if (value == "16") {
                options.sampleFormat = host::SampleFormat::pcm16;
            } else {
                return renderUsageError("--format needs float, 24 or 16");
            }
        } else if (arg == "--tail") {
            const auto value = next();
            const auto tail = value ? parseNumber<double>(*value) : std::nullopt;
            // The negated test also refuses NaN.
            if (!tail || !(*tail >= 0.0 && *tail <= kMaxTailSeconds)) {
                return renderUsageError("--tail needs seconds from 0 to " + std::to_string(kMaxTailSeconds));
            }
            options.tailSeconds = *tail;
        } else if (const auto unknown = unknownOption(arg, kRenderUsage)) {
            return unknown;
        } else {
            options.positional.emplace_back(arg);
        }
        return std::nullopt;
    };
    const auto stop = walkArguments(argc, argv, kRenderUsage, options.setup, takeRenderOption);
    // The sort is stable, so changes at the same frame keep their command-line order and the later
    // one is applied last.
    std::stable_sort(options.settings.changes.begin(), options.settings.changes.end(),
                     [](const host::ScheduledChange& a, const host::ScheduledChange& b) { return a.frame < b.frame; });
    return stop ? *stop : render(options);
}

// Loads the plug-in, applies the setup and opens its editor, with a private
// X server when no display answers (`server` keeps it alive).
struct OpenEditor {
    std::unique_ptr<host::Plugin> plugin;
    // Declared after the plug-in, so the editor, which holds a reference to it, is destroyed
    // first.
    std::unique_ptr<host::EditorSession> editor;
};

// On failure answers the reason. `opened` may then already hold a loaded plug-in, which the
// caller's OpenEditor destroys.
std::optional<std::string> openEditor(const std::string& pluginPath, const PluginSetup& setup, OpenEditor& opened) {
    std::string error;
    opened.plugin = host::loadPlugin(pluginPath, error);
    if (!opened.plugin) return error;
    if (auto problem = applySetup(*opened.plugin, setup)) return problem;
    const std::string name = opened.plugin->text(effGetEffectName);
    // A nameless "/plugins/Foo.so" gets the title "Foo (vsthost)".
    const std::string title =
        (name.empty() ? std::filesystem::path(pluginPath).stem().string() : name) + " (vsthost)";
    opened.editor = host::EditorSession::open(*opened.plugin, title, error);
    if (!opened.editor) return "cannot open the editor of '" + pluginPath + "': " + error;
    return std::nullopt;
}

// The Windows library a plug-in path runs under Wine (a DLL, or a VST 3
// bundle's Windows library where it has none for Linux); empty for a plug-in
// that runs in this process.
std::string windowsLibraryOf(const std::string& path) {
    if (host::isVst3Path(path)) {
        // A bundle without a Windows library falls through to the DLL test on the path itself.
        if (std::string library = host::windowsVst3LibraryOf(path); !library.empty()) return library;
    }
    return host::isWindowsLibrary(path) ? path : std::string();
}

int screenshot(const std::vector<std::string>& positional, const PluginSetup& setup) {
    const std::string& pluginPath = positional[0];
    const std::string& outputPath = positional[1];
    if (sameFile(pluginPath, outputPath)) return fail("output '" + outputPath + "' is the plug-in library");
    std::unique_ptr<host::PrivateXServer> server;  // outlives the editor
    std::string error;
    // May start a private server into `server` when no display answers.
    if (!host::ensureDisplay(server, error)) return fail("no X display for the screenshot: " + error);
    host::RgbPicture picture;
    if (const std::string windowsLibrary = windowsLibraryOf(pluginPath); !windowsLibrary.empty()) {
        // The bridge opens the editor in a Wine window of its own on the same
        // display; on a private one, no Wine session of another display may linger.
        if (server) host::waitForWineToEnd();
        {
            // Scoped so the bridged plug-in is gone before the second wait.
            auto plugin = host::BridgedPlugin::load(windowsLibrary, error);
            if (!plugin) return fail(error);
            if (auto problem = applySetup(*plugin, setup)) return fail(*problem);
            picture = plugin->editorPicture();
        }
        // Waits again, so this shot's own Wine session has ended before the private display goes
        // away at return.
        if (server) host::waitForWineToEnd();
    } else {
        OpenEditor opened;
        if (const auto problem = openEditor(pluginPath, setup, opened)) return fail(*problem);
        // Waits up to the default 4 s and writes the last grab even when the editor never settled.
        picture = opened.editor->waitUntilPainted();
    }
    if (!host::writePng(outputPath, picture, error)) return fail(error);
    return 0;
}

// Set only by onInterrupt; both edit loops poll it.
std::atomic<bool> interrupted{false};
void onInterrupt(int) { interrupted.store(true, std::memory_order_relaxed); }

// Prints the automation and gestures the plug-in reported since `printed`.
void printAutomation(host::Plugin& plugin, std::size_t& printed) {
    const auto& events = plugin.automation();
    // `printed` lives with the caller, so each event is printed once across calls.
    for (; printed < events.size(); ++printed) {
        const auto& event = events[printed];
        if (event.kind != host::EditKind::automate) {
            std::printf("%s edit %d\n", event.kind == host::EditKind::begin ? "begin" : "end", event.index);
            continue;
        }
        // The reported value is shown beside what getParameter answers now, so the two can be
        // compared.
        std::printf("automate %d %.6f \"%s\" (getParameter %.6f)\n", event.index, static_cast<double>(event.value),
                    plugin.text(effGetParamDisplay, event.index).c_str(),
                    static_cast<double>(plugin.getParameter(event.index)));
    }
    // Flushed so that a reader on a pipe sees each change as it happens.
    std::fflush(stdout);
}

// A scale as a factor (1.5) or in percent (150%); none unless it is a finite
// number above 0 (the plug-in keeps to the scales it can draw).
std::optional<float> parseScale(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    // "150%" gives 1.5 and "2" gives 2; "0", "-1", "inf" and "nan" give none.
    const bool percent = text->ends_with('%');
    const auto number = parseNumber<float>(percent ? text->substr(0, text->size() - 1) : *text);
    if (!number || !std::isfinite(*number) || !(*number > 0.0f)) return std::nullopt;
    return percent ? *number / 100.0f : *number;
}

// Ctrl-C and SIGTERM end the edit loop instead of the program.
void announceEditing(const std::string& pluginPath) {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    // The handler only sets `interrupted`, so the loops end normally and the cleanup after them
    // still runs.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::printf("editing %s; close the window or press Ctrl-C to end\n", pluginPath.c_str());
    std::fflush(stdout);
}

// A Windows plug-in's editor: the bridge shows it in a Wine window and runs
// the loop; its automation arrives with each idle's answer.
int editThroughBridge(const std::string& pluginPath, const PluginSetup& setup) {
    std::string error;
    auto plugin = host::BridgedPlugin::load(pluginPath, error);
    if (!plugin) return fail(error);
    if (auto problem = applySetup(*plugin, setup)) return fail(*problem);
    plugin->openEditor();
    announceEditing(pluginPath);
    std::size_t printed = 0;
    // Runs until Ctrl-C or SIGTERM, or until idleEditor answers false.
    while (!interrupted.load(std::memory_order_relaxed) && plugin->idleEditor(kEditIdleMs)) {
        printAutomation(*plugin, printed);
    }
    // Catches the events from the last idle, which the loop exits without printing.
    printAutomation(*plugin, printed);
    plugin->closeEditor();
    return 0;
}

int edit(const std::vector<std::string>& positional, const PluginSetup& setup) {
    if (const std::string windowsLibrary = windowsLibraryOf(positional[0]); !windowsLibrary.empty()) {
        return editThroughBridge(windowsLibrary, setup);
    }
    OpenEditor opened;
    if (const auto problem = openEditor(positional[0], setup, opened)) return fail(*problem);
    host::Plugin& plugin = *opened.plugin;
    std::size_t printed = 0;
    // During a drag the editor keeps its press and asks the host to idle: print there too.
    plugin.onHostIdle = [&plugin, &printed] { printAutomation(plugin, printed); };
    announceEditing(positional[0]);
    while (!opened.editor->closeRequested() && !interrupted.load(std::memory_order_relaxed)) {
        // Because the step equals the total, each pass is one idle turn followed by printing the
        // automation it produced.
        opened.editor->idleFor(kEditIdleMs, kEditIdleMs);
        printAutomation(plugin, printed);
    }
    // Cleared because the hook refers to `printed`, which dies before `opened`, and the
    // destruction of `opened` can still reach the plug-in.
    plugin.onHostIdle = nullptr;
    return 0;
}

// screenshot and edit: setup options, then exactly `count` positional arguments.
int parseEditorCommand(int argc, char** argv, std::string_view usage, std::size_t count,
                       int (*command)(const std::vector<std::string>&, const PluginSetup&)) {
    PluginSetup setup;
    std::vector<std::string> positional;
    // --scale is the only option of these commands beyond the setup options. Any other argument
    // not starting with '-' is positional.
    const auto stop = walkArguments(argc, argv, usage, setup, [&](std::string_view arg, auto& next) -> std::optional<int> {
        if (arg == "--scale") {
            setup.editorScale = parseScale(next());
            if (!setup.editorScale) return usageError("--scale needs a factor such as 2 or a percent such as 150%", usage);
            return std::nullopt;
        }
        if (const auto unknown = unknownOption(arg, usage)) return unknown;
        positional.emplace_back(arg);
        return std::nullopt;
    });
    if (stop) return *stop;
    // count is 2 for screenshot (PLUGIN and OUT.png) and 1 for edit.
    if (positional.size() != count) {
        return usageError(std::string(argv[1]) + (count == 2 ? " needs PLUGIN and OUT.png" : " needs one PLUGIN"),
                          usage);
    }
    return command(positional, setup);
}

int runCommand(int argc, char** argv) {
    // Exit status 2, with the general synopsis.
    if (argc < 2) return usageError("no command given");
    const std::string_view command = argv[1];
    if (asksForHelp(command)) {
        printUsage(stdout, kCommandsUsage);
        return 0;
    }
    if (command == "--version") {
        std::printf("vsthost %s\n", std::string(formats::kVersion).c_str());
        return 0;
    }
    if (command == "info") {
        // Help is recognised only as exactly "info --help"; more arguments than that are a usage
        // error.
        if (argc == 3 && asksForHelp(argv[2])) {
            printUsage(stdout, kInfoUsage);
            return 0;
        }
        if (argc != 3) return usageError("info needs exactly one PLUGIN", kInfoUsage);
        return showInfo(argv[2]);
    }
    if (command == "render") return parseRender(argc, argv);
    if (command == "screenshot") return parseEditorCommand(argc, argv, kScreenshotUsage, 2, screenshot);
    if (command == "edit") return parseEditorCommand(argc, argv, kEditUsage, 1, edit);
    return usageError("unknown command '" + std::string(command) + "'");
}

}  // namespace

int main(int argc, char** argv) {
    // Out of memory for a long file, or a plug-in throwing through the interface.
    try {
        return runCommand(argc, argv);
    } catch (const std::exception& exception) {
        // Reports the exception's text with exit status 1, like any other failure.
        return fail(exception.what());
    }
}
