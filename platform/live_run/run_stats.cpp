/*
 * Measures how evenly a run's pictures reached the display and writes the results where
 * environment variables ask for them. Paced sets the display's rate and the expected refreshes per
 * picture, Presented adds one picture at a time, and Stats condenses the totals into a RunStats
 * that FormatRunStats prints as one key and value a line. LogPace is separate and appends a line
 * for a chosen pace.
 */
#include "platform/live_run/run_stats.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/write_all.h"

namespace host {
namespace {

// The pointer returned may point into `text`, so it is good only while that string lives. The dash
// gives a key without a value something to show.
const char* OrDash(const std::string& text) { return text.empty() ? "-" : text.c_str(); }

}  // namespace

std::string FormatRunStats(const RunStats& s) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "display %s\nseconds %.6f\nframes %llu\npictures %llu\nskipped %llu\nlate_frames %llu\n"
                  "longest_gap_ms %.3f\npicture_rate %.4f\nframe_rate %.4f\nadvance %llu\njudder %.4f\n"
                  "refresh %s\nrefresh_exact %s\ndisplay_refresh %s\ndisplay_judder %s\nbytes %llu\ndrawing %s\n"
                  "size %dx%d\n",
                  s.display.c_str(), s.seconds, (unsigned long long)s.frames, (unsigned long long)s.pictures,
                  (unsigned long long)s.skipped, (unsigned long long)s.late_frames, s.longest_gap_ms, s.picture_rate,
                  s.frame_rate, (unsigned long long)s.advance, s.judder, OrDash(s.refresh), OrDash(s.refresh_exact),
                  OrDash(s.display_refresh), OrDash(s.display_judder), (unsigned long long)s.bytes, OrDash(s.drawing),
                  s.width, s.height);
    return text;
}

void WriteRunStats(const RunStats& stats) {
    const char* path = std::getenv("ZYK_STATS");
    // Unset and empty both mean that no record is wanted.
    if (!path || !*path) return;
    // A benchmark's record, read once the run is over: written plainly. The
    // run's exit code is the program's; a record that could not be written
    // is only worth a word on stderr.
    const std::string text = FormatRunStats(stats);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    bool written = fd >= 0 && WriteAll(fd, text.data(), text.size());
    // Saved at once, because close() may overwrite errno before the message is printed.
    int error = errno;
    // close() can be the first call to report a delayed write error, so its failure counts too. It
    // runs for any open descriptor, but its error does not replace that of a failed write.
    if (fd >= 0 && close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) std::fprintf(stderr, "zyk: ZYK_STATS: cannot write %s: %s\n", path, std::strerror(error));
}

// Takes the pictures in the order they were shown, as gaps and advances are differences from the
// one before. The first kSettledPicture pictures keep moving the point from which Stats computes
// its rates; those after it are counted by how many frames they moved on.
void PictureTiming::Presented(bool late, uint64_t frame, Clock::time_point when) {
    if (pictures_)
        longest_gap_ms_ = std::max(longest_gap_ms_, std::chrono::duration<double, std::milli>(when - last_).count());
    ++pictures_;
    late_ += late;
    if (pictures_ <= kSettledPicture) {
        settled_ = when;
        settled_pictures_ = pictures_;
        settled_frame_ = frame;
    } else {
        // Frame 12 shown after frame 10 counts under advance 2.
        ++advances_[frame - last_frame_];
    }
    // Has to come after pictures_ is raised, since CountRefreshes tests the new count against
    // kSettledPicture.
    CountRefreshes(when);
    last_ = when;
    last_frame_ = frame;
}

void PictureTiming::Paced(RefreshRate display, RefreshRate pace) {
    display_ = display;
    // Refresh numbers counted at one rate mean nothing at another, so the next picture becomes the
    // new origin. The totals on_display_ and off_beat_ carry on.
    counting_ = false;
    // A 144 Hz display paced at 72 Hz expects 2 refreshes a picture. The floor of 1 covers a pace
    // far above the display's rate, where the quotient rounds to 0.
    usual_refreshes_ =
        display.numerator && pace.numerator ? std::max<int64_t>(1, std::llround(display.Hz() / pace.Hz())) : 1;
}

// Which refresh of the display each picture came in, from its present time:
// the nearest refresh to it, counted from the first picture's, so that
// presents that return a little after their refresh, earlier or later,
// still count as that refresh.
void PictureTiming::CountRefreshes(Clock::time_point when) {
    if (!display_.numerator) return;
    if (!counting_) {
        counting_ = true;
        first_on_display_ = when;
        last_refresh_ = 0;
        // The origin picture has no earlier refresh to be compared with, so it does not enter the
        // totals.
        return;
    }
    // At 60 Hz a picture 51 ms after the first is 3.06 periods on and counts as refresh 3.
    const double periods = std::chrono::duration<double>(when - first_on_display_).count() * display_.Hz();
    const int64_t refresh = std::llround(periods);
    if (pictures_ > kSettledPicture) {
        ++on_display_;
        // With 1 refresh usual, going from refresh 3 to 5 is off the beat; so is a second picture
        // within refresh 3.
        off_beat_ += refresh - last_refresh_ != usual_refreshes_;
    }
    last_refresh_ = refresh;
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
    // The span starts at the last settling picture, which keeps a slow start out of both rates.
    // With no picture after it the span is 0 and so are the rates.
    const double span = std::chrono::duration<double>(last_ - settled_).count();
    stats.picture_rate = span > 0 ? double(pictures_ - settled_pictures_) / span : 0.0;
    stats.frame_rate = span > 0 ? double(last_frame_ - settled_frame_) / span : 0.0;
    uint64_t counted = 0, most = 0;
    // The commonest advance is taken as the run's rhythm, and judder is the share of pictures that
    // broke it: 90 pictures at advance 1 and 10 at advance 2 give 0.1.
    for (const auto& [advance, pictures] : advances_) {
        counted += pictures;
        if (pictures > most) {
            most = pictures;
            stats.advance = advance;
        }
    }
    stats.judder = counted ? double(counted - most) / double(counted) : 0.0;
    // Without a known display rate both fields stay empty and are printed as a dash, which tells
    // "not measured" from a judder of 0.
    if (display_.numerator) {
        stats.display_refresh = RateFraction(display_);
        char share[32];
        std::snprintf(share, sizeof share, "%.4f", on_display_ ? double(off_beat_) / double(on_display_) : 0.0);
        stats.display_judder = share;
    }
    stats.drawing = drawing;
    stats.width = width;
    stats.height = height;
    return stats;
}

void LogPace(RefreshRate pace, int refreshes_per_frame, RefreshRate display) {
    const char* path = std::getenv("ZYK_PACE_LOG");
    if (!path || !*path) return;
    timespec now;
    // The monotonic clock keeps the stamps in order even if the system's date is changed during a
    // run.
    clock_gettime(CLOCK_MONOTONIC, &now);
    char line[128];
    // The padding to six digits matters: 5,000,000 ns is 5000 microseconds and has to print as
    // .005000, not .5000.
    const int length = std::snprintf(line, sizeof line, "%lld.%06ld %s %d %s\n", (long long)now.tv_sec,
                                     now.tv_nsec / 1000, RateFraction(pace).c_str(), refreshes_per_frame,
                                     display.numerator ? RateFraction(display).c_str() : "-");
    // One write a line, appended: a reader never sees half of one.
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0 || !WriteAll(fd, line, size_t(length)))
        std::fprintf(stderr, "zyk: ZYK_PACE_LOG: cannot write %s: %s\n", path, std::strerror(errno));
    if (fd >= 0) close(fd);
}

}  // namespace host
