// Stills as 8-bit indexed PNGs with the DAC as their palette, and
// screenshots in RGB; each with a pHYs chunk giving the shape of its pixels.
#ifndef ZYK_PLATFORM_CAPTURE_PNG_WRITER_H
#define ZYK_PLATFORM_CAPTURE_PNG_WRITER_H

#include <string>

#include "platform/os/output_file.h"
#include "platform/emulated/screen_picture.h"

namespace host {

// Writes the picture to `path` ("-" for standard output). A regular file
// appears whole or not at all; a device or FIFO is written in place.
bool WritePng(const IndexedPicture& picture, const std::string& path, std::string* error);
bool WritePng(const RgbPicture& picture, const std::string& path, std::string* error);

// Writes the picture as a new file `path`, refusing a name that is there
// already (`taken` then says so); a failed write leaves nothing.
bool WriteNewPng(const IndexedPicture& picture, const std::string& path, std::string* error, bool* taken);
bool WriteNewPng(const RgbPicture& picture, const std::string& path, std::string* error, bool* taken);

// The PNG's bytes into an output already open.
bool EncodePng(const IndexedPicture& picture, OutputFile* output, std::string* error);
bool EncodePng(const RgbPicture& picture, OutputFile* output, std::string* error);

}  // namespace host

#endif
