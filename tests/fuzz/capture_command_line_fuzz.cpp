// zyk-capture's command line on any arguments, read as its main reads it
// and stopped there, before any capture: a usage error is one line and the
// pointer to --help, exit code 2; help and version go to standard output;
// and a command line taken asks for one output, each option at most once,
// every number within its range, a length only for a recording and a
// recording that ends.
//
// The input, split at NULs, is the arguments.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/captured_output.h"
#include "tests/fuzz/fuzz_check.h"

// The program itself, for the reading its main does first (and its table
// and limits); its main is not this one's.
#define main ZykCaptureMain
#include "programs/zyk_capture.cpp"
#undef main

namespace {

size_t Lines(const std::string& text) {
    size_t lines = 0;
    for (char c : text) lines += c == '\n';
    return lines;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether an option comes twice before `--`, as one name for those that
// stand for one another.
bool AnOptionRepeats(const std::vector<std::string>& args) {
    std::vector<std::string> seen;
    for (size_t k = 0; k < args.size(); ++k) {
        std::string arg = args[k];
        if (arg == "--") return false;
        if (arg.size() < 2 || arg[0] != '-') continue;
        if (arg == "--gif") arg = "--video";
        if (arg == "--frames") arg = "--seconds";
        for (const std::string& before : seen)
            if (before == arg) return true;
        seen.push_back(arg);
        if (arg != "--help" && arg != "-h" && arg != "--version") ++k;  // its value
    }
    return false;
}

// What a command line that is taken asks for.
void CheckTaken(const Options& options, const std::vector<std::string>& args) {
    const int outputs = int(!options.still.empty()) + int(!options.video.empty()) + int(!options.gif.empty());
    FUZZ_CHECK(outputs == 1);
    FUZZ_CHECK(!AnOptionRepeats(args));
    const bool recording = options.still.empty();
    FUZZ_CHECK(options.frame >= 0 && options.frame <= kMostFrame && (!recording || options.frame == 0));
    FUZZ_CHECK(options.scale >= 0 && options.scale <= 8);
    FUZZ_CHECK(options.frames >= 0 && (recording || options.frames == 0));
    FUZZ_CHECK(!recording || options.frames > 0 || !options.script.inputs.empty());
    FUZZ_CHECK(options.script.inputs.size() <= 2);
    for (const host::ScriptedInput& input : options.script.inputs)
        FUZZ_CHECK(input.frame >= 0 && input.frame <= kMostFrame);
    const double hz = options.script.refresh.Hz();
    FUZZ_CHECK(hz >= host::kLowestChosenHz - 1e-9 && hz <= host::kHighestChosenHz + 1e-9);
    if (!options.gif.empty()) FUZZ_CHECK(hz <= kMostGifRefresh + 1e-9);
    if (!options.video.empty()) {
        const char* extensions[] = {".mp4", ".webm", ".mkv"};
        FUZZ_CHECK(EndsWith(options.video, extensions[int(options.container)]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> args(1);
    for (size_t k = 0; k < size; ++k) {
        if (data[k] == 0)
            args.emplace_back();
        else
            args.back() += char(data[k]);
    }
    if (args.size() == 1 && args[0].empty()) args.clear();
    constexpr size_t kMostArguments = 32;
    if (args.size() > kMostArguments) args.resize(kMostArguments);
    std::vector<std::string> argv_text = {"zyk-capture"};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argv_text) argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    Options options, again;
    fuzz::Output output, output_again;
    int code, code_again;
    {
        fuzz::CapturedOutput capture;
        code = ReadCommandLine(int(argv_text.size()), argv.data(), &options);
        output = capture.Take();
    }
    {
        fuzz::CapturedOutput capture;
        code_again = ReadCommandLine(int(argv_text.size()), argv.data(), &again);
        output_again = capture.Take();
    }
    // Nothing is left over from one reading to the next.
    FUZZ_CHECK(code == code_again && output.out == output_again.out && output.err == output_again.err);

    switch (code) {
    case -1:
        FUZZ_CHECK(output.out.empty() && output.err.empty());
        CheckTaken(options, args);
        break;
    case 0:
        FUZZ_CHECK(output.err.empty());
        FUZZ_CHECK(output.out.rfind("usage: zyk-capture ", 0) == 0 || output.out == "zyk-capture " ZYK_VERSION "\n");
        break;
    case 2:
        FUZZ_CHECK(output.out.empty());
        FUZZ_CHECK(output.err.rfind("zyk-capture: ", 0) == 0);
        FUZZ_CHECK(EndsWith(output.err, "\nTry 'zyk-capture --help'.\n"));
        FUZZ_CHECK(Lines(output.err) == 2);
        break;
    default: FUZZ_CHECK(!"an exit code a reading does not give");
    }
    return 0;
}
