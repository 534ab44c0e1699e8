// Animated GIFs that loop forever. The palette holds the DAC exactly, so the
// frames are lossless; each frame stores only the rectangle that changed, and
// a frame that changes nothing lengthens the one before.
#ifndef ZYK_PLATFORM_CAPTURE_GIF_WRITER_H
#define ZYK_PLATFORM_CAPTURE_GIF_WRITER_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/os/output_file.h"
#include "platform/emulated/screen_picture.h"

struct GifFileType;

namespace host {

class GifWriter {
public:
    GifWriter() = default;
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;
    ~GifWriter();

    // The first picture's size and palette become the GIF's.
    bool Start(OutputFile* output, const IndexedPicture& first, std::string* error);
    // A picture shown from `start` hundredths of a second on; every picture
    // has the first one's size, and starts later than the one before.
    bool AddFrame(const IndexedPicture& picture, int64_t start, std::string* error);
    // Ends the last picture at `end` hundredths and closes the GIF.
    bool Finish(int64_t end, std::string* error);

    // Frames in the file: pictures that changed nothing are not among them.
    int64_t frames() const { return frames_; }

private:
    struct Rectangle {
        int left, top, width, height;
    };
    // The smallest rectangle holding every pixel that differs; width 0 if none.
    static Rectangle ChangedRectangle(const IndexedPicture& before, const IndexedPicture& after);
    bool WritePending(int64_t until, std::string* error);
    bool Fail(std::string* error);
    static int WriteBytes(GifFileType* gif, const unsigned char* bytes, int count);

    OutputFile* output_ = nullptr;
    GifFileType* gif_ = nullptr;
    std::string write_error_;
    uint8_t global_palette_[256][3] = {};  // the GIF's colour table
    IndexedPicture shown_;                 // the picture once the pending frame is drawn
    bool has_pending_ = false;
    Rectangle pending_ = {};  // what the pending frame stores
    bool pending_own_palette_ = false;
    std::vector<uint8_t> pending_pixels_;  // the rectangle's rows
    int pending_transparent_ = -1;         // the index that keeps what was there, or -1
    int64_t pending_start_ = 0;
    int64_t frames_ = 0;
};

}  // namespace host

#endif
