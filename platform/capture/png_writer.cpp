#include "platform/capture/png_writer.h"

#include <png.h>

#include <cerrno>

namespace host {
namespace {

struct Sink {
    OutputFile* output;
    std::string error;
};

void WriteBytes(png_structp png, png_bytep bytes, png_size_t count) {
    Sink* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (!sink->output->Write(bytes, count, &sink->error)) png_error(png, "write failed");
}

void Flush(png_structp) {}

// The caller reports the failure in its own words, once.
[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void IgnoreWarning(png_structp, png_const_charp) {}

}  // namespace

bool EncodePng(const IndexedPicture& picture, OutputFile* output, std::string* error) {
    Sink sink{output, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
    if (!png) {
        *error = output->Reason(ENOMEM);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        *error = sink.error.empty() ? output->Reason(ENOMEM) : sink.error;
        return false;
    }
    png_set_write_fn(png, &sink, WriteBytes, Flush);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {picture.palette[i][0], picture.palette[i][1], picture.palette[i][2]};
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.pixels.data() + size_t(y) * picture.width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePng(const IndexedPicture& picture, const std::string& path, std::string* error) {
    OutputFile output;
    return output.Open(path, error) && EncodePng(picture, &output, error) && output.Commit(error);
}

bool WriteNewPng(const IndexedPicture& picture, const std::string& path, std::string* error, bool* taken) {
    OutputFile output;
    return output.OpenNew(path, error, taken) && EncodePng(picture, &output, error) && output.Commit(error);
}

}  // namespace host
