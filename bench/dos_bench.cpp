// zyk-dos-bench: what a frame costs on DOSBox's PC at fixed speeds, and the
// frame rate ZYK.COM itself reaches with its retrace waits.
//
// DOSBox at "cycles=fixed N" runs N instructions per emulated millisecond
// and keeps its timer and its retrace in emulated time, so the figures do
// not depend on how busy this machine is.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/pipe_signal.h"
#include "harness/dosbox/dosbox_run.h"
#include "harness/dosbox/host_match.h"
#include "platform/command_line/command_line.h"

namespace {

constexpr double kTimerHz = 1193182.0;
constexpr double kRetraceHz = 70.086;
// Ctrl+Break after this many timer ticks (hexadecimal for BRKTSR): 5 s.
constexpr int kRateTicks = 91;

const char kUsage[] =
    "usage: zyk-dos-bench [--cycles N[,N...]] [--no-lowest]\n"
    "Runs BENCH.COM (the intro's frame work without retrace waits) and ZYK.COM\n"
    "in DOSBox at each fixed cycles setting (default 1500,2000,3000) and prints\n"
    "emulated microseconds and instructions per frame and ZYK.COM's frame rate,\n"
    "and the start-up to the first frame in instructions: to ComMain (loading,\n"
    "unpacking, clearing), in all, and in all for the image unpacked. Then it\n"
    "searches the lowest setting at which ZYK.COM draws a frame on every\n"
    "retrace (70.086 a second).\n"
    "\n"
    "  --cycles N[,N...]  the cycles settings to measure\n"
    "  --no-lowest        skip the search for the lowest setting\n"
    "  --help             this text\n"
    "  --version          the version number\n";

constexpr char kName[] = "zyk-dos-bench";

struct Settings {
    std::vector<int> cycles = {1500, 2000, 3000};
    bool lowest = true;
};

// A comma-separated list of cycles settings, each from 100 to 1000000.
bool TakeCycles(const char* text, Settings* settings) {
    settings->cycles.clear();
    const std::string list = text;
    for (size_t start = 0, comma; start <= list.size(); start = comma + 1) {
        comma = std::min(list.find(',', start), list.size());
        int64_t value;
        if (!command_line::ParseWholeNumber(list.substr(start, comma - start).c_str(), 100, 1000000, &value))
            return false;
        settings->cycles.push_back(int(value));
    }
    return true;
}

const command_line::Option<Settings> kOptions[] = {
    {"--cycles", true, TakeCycles, "--cycles takes settings from 100 to 1000000, comma-separated"},
    {"--no-lowest", false, [](const char*, Settings* s) { return !(s->lowest = false); }, ""},
};

// BENCH.BIN's figures (bench/dos/frame_cost.cpp), in emulated microseconds.
struct FrameCost {
    bool ok = false;
    double microseconds = 0;    // a frame's work
    double to_main = 0;         // from the program before it ending to ComMain
    double to_first_frame = 0;  // from ComMain to the first frame drawn
};

// A run of `program` (BENCH.COM or UNPACKED.COM) after STAMP.COM.
FrameCost MeasureFrameCost(int cycles, const char* program) {
    dosbox::Options options;
    options.cycles = cycles;
    options.programs = {ZYK_BENCH_DIR "/STAMP.COM", std::string(ZYK_BENCH_DIR "/") + program};
    dosbox::Session session({"STAMP", program}, options);
    FrameCost cost;
    if (!session.error().empty() || !session.Has("BENCH.BIN")) {
        std::fprintf(stderr, "%s at %d cycles did not run: %s\n", program, cycles, session.error().c_str());
        return cost;
    }
    const dosbox::Bytes result = session.File("BENCH.BIN");
    uint32_t figures[4];
    if (result.size() != sizeof figures) {
        std::fprintf(stderr, "%s at %d cycles wrote %zu bytes, not %zu\n", program, cycles, result.size(),
                     sizeof figures);
        return cost;
    }
    std::memcpy(figures, result.data(), sizeof figures);
    const auto microseconds = [](uint32_t clocks) { return clocks / kTimerHz * 1e6; };
    cost.ok = figures[0] > 0;
    cost.microseconds = microseconds(figures[1]) / figures[0];
    cost.to_main = microseconds(figures[2]);
    cost.to_first_frame = microseconds(figures[3]);
    return cost;
}

// Emulated microseconds as instructions: DOSBox runs `cycles` a millisecond.
double Instructions(double microseconds, int cycles) { return microseconds * cycles / 1000.0; }

struct FrameRate {
    bool ok = false;
    uint64_t frames = 0;
    double per_second = 0;
    double retraces = 0;  // retraces in the same time
};

// Lets a break end ZYK.COM after a known time, then finds how many frames it drew by matching the
// dumped state against the emulated PC.
FrameRate MeasureFrameRate(int cycles) {
    dosbox::Options options;
    options.cycles = cycles;
    char brk[32];
    std::snprintf(brk, sizeof brk, "BRKTSR %X", kRateTicks);
    // The order matters: the break timer has to be in place before ZYK.COM starts, and DUMP has to
    // follow to save what it left behind.
    dosbox::Session session({brk, "ZYK.COM", "DUMP"}, options);
    FrameRate rate;
    if (!session.error().empty() || !session.Has("PLANE.BIN")) {
        std::fprintf(stderr, "ZYK.COM at %d cycles did not run: %s\n", cycles, session.error().c_str());
        return rate;
    }
    // 91 ticks are 4.998 s, not quite the nominal 5; the exact figure keeps the frame rate and the
    // retrace count on the same time.
    const double seconds = kRateTicks * 65536.0 / kTimerHz;
    const dosbox::Dump dump = session.ReadDump();
    if (!dump.faults.empty()) {
        std::fprintf(stderr, "ZYK.COM at %d cycles: %s\n", cycles, dump.faults.front().c_str());
        return rate;
    }
    // The second argument comes to 700, twice the 350 retraces in that time. RunFrames waits for a
    // retrace after each frame, so the real count stays well below it.
    const dosbox::HostMatch match = dosbox::MatchOnEmulatedPc(dump, uint64_t(seconds * kRetraceHz * 2));
    if (match.matches != 1) {
        std::fprintf(stderr, "ZYK.COM at %d cycles: no single matching run on the emulated PC\n", cycles);
        return rate;
    }
    rate.ok = true;
    rate.frames = match.frame;
    rate.per_second = match.frame / seconds;
    rate.retraces = seconds * kRetraceHz;
    return rate;
}

// Standard output, flushed: false, with a message, when what was printed
// did not all arrive.
bool OutputWritten() { return command_line::PrintedToStdout(kName) == 0; }

// A frame on every retrace, allowing a frame or two for loading and the
// start-up before the first one.
bool HoldsFullRate(const FrameRate& rate) { return rate.ok && rate.frames + 3 >= uint64_t(rate.retraces); }

}  // namespace

int main(int argc, char** argv) {
    host::TakeBrokenPipesAsErrors();
    Settings settings;
    const command_line::Reading reading = command_line::ReadOptions(argc, argv, kOptions, &settings);
    if (int code = command_line::AnswerReading(reading, kName, kUsage); code >= 0) return code;
    if (!reading.operands.empty())
        return command_line::UsageError(kName, command_line::UnknownArgument(reading.operands[0]));
    const bool lowest = settings.lowest;

    std::printf("%-8s %14s %18s %14s %14s %14s %14s\n", "cycles", "us per frame", "instr. per frame", "ZYK.COM fps",
                "to ComMain", "start-up", "unpacked");
    bool failed = false;
    for (const int cycles : settings.cycles) {
        const FrameCost cost = MeasureFrameCost(cycles, "BENCH.COM");
        const FrameCost unpacked = MeasureFrameCost(cycles, "UNPACKED.COM");
        const FrameRate rate = MeasureFrameRate(cycles);
        failed |= !cost.ok || !unpacked.ok || !rate.ok;
        std::printf("%-8d %14.0f %18.0f %14.1f %14.0f %14.0f %14.0f\n", cycles, cost.microseconds,
                    Instructions(cost.microseconds, cycles), rate.per_second, Instructions(cost.to_main, cycles),
                    Instructions(cost.to_main + cost.to_first_frame, cycles),
                    Instructions(unpacked.to_main + unpacked.to_first_frame, cycles));
        std::fflush(stdout);
    }
    if (lowest) {
        // The frame rate only falls as the machine slows down: bisect.
        int holds = 3000, fails = 100;
        if (!HoldsFullRate(MeasureFrameRate(holds))) {
            std::printf("ZYK.COM does not hold 70 fps even at %d cycles\n", holds);
            OutputWritten();
            return 1;
        }
        while (holds - fails > 25) {
            const int middle = (holds + fails) / 2;
            (HoldsFullRate(MeasureFrameRate(middle)) ? holds : fails) = middle;
        }
        std::printf("lowest setting with a frame on every retrace: cycles=fixed %d (%d fails)\n", holds, fails);
    }
    return OutputWritten() && !failed ? 0 : 1;
}
