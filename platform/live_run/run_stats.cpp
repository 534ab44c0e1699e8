#include "platform/live_run/run_stats.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/write_all.h"

namespace host {

std::string FormatRunStats(const RunStats& s) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "display %s\nseconds %.6f\nframes %llu\npictures %llu\nskipped %llu\nlate_frames %llu\n"
                  "longest_gap_ms %.3f\npicture_rate %.4f\nframe_rate %.4f\nadvance %llu\njudder %.4f\n"
                  "refresh %s\nbytes %llu\ndrawing %s\nsize %dx%d\n",
                  s.display.c_str(), s.seconds, (unsigned long long)s.frames, (unsigned long long)s.pictures,
                  (unsigned long long)s.skipped, (unsigned long long)s.late_frames, s.longest_gap_ms, s.picture_rate,
                  s.frame_rate, (unsigned long long)s.advance, s.judder, s.refresh.empty() ? "-" : s.refresh.c_str(),
                  (unsigned long long)s.bytes, s.drawing.empty() ? "-" : s.drawing.c_str(), s.width, s.height);
    return text;
}

void WriteRunStats(const RunStats& stats) {
    const char* path = std::getenv("ZYK_STATS");
    if (!path || !*path) return;
    // A benchmark's record, read once the run is over: written plainly. The
    // run's exit code is the program's; a record that could not be written
    // is only worth a word on stderr.
    const std::string text = FormatRunStats(stats);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    bool written = fd >= 0 && WriteAll(fd, text.data(), text.size());
    int error = errno;
    if (fd >= 0 && close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) std::fprintf(stderr, "zyk: ZYK_STATS: cannot write %s: %s\n", path, std::strerror(error));
}

void PictureTiming::Presented(bool late, uint64_t frame) {
    const Clock::time_point now = Clock::now();
    if (pictures_)
        longest_gap_ms_ = std::max(longest_gap_ms_, std::chrono::duration<double, std::milli>(now - last_).count());
    ++pictures_;
    late_ += late;
    if (pictures_ <= kSettledPicture) {
        settled_ = now;
        settled_pictures_ = pictures_;
        settled_frame_ = frame;
    } else {
        ++advances_[frame - last_frame_];
    }
    last_ = now;
    last_frame_ = frame;
}

RunStats PictureTiming::Stats(const char* display, uint64_t frames, double seconds, const std::string& drawing,
                              int width, int height) const {
    RunStats stats;
    stats.display = display;
    stats.seconds = seconds;
    stats.frames = frames;
    stats.pictures = pictures_;
    stats.late_frames = late_;
    stats.longest_gap_ms = longest_gap_ms_;
    const double span = std::chrono::duration<double>(last_ - settled_).count();
    stats.picture_rate = span > 0 ? double(pictures_ - settled_pictures_) / span : 0.0;
    stats.frame_rate = span > 0 ? double(last_frame_ - settled_frame_) / span : 0.0;
    uint64_t counted = 0, most = 0;
    for (const auto& [advance, pictures] : advances_) {
        counted += pictures;
        if (pictures > most) {
            most = pictures;
            stats.advance = advance;
        }
    }
    stats.judder = counted ? double(counted - most) / double(counted) : 0.0;
    stats.drawing = drawing;
    stats.width = width;
    stats.height = height;
    return stats;
}

}  // namespace host
