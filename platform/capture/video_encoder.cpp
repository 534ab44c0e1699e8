#include "platform/capture/video_encoder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/capture/file_name.h"
#include "platform/capture/frame_rate.h"
#include "platform/host/write_all.h"

extern char** environ;

namespace host {
namespace {

// Video sites and players assume BT.709 for HD; say so, and convert with it.
const std::vector<std::string> kBt709 = {"-vf",
                                         "scale=out_color_matrix=bt709:out_range=tv",
                                         "-colorspace",
                                         "bt709",
                                         "-color_primaries",
                                         "bt709",
                                         "-color_trc",
                                         "bt709",
                                         "-color_range",
                                         "tv"};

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

int EncoderThreads() { return int(std::clamp(std::thread::hardware_concurrency(), 1u, 12u)); }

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

std::vector<std::string> FfmpegArguments(VideoContainer container, int width, int height,
                                         const std::string& destination, bool seekable) {
    std::vector<std::string> args = {"-hide_banner", "-nostdin",
                                     "-loglevel",    "error",
                                     "-f",           "rawvideo",
                                     "-pix_fmt",     "rgb24",
                                     "-video_size",  std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate",   kFrameRateText,
                                     "-i",           "pipe:0"};
    auto add = [&args](const std::vector<std::string>& more) { args.insert(args.end(), more.begin(), more.end()); };
    switch (container) {
    case VideoContainer::kMp4:
        add({"-c:v", "libx264", "-preset", "medium", "-crf", "18", "-pix_fmt", "yuv420p"});
        add(kBt709);
        // Seekable: the index up front, so a browser starts at once. A pipe:
        // fragments, which need no seeking back.
        add({"-movflags", seekable ? "+faststart" : "frag_keyframe+empty_moov", "-f", "mp4"});
        break;
    case VideoContainer::kWebm:
        add({"-c:v", "libvpx-vp9", "-crf", "31", "-b:v", "0", "-deadline", "good", "-cpu-used", "4", "-row-mt", "1",
             "-pix_fmt", "yuv420p"});
        add(kBt709);
        add({"-f", "webm"});
        break;
    case VideoContainer::kMkv:
        // FFV1 codes its slices on as many threads as it is given, but is
        // given one unless asked.
        add({"-c:v", "ffv1", "-level", "3", "-slices", "12", "-threads", std::to_string(EncoderThreads()), "-pix_fmt",
             "bgr0", "-f", "matroska"});
        break;
    }
    add({"-y", seekable ? "file:" + destination : destination});
    return args;
}

VideoEncoder::~VideoEncoder() { Stop(); }

bool VideoEncoder::Start(OutputFile* output, VideoContainer container, int width, int height, std::string* error) {
    output_ = output;
    rgb_.resize(size_t(width) * height * 3);
    int pipe_ends[2];
    if (pipe2(pipe_ends, O_CLOEXEC) != 0) {
        *error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
        return false;
    }
    messages_ = memfd_create("ffmpeg messages", MFD_CLOEXEC);
    const bool seekable = output->seekable();
    const std::vector<std::string> args =
        FfmpegArguments(container, width, height, seekable ? output->temporary_path() : "pipe:1", seekable);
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
    uint8_t* next = rgb_.data();
    for (uint8_t index : picture.pixels) {
        *next++ = picture.palette[index][0];
        *next++ = picture.palette[index][1];
        *next++ = picture.palette[index][2];
    }
    if (WriteAll(frames_, rgb_.data(), rgb_.size())) return true;
    return Failed(error);  // ffmpeg stopped reading: it has failed
}

bool VideoEncoder::Finish(std::string* error) {
    close(frames_);
    frames_ = -1;
    int status;
    while (waitpid(child_, &status, 0) < 0 && errno == EINTR) {}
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
