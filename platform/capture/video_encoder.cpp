#include "platform/capture/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>

#include "platform/capture/file_name.h"
#include "platform/capture/frame_rate.h"
#include "platform/os/write_all.h"

extern char** environ;

namespace host {
namespace {

// Every encoder setting, in one place, each chosen by measuring 30 s of the
// run (bench/capture_speed.sh; PSNR and SSIM against the lossless frames):
// - H.264 `superfast` at CRF 17 is as good as `medium` at CRF 18 (38.3 dB,
//   SSIM 0.930, against 38.2 and 0.929) in a fifth of the time, in a file
//   more than twice the size; `veryfast` and `faster` lose 0.5 dB at CRF 18,
//   `ultrafast` SSIM 0.916.
// - VP9 `realtime` at speed 6, in four tile columns, is the one that keeps
//   up twice real time: `good` (any speed) takes four times the CPU, speeds
//   7 and 8 make files twice the size at a lower SSIM.
// - FFV1 codes slices in parallel; four are as fast as twelve on a 320x200
//   picture, with less overhead.
std::vector<std::string> EncoderSettings(VideoContainer container) {
    switch (container) {
    case VideoContainer::kMp4: return {"-c:v", "libx264", "-preset", "superfast", "-crf", "17"};
    case VideoContainer::kWebm:
        return {"-c:v",      "libvpx-vp9", "-crf",    "31", "-b:v",          "0", "-deadline", "realtime",
                "-cpu-used", "6",          "-row-mt", "1",  "-tile-columns", "2", "-threads",  "8"};
    case VideoContainer::kMkv: return {"-c:v", "ffv1", "-level", "3", "-slices", "4", "-threads", "4"};
    }
    return {};
}

// How each frame becomes the video's: scaled by repeating pixels, and for
// H.264 and VP9 turned into BT.709 4:2:0 (what video sites and players
// assume for HD). The colours are converted at the screen's own size, in
// 4:4:4, before the pixels are repeated; the chroma is halved last, by
// area.
std::string Filters(const VideoFormat& format) {
    const std::string size = std::to_string(format.size.width) + ":" + std::to_string(format.size.height);
    const std::string shape =
        std::to_string(format.pixel_shape.width) + "/" + std::to_string(format.pixel_shape.height);
    if (format.container == VideoContainer::kMkv)
        return "scale=" + size + ":flags=neighbor,setsar=" + shape + ",format=bgr0";
    return "scale=out_color_matrix=bt709:out_range=tv,format=yuv444p,scale=" + size +
           ":flags=neighbor,scale=flags=area,format=yuv420p,setsar=" + shape;
}

const std::vector<std::string> kBt709 = {"-colorspace", "bt709", "-color_primaries", "bt709",
                                         "-color_trc",  "bt709", "-color_range",     "tv"};

std::string LastLine(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t count;
    lseek(fd, 0, SEEK_SET);
    while ((count = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, size_t(count));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    const size_t start = text.find_last_of("\r\n");
    return start == std::string::npos ? text : text.substr(start + 1);
}

}  // namespace

bool VideoContainerFor(const std::string& path, VideoContainer* container) {
    if (EndsWith(path, ".mp4"))
        *container = VideoContainer::kMp4;
    else if (EndsWith(path, ".webm"))
        *container = VideoContainer::kWebm;
    else if (EndsWith(path, ".mkv"))
        *container = VideoContainer::kMkv;
    else
        return false;
    return true;
}

std::vector<std::string> FfmpegArguments(const VideoFormat& format, const std::string& destination, bool seekable) {
    std::vector<std::string> args = {"-hide_banner", "-nostdin", "-loglevel",  "error",
                                     "-f",           "ppm_pipe", "-framerate", RateFraction(format.rate),
                                     "-i",           "pipe:0",   "-vf",        Filters(format)};
    auto add = [&args](const std::vector<std::string>& more) { args.insert(args.end(), more.begin(), more.end()); };
    add(EncoderSettings(format.container));
    switch (format.container) {
    case VideoContainer::kMp4:
        add(kBt709);
        // Seekable: the index up front, so a browser starts at once. A pipe:
        // fragments, which need no seeking back.
        add({"-movflags", seekable ? "+faststart" : "frag_keyframe+empty_moov", "-f", "mp4"});
        break;
    case VideoContainer::kWebm:
        add(kBt709);
        add({"-f", "webm"});
        break;
    case VideoContainer::kMkv: add({"-f", "matroska"}); break;
    }
    add({"-y", seekable ? "file:" + destination : destination});
    return args;
}

VideoEncoder::~VideoEncoder() { Stop(); }

bool VideoEncoder::Start(OutputFile* output, const VideoFormat& format,
                         std::function<void(const std::string&)> on_waiting, std::string* error) {
    output_ = output;
    on_waiting_ = std::move(on_waiting);
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    messages_ = memfd_create("ffmpeg messages", MFD_CLOEXEC);
    const bool seekable = output->seekable();
    const std::vector<std::string> args =
        FfmpegArguments(format, seekable ? output->temporary_path() : "pipe:1", seekable);
    std::vector<char*> argv = {const_cast<char*>("ffmpeg")};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], STDIN_FILENO);
    if (seekable)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, output->fd(), STDOUT_FILENO);
    if (messages_ >= 0) posix_spawn_file_actions_adddup2(&actions, messages_, STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child;
    const int spawned = posix_spawnp(&child, "ffmpeg", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(pipe_ends[0]);
    frames_ = pipe_ends[1];
    // Never blocked for good: a stuck ffmpeg is reported while we wait.
    fcntl(frames_, F_SETFL, fcntl(frames_, F_GETFL) | O_NONBLOCK);
    // Room for a few frames, so that the run and ffmpeg each go on while
    // the other is busy (the limit an unprivileged pipe may have; a smaller
    // pipe only costs speed).
    fcntl(frames_, F_SETPIPE_SZ, 1 << 20);
    if (spawned != 0) {
        Stop();
        *error = spawned == ENOENT ? "ffmpeg is not installed; install Debian's ffmpeg package (apt-get install ffmpeg)"
                                   : std::string("cannot start ffmpeg: ") + std::strerror(spawned);
        return false;
    }
    child_ = child;
    output_->SetWritingChild(child_);
    return true;
}

bool VideoEncoder::AddFrame(const IndexedPicture& picture, std::string* error) {
    const std::string header =
        "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    ppm_.resize(header.size() + picture.pixels.size() * 3);
    uint8_t* next = std::copy(header.begin(), header.end(), ppm_.data());
    for (uint8_t index : picture.pixels) next = std::copy_n(picture.palette[index], 3, next);
    const uint8_t* left = ppm_.data();
    size_t to_write = ppm_.size();
    // Each time out is that long without the whole frame taken.
    for (int stalled = kPatienceMilliseconds;; stalled += kPatienceMilliseconds) {
        size_t written = 0;
        if (WriteAll(frames_, left, to_write, kPatienceMilliseconds, &written)) return true;
        if (errno != EAGAIN) return Failed(error);  // ffmpeg stopped reading: it has failed
        left += written;
        to_write -= written;
        Waiting("it has taken no frame for", stalled);
    }
}

void VideoEncoder::Waiting(const char* why, int milliseconds) {
    if (on_waiting_)
        on_waiting_(std::string("waiting for ffmpeg: ") + why + " " + std::to_string(milliseconds / 1000) + " s");
}

bool VideoEncoder::Finish(std::string* error) {
    close(frames_);
    frames_ = -1;
    int status = 0;
    // ffmpeg may take its time to finish a file (moving an .mp4's index to
    // the front); never silently.
    for (int waited = 0;; waited += kFinishPollMilliseconds) {
        const pid_t ended = waitpid(child_, &status, WNOHANG);
        if (ended == child_ || (ended < 0 && errno != EINTR)) break;
        if (waited && waited % kPatienceMilliseconds == 0) Waiting("it has not finished the file in", waited);
        usleep(kFinishPollMilliseconds * 1000);
    }
    child_ = -1;
    output_->SetWritingChild(0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        close(messages_);
        messages_ = -1;
        return true;
    }
    std::string reason = LastLine(messages_);
    if (WIFSIGNALED(status))
        *error = std::string("ffmpeg was killed by signal ") + std::to_string(WTERMSIG(status)) + " (" +
                 strsignal(WTERMSIG(status)) + ")";
    else
        *error = "ffmpeg failed with exit code " + std::to_string(WEXITSTATUS(status));
    if (!reason.empty()) *error += ": " + reason;
    close(messages_);
    messages_ = -1;
    return false;
}

bool VideoEncoder::Failed(std::string* error) {
    Finish(error);
    if (error->empty()) *error = "ffmpeg stopped reading frames";
    return false;
}

void VideoEncoder::Stop() {
    if (frames_ >= 0) close(frames_);
    frames_ = -1;
    if (child_ > 0) {
        kill(child_, SIGKILL);
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {}
        if (output_) output_->SetWritingChild(0);
    }
    child_ = -1;
    if (messages_ >= 0) close(messages_);
    messages_ = -1;
}

}  // namespace host
