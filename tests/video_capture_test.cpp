// zyk-capture --video, through the real ffmpeg: what ffprobe says of each
// container, lossless frames equal to the stills, the end screen after a key,
// an interrupted encoding that leaves nothing, and the progress line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numeric>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture_pictures.h"
#include "tests/support/capture_runs.h"
#include "harness/child_process.h"
#include "tests/support/terminal_reading.h"

namespace {

using test::Capture;
using test::Still;
using test::WaitForFileStarting;

// ffprobe's answers for the first video stream, frames counted by decoding.
std::map<std::string, std::string> Probe(const std::string& path) {
    const test::Outcome result = test::Run(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
         "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames,sample_aspect_ratio,display_aspect_ratio",
         "-of", "default=noprint_wrappers=1", path});
    EXPECT_EQ(result.code, 0) << result.err;
    std::map<std::string, std::string> answers;
    size_t start = 0;
    for (size_t end; (end = result.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = result.out.substr(start, end - start);
        const size_t equals = line.find('=');
        if (equals != std::string::npos) answers[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return answers;
}

double Rate(const std::string& fraction) {
    const size_t slash = fraction.find('/');
    if (slash == std::string::npos) return 0;
    return std::atof(fraction.substr(0, slash).c_str()) / std::atof(fraction.substr(slash + 1).c_str());
}

// Frames `numbers` (counted from 1) of a video, decoded to RGB at its size.
std::vector<std::string> DecodedFrames(const std::string& path, const std::vector<int>& numbers, size_t frame_bytes) {
    std::string select = "select=";
    for (int k : numbers) select += std::string(select.size() > 7 ? "+" : "") + "eq(n\\," + std::to_string(k - 1) + ")";
    // H.264 and VP9 carry BT.709: decoded with it, as players do.
    const test::Outcome decoded =
        test::Run({"ffmpeg", "-v", "error", "-i", path, "-vf", select + ",scale=in_color_matrix=bt709:in_range=tv",
                   "-vsync", "0", "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
    EXPECT_EQ(decoded.code, 0) << decoded.err;
    EXPECT_EQ(decoded.out.size(), frame_bytes * numbers.size());
    std::vector<std::string> frames;
    for (size_t i = 0; (i + 1) * frame_bytes <= decoded.out.size(); ++i)
        frames.push_back(decoded.out.substr(i * frame_bytes, frame_bytes));
    return frames;
}

// `png` with each pixel repeated to fill `width` x `height`, as RGB.
std::string Enlarged(const test::Png& png, int width, int height) {
    const std::vector<uint8_t> rgb = png.Rgb();
    std::string out(size_t(width) * height * 3, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t from = (size_t(y) * png.height / height * png.width + size_t(x) * png.width / width) * 3;
            std::copy_n(rgb.begin() + long(from), 3, out.begin() + long((size_t(y) * width + x) * 3));
        }
    return out;
}

// Peak signal to noise of `b` against `a`, two RGB pictures, in decibels.
double Psnr(const std::string& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(uint8_t(a[i])) - b[i];
        squares += d * d;
    }
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

TEST(VideoCapture, EachContainerHasItsCodecSizeRateAndFrames) {
    struct Case {
        const char* file;
        std::string args;
        const char* codec;
        const char* pixels;
        const char* width;
        const char* height;
        const char* sample_aspect;
        const char* rate;
        int frames = 12;
    };
    const Case kCases[] = {
        {"v.mp4", "--frames 12", "h264", "yuv420p", "1280", "960", "1:1", "125875/1796"},  // the default scale
        {"v.mp4", "--frames 12 --refresh 60", "h264", "yuv420p", "1280", "960", "1:1", "60/1"},
        {"v.webm", "--frames 12 --scale 1", "vp9", "yuv420p", "320", "240", "1:1", "125875/1796"},
        // Lossless at the screen's own size, each pixel 1.2 times as tall as wide.
        {"v.mkv", "--frames 12", "ffv1", "bgr0", "320", "200", "5:6", "125875/1796"},
        {"v.mkv", "--frames 12 --scale 2", "ffv1", "bgr0", "640", "480", "1:1", "125875/1796"},
        {"v.mkv", "--frames 12 --refresh 59.94", "ffv1", "bgr0", "320", "200", "5:6", "2997/50"},
        {"v.mkv", "--frames 12 --refresh 250", "ffv1", "bgr0", "320", "200", "5:6", "250/1"},
        // A break leaves mode 13h on: its two seconds after frame 12 are no text screen.
        {"v.mkv", "--break 12", "ffv1", "bgr0", "320", "200", "5:6", "125875/1796", 12 + 140},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.args);
        const std::string dir = test::TempDir("video");
        const std::string out = dir + "/" + c.file;
        const test::Outcome result = Capture("--video " + out + " " + c.args);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find(std::to_string(c.frames) + " frames at " + std::string(c.rate) + " a second"),
                  std::string::npos)
            << result.out;
        auto answers = Probe(out);
        EXPECT_EQ(answers["codec_name"], c.codec);
        EXPECT_EQ(answers["pix_fmt"], c.pixels);
        EXPECT_EQ(answers["width"], c.width);
        EXPECT_EQ(answers["height"], c.height);
        EXPECT_EQ(answers["sample_aspect_ratio"], c.sample_aspect);
        EXPECT_EQ(answers["display_aspect_ratio"], "4:3");
        EXPECT_EQ(answers["nb_read_frames"], std::to_string(c.frames));
        if (std::string(c.file) == "v.mp4") {
            EXPECT_EQ(answers["r_frame_rate"], c.rate);
        } else {
            // Matroska keeps a frame's duration in whole nanoseconds.
            EXPECT_NEAR(Rate(answers["r_frame_rate"]), Rate(c.rate), 1e-4) << answers["r_frame_rate"];
        }
        std::remove(out.c_str());
        EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
        rmdir(dir.c_str());
    }
}

// Each lossless frame is the still of its frame number, pixel for pixel: at
// the screens' own size each still's pixels repeated a whole number of
// times, and at a --scale the still of that scale.
TEST(VideoCapture, LosslessFramesAreTheStillsAndTheEndScreenFollowsTheKey) {
    struct Case {
        std::string run;      // the stills' arguments too
        std::string refresh;  // the video's alone
        int frames;           // 40 frames of the run, then two seconds of the text screen it left
        std::vector<int> checked;
        bool scaled;
    };
    const Case kCases[] = {
        {"--clock 07:30:15.42 --key 40", "", 40 + 140, {1, 21, 40, 41, 180}, false},
        {"--clock 07:30:15.42 --key 40", "--refresh 60", 40 + 120, {1, 40, 41, 160}, false},
        {"--clock 07:30:15.42 --key 40 --scale 2", "", 40 + 140, {1, 40, 41, 180}, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.run + " " + c.refresh);
        const std::string dir = test::TempDir("video");
        const std::string out = dir + "/run.mkv";
        const test::Outcome result = Capture("--video " + out + " " + c.run + " " + c.refresh);
        ASSERT_EQ(result.code, 0) << result.err;
        auto answers = Probe(out);
        EXPECT_EQ(answers["nb_read_frames"], std::to_string(c.frames));
        EXPECT_EQ(answers["display_aspect_ratio"], "4:3");
        const int width = std::atoi(answers["width"].c_str()), height = std::atoi(answers["height"].c_str());
        const std::vector<std::string> frames = DecodedFrames(out, c.checked, size_t(width) * height * 3);
        ASSERT_EQ(frames.size(), c.checked.size());
        std::vector<test::Png> stills;
        for (int k : c.checked) stills.push_back(test::StillPicture(dir, c.run + " --frame " + std::to_string(k)));
        // Without --scale: the smallest size that holds mode 13h and the text screen by whole pixels.
        if (!c.scaled) {
            const test::Png& text = stills.back();
            EXPECT_EQ(width, std::lcm(320, int(text.width)));
            EXPECT_EQ(height, std::lcm(200, int(text.height)));
        }
        for (size_t i = 0; i < c.checked.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(c.checked[i]));
            const test::Png& still = stills[i];
            ASSERT_GT(still.width, 0u);
            if (c.scaled) {
                // The text screen's still at a --scale has a size of its own:
                // the video brings the raw one to the frame's size.
                const std::vector<uint8_t> shown =
                    test::RecordedStill(dir, c.run + " --frame " + std::to_string(c.checked[i]));
                EXPECT_TRUE(std::string(shown.begin(), shown.end()) == frames[i]);
                continue;
            }
            EXPECT_EQ(width % int(still.width), 0);
            EXPECT_EQ(height % int(still.height), 0);
            EXPECT_TRUE(Enlarged(still, width, height) == frames[i]);
        }
        // The end screen is the text screen, not the last graphics frame.
        const size_t key = size_t(std::find(c.checked.begin(), c.checked.end(), 40) - c.checked.begin());
        ASSERT_LT(key + 1, c.checked.size());
        EXPECT_NE(stills[key].Rgb(), stills[key + 1].Rgb());
        std::remove(out.c_str());
        EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
        rmdir(dir.c_str());
    }
}

// A lossy video shows each frame of the run once, in order: decoded frame N
// is nearer the still of frame N than those of the frames beside it.
TEST(VideoCapture, LossyFramesAreTheStillsOneByOne) {
    struct Case {
        const char* file;
        std::string run, length;  // the stills are made with `run`
        int frames;
        std::vector<int> checked;
    };
    const Case kCases[] = {
        {"v.mp4", "--clock 21:13:09.51", "--refresh 60 --seconds 5", 300, {2, 150, 299}},
        {"v.webm", "--clock 21:13:09.51", "--frames 30", 30, {2, 29}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.run + " " + c.length);
        const std::string dir = test::TempDir("video");
        const std::string out = dir + "/" + c.file;
        const test::Outcome result = Capture("--video " + out + " " + c.run + " " + c.length);
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(Probe(out)["nb_read_frames"], std::to_string(c.frames));
        const std::vector<std::string> frames = DecodedFrames(out, c.checked, 1280 * 960 * 3);
        ASSERT_EQ(frames.size(), c.checked.size());
        for (size_t i = 0; i < c.checked.size(); ++i) {
            const int n = c.checked[i];
            SCOPED_TRACE("frame " + std::to_string(n));
            auto still = [&](int k) { return Still(dir, c.run + " --scale 4 --frame " + std::to_string(k)); };
            const double here = Psnr(frames[i], still(n));
            EXPECT_GT(here, 28.0);
            EXPECT_GT(here, Psnr(frames[i], still(n - 1)) + 0.5);
            EXPECT_GT(here, Psnr(frames[i], still(n + 1)) + 0.5);
        }
        std::remove(out.c_str());
        EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
        rmdir(dir.c_str());
    }
}

// Stopped while ffmpeg writes: ffmpeg is stopped too before the temporary
// file goes, so nothing can write it back.
// Every signal whose default ends the process, Ctrl+\\'s SIGQUIT too.
TEST(VideoCapture, InterruptedEncodingLeavesNothing) {
    // SIGQUIT would dump a core beside the test otherwise.
    struct rlimit previous_core, no_core = {0, 0};
    getrlimit(RLIMIT_CORE, &previous_core);
    setrlimit(RLIMIT_CORE, &no_core);
    for (const int signal_number : {SIGTERM, SIGQUIT, SIGUSR1, SIGALRM}) {
        SCOPED_TRACE(strsignal(signal_number));
        signal(signal_number, SIG_DFL);
        const std::string dir = test::TempDir("video");
        test::Launch launch;
        launch.argv = {ZYK_CAPTURE_TOOL, "--video", dir + "/long.mkv", "--seconds", "3600", "--scale", "1"};
        test::ChildProcess capture;
        std::string error;
        ASSERT_TRUE(capture.Start(launch, &error)) << error;
        ASSERT_TRUE(WaitForFileStarting(dir, ".", 60)) << "ffmpeg wrote nothing";
        kill(capture.pid(), signal_number);
        ASSERT_TRUE(capture.Wait(60)) << "the capture did not end within 60 s of the signal";
        EXPECT_TRUE(WIFSIGNALED(capture.status()) && WTERMSIG(capture.status()) == signal_number)
            << capture.HowItEnded();
        EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
        test::RunShell("rm -rf '" + dir + "'");
    }
    setrlimit(RLIMIT_CORE, &previous_core);
}

// A job over a second shows its progress on a terminal, and nowhere else.
TEST(VideoCapture, ProgressLineOnlyOnATerminal) {
    const std::string dir = test::TempDir("video");
    // An encoder that takes the first bytes and holds the rest back for a
    // second and a half. It starts after the capture's progress clock, so
    // that clock has then run for over a second however slowly the capture
    // started: its progress is due, and the rest of the job shows it. (Not
    // ps's elapsed seconds: those round both ends and may say 2 at once.)
    const std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0700);
    FILE* script = std::fopen((bin + "/ffmpeg").c_str(), "w");
    std::fputs(
        "#!/bin/sh\nhead -c 1 >/dev/null\n"
        "sleep 1.5\nexec cat >/dev/null\n",
        script);
    std::fclose(script);
    chmod((bin + "/ffmpeg").c_str(), 0700);
    for (const bool on_terminal : {true, false}) {
        SCOPED_TRACE(on_terminal ? "terminal" : "file");
        test::Launch launch;
        launch.argv = {ZYK_CAPTURE_TOOL, "--video", dir + "/v.mkv", "--frames", "300", "--scale", "1"};
        launch.env = {"PATH=" + bin + ":/usr/bin:/bin"};
        test::CollectedOutput out, err;
        // On the terminal, the report too: it must start a line of its own.
        if (on_terminal) {
            launch.pseudo_terminal = true;
        } else {
            launch.output = out.fd();
            launch.error = err.fd();
        }
        test::ChildProcess capture;
        std::string error;
        ASSERT_TRUE(capture.Start(launch, &error)) << error;
        std::unique_ptr<test::BackgroundReader> terminal;
        if (on_terminal) terminal = std::make_unique<test::BackgroundReader>(capture.terminal());
        const bool ended = capture.Wait(60);
        std::string shown = terminal ? terminal->Finish() : "";
        ASSERT_TRUE(ended) << "the capture did not end within 60 s: " << err.Contents() << shown;
        EXPECT_EQ(capture.ExitCode(), 0) << err.Contents() << shown;
        if (!on_terminal) shown = err.Contents();
        if (on_terminal) {
            EXPECT_NE(shown.find("300 of 300 frames"), std::string::npos) << shown;
            EXPECT_NE(shown.find("frames a second"), std::string::npos) << shown;
            EXPECT_NE(shown.find("s left"), std::string::npos) << shown;
            const size_t report = shown.find(dir + "/v.mkv: 300 frames");
            ASSERT_NE(report, std::string::npos) << shown;
            ASSERT_GT(report, 0u) << "the report came first, with no progress line before it: " << shown;
            EXPECT_EQ(shown[report - 1], '\n') << shown;
        } else {
            EXPECT_EQ(shown, "") << shown;
        }
        std::remove((dir + "/v.mkv").c_str());
    }
    test::RunShell("rm -rf '" + dir + "'");
}

// An ffmpeg that takes no frame, or that does not finish: after ten seconds
// the capture says it is waiting for it, on the progress line or on stderr,
// and a break still ends it, ffmpeg and the temporary file with it. The
// runs go at once: each waits the ten seconds.
TEST(VideoCapture, SaysWhenItWaitsForFfmpegAndStillStops) {
    struct Run {
        const char* ffmpeg;  // what the stand-in does before it sleeps
        bool on_terminal;
        const char* says;
        std::string dir;
        test::ChildProcess capture;
        test::CollectedOutput err;
        std::unique_ptr<test::BackgroundReader> terminal;

        std::string ShownSoFar() { return terminal ? terminal->SoFar() : ""; }
    };
    Run runs[] = {
        {"", true, "waiting for ffmpeg: it has taken no frame for 10 s", "", {}, {}, {}},
        {"", false, "waiting for ffmpeg: it has taken no frame for 10 s", "", {}, {}, {}},
        {"cat >/dev/null\n", false, "waiting for ffmpeg: it has not finished the file in 10 s", "", {}, {}, {}},
    };
    for (Run& run : runs) {
        run.dir = test::TempDir("video");
        const std::string bin = run.dir + "/bin", out = run.dir + "/out";
        mkdir(bin.c_str(), 0700);
        mkdir(out.c_str(), 0700);
        FILE* script = std::fopen((bin + "/ffmpeg").c_str(), "w");
        std::fprintf(script, "#!/bin/sh\necho $$ >'%s/pid'\n%sexec sleep 600\n", run.dir.c_str(), run.ffmpeg);
        std::fclose(script);
        chmod((bin + "/ffmpeg").c_str(), 0700);
        test::Launch launch;
        launch.argv = {ZYK_CAPTURE_TOOL, "--video", out + "/v.mp4", "--frames", "20"};
        launch.env = {"PATH=" + bin + ":/usr/bin:/bin"};
        if (run.on_terminal)
            launch.pseudo_terminal = true;
        else
            launch.error = run.err.fd();
        std::string error;
        ASSERT_TRUE(run.capture.Start(launch, &error)) << error;
        if (run.on_terminal) run.terminal = std::make_unique<test::BackgroundReader>(run.capture.terminal());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (Run& run : runs) {
        SCOPED_TRACE(std::string(run.says) + (run.on_terminal ? " on the terminal" : ""));
        auto said = [&] {
            return (run.on_terminal ? run.ShownSoFar() : run.err.Contents()).find(run.says) != std::string::npos;
        };
        while (!said() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(said()) << "waited 60 s for \"" << run.says << "\"";
        EXPECT_TRUE(run.capture.Running());
        kill(run.capture.pid(), SIGINT);
        ASSERT_TRUE(run.capture.Wait(20)) << "the capture did not end within 20 s of Ctrl+C";
        EXPECT_TRUE(WIFSIGNALED(run.capture.status()) && WTERMSIG(run.capture.status()) == SIGINT)
            << run.capture.HowItEnded();
        if (run.terminal) run.terminal->Finish();
        EXPECT_EQ(test::FilesIn(run.dir + "/out"), std::vector<std::string>{});
        if (!run.on_terminal) {
            EXPECT_EQ(run.err.Contents(), "zyk-capture: " + std::string(run.says) + "\n");
        }
        // ffmpeg went with it.
        const pid_t ffmpeg = pid_t(std::atoi(test::ReadFile(run.dir + "/pid").c_str()));
        EXPECT_GT(ffmpeg, 0);
        EXPECT_TRUE(kill(ffmpeg, 0) != 0 && errno == ESRCH) << "ffmpeg " << ffmpeg << " still runs";
        test::RunShell("rm -rf '" + run.dir + "'");
    }
}

}  // namespace
