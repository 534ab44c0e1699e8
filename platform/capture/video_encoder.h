// Video files made by Debian's ffmpeg, run as a child process with an
// argument vector: raw RGB frames go through a pipe, at the VGA's exact rate.
#ifndef ZYK_PLATFORM_CAPTURE_VIDEO_ENCODER_H
#define ZYK_PLATFORM_CAPTURE_VIDEO_ENCODER_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/host/output_file.h"
#include "platform/emulated/screen_picture.h"

namespace host {

// The container follows the file name's extension.
enum class VideoContainer {
    kMp4,   // H.264 in yuv420p, for video sites
    kWebm,  // VP9
    kMkv,   // FFV1, lossless
};
bool VideoContainerFor(const std::string& path, VideoContainer* container);

// The arguments after "ffmpeg" that encode `width` x `height` RGB frames from
// standard input into `destination` ("pipe:1" for standard output).
std::vector<std::string> FfmpegArguments(VideoContainer container, int width, int height,
                                         const std::string& destination, bool seekable);

class VideoEncoder {
public:
    VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    ~VideoEncoder();  // an encoder never finished is stopped

    // Starts ffmpeg writing into `output`. Fails with one line, naming the
    // Debian package, when ffmpeg is not installed.
    bool Start(OutputFile* output, VideoContainer container, int width, int height, std::string* error);
    // Every frame has the size given to Start.
    bool AddFrame(const IndexedPicture& picture, std::string* error);
    // Ends the input and waits for ffmpeg; its failure comes with its reason.
    bool Finish(std::string* error);

private:
    bool Failed(std::string* error);  // reaps ffmpeg and says why it stopped
    void Stop();

    OutputFile* output_ = nullptr;
    pid_t child_ = -1;
    int frames_ = -1;    // the pipe ffmpeg reads
    int messages_ = -1;  // an unnamed file ffmpeg's stderr goes to
    std::vector<uint8_t> rgb_;
};

}  // namespace host

#endif
