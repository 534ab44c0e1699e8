// make_icon: draws zyk's desktop icon, the ZYK emblem at rest (no row or
// column shifted) in the colour ramp's white tint, as an RGBA PNG.
//
// The emblem's cells hold 0 (background) and 2..6 (the bevel, 6 on top); a
// frame shows cell value v at ramp entry v x (a + b + 1), a and b the row's
// and column's shifts. At rest that product is v itself, entries 1..6, which
// are black or nearly so; the icon takes each cell at the brightest the
// intro shows it, v x (2 x the largest shift + 1), so that the crest is the
// ramp's top, full white. The ramp is the program's own: InitColourRamp run
// on the emulated PC at a time of day that draws the white tint. The
// background is transparent.
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "effects/effects.h"
#include "platform/emulated/emulated_pc.h"
#include "platform/os/output_file.h"
#include "platform/os/pipe_signal.h"
#include "platform/command_line/command_line.h"
#include "platform/command_line/strict_numbers.h"

namespace {

const char kUsage[] =
    "usage: make_icon SIZE OUTPUT.png\n"
    "Draws the ZYK emblem at rest in the white tint as a SIZE x SIZE RGBA PNG\n"
    "(SIZE 16 to 1024, a divisor or a multiple of 64).\n"
    "\n"
    "  --help     this text\n"
    "  --version  the version number\n";

constexpr int kCells = 64;

struct Rgba {
    uint8_t r, g, b, a;
};

// The ramp entries 0..150 as 8-bit colours, in the white tint.
bool WhiteRamp(Rgba ramp[RampTop + 1]) {
    for (uint32_t centiseconds = 0; centiseconds < 24u * 360000; ++centiseconds) {
        host::PowerOn({uint8_t(centiseconds / 360000), uint8_t(centiseconds / 6000 % 60),
                       uint8_t(centiseconds / 100 % 60), uint8_t(centiseconds % 100)});
        InitColourRamp();
        const uint8_t* top = host::Pc().dac[RampTop];
        if (top[0] != DacTopLevel || top[1] != DacTopLevel || top[2] != DacTopLevel) continue;
        for (int i = 0; i <= RampTop; ++i) {
            const uint8_t* entry = host::Pc().dac[i];
            ramp[i] = {host::DacTo8Bit(entry[0]), host::DacTo8Bit(entry[1]), host::DacTo8Bit(entry[2]), 255};
        }
        return true;
    }
    return false;
}

// Each cell's colour at the brightest the intro draws it.
std::vector<Rgba> EmblemColours(const Rgba ramp[RampTop + 1]) {
    InitWaveTables();
    int largest_shift = 0;
    for (uint8_t shift : WaveTable) largest_shift = shift > largest_shift ? shift : largest_shift;
    const int brightest_shade = 2 * largest_shift + 1;
    std::vector<Rgba> cells(kCells * kCells);
    for (int k = 0; k < kCells * kCells; ++k) {
        const int value = EmblemBitmap[k];
        const int entry = value * brightest_shade;
        cells[k] = value == 0 || entry > RampTop ? Rgba{0, 0, 0, 0} : ramp[entry];
    }
    return cells;
}

// Larger icons repeat each cell; smaller ones average square blocks of cells,
// weighting colour by coverage so that the transparent background does not
// darken the edges.
std::vector<Rgba> Scale(const std::vector<Rgba>& cells, int size) {
    std::vector<Rgba> pixels(size_t(size) * size);
    const int block = size >= kCells ? 1 : kCells / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int row = size >= kCells ? y * kCells / size : y * block;
            const int column = size >= kCells ? x * kCells / size : x * block;
            unsigned r = 0, g = 0, b = 0, a = 0;
            for (int i = 0; i < block; ++i) {
                for (int j = 0; j < block; ++j) {
                    const Rgba& c = cells[(row + i) * kCells + column + j];
                    r += c.r * c.a;
                    g += c.g * c.a;
                    b += c.b * c.a;
                    a += c.a;
                }
            }
            Rgba& out = pixels[size_t(y) * size + x];
            out.a = uint8_t((a + block * block / 2) / (block * block));
            if (a) out = {uint8_t((r + a / 2) / a), uint8_t((g + a / 2) / a), uint8_t((b + a / 2) / a), out.a};
        }
    }
    return pixels;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void NoFlush(png_structp) {}

bool EncodePng(const std::vector<Rgba>& pixels, int size, std::string* bytes) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, bytes, AppendBytes, NoFlush);
    png_set_IHDR(png, info, png_uint_32(size), png_uint_32(size), 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y)
        png_write_row(png, reinterpret_cast<png_const_bytep>(pixels.data() + size_t(y) * size));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool ParseSize(const char* text, int* size) {
    int64_t value;
    if (!command_line::ParseWholeNumber(text, 16, 1024, &value)) return false;
    if (value % kCells != 0 && kCells % value != 0) return false;
    *size = int(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    host::TakeBrokenPipesAsErrors();
    if (const int answered = command_line::AnswerHelpOrVersion(argc, argv, "make_icon", kUsage); answered >= 0)
        return answered;
    if (argc != 3) return command_line::UsageError("make_icon", "takes a size and an output file");
    int size;
    if (!ParseSize(argv[1], &size)) return command_line::UsageError("make_icon", "bad size " + std::string(argv[1]));

    Rgba ramp[RampTop + 1];
    if (!WhiteRamp(ramp)) {
        std::fprintf(stderr, "make_icon: no time of day draws the white tint\n");
        return 1;
    }
    std::string png, error;
    if (!EncodePng(Scale(EmblemColours(ramp), size), size, &png)) {
        std::fprintf(stderr, "make_icon: cannot encode the PNG\n");
        return 1;
    }
    if (!host::WriteWholeFile(argv[2], png, &error)) {
        std::fprintf(stderr, "make_icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
