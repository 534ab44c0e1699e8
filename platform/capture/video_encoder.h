// Video files made by Debian's ffmpeg, run as a child process with an
// argument vector. Each frame goes through a pipe at the screen's own size
// (320x200 for mode 13h) as a PPM picture, and ffmpeg scales it: that is a
// twentieth of the bytes of a frame scaled up first, and ffmpeg converts the
// colours before scaling, on the small picture.
#ifndef ZYK_PLATFORM_CAPTURE_VIDEO_ENCODER_H
#define ZYK_PLATFORM_CAPTURE_VIDEO_ENCODER_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/capture/frame_rate.h"
#include "platform/capture/picture_size.h"
#include "platform/emulated/screen_picture.h"
#include "platform/os/output_file.h"

namespace host {

// The container follows the file name's extension.
enum class VideoContainer {
    kMp4,   // H.264 in yuv420p, for video sites
    kWebm,  // VP9
    kMkv,   // FFV1, lossless
};
bool VideoContainerFor(const std::string& path, VideoContainer* container);

struct VideoFormat {
    VideoContainer container = VideoContainer::kMp4;
    PictureSize size = {0, 0};         // the video's frames; ffmpeg scales each frame to it
    PictureSize pixel_shape = {1, 1};  // the sample aspect ratio players honour
    RefreshRate rate = kVgaRefresh;
};

// The arguments after "ffmpeg" that encode PPM frames from standard input
// into `destination` ("pipe:1" for standard output).
std::vector<std::string> FfmpegArguments(const VideoFormat& format, const std::string& destination, bool seekable);

class VideoEncoder {
public:
    VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    ~VideoEncoder();  // an encoder never finished is stopped

    // How long ffmpeg may take no frame, or to finish, before `on_waiting`
    // hears of it.
    static constexpr int kPatienceMilliseconds = 10000;

    // Starts ffmpeg writing into `output`. Fails with one line, naming the
    // Debian package, when ffmpeg is not installed. `on_waiting` is given
    // what holds the capture up ("waiting for ffmpeg: ...") each time ffmpeg
    // has taken no frame, or not finished, for kPatienceMilliseconds.
    bool Start(OutputFile* output, const VideoFormat& format, std::function<void(const std::string& what)> on_waiting,
               std::string* error);
    // A frame of any size; the video's size is ffmpeg's to make of it.
    bool AddFrame(const IndexedPicture& picture, std::string* error);
    // Ends the input and waits for ffmpeg; its failure comes with its reason.
    bool Finish(std::string* error);

private:
    bool Failed(std::string* error);                  // reaps ffmpeg and says why it stopped
    void Waiting(const char* why, int milliseconds);  // tells on_waiting_ why, and how long
    static constexpr int kFinishPollMilliseconds = 20;
    void Stop();

    OutputFile* output_ = nullptr;
    pid_t child_ = -1;
    int frames_ = -1;    // the pipe ffmpeg reads, written without blocking
    int messages_ = -1;  // an unnamed file ffmpeg's stderr goes to
    std::function<void(const std::string&)> on_waiting_;
    std::vector<uint8_t> ppm_;
};

}  // namespace host

#endif
