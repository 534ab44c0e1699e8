// The rows the page's canvas must hold for a picture, made by the scaler
// every display shares: the web tests hand it zyk-capture's picture and
// hold the canvas to what it gives, byte for byte.
//
//   scaled_rows WIDTH HEIGHT ROWS  < WIDTH x HEIGHT RGB  > WIDTH x ROWS RGB
#include <stdint.h>
#include <stdio.h>

#include <cstring>
#include <vector>

#include "platform/command_line/strict_numbers.h"
#include "platform/displays/sharp_scaling.h"

namespace {

int UsageError(const char* why) {
    std::fprintf(stderr, "scaled_rows: %s\nusage: scaled_rows WIDTH HEIGHT ROWS < RGB > RGB\n", why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t width = 0, height = 0, rows = 0;
    if (argc != 4) return UsageError("three numbers");
    if (!command_line::ParseWholeNumber(argv[1], 1, 4096, &width) ||
        !command_line::ParseWholeNumber(argv[2], 1, 4096, &height) ||
        !command_line::ParseWholeNumber(argv[3], 1, 16384, &rows))
        return UsageError("sizes are whole numbers from 1");
    const size_t pixels = size_t(width) * size_t(height);
    std::vector<uint8_t> rgb(pixels * 3);
    if (std::fread(rgb.data(), 1, rgb.size(), stdin) != rgb.size() || std::fgetc(stdin) != EOF) {
        std::fprintf(stderr, "scaled_rows: standard input is not %lld x %lld RGB\n", (long long)width,
                     (long long)height);
        return 1;
    }
    // Red, green, blue and opaque in memory order, as the page gives them.
    std::vector<uint32_t> source(pixels);
    for (size_t k = 0; k < pixels; ++k) {
        const uint8_t bytes[4] = {rgb[3 * k], rgb[3 * k + 1], rgb[3 * k + 2], 255};
        std::memcpy(&source[k], bytes, 4);
    }
    host::SharpScaler scaler;
    scaler.Prepare(int(width), int(height), int(width), int(rows));
    std::vector<uint32_t> shown(size_t(width) * size_t(rows));
    scaler.Scale(source.data(), reinterpret_cast<uint8_t*>(shown.data()), int(width) * 4);
    std::vector<uint8_t> out(shown.size() * 3);
    for (size_t k = 0; k < shown.size(); ++k) std::memcpy(&out[3 * k], &shown[k], 3);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::perror("scaled_rows: standard output");
        return 1;
    }
    return 0;
}
