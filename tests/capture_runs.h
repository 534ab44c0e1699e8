// Running zyk-capture from its tests: a capture with the given arguments,
// and the still it makes, for holding recordings against.
#ifndef ZYK_TESTS_CAPTURE_RUNS_H
#define ZYK_TESTS_CAPTURE_RUNS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/capture_pictures.h"
#include "tests/support/child_process.h"

namespace test {

inline Outcome Capture(const std::string& arguments) {
    return RunShell(std::string(ZYK_CAPTURE_TOOL) + " " + arguments);
}

// The still zyk-capture makes with `arguments`, as RGB.
inline std::vector<uint8_t> Still(const std::string& dir, const std::string& arguments) {
    const std::string path = dir + "/still.png";
    const Outcome result = Capture(arguments + " " + path);
    EXPECT_EQ(result.code, 0) << result.err;
    const std::vector<uint8_t> rgb = ReadPng(path).Rgb();
    std::remove(path.c_str());
    return rgb;
}

}  // namespace test

#endif
