/*
 * Writes an indexed picture as an 8-bit palette PNG through libpng. WritePng owns the stream and
 * the temporary name, and Encode only fills the stream it is given, so the file is closed and
 * renamed or removed in one place, whether encoding worked or not.
 */
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/emulated/screen_picture.h"

namespace host {
namespace {

bool Encode(const IndexedPicture& picture, FILE* file) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this setjmp, so a failure in a png call below
    // lands here, frees both structs and returns false.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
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

}  // namespace

bool WritePng(const IndexedPicture& picture, const std::string& path, std::string* error) {
    // Write beside the target and rename, so a failed write leaves nothing.
    const std::string temporary = path + ".partial";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        *error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = Encode(picture, file);
    ok = (std::fflush(file) == 0) && ok;
    // The call stands left of the && so that the stream is closed even after an earlier failure; a
    // full disk may show only here or in the flush.
    ok = (std::fclose(file) == 0) && ok;
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        *error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
        std::remove(temporary.c_str());
    }
    return ok;
}

}  // namespace host
