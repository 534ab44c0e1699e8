/*
 * Turns a palette-indexed or RGB picture into PNG bytes with libpng, written through an
 * OutputFile. The EncodePng overloads describe either kind of picture as one PngImage, which
 * Encode writes without knowing the difference. The functions that take a path open an output,
 * encode into it and commit it last, so a failure at any step skips the commit. Errors inside
 * libpng leave by a long jump back into Encode, and the Sink carries a write's own reason across
 * that jump.
 */
#include "platform/capture/png_writer.h"

#include <png.h>

#include <cerrno>

namespace host {
namespace {

struct Sink {
    OutputFile* output;
    std::string error;
};

// Write leaves its reason in the Sink first; png_error then ends in Fail, which jumps back into
// Encode, so control never returns here.
void WriteBytes(png_structp png, png_bytep bytes, png_size_t count) {
    Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (!sink->output->Write(bytes, count, &sink->error)) png_error(png, "write failed");
}

// Empty rather than null: given null, libpng falls back to its own flush, which takes the io
// pointer for a FILE*.
void Flush(png_structp) {}

// The caller reports the failure in its own words, once.
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

// What a PNG holds, whichever picture it comes from.
struct PngImage {
    int width, height;
    int colour_type;
    // Null for an RGB picture, which then gets no PLTE chunk.
    const png_color* palette;  // 256 entries for an indexed picture
    const uint8_t* pixels;
    // The step from one row to the next: for a picture 320 wide, 320 bytes indexed and 960 in RGB.
    size_t row_bytes;
    int pixel_width, pixel_height;
};

bool Encode(const PngImage& image, OutputFile* output, std::string* error) {
    Sink sink{output, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
    if (!png) {
        *error = output->Reason(ENOMEM);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // A libpng error further down comes back here as a nonzero setjmp. `png` and `info` are set
    // before it and not changed after, so they still hold good values for the clean-up. An empty
    // sink.error means that no write gave a reason, and the failure is reported as lack of memory.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = sink.error.empty() ? output->Reason(ENOMEM) : sink.error;
        return false;
    }
    png_set_write_fn(png, &sink, WriteBytes, Flush);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, image.colour_type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (image.palette) png_set_PLTE(png, info, image.palette, 256);
    // Pixels per unit across and down: a pixel 5 wide and 6 high is 6 to 5.
    png_set_pHYs(png, info, png_uint_32(image.pixel_height), png_uint_32(image.pixel_width), PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, const_cast<png_bytep>(image.pixels + size_t(y) * image.row_bytes));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool EncodePng(const IndexedPicture& picture, OutputFile* output, std::string* error) {
    // Needed only until Encode returns, as the PNG is finished by then.
    png_color colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {picture.palette[i][0], picture.palette[i][1], picture.palette[i][2]};
    return Encode({picture.width, picture.height, PNG_COLOR_TYPE_PALETTE, colours, picture.pixels.data(),
                   size_t(picture.width), picture.pixel_width, picture.pixel_height},
                  output, error);
}

bool EncodePng(const RgbPicture& picture, OutputFile* output, std::string* error) {
    return Encode({picture.width, picture.height, PNG_COLOR_TYPE_RGB, nullptr, picture.pixels.data(),
                   size_t(picture.width) * 3, 1, 1},
                  output, error);
}

namespace {

template <typename Picture>
bool WholePng(const Picture& picture, const std::string& path, std::string* error) {
    OutputFile output;
    return output.Open(path, error) && EncodePng(picture, &output, error) && output.Commit(error);
}

template <typename Picture>
bool NewPng(const Picture& picture, const std::string& path, std::string* error, bool* taken) {
    OutputFile output;
    return output.OpenNew(path, error, taken) && EncodePng(picture, &output, error) && output.Commit(error);
}

}  // namespace

bool WritePng(const IndexedPicture& picture, const std::string& path, std::string* error) {
    return WholePng(picture, path, error);
}
bool WritePng(const RgbPicture& picture, const std::string& path, std::string* error) {
    return WholePng(picture, path, error);
}
bool WriteNewPng(const IndexedPicture& picture, const std::string& path, std::string* error, bool* taken) {
    return NewPng(picture, path, error, taken);
}
bool WriteNewPng(const RgbPicture& picture, const std::string& path, std::string* error, bool* taken) {
    return NewPng(picture, path, error, taken);
}

}  // namespace host
