// Running zyk-capture from its tests: a capture with the given arguments,
// the still it makes, for holding recordings against, and the wait for a
// capture's file to appear.
#ifndef ZYK_TESTS_SUPPORT_CAPTURE_RUNS_H
#define ZYK_TESTS_SUPPORT_CAPTURE_RUNS_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/capture_pictures.h"
#include "tests/support/child_process.h"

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
