// zyk-capture: runs the intro headless on the emulated PC and writes what the
// screen shows: one frame as a PNG, or the run as a video or animated GIF.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/capture/file_name.h"
#include "platform/capture/frame_rate.h"
#include "platform/capture/gif_writer.h"
#include "platform/os/output_file.h"
#include "platform/os/pipe_signal.h"
#include "platform/capture/png_writer.h"
#include "platform/capture/progress_line.h"
#include "platform/capture/recorded_run.h"
#include "platform/capture/video_encoder.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/emulated/four_thirds.h"
#include "platform/emulated/screen_picture.h"
#include "platform/command_line/command_line.h"
#include "platform/command_line/option_values.h"

namespace {

// Turns the command line into one Options, checks it as a whole, and then makes a still, a video
// or a GIF from a single run of the intro. The three capture functions share a pattern: RecordRun
// calls back with frame numbers, the callback takes the screen as it stands at that moment, and
// the summary of the run is reported at the end. Recordings first plan their length, then write to
// an OutputFile that is committed only when complete, so a failure leaves an older file of that
// name alone. The report goes to stderr when the picture itself takes stdout.
constexpr char kName[] = "zyk-capture";
constexpr long kVideoScale = 4;        // 1280x960
constexpr long kGifScale = 2;          // 640x480
constexpr double kMostSeconds = 3600;  // an hour
constexpr double kEndScreenSeconds = 2;
constexpr int kMostGifRefresh = 100;  // every second frame: 50 a second

const char kUsage[] =
    "usage: zyk-capture [options] OUTPUT.png\n"
    "       zyk-capture [options] --video OUTPUT.mp4|.webm|.mkv [--seconds S | --frames N]\n"
    "       zyk-capture [options] --gif OUTPUT.gif [--seconds S | --frames N]\n"
    "Runs the ZYK intro on the emulated PC and writes the screen as an 8-bit\n"
    "indexed PNG with the VGA palette, or the run as a video or animated GIF.\n"
    "An OUTPUT of - is standard output (a PNG or GIF), never a terminal.\n"
    "\n"
    "  --clock HH:MM:SS.hh  time of day at start; fixes tint and message (default 12:00:00.00)\n"
    "  --frame N            the picture right after frame N's retrace (default 1);\n"
    "                       if the run ends first, the screen as the run left it\n"
    "  --key N              a keystroke (Space) after frame N's retrace; 0 types it ahead\n"
    "  --break N            Ctrl+Break after frame N's retrace\n"
    "  --scale K            the picture at 4:3, as a VGA monitor shows it (1..8): K x 320\n"
    "                       pixels wide; a PNG of the text screen as tall at least, in\n"
    "                       whole multiples of its 400 lines (K 4 and 5: 1600x1200);\n"
    "                       default: a PNG at the screen's own size (320x200, text 720x400)\n"
    "                       with its pixels' shape in a pHYs chunk, .mp4 and .webm 4\n"
    "                       (1280x960), a GIF 2 (640x480), .mkv the smallest size that\n"
    "                       holds each screen of the run by whole pixels\n"
    "  --video FILE         the run as a video through ffmpeg, every frame once:\n"
    "                       .mp4 H.264, .webm VP9, .mkv FFV1 (lossless, shown at 4:3)\n"
    "  --gif FILE           the run as an animated GIF that loops, every second frame\n"
    "  --refresh HZ         a video at HZ frames a second, every frame still once (50 to\n"
    "                       250; 60 plays evenly on video sites), a GIF at half that (HZ up\n"
    "                       to 100); default the VGA's 125875/1796 (70.086); a still is the\n"
    "                       same picture at any rate\n"
    "  --seconds S          how much of the run a video or GIF shows (up to 3600)\n"
    "  --frames N           the same in frames\n"
    "  --                   ends the options: an OUTPUT may then start with -\n"
    "  --help               this text\n"
    "  --version            the version number\n"
    "\n"
    "Numbers are decimal digits only; each option may be given once.\n"
    "A run that nothing else ends gets an Esc keystroke after the capture. A video\n"
    "or GIF of a run that ends (--key, --break) goes on for two seconds showing the\n"
    "screen it left; without --seconds or --frames it lasts until then.\n"
    "Prints the frames run, the exit code, the tint and message the clock chose and\n"
    "the top text line at the end.\n";

// At the VGA's 70.086 frames a second this is about 16.5 days of run. The same bound serves
// --frame, --key and --break, and their messages quote it through kMostFrameText.
constexpr int64_t kMostFrame = 100000000;

// Zero can stand for "not given" in frame, scale and frames because their parsers start at 1. An
// input's frame may be 0, so there an empty list is the sign that none was given.
struct Options {
    host::RunScript script;
    int64_t frame = 0;  // a still's frame; 0 when not given
    int64_t scale = 0;  // 0 when not given
    std::string still, video, gif;
    host::VideoContainer container = host::VideoContainer::kMp4;  // what --video's name asks for
    int64_t frames = 0;                                           // a recording's length; 0 when not given
    double seconds = 0;                                           // --seconds, made frames once the rate is known
};

// Nothing is added unless the number parses. Inputs are kept in the order given, not sorted by
// frame, so code that wants the latest must look through them all.
bool TakeInput(const char* value, Options* options, bool ctrl_break) {
    int64_t frame;
    if (!command_line::ParseWholeNumber(value, 0, kMostFrame, &frame)) return false;
    options->script.inputs.push_back({frame, ctrl_break});
    return true;
}

using command_line::Option;
// Must stay above kOptions: both are built at start-up in the order they are defined, and the
// table's messages copy this text.
const std::string kMostFrameText = std::to_string(kMostFrame);
// Rows with two more fields name a group and the words for a clash: --video and --gif share one
// group, --seconds and --frames another. In the --video and --gif rows *v refuses an empty name,
// and the comma makes the assignment count as true.
const Option<Options> kOptions[] = {
    {"--clock", true, [](const char* v, Options* o) { return command_line::ParseClock(v, &o->script.clock); },
     "--clock takes HH:MM:SS.hh"},
    {"--frame", true,
     [](const char* v, Options* o) { return command_line::ParseWholeNumber(v, 1, kMostFrame, &o->frame); },
     "--frame takes a frame number from 1 to " + kMostFrameText},
    {"--key", true, [](const char* v, Options* o) { return TakeInput(v, o, false); },
     "--key takes a frame number from 0 to " + kMostFrameText},
    {"--break", true, [](const char* v, Options* o) { return TakeInput(v, o, true); },
     "--break takes a frame number from 0 to " + kMostFrameText},
    {"--scale", true, [](const char* v, Options* o) { return command_line::ParseWholeNumber(v, 1, 8, &o->scale); },
     "--scale takes 1 to 8"},
    {"--video", true, [](const char* v, Options* o) { return *v && (o->video = v, true); },
     "--video takes an output file", "--video", "one --video or --gif at a time"},
    {"--gif", true, [](const char* v, Options* o) { return *v && (o->gif = v, true); }, "--gif takes an output file",
     "--video", "one --video or --gif at a time"},
    {"--seconds", true,
     [](const char* v, Options* o) {
         // The rate is left out because --refresh may still follow on the command line. This only
         // makes sure there is at least one frame; ProblemWith counts again at the chosen rate.
         return command_line::ParseSeconds(v, kMostSeconds, &o->seconds) && host::FramesInSeconds(o->seconds) >= 1;
     },
     "--seconds takes 0.01 to 3600", "--seconds", "one --seconds or --frames"},
    {"--frames", true,
     [](const char* v, Options* o) {
         // The cap is the frames in the same hour that limits --seconds, so both options reach
         // equally far.
         return command_line::ParseWholeNumber(v, 1, host::FramesInSeconds(kMostSeconds), &o->frames);
     },
     "--frames takes 1 to " + std::to_string(host::FramesInSeconds(kMostSeconds)), "--seconds",
     "one --seconds or --frames"},
    {"--refresh", true, [](const char* v, Options* o) { return command_line::ParseChosenRate(v, &o->script.refresh); },
     "--refresh takes 50 to 250 (hertz)"},
};

// What the options ask for, checked as a whole; empty when it can be done.
std::string ProblemWith(Options* options, const std::vector<const char*>& operands) {
    // Besides checking, this completes the options: it sets still from the operand, turns seconds
    // into frames and picks the container. The captures rely on it having run.
    if (operands.size() > 1) return "only one output file";
    if (!operands.empty()) options->still = operands[0];
    // An hour at any refresh, and at least one frame.
    if (options->seconds > 0)
        options->frames = std::max<int64_t>(host::FramesInSeconds(options->seconds, options->script.refresh), 1);
    // Read only after seconds have become frames, so it covers both options: --seconds 2 with
    // --refresh 60 gives 120 frames and counts as a length.
    const bool length_given = options->frames != 0;
    const bool recording = !options->video.empty() || !options->gif.empty();
    if (recording && !options->still.empty()) return "one output: a PNG, --video or --gif";
    if (!recording && options->still.empty()) return "no output file";
    if (!options->video.empty() && !host::VideoContainerFor(options->video, &options->container))
        return "--video makes .mp4, .webm or .mkv files";
    // A file's name says what it holds; a device or FIFO takes what it is given.
    if (!options->gif.empty() && host::MakesRegularFile(options->gif) && !host::EndsWith(options->gif, ".gif"))
        return "--gif makes .gif files";
    // Catches a video or GIF name given without its option, which would otherwise receive PNG
    // data.
    if (!options->still.empty() && host::MakesRegularFile(options->still) && !host::EndsWith(options->still, ".png"))
        return "a picture is a .png file (--video and --gif make the others)";
    if (!recording && length_given) return "--seconds and --frames are for --video and --gif";
    // Any value but 0 means --frame was given, since its parser starts at 1.
    if (recording && options->frame) return "--frame is for a PNG";
    // Players hold a GIF frame for at least 2 hundredths of a second.
    if (!options->gif.empty() && options->script.refresh.Hz() > kMostGifRefresh)
        return "--gif takes --refresh up to " + std::to_string(kMostGifRefresh);
    // Without a length the recording runs to its last input, so with neither there would be
    // nothing to tell PlanRecording where to stop.
    if (recording && !length_given && options->script.inputs.empty())
        return "a video or GIF needs --seconds, --frames, --key or --break";
    return "";
}

// Where the report goes: stdout, unless the picture itself went there.
FILE* ReportStream(const std::string& output) { return host::IsStandardOutput(output) ? stderr : stdout; }

// Only exactly 1 goes without the s: "0 frames", "1 frame", "2 frames".
std::string Plural(uint64_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string ClockText(ClockTime t) {
    // A clock such as 12:00:00.00 needs 11 characters and the closing null. Larger fields would be
    // cut short by snprintf, not written past the end.
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", t.hour, t.minute, t.second, t.hundredths);
    return text;
}

// The message's first words: enough to tell the four apart.
std::string Opening(const std::string& message) {
    if (message.size() <= 40) return message;
    // Looks backwards from index 40, so a space right there keeps 40 whole characters and an
    // earlier one drops the word that does not fit. With no space at all the text is cut at 40,
    // inside the word.
    const size_t cut = message.rfind(' ', 40);
    return message.substr(0, cut == std::string::npos ? 40 : cut) + " ...";
}

void Report(FILE* out, const Options& options, const host::RunSummary& summary) {
    std::fprintf(out, "run ended after %s with exit code %u\n", Plural(summary.frames, "frame").c_str(),
                 summary.exit_code);
    std::fprintf(out, "clock %s: %s tint, message %d of 4 \"%s\"\n", ClockText(options.script.clock).c_str(),
                 summary.tint.c_str(), summary.message, Opening(summary.message_text).c_str());
    if (!summary.top_line.empty()) std::fprintf(out, "%s\n", summary.top_line.c_str());
}

// Returns the exit code, so a capture can print its error and leave in one statement.
int Failure(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", kName, error.c_str());
    return 1;
}

int CaptureStill(const Options& options) {
    const int64_t frame = options.frame ? options.frame : 1;
    host::IndexedPicture picture;
    bool captured = false;
    // A far frame takes minutes to reach: show how far the run has got.
    host::ProgressLine progress(frame);
    // The callback always returns true, so taking the picture does not stop the run: the summary
    // still tells how it ended. The 0 asks for no frames of the end screen, which only recordings
    // show.
    const host::RunSummary summary = host::RecordRun(options.script, frame, 0, [&](int64_t at) {
        progress.Update(at);
        if (at == frame) {
            // The picture has to be taken inside the callback, because CaptureScreen reads the
            // emulated screen as it is now and the run goes on to change it.
            picture = host::CaptureScreen(uint64_t(at));
            captured = true;
        }
        return true;
    });
    progress.Finish();
    // The run ended before the wanted frame, so the callback never met it. The screen is then read
    // as the run left it, but still for the frame number that was asked for.
    if (!captured) picture = host::CaptureScreen(uint64_t(frame));  // the cursor blinks on
    if (options.scale) {
        // The size depends on the screen as well as on the scale. At --scale 4 a 4:3 picture is
        // 960 lines high; a text screen goes up to the next multiple of its 400 lines, 1200, and
        // so becomes 1600x1200.
        const host::PictureSize size = host::StillSizeAtScale({picture.width, picture.height}, int(options.scale));
        picture = host::ScaleTo(picture, size.width, size.height);
    }
    std::string error;
    if (!host::WritePng(picture, options.still, &error)) return Failure(error);
    FILE* out = ReportStream(options.still);
    // Reads the size from the picture after any scaling, so the report gives what was written.
    std::fprintf(out, "%s: %s, %dx%d\n", options.still.c_str(),
                 captured ? ("frame " + std::to_string(frame)).c_str() : "the screen at the end", picture.width,
                 picture.height);
    Report(out, options, summary);
    return 0;
}

// The frames a recording shows, and what becomes of each.
struct Recording {
    // last_frame is how far the intro itself is recorded, end_frames how long the screen it leaves
    // may be held after that, and total the count the progress line works towards.
    int64_t last_frame, end_frames, total;
};

Recording PlanRecording(const Options& options) {
    Recording plan;
    // Counted at the chosen rate so that it stays two seconds: 120 frames at 60 Hz, about 140 at
    // the VGA's rate.
    plan.end_frames = host::FramesInSeconds(kEndScreenSeconds, options.script.refresh);
    // An explicit length wins. Otherwise the latest input decides: --key 100 with --break 300
    // gives 300. A key typed ahead at frame 0 counts as 1, so there is at least one frame to
    // record.
    plan.last_frame = options.frames;
    if (!plan.last_frame)
        for (const host::ScriptedInput& input : options.script.inputs)
            plan.last_frame = std::max<int64_t>(plan.last_frame, std::max<int64_t>(input.frame, 1));
    plan.total = host::RecordedFrames(options.script, plan.last_frame, plan.end_frames);
    return plan;
}

// What ffmpeg makes: by default a lossy video at 1280x960, and a lossless
// one at the screens' own size with the pixel shape that shows it at 4:3;
// with --scale, square pixels at that size.
host::VideoFormat VideoFormatFor(const Options& options, const Recording& plan) {
    host::VideoFormat format;
    format.container = options.container;
    format.rate = options.script.refresh;
    // Only .mkv without --scale keeps the screens' own size; the other containers fall back to
    // kVideoScale.
    if (options.scale || options.container != host::VideoContainer::kMkv) {
        format.size = host::FourThirdsAtScale(int(options.scale ? options.scale : kVideoScale));
    } else {
        // The size must be settled before the first frame is encoded, so the run's screens up to
        // last_frame are looked up in advance.
        format.size = host::SmallestHolding(host::ScreensOfRun(options.script, plan.last_frame));
        // A 320x200 picture needs pixels of 5:6 to fill 4:3, as 320 x 5 to 200 x 6 is 1600 to
        // 1200.
        format.pixel_shape = host::FourThirdsPixel(format.size);
    }
    return format;
}

int CaptureVideo(const Options& options) {
    const Recording plan = PlanRecording(options);
    const host::VideoFormat format = VideoFormatFor(options, plan);
    // A scaled lossless video holds the stills of that --scale, row for row.
    const bool scale_here = options.scale && options.container == host::VideoContainer::kMkv;
    std::string error;
    host::OutputFile output;
    // Opened before the encoder and the run, so a name that cannot be written fails at once and
    // not after minutes of work.
    if (!output.Open(options.video, &error)) return Failure(error);
    host::ProgressLine progress(plan.total);
    host::VideoEncoder encoder;
    // Holds a reference to progress, which is declared before the encoder and so is destroyed
    // after it. The encoder's pointer to output relies on the same order.
    const auto on_waiting = [&progress](const std::string& what) { progress.Stalled(kName, what); };
    if (!encoder.Start(&output, format, on_waiting, &error)) return Failure(error);
    int64_t written = 0;
    const host::RunSummary summary = host::RecordRun(options.script, plan.last_frame, plan.end_frames, [&](int64_t at) {
        const host::IndexedPicture screen = host::CaptureScreen(uint64_t(at));
        // Returning false stops the run early, with the reason left in error for the check after
        // it.
        if (!encoder.AddFrame(scale_here ? host::ScaleToFourThirds(screen, int(options.scale)) : screen, &error))
            return false;
        // Set only once the encoder has taken the frame. Frames count from 1, so the last number
        // is also how many were written.
        written = at;
        progress.Update(at);
        return true;
    });
    // The line stays while ffmpeg finishes, for what it may say of a wait.
    const bool finished = error.empty() && encoder.Finish(&error);
    progress.Finish();
    // Commit comes last because it puts the file under its name: a video that ffmpeg did not
    // finish must not replace an older one.
    if (!finished || !output.Commit(&error)) return Failure(error);
    FILE* out = ReportStream(options.video);
    std::string shape;
    // Square pixels need no remark, so the shape is named only for a lossless video at the
    // screens' own size.
    if (!(format.pixel_shape == host::PictureSize{1, 1}))
        shape = ", pixels " + std::to_string(format.pixel_shape.width) + ":" +
                std::to_string(format.pixel_shape.height) + " shown at 4:3";
    std::fprintf(out, "%s: %s at %s a second (%.2f s), %dx%d%s\n", options.video.c_str(),
                 Plural(uint64_t(written), "frame").c_str(), host::RateFraction(options.script.refresh).c_str(),
                 host::SecondsOfFrames(written, options.script.refresh), format.size.width, format.size.height,
                 shape.c_str());
    Report(out, options, summary);
    return 0;
}

int CaptureGif(const Options& options) {
    const Recording plan = PlanRecording(options);
    const int scale = int(options.scale ? options.scale : kGifScale);
    // Used for the report alone; the frames get their size from ScaleToFourThirds at the same
    // scale.
    const host::PictureSize size = host::FourThirdsAtScale(scale);
    std::string error;
    host::OutputFile output;
    if (!output.Open(options.gif, &error)) return Failure(error);
    host::GifWriter gif;
    host::ProgressLine progress(plan.total);
    int64_t written = 0;
    const host::RunSummary summary = host::RecordRun(options.script, plan.last_frame, plan.end_frames, [&](int64_t at) {
        // Set before the even frames are skipped, so the length covers them. A run of 4 frames
        // stores 1 and 3 but lasts 4.
        written = at;
        progress.Update(at);
        if (at % 2 == 0)
            return true;  // every second frame: 35 a second at the VGA's rate, delays of 2 and 3 hundredths
        const host::IndexedPicture picture = host::ScaleToFourThirds(host::CaptureScreen(uint64_t(at)), scale);
        // Frame 1 opens the file and later ones carry their start time. Frame 3 starts after two
        // frames, 2.85 hundredths of a second at the VGA's rate, and frame 5 after 5.71. Times
        // count from the start of the run, so rounding to whole hundredths does not add up to a
        // drift.
        return at == 1 ? gif.Start(&output, picture, &error)
                       : gif.AddFrame(picture, host::CentisecondsAtFrame(at - 1, options.script.refresh), &error);
    });
    progress.Finish();
    if (!error.empty()) return Failure(error);
    // The end of the run is passed here because the last picture has no successor to say how long
    // it is shown. The || keeps an unfinished GIF from being committed.
    if (!gif.Finish(host::CentisecondsAtFrame(written, options.script.refresh), &error) || !output.Commit(&error))
        return Failure(error);
    FILE* out = ReportStream(options.gif);
    std::fprintf(out, "%s: %s (%.2f s), every second frame of the run, %dx%d\n", options.gif.c_str(),
                 Plural(uint64_t(gif.frames()), "frame").c_str(),
                 host::SecondsOfFrames(written, options.script.refresh), size.width, size.height);
    Report(out, options, summary);
    return 0;
}

// A picture's bytes on a terminal are noise and can upset it: as gzip does,
// refused, with a word on what to do instead.
bool RefusedForTerminal(const Options& options) {
    // A video leaves both names empty and so is never refused here. ProblemWith has already made
    // sure that at most one of the two is set.
    const std::string& output = !options.gif.empty() ? options.gif : options.still;
    // Both tests are needed: the output must be standard output and that must be a terminal. A
    // terminal given by its own device name is still written to.
    if (output.empty() || !host::IsStandardOutput(output) || !isatty(STDOUT_FILENO)) return false;
    std::fprintf(stderr, "%s: %s not written to a terminal; redirect standard output or name a file\n", kName,
                 options.gif.empty() ? "a PNG is" : "a GIF is");
    return true;
}

// Reads the command line into `options`: -1 when it asks for a capture,
// else the exit code once help, the version or a usage error is printed.
int ReadCommandLine(int argc, char** argv, Options* options) {
    // Parsing comes first, then help and errors, and only then the check of the options together,
    // so --help works without naming an output.
    const command_line::Reading reading = command_line::ReadOptions(argc, argv, kOptions, options);
    if (int code = command_line::AnswerReading(reading, kName, kUsage); code >= 0) return code;
    const std::string problem = ProblemWith(options, reading.operands);
    if (!problem.empty()) return command_line::UsageError(kName, problem);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    host::TakeBrokenPipesAsErrors();
    Options options;
    if (int code = ReadCommandLine(argc, argv, &options); code >= 0) return code;
    // Asked before any capture starts, so a refusal costs no run and puts nothing on the terminal.
    if (RefusedForTerminal(options)) return 1;
    int code;
    if (!options.video.empty())
        code = CaptureVideo(options);
    else if (!options.gif.empty())
        code = CaptureGif(options);
    else
        code = CaptureStill(options);
    // Anything printed that did not arrive is a failure too.
    const int printed = command_line::PrintedToStdout(kName);
    // A capture that worked still fails if its report or picture was lost on the way to stdout;
    // otherwise the capture's own code stands.
    return printed != 0 ? printed : code;
}
