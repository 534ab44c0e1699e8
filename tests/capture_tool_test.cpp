// zyk-capture as a user runs it: its arguments, its files and its errors.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/test_runs.h"

namespace {

using test::Outcome;
using test::TempDir;

Outcome Capture(const std::string& arguments) { return test::RunShell(std::string(ZYK_CAPTURE_TOOL) + " " + arguments); }

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

struct Png {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    std::vector<uint8_t> pixels;
    std::vector<png_color> palette;
};

bool Decode(FILE* file, Png* png) {
    png_structp reader = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(reader);
    if (setjmp(png_jmpbuf(reader))) {
        png_destroy_read_struct(&reader, &info, nullptr);
        return false;
    }
    png_init_io(reader, file);
    png_read_info(reader, info);
    png_get_IHDR(reader, info, &png->width, &png->height, &png->bit_depth, &png->colour_type, nullptr, nullptr,
                 nullptr);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(reader, info, &colours, &count);
    png->palette.assign(colours, colours + count);
    png->pixels.resize(size_t(png->width) * png->height);
    for (png_uint_32 y = 0; y < png->height; ++y) png_read_row(reader, png->pixels.data() + y * png->width, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    return true;
}

Png ReadPng(const std::string& path) {
    Png png;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return png;
    if (!Decode(file, &png)) png = Png{};
    std::fclose(file);
    return png;
}

TEST(CaptureTool, BadArgumentsAreUsageErrorsAndWriteNothing) {
    const std::string dir = TempDir();
    const std::string out = dir + "/x.png";
    const std::string kBad[] = {
        "",                          // no output
        "--frame 0 " + out,          // frames count from 1
        "--frame abc " + out,
        "--frame",                   // value missing
        "--clock 25:00:00.00 " + out,
        "--clock 12:00 " + out,
        "--scale 9 " + out,
        "--key -1 " + out,
        "--colour red " + out,
        out + " " + dir + "/y.png",  // two outputs
    };
    for (const std::string& args : kBad) {
        SCOPED_TRACE(args);
        const Outcome result = Capture(args);
        EXPECT_EQ(result.code, 2);
        EXPECT_NE(result.err.find("usage:"), std::string::npos);
        EXPECT_FALSE(Exists(out));
    }
    rmdir(dir.c_str());
    const Outcome help = Capture("--help");
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--clock"), std::string::npos);
}

TEST(CaptureTool, UnwritableOutputFailsWithoutAPartialFile) {
    const std::string dir = TempDir();
    chmod(dir.c_str(), 0500);
    const bool root_can_write = access((dir + "/.").c_str(), W_OK) == 0;
    const std::string target = root_can_write ? dir + "/missing/x.png" : dir + "/x.png";
    const Outcome result = Capture(target);
    EXPECT_EQ(result.code, 1);
    EXPECT_NE(result.err.find("cannot write"), std::string::npos) << result.err;
    EXPECT_FALSE(Exists(target));
    EXPECT_FALSE(Exists(target + ".partial"));
    chmod(dir.c_str(), 0700);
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

TEST(CaptureTool, KeysBreaksAndScale) {
    const std::string dir = TempDir();
    const std::string out = dir + "/p.png";
    struct Case {
        std::string args;
        const char* says;
        png_uint_32 width, height;
    };
    const Case kCases[] = {
        {"--key 0 --frame 5", "after 1 frames with exit code 0", 640, 200},  // ends first: the text screen
        {"--break 10 --frame 50", "after 10 frames with exit code 255", 320, 200},
        {"--frame 20 --scale 3", "after 20 frames with exit code 0", 960, 720},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.args);
        const Outcome result = Capture(c.args + " " + out);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_NE(result.out.find(c.says), std::string::npos) << result.out;
        const Png png = ReadPng(out);
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
        std::remove(out.c_str());
    }
    rmdir(dir.c_str());
}

}  // namespace
