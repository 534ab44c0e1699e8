// zyk-capture as a user runs it: its arguments, its files and its errors.
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/capture_pictures.h"
#include "tests/support/capture_runs.h"
#include "effects/effects.h"
#include "harness/child_process.h"
#include "tests/support/terminal_reading.h"
#include "tests/support/usage_error.h"
#include "tests/support/test_runs.h"

namespace {

using test::Outcome;
using test::TempDir;

using test::Capture;

void WriteFileAs(const std::string& path, const std::string& text) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return;
    std::fputs(text.c_str(), file);
    std::fclose(file);
}

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

using test::Png;
using test::ReadPng;

TEST(CaptureTool, BadArgumentsAreUsageErrorsAndWriteNothing) {
    const std::string dir = TempDir();
    const std::string out = dir + "/x.png";
    const std::string kBad[] = {
        "",                  // no output
        "--frame 0 " + out,  // frames count from 1
        "--frame abc " + out,
        "--frame",  // value missing
        "--clock 25:00:00.00 " + out, "--clock 12:00 " + out, "--scale 9 " + out, "--key -1 " + out,
        "--colour red " + out,
        out + " " + dir + "/y.png",               // two outputs
        "--seconds 1 " + out,                     // a length is for a recording
        "--video " + dir + "/v.avi --seconds 1",  // no such container
        "--video " + dir + "/v --seconds 1",
        "--video",  // value missing
        "--gif", "--video " + dir + "/v.mp4 --seconds",
        "--gif " + dir + "/v.png --seconds 1",  // a GIF is a .gif
        "--video " + dir + "/v.mp4 --gif " + dir + "/v.gif --seconds 1", "--video " + dir + "/v.mp4 --seconds 1 " + out,
        "--video " + dir + "/v.mp4 --seconds 0",  // out of range
        "--video " + dir + "/v.mp4 --seconds 0.001", "--video " + dir + "/v.mp4 --seconds 3601",
        "--video " + dir + "/v.mp4 --seconds -2", "--video " + dir + "/v.mp4 --seconds nan",
        "--video " + dir + "/v.mp4 --seconds 1e9", "--gif " + dir + "/v.gif --frames 0",
        "--gif " + dir + "/v.gif --frames 300000", "--gif " + dir + "/v.gif --seconds 1 --frames 9",
        "--gif " + dir + "/v.gif",  // no length and nothing ends the run
        "--gif " + dir + "/v.gif --seconds 1 --frame 3",
        // numbers and times are digits only, each option once
        "--clock +1:+2:+3.+4 " + out, "--clock ' 1: 2: 3. 4' " + out, "--clock -0:00:00.00 " + out,
        "--frame ' +5' " + out, "--frame 0x10 " + out, "--scale +2 " + out, "--key ' 3' " + out,
        "--gif " + dir + "/v.gif --seconds 0x10", "--gif " + dir + "/v.gif --seconds 1e1",
        "--gif " + dir + "/v.gif --frames +9", "--frame 3 --frame 4 " + out,
        "--clock 12:00:00.00 --clock 13:00:00.00 " + out, "--scale 2 --scale 3 " + out, "--key 3 --key 5 " + out,
        "--break 3 --break 5 " + out,
        // a still is a PNG whatever the name asks for
        "--frame 3 " + dir + "/x.gif", "--frame 3 " + dir + "/x.mp4", "--frame 3 " + dir + "/x",
        "-- --frame 3 " + out,  // after --, --frame is an output name, and so two outputs
        // a refresh rate from 50 to 250 hertz
        "--video " + dir + "/v.mp4 --seconds 1 --refresh 49.999",
        "--video " + dir + "/v.mp4 --seconds 1 --refresh 250.001", "--video " + dir + "/v.mp4 --seconds 1 --refresh 0",
        "--video " + dir + "/v.mp4 --seconds 1 --refresh -60", "--video " + dir + "/v.mp4 --seconds 1 --refresh +60",
        "--video " + dir + "/v.mp4 --seconds 1 --refresh ' 60'", "--video " + dir + "/v.mp4 --seconds 1 --refresh 0x3c",
        "--video " + dir + "/v.mp4 --seconds 1 --refresh 60.", "--video " + dir + "/v.mp4 --seconds 1 --refresh .5e2",
        "--video " + dir + "/v.mp4 --seconds 1 --refresh vga", "--video " + dir + "/v.mp4 --seconds 1 --refresh",
        "--video " + dir + "/v.mp4 --seconds 1 --refresh 60 --refresh 60",
        "--gif " + dir + "/v.gif --seconds 1 --refresh 101",  // a GIF shows 50 pictures a second at most
    };
    for (const std::string& args : kBad) {
        SCOPED_TRACE(args);
        const Outcome result = Capture(args);
        EXPECT_TRUE(test::IsUsageError(result, "zyk-capture"));
        EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
    }
    rmdir(dir.c_str());
}

// Names that are not options or files: after --, a name starting with a
// dash is an output; a device or FIFO takes a GIF or PNG whatever its name.
TEST(CaptureTool, OutputsWhateverTheirNames) {
    const std::string dir = TempDir();
    struct Case {
        const char* name;
        std::string command;  // run in the folder
        const char* read;     // the file that holds the output
        const char* starts;   // what it starts with
    };
    const std::string tool = ZYK_CAPTURE_TOOL;
    const Case kCases[] = {
        {"-- then -x.png", tool + " --frame 2 -- -x.png", "-x.png", "\x89PNG"},
        {"GIF to /dev/stdout", tool + " --gif /dev/stdout --frames 3 >out", "out", "GIF89a"},
        {"GIF to a FIFO", "mkfifo myfifo && { cat myfifo >out & } && " + tool + " --gif myfifo --frames 3 && wait",
         "out", "GIF89a"},
        {"PNG to /dev/stdout", tool + " --frame 2 /dev/stdout >out", "out", "\x89PNG"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome result = test::RunShell("cd " + test::Quote(dir) + " && " + c.command);
        EXPECT_EQ(result.code, 0) << result.err;
        const std::string starts = c.starts;
        EXPECT_EQ(test::ReadFile(dir + "/" + c.read).substr(0, starts.size()), starts);
        for (const std::string& name : test::FilesIn(dir)) std::remove((dir + "/" + name).c_str());
    }
    rmdir(dir.c_str());
}

TEST(CaptureTool, HelpSaysEveryDefault) {
    const Outcome help = Capture("--help");
    EXPECT_EQ(help.code, 0);
    const std::string& text = help.out;
    const size_t scale = text.find("--scale");
    ASSERT_NE(scale, std::string::npos) << text;
    const std::string scale_text = text.substr(scale, text.find("--video", scale) - scale);
    for (const char* says : {"default", "320x200", "1280x960", "640x480"})
        EXPECT_NE(scale_text.find(says), std::string::npos) << says << " in\n" << scale_text;
    EXPECT_NE(text.find("--clock"), std::string::npos);
    EXPECT_NE(text.find("default 12:00:00.00"), std::string::npos);
}

TEST(CaptureTool, UnwritableOutputFailsWithoutAPartialFile) {
    const std::string dir = TempDir();
    // A folder that is not there stops root as well as anyone else.
    const std::string target = dir + "/missing/x.png";
    const Outcome result = Capture(target);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "zyk-capture: cannot write " + target + ": No such file or directory\n");
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(target + ".partial"));
    EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
    rmdir(dir.c_str());
}

// Where no file can be made beside the target, the message names the folder
// as well as the file. Run as another user where the tests run as root,
// whom a folder's mode does not stop.
TEST(CaptureTool, AFolderThatTakesNoFileIsNamed) {
    const std::string dir = TempDir();
    chmod(dir.c_str(), 0755);
    const std::string folder = dir + "/rodir";
    mkdir(folder.c_str(), 0755);
    WriteFileAs(folder + "/old.png", "old");
    chmod((folder + "/old.png").c_str(), 0666);
    chmod(folder.c_str(), 0555);
    const std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    struct Case {
        std::string name;
        std::string says;
    };
    const Case kCases[] = {
        {folder + "/old.png", "cannot create a file in " + folder + "/ to replace " + folder + "/old.png"},
        {folder + "/new.png", "cannot create a file in " + folder + "/ for " + folder + "/new.png"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Outcome result = test::RunShell(as + ZYK_CAPTURE_TOOL + " " + test::Quote(c.name));
        EXPECT_EQ(result.code, 1) << result.err;
        EXPECT_EQ(result.err, "zyk-capture: " + c.says + ": Permission denied\n");
    }
    EXPECT_EQ(test::FilesIn(folder), std::vector<std::string>{"old.png"});
    EXPECT_EQ(test::ReadFile(folder + "/old.png"), "old");
    chmod(folder.c_str(), 0700);
    test::RunShell("rm -rf " + test::Quote(dir));
}

// A still of a far frame takes minutes: on a terminal it shows its progress
// as a recording does. Broken off once it has, it leaves no file.
TEST(CaptureTool, FarStillShowsItsProgress) {
    const std::string dir = TempDir();
    test::Launch launch;
    launch.argv = {ZYK_CAPTURE_TOOL, "--frame", "100000000", dir + "/far.png"};
    launch.pseudo_terminal = true;
    test::ChildProcess capture;
    std::string error;
    ASSERT_TRUE(capture.Start(launch, &error)) << error;
    const std::string shown = test::ReadUntil(capture.terminal(), 60, [](const std::string& text) {
        return text.find("frames a second") != std::string::npos;
    });
    EXPECT_NE(shown.find(" of 100000000 frames, "), std::string::npos) << shown;
    EXPECT_TRUE(capture.Running()) << capture.HowItEnded();
    kill(capture.pid(), SIGINT);
    ASSERT_TRUE(capture.Wait(20)) << "the capture did not end within 20 s of Ctrl+C";
    EXPECT_EQ(test::FilesIn(dir), std::vector<std::string>{});
    rmdir(dir.c_str());
}

TEST(CaptureTool, PictureIsThePlaneAfterTheFrameWithTheDacAsPalette) {
    const std::string dir = TempDir();
    const std::string out = dir + "/frame.png";
    const Outcome result = Capture("--clock 07:30:15.42 --frame 123 " + out);
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_NE(result.out.find("exit code 0"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("made by ZYK"), std::string::npos) << result.out;
    const Png png = ReadPng(out);
    ASSERT_EQ(png.width, 320u);
    ASSERT_EQ(png.height, 200u);
    EXPECT_EQ(png.bit_depth, 8);
    EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.palette.size(), 256u);

    std::vector<uint8_t> plane;
    uint8_t dac[256][3];
    test::Run({7, 30, 15, 42}, [&](uint64_t frame) {
        if (frame != 123) return;
        plane.assign(host::Pc().plane, host::Pc().plane + 64000);
        std::copy(&host::Pc().dac[0][0], &host::Pc().dac[0][0] + 768, &dac[0][0]);
        host::PushKeystroke('a', 0x1E);
    });
    EXPECT_EQ(png.pixels, plane);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(png.palette[i].red, host::DacTo8Bit(dac[i][0])) << "entry " << i;
        ASSERT_EQ(png.palette[i].green, host::DacTo8Bit(dac[i][1])) << "entry " << i;
        ASSERT_EQ(png.palette[i].blue, host::DacTo8Bit(dac[i][2])) << "entry " << i;
    }
    EXPECT_EQ(host::DacTo8Bit(63), 255);
    EXPECT_EQ(host::DacTo8Bit(42), 170);
    std::remove(out.c_str());
    rmdir(dir.c_str());
}

// Each kind of still: its size, and the shape of its pixels in the pHYs
// chunk (pixels per unit across and down, unit unknown) as libpng reads it
// back: raw 320x200 pixels are 5 wide to 6 high, the text screen's 720x400
// 20 to 27; a scaled picture's are square.
TEST(CaptureTool, StillSizesAndPixelShapes) {
    const std::string dir = TempDir();
    const std::string out = dir + "/p.png";
    struct Case {
        std::string args;
        const char* says;
        png_uint_32 width, height;
        png_uint_32 x_per_unit, y_per_unit;
    };
    const Case kCases[] = {
        {"--frame 20", "after 20 frames with exit code 0", 320, 200, 6, 5},
        {"--key 0 --frame 5", "after 1 frame with exit code 0", 720, 400, 27, 20},  // ends first: the text screen
        {"--clock 21:13:09.51 --key 10 --frame 20", "after 10 frames with exit code 0", 720, 400, 27, 20},
        {"--break 10 --frame 50", "after 10 frames with exit code 255", 320, 200, 6, 5},
        {"--frame 20 --scale 3", "after 20 frames with exit code 0", 960, 720, 1, 1},
        {"--frame 20 --scale 5", "after 20 frames with exit code 0", 1600, 1200, 1, 1},
        {"--key 10 --frame 20 --scale 1", "after 10 frames with exit code 0", 533, 400, 1, 1},
        {"--key 10 --frame 20 --scale 5", "after 10 frames with exit code 0", 1600, 1200, 1, 1},
        {"--key 10 --frame 20 --scale 8", "after 10 frames with exit code 0", 2667, 2000, 1, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args);
        const Outcome result = Capture(c.args + " " + out);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
        const Png png = ReadPng(out);
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        EXPECT_EQ(png.colour_type, PNG_COLOR_TYPE_PALETTE);
        EXPECT_TRUE(png.has_phys);
        EXPECT_EQ(png.x_per_unit, c.x_per_unit);
        EXPECT_EQ(png.y_per_unit, c.y_per_unit);
        EXPECT_EQ(png.unit, PNG_RESOLUTION_UNKNOWN);
        std::remove(out.c_str());
    }
    rmdir(dir.c_str());
}

// The tint as the ramp's brightest entry shows it, named as the report names it.
std::string TintAfterRun(ClockTime clock, int* message) {
    test::RunFrames(clock, 1);
    const uint8_t* top = host::Pc().dac[150];
    const int bits = (top[0] ? 4 : 0) | (top[1] ? 2 : 0) | (top[2] ? 1 : 0);
    *message = 0;
    for (int k = 0; k < 4; ++k)
        if (std::equal(ScrollMessages[k], ScrollMessages[k] + ScrollMessages[k][0] + 1, ScrollText)) *message = k + 1;
    const char* const kNames[8] = {"black", "blue", "green", "cyan", "red", "magenta", "yellow", "white"};
    return kNames[bits];
}

TEST(CaptureTool, SaysWhichTintAndMessageTheClockChose) {
    const std::string dir = TempDir();
    const std::string out = dir + "/p.png";
    const ClockTime kClocks[] = {{12, 0, 0, 0}, {21, 13, 9, 51}, {7, 30, 15, 42}, {0, 0, 0, 1}, {23, 59, 59, 99}};
    for (const ClockTime& clock : kClocks) {
        char clock_text[16];
        std::snprintf(clock_text, sizeof clock_text, "%02d:%02d:%02d.%02d", clock.hour, clock.minute, clock.second,
                      clock.hundredths);
        SCOPED_TRACE(clock_text);
        int message;
        const std::string tint = TintAfterRun(clock, &message);
        const std::string says =
            std::string("clock ") + clock_text + ": " + tint + " tint, message " + std::to_string(message) + " of 4";
        // A run that ends at its first frame has shown its tint all the same.
        for (const char* ending : {"", "--key 0 "}) {
            const Outcome result = Capture(std::string(ending) + "--clock " + clock_text + " " + out);
            ASSERT_EQ(result.code, 0) << result.err;
            EXPECT_NE(result.out.find(says), std::string::npos) << ending << says << " in\n" << result.out;
            std::remove(out.c_str());
        }
    }
    rmdir(dir.c_str());
}

// What it prints is output too: lost, it is a failure (exit 1, a reason on
// stderr), whatever happened to the picture.
TEST(CaptureTool, LostReportIsAFailure) {
    const std::string dir = TempDir();
    const std::string kCases[] = {
        dir + "/p.png >/dev/full",
        dir + "/p.png >&-",
        "--gif " + dir + "/p.gif --frames 3 >/dev/full",
        "--help >/dev/full",
    };
    for (const std::string& args : kCases) {
        SCOPED_TRACE(args);
        const Outcome result = Capture(args);
        EXPECT_EQ(result.code, 1);
        EXPECT_NE(result.err.find("zyk-capture: cannot write standard output"), std::string::npos) << result.err;
        std::remove((dir + "/p.png").c_str());
        std::remove((dir + "/p.gif").c_str());
    }
    rmdir(dir.c_str());
}

// A program named ffmpeg, first in PATH, that fails the way `script` says.
std::string FakeFfmpeg(const std::string& dir, const std::string& script) {
    const std::string bin = dir + "/bin";
    mkdir(bin.c_str(), 0700);
    FILE* file = std::fopen((bin + "/ffmpeg").c_str(), "w");
    std::fprintf(file, "#!/bin/sh\n%s\n", script.c_str());
    std::fclose(file);
    chmod((bin + "/ffmpeg").c_str(), 0700);
    return bin;
}

// Failures after the arguments were fine: exit 1 with the reason, and
// nothing left where the output was to go, no temporary file either.
TEST(CaptureTool, FailedRecordingsLeaveNoFile) {
    struct Case {
        const char* name;
        std::string fake_ffmpeg;  // empty: no ffmpeg at all; "-": the real one
        std::string shell_before;
        std::string args;  // OUT is the output's folder
        std::vector<const char*> says;
    };
    const Case kCases[] = {
        {"no ffmpeg", "", "", "--video OUT/v.mp4 --frames 5", {"ffmpeg", "package"}},
        {"ffmpeg fails",
         "head -c 300000 >/dev/null; echo 'encoder gave up' >&2; exit 1",
         "",
         "--video OUT/v.mkv --frames 50 --scale 1",
         {"ffmpeg failed with exit code 1: encoder gave up"}},
        {"ffmpeg killed",
         "head -c 300000 >/dev/null; kill -KILL $$",
         "",
         "--video OUT/v.webm --frames 50 --scale 1",
         {"ffmpeg was killed by signal 9"}},
        {"ffmpeg fails at once", "exit 3", "", "--video OUT/v.mp4 --frames 50 --scale 1", {"exit code 3"}},
        {"video disk full", "-", "ulimit -f 16;", "--video OUT/v.mkv --frames 100 --scale 1", {"ffmpeg"}},
        {"GIF disk full", "-", "ulimit -f 16;", "--gif OUT/v.gif --seconds 5 --scale 1", {"File too large"}},
        {"PNG disk full", "-", "ulimit -f 1;", "--scale 8 --frame 40 OUT/p.png", {"File too large"}},
        {"PNG on a full device", "-", "", "/dev/full", {"/dev/full", "No space left"}},
        {"folder as output", "-", "", "OUT", {"Is a directory"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string dir = TempDir();
        const std::string out = dir + "/out";
        mkdir(out.c_str(), 0700);
        std::string path = "/usr/bin:/bin";
        if (c.fake_ffmpeg.empty())
            path = dir + "/nothing";  // no ffmpeg anywhere
        else if (c.fake_ffmpeg != "-")
            path = FakeFfmpeg(dir, c.fake_ffmpeg) + ":" + path;
        std::string args = c.args;
        for (size_t at; (at = args.find("OUT")) != std::string::npos;) args.replace(at, 3, out);
        const Outcome result = test::RunShell(c.shell_before + " PATH=" + path + " exec " ZYK_CAPTURE_TOOL " " + args);
        EXPECT_EQ(result.code, 1) << result.err;
        EXPECT_EQ(result.out, "");
        for (const char* says : c.says)
            EXPECT_NE(result.err.find(says), std::string::npos) << says << " in " << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(test::FilesIn(out), std::vector<std::string>{});
        std::remove((dir + "/bin/ffmpeg").c_str());
        rmdir((dir + "/bin").c_str());
        rmdir(out.c_str());
        rmdir(dir.c_str());
    }
}

}  // namespace
