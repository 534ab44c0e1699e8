// Running zyk-capture from its tests: a capture with the given arguments,
// the still it makes, for holding recordings against, and the wait for a
// capture's file to appear.
#ifndef ZYK_TESTS_SUPPORT_CAPTURE_RUNS_H
#define ZYK_TESTS_SUPPORT_CAPTURE_RUNS_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture_pictures.h"
#include "harness/child_process.h"

namespace test {

inline Outcome Capture(const std::string& arguments) {
    return RunShell(std::string(ZYK_CAPTURE_TOOL) + " " + arguments);
}

// The still zyk-capture makes with `arguments`.
inline Png StillPicture(const std::string& dir, const std::string& arguments) {
    const std::string path = dir + "/still.png";
    const Outcome result = Capture(arguments + " " + path);
    EXPECT_EQ(result.code, 0) << result.err;
    const Png png = ReadPng(path);
    std::remove(path.c_str());
    return png;
}

// The same, as RGB.
inline std::vector<uint8_t> Still(const std::string& dir, const std::string& arguments) {
    return StillPicture(dir, arguments).Rgb();
}

// The picture a recording shows of the still that `arguments` name, one of
// them --scale K: the raw still, nearest-neighbour to K x 320 pixels wide at
// 4:3, as RGB. For mode 13h it is the scaled still itself; the text screen
// is brought to the same size.
inline std::vector<uint8_t> RecordedStill(const std::string& dir, const std::string& arguments) {
    const size_t at = arguments.find("--scale ");
    EXPECT_NE(at, std::string::npos) << arguments;
    const int scale = std::atoi(arguments.c_str() + at + 8);
    const size_t end = arguments.find(' ', at + 8);
    const std::string raw_arguments = arguments.substr(0, at) + (end == std::string::npos ? "" : arguments.substr(end));
    const std::string path = dir + "/still.png";
    const Outcome result = Capture(raw_arguments + " " + path);
    EXPECT_EQ(result.code, 0) << result.err;
    const Png raw = ReadPng(path);
    std::remove(path.c_str());
    const std::vector<uint8_t> rgb = raw.Rgb();
    const int width = 320 * scale, height = 240 * scale;
    std::vector<uint8_t> scaled;
    if (raw.width == 0) return scaled;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t from = (size_t(y) * raw.height / height) * raw.width + size_t(x) * raw.width / width;
            scaled.insert(scaled.end(), rgb.begin() + long(3 * from), rgb.begin() + long(3 * from + 3));
        }
    return scaled;
}

// Waits, up to a deadline, for a file in `dir` whose name starts with
// `prefix` to have some bytes in it.
inline bool WaitForFileStarting(const std::string& dir, const std::string& prefix, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const std::string& name : FilesIn(dir)) {
            struct stat info;
            if (name.compare(0, prefix.size(), prefix) == 0 && lstat((dir + "/" + name).c_str(), &info) == 0 &&
                info.st_size > 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace test

#endif
