// Reading back what zyk-capture writes, for its tests: PNGs with libpng,
// animated GIFs with giflib (each frame drawn over the one before, as a
// browser shows it), and the files left in a folder.
#ifndef ZYK_TESTS_SUPPORT_CAPTURE_PICTURES_H
#define ZYK_TESTS_SUPPORT_CAPTURE_PICTURES_H

#include <dirent.h>
#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace test {

struct Png {
    png_uint_32 width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    std::vector<uint8_t> pixels;  // palette indices, or red, green, blue in an RGB PNG
    std::vector<png_color> palette;
    bool has_phys = false;  // the pHYs chunk: pixels per unit across and down
    png_uint_32 x_per_unit = 0, y_per_unit = 0;
    int unit = -1;

    // Each pixel as red, green, blue.
    std::vector<uint8_t> Rgb() const {
        if (colour_type == PNG_COLOR_TYPE_RGB) return pixels;
        std::vector<uint8_t> rgb;
        rgb.reserve(pixels.size() * 3);
        for (uint8_t index : pixels) {
            const png_color colour = index < palette.size() ? palette[index] : png_color{0, 0, 0};
            rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
        }
        return rgb;
    }
};

inline bool DecodePng(FILE* file, Png* png) {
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
    png->has_phys = png_get_pHYs(reader, info, &png->x_per_unit, &png->y_per_unit, &png->unit) != 0;
    if (png->bit_depth != 8 || (png->colour_type != PNG_COLOR_TYPE_PALETTE && png->colour_type != PNG_COLOR_TYPE_RGB))
        png_error(reader, "not one of ours");  // never a row into too small a buffer
    const size_t row = size_t(png->width) * (png->colour_type == PNG_COLOR_TYPE_RGB ? 3 : 1);
    png->pixels.resize(row * png->height);
    for (png_uint_32 y = 0; y < png->height; ++y) png_read_row(reader, png->pixels.data() + y * row, nullptr);
    png_read_end(reader, nullptr);
    png_destroy_read_struct(&reader, &info, nullptr);
    return true;
}

// An empty Png when the file is missing or not a whole PNG.
inline Png ReadPng(const std::string& path) {
    Png png;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return png;
    if (!DecodePng(file, &png)) png = Png{};
    std::fclose(file);
    return png;
}

struct GifFrame {
    int delay = 0;             // hundredths of a second
    std::vector<uint8_t> rgb;  // the whole screen once this frame is drawn
};

struct Gif {
    bool read = false;
    int width = 0, height = 0;
    bool loops_forever = false;
    std::vector<GifFrame> frames;
};

inline Gif ReadGif(const std::string& path) {
    Gif gif;
    int status = 0;
    GifFileType* file = DGifOpenFileName(path.c_str(), &status);
    if (!file) return gif;
    if (DGifSlurp(file) != GIF_OK) {
        DGifCloseFile(file, &status);
        return gif;
    }
    gif.read = true;
    gif.width = file->SWidth;
    gif.height = file->SHeight;
    std::vector<uint8_t> screen(size_t(gif.width) * gif.height * 3, 0);
    for (int k = 0; k < file->ImageCount; ++k) {
        const SavedImage& image = file->SavedImages[k];
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::string(reinterpret_cast<char*>(block.Bytes), 11) == "NETSCAPE2.0") {
                const ExtensionBlock& loop = image.ExtensionBlocks[e + 1];
                gif.loops_forever =
                    loop.ByteCount == 3 && loop.Bytes[0] == 1 && loop.Bytes[1] == 0 && loop.Bytes[2] == 0;
            }
        }
        GraphicsControlBlock control = {};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(file, k, &control);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
        const GifImageDesc& d = image.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int index = image.RasterBits[size_t(y) * d.Width + x];
                if (index == control.TransparentColor || !map || index >= map->ColorCount) continue;
                uint8_t* pixel = &screen[(size_t(d.Top + y) * gif.width + d.Left + x) * 3];
                pixel[0] = map->Colors[index].Red;
                pixel[1] = map->Colors[index].Green;
                pixel[2] = map->Colors[index].Blue;
            }
        gif.frames.push_back({control.DelayTime, screen});
    }
    DGifCloseFile(file, &status);
    return gif;
}

// The names in a folder, "." and ".." left out.
inline std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* folder = opendir(dir.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(folder);
    }
    return names;
}

}  // namespace test

#endif
