// zyk-capture --video, through the real ffmpeg: what ffprobe says of each
// container, lossless frames equal to the stills, the end screen after a key,
// an interrupted encoding that leaves nothing, and the progress line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture_pictures.h"
#include "tests/support/capture_runs.h"
#include "tests/support/child_process.h"

namespace {

using test::Capture;
using test::Still;
using test::WaitForFileStarting;

// ffprobe's answers for the first video stream, frames counted by decoding.
std::map<std::string, std::string> Probe(const std::string& path) {
    const test::Outcome result =
        test::Run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                   "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_read_frames", "-of",
                   "default=noprint_wrappers=1", path});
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

TEST(VideoCapture, EachContainerHasItsCodecSizeRateAndFrames) {
    struct Case {
        const char* file;
        std::string args;
        const char* codec;
        const char* pixels;
        const char* width;
        const char* height;
    };
    const Case kCases[] = {
        {"v.mp4", "--frames 12", "h264", "yuv420p", "1280", "960"},  // the default scale
        {"v.webm", "--frames 12 --scale 1", "vp9", "yuv420p", "320", "240"},
        {"v.mkv", "--frames 12 --scale 2", "ffv1", "bgr0", "640", "480"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const std::string dir = test::TempDir("video");
        const std::string out = dir + "/" + c.file;
        const test::Outcome result = Capture("--video " + out + " " + c.args);
        ASSERT_EQ(result.code, 0) << result.err;
        auto answers = Probe(out);
        EXPECT_EQ(answers["codec_name"], c.codec);
        EXPECT_EQ(answers["pix_fmt"], c.pixels);
        EXPECT_EQ(answers["width"], c.width);
        EXPECT_EQ(answers["height"], c.height);
        EXPECT_EQ(answers["nb_read_frames"], "12");
        if (std::string(c.file) == "v.mp4") {
            EXPECT_EQ(answers["r_frame_rate"], "125875/1796");
        } else {
            // Matroska keeps a frame's duration in whole nanoseconds.
            EXPECT_NEAR(Rate(answers["r_frame_rate"]), 125875.0 / 1796.0, 1e-4) << answers["r_frame_rate"];
        }
        std::remove(out.c_str());
        EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
        rmdir(dir.c_str());
    }
}

TEST(VideoCapture, LosslessFramesAreTheStillsAndTheEndScreenFollowsTheKey) {
    const std::string dir = test::TempDir("video");
    const std::string out = dir + "/run.mkv";
    const std::string run = "--clock 07:30:15.42 --key 40 --scale 1";
    const test::Outcome result = Capture("--video " + out + " " + run);
    ASSERT_EQ(result.code, 0) << result.err;
    // 40 frames of the run, then two seconds of the text screen it left.
    EXPECT_EQ(Probe(out)["nb_read_frames"], std::to_string(40 + 140));
    const int kFrames[] = {1, 21, 40, 41, 180};
    std::string select = "select=";
    for (int k : kFrames) select += std::string(select.size() > 7 ? "+" : "") + "eq(n\\," + std::to_string(k - 1) + ")";
    const test::Outcome decoded = test::Run({"ffmpeg", "-v", "error", "-i", out, "-vf", select, "-vsync", "0", "-f",
                                             "rawvideo", "-pix_fmt", "rgb24", "pipe:1"});
    ASSERT_EQ(decoded.code, 0) << decoded.err;
    const size_t frame_bytes = 320 * 240 * 3;
    ASSERT_EQ(decoded.out.size(), frame_bytes * (sizeof kFrames / sizeof kFrames[0]));
    for (size_t i = 0; i < sizeof kFrames / sizeof kFrames[0]; ++i) {
        SCOPED_TRACE("frame " + std::to_string(kFrames[i]));
        const std::vector<uint8_t> still = Still(dir, run + " --frame " + std::to_string(kFrames[i]));
        const std::string video_frame = decoded.out.substr(i * frame_bytes, frame_bytes);
        ASSERT_EQ(still.size(), frame_bytes);
        EXPECT_TRUE(std::equal(still.begin(), still.end(), reinterpret_cast<const uint8_t*>(video_frame.data())));
    }
    // The end screen is the text screen, not the last graphics frame.
    EXPECT_NE(Still(dir, run + " --frame 40"), Still(dir, run + " --frame 41"));
    std::remove(out.c_str());
    EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
    rmdir(dir.c_str());
}

// Stopped while ffmpeg writes: ffmpeg is stopped too before the temporary
// file goes, so nothing can write it back.
TEST(VideoCapture, InterruptedEncodingLeavesNothing) {
    signal(SIGTERM, SIG_DFL);
    const std::string dir = test::TempDir("video");
    test::Launch launch;
    launch.argv = {ZYK_CAPTURE_TOOL, "--video", dir + "/long.mkv", "--seconds", "3600", "--scale", "1"};
    test::ChildProcess capture;
    std::string error;
    ASSERT_TRUE(capture.Start(launch, &error)) << error;
    ASSERT_TRUE(WaitForFileStarting(dir, ".", 60)) << "ffmpeg wrote nothing";
    kill(capture.pid(), SIGTERM);
    ASSERT_TRUE(capture.Wait(60));
    EXPECT_TRUE(WIFSIGNALED(capture.status()) && WTERMSIG(capture.status()) == SIGTERM) << capture.HowItEnded();
    EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
    test::RunShell("rm -rf '" + dir + "'");
}

// A job over a second shows its progress on a terminal, and nowhere else.
TEST(VideoCapture, ProgressLineOnlyOnATerminal) {
    const std::string dir = test::TempDir("video");
    // An encoder that takes its time to start, so the job lasts over a second.
    const std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0700);
    FILE* script = std::fopen((bin + "/ffmpeg").c_str(), "w");
    std::fputs("#!/bin/sh\nsleep 1.5\ncat >/dev/null\n", script);
    std::fclose(script);
    chmod((bin + "/ffmpeg").c_str(), 0700);
    for (const bool on_terminal : {true, false}) {
        SCOPED_TRACE(on_terminal ? "terminal" : "file");
        test::Launch launch;
        launch.argv = {ZYK_CAPTURE_TOOL, "--video", dir + "/v.mkv", "--frames", "300", "--scale", "1"};
        launch.env = {"PATH=" + bin + ":/usr/bin:/bin"};
        test::OutputFile out, err;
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
        std::string shown;
        std::atomic<bool> done{false};
        std::thread drain([&] {
            char buffer[4096];
            while (on_terminal && !done) {
                const ssize_t got = read(capture.terminal(), buffer, sizeof buffer);
                if (got <= 0) break;
                shown.append(buffer, size_t(got));
            }
        });
        const bool ended = capture.Wait(60);
        done = true;
        drain.join();
        ASSERT_TRUE(ended);
        EXPECT_EQ(capture.ExitCode(), 0) << err.Contents() << shown;
        if (!on_terminal) shown = err.Contents();
        if (on_terminal) {
            EXPECT_NE(shown.find("300 of 300 frames"), std::string::npos) << shown;
            EXPECT_NE(shown.find("frames a second"), std::string::npos) << shown;
            EXPECT_NE(shown.find("s left"), std::string::npos) << shown;
            const size_t report = shown.find(dir + "/v.mkv: 300 frames");
            ASSERT_NE(report, std::string::npos) << shown;
            EXPECT_EQ(shown[report - 1], '\n') << shown;
        } else {
            EXPECT_EQ(shown, "") << shown;
        }
        std::remove((dir + "/v.mkv").c_str());
    }
    test::RunShell("rm -rf '" + dir + "'");
}

}  // namespace
